#include "core/runtime/formats/QVLzo.h"

#include <lzo/lzo1x.h>

#include <atomic>

namespace {

// The work memory is an array of 8-byte elements; the library's own constant
// says how much LZO1X-1 needs (16384 dictionary pointers on this platform).
constexpr uint64_t kWorkMemElements = LZO1X_1_MEM_COMPRESS / sizeof(uint64_t);
static_assert(LZO1X_1_MEM_COMPRESS % sizeof(uint64_t) == 0);
static_assert(sizeof(lzo_uint) == sizeof(uint64_t), "block lengths are 64-bit");

int32_t RunLzoCheck() noexcept { return lzo_init() == LZO_E_OK ? 1 : 0; }

// Set while the library loads, before any thread can use a compressor; a
// compressor that finds a failure repeats the check and records its outcome.
// Built on first use: the library's own load step may ask before this file's
// static initialisers have run.
std::atomic<int32_t>& LzoCheckPassed() noexcept {
  static std::atomic<int32_t> passed{RunLzoCheck()};
  return passed;
}

[[maybe_unused]] const bool g_checkedAtLoad = (LzoCheckPassed(), true);

}  // namespace

int32_t QVLzoCheckPassed() noexcept { return LzoCheckPassed().load(std::memory_order_acquire); }

uint64_t QVLzoWorstCase(uint64_t n) noexcept {
  uint64_t worst = 0;
  if (__builtin_add_overflow(n, n / 16 + 67, &worst)) return 0;
  return worst;
}

int SQVLZOCompressor::Init() noexcept {
  workMem.count = 0;
  output.count = 0;
  bReady = 0;
  reserved = 0;
  if (QVLzoCheckPassed() == 0) {
    const int32_t passed = RunLzoCheck();
    LzoCheckPassed().store(passed, std::memory_order_release);
    if (passed == 0) {
      Reset();
      return 0;
    }
  }
  if (workMem.Extend(kWorkMemElements) != 1) {
    Reset();
    return 0;
  }
  bReady = 1;
  return 1;
}

int SQVLZOCompressor::Compress(CQVArrayT<uint8_t>& out, const void* source, uint64_t n) noexcept {
  out.count = 0;
  if (bReady == 0 || source == nullptr || n == 0) return 0;
  const uint64_t worst = QVLzoWorstCase(n);
  if (worst == 0 || out.SetCount(worst) != 1) {
    out.count = 0;
    return -1;
  }
  uint64_t produced = 0;
  if (CompressTo(out.buffer, worst, source, n, &produced) != 1) {
    out.count = 0;
    return -1;
  }
  out.count = produced;
  return 1;
}

int SQVLZOCompressor::CompressTo(uint8_t* destination, uint64_t capacity, const void* source, uint64_t n,
                                 uint64_t* produced) noexcept {
  if (produced != nullptr) *produced = 0;
  if (bReady == 0 || source == nullptr || n == 0 || destination == nullptr || produced == nullptr) return 0;
  const uint64_t worst = QVLzoWorstCase(n);
  if (worst == 0 || capacity < worst) return -1;
  lzo_uint length = 0;
  const int rc =
      lzo1x_1_compress(static_cast<const unsigned char*>(source), n, destination, &length, workMem.buffer);
  if (rc != LZO_E_OK || length > worst) return -1;
  *produced = length;
  return 1;
}

void SQVLZOCompressor::Reset() noexcept {
  workMem.Release();
  output.Release();
  // The plain part is bReady and the word after it; plainSize itself stays.
  bReady = 0;
  reserved = 0;
}

int QVLzoDecompress(const void* source, uint64_t n, void* destination, uint64_t capacity,
                    uint64_t* produced) noexcept {
  if (produced != nullptr) *produced = 0;
  if (source == nullptr || n == 0 || destination == nullptr || produced == nullptr) return 0;
  lzo_uint length = capacity;
  const int rc = lzo1x_decompress_safe(static_cast<const unsigned char*>(source), n,
                                       static_cast<unsigned char*>(destination), &length, nullptr);
  if (rc != LZO_E_OK) return -1;
  *produced = length;
  return 1;
}
