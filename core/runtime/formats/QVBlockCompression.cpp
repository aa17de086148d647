#include "core/runtime/formats/QVBlockCompression.h"
#include "core/runtime/base/QVErrorTexts.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "core/runtime/base/QVByteCursor.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/formats/QVLzo.h"
#include "core/runtime/pools/QVWorkerPool.h"
#include "platform/kernel/Event.h"

namespace pk = platform::kernel;

namespace {

constexpr uint64_t kU32Max = 0xFFFFFFFFu;

// No coder expands more than deflate's limit of about 1032 raw bytes per
// stored byte (LZO1X stays far below it). A header that claims more is
// corrupt and is refused before anything is allocated for it.
constexpr uint64_t kMaxExpansion = 1032;
constexpr uint64_t kExpansionSlack = 4096;

uint64_t MaxExpandedSize(uint64_t stored) noexcept {
  uint64_t bound = 0;
  if (__builtin_mul_overflow(stored, kMaxExpansion, &bound) ||
      __builtin_add_overflow(bound, kExpansionSlack, &bound)) {
    return UINT64_MAX;
  }
  return bound;
}

int32_t ClampLevel(int32_t level) noexcept { return level <= 0 ? 1 : (level > 9 ? 9 : level); }

// LZO is usable: the library's self-check passed (a compressor's Init repeats
// a failed check).
bool LzoReady() noexcept {
  if (QVLzoCheckPassed() != 0) return true;
  SQVLZOCompressor probe;
  return probe.Init() == 1;
}

// What a thread keeps from one compression to the next: its LZO work memory
// and the room a chunk is coded into before it is copied into its block.
// Fresh memory costs a page fault per page on first touch, which for a large
// chunk is more than its coding; kept, a pool worker touches fresh memory
// only for a chunk larger than any before. Room beyond kKeptRoom is given
// back after its chunk, so that one huge block does not stay with a thread.
struct ThreadCoder {
  SQVLZOCompressor lzo;
  CQVArrayT<uint8_t> room;
};

constexpr uint64_t kKeptRoom = uint64_t{64} << 20;

ThreadCoder& ThisThreadCoder() noexcept {
  thread_local ThreadCoder coder;
  return coder;
}

// The calling thread's LZO compressor, ready; null when the library cannot be
// used or the work memory could not be had.
SQVLZOCompressor* ThreadLzo() noexcept {
  SQVLZOCompressor& lzo = ThisThreadCoder().lzo;
  if (lzo.bReady == 0 && lzo.Init() != 1) return nullptr;
  return &lzo;
}

// Room that every allowed coder can code n bytes into; 0 when none is allowed.
uint64_t CodingRoom(uint64_t n, uint32_t methods) noexcept {
  uint64_t room = 0;
  if ((methods & kQVCompressAllowLzo) != 0) room = QVLzoWorstCase(n);
  if ((methods & kQVCompressAllowZlib) != 0)
    room = std::max<uint64_t>(room, compressBound(static_cast<uLong>(n)));
  return room;
}

// zlib into room of capacity bytes; true with *length when the stream is
// shorter than the n raw bytes.
bool ZlibShorter(uint8_t* room, uint64_t capacity, const uint8_t* source, uint64_t n, int32_t level,
                 uint64_t* length) noexcept {
  uLongf produced = static_cast<uLongf>(capacity);
  if (compress2(room, &produced, source, static_cast<uLong>(n), ClampLevel(level)) != Z_OK || produced >= n) {
    return false;
  }
  *length = produced;
  return true;
}

// Codes n bytes (below 2^32) with LZO first when allowed, then zlib, into room
// of at least CodingRoom(n, methods) bytes. True with *kind (4 or 3) and
// *length when a coder made them shorter; false, with *kind and *length as
// they were, when the raw bytes are to be stored.
bool CodeShorter(uint8_t* room, uint64_t capacity, const uint8_t* source, uint64_t n, uint32_t methods,
                 int32_t level, uint32_t* kind, uint64_t* length) noexcept {
  if ((methods & kQVCompressAllowLzo) != 0) {
    SQVLZOCompressor* lzo = ThreadLzo();
    uint64_t produced = 0;
    if (lzo != nullptr && lzo->CompressTo(room, capacity, source, n, &produced) == 1 && produced < n) {
      *kind = kQVCompressLzo;
      *length = produced;
      return true;
    }
  }
  if ((methods & kQVCompressAllowZlib) != 0 && ZlibShorter(room, capacity, source, n, level, length)) {
    *kind = kQVCompressZlib;
    return true;
  }
  return false;
}

// Compresses n bytes (below 2^32) into out: LZO first when allowed, then zlib,
// else a copy. Returns 0 with *kindUsed set, or 43 when the copy could not
// get memory (out is then empty).
int32_t CompressOne(CQVArrayT<uint8_t>& out, const uint8_t* source, uint64_t n, uint32_t methods,
                    int32_t level, uint32_t* kindUsed) noexcept {
  out.count = 0;
  uint64_t length = 0;
  if ((methods & kQVCompressAllowLzo) != 0) {
    const uint64_t room = CodingRoom(n, kQVCompressAllowLzo);
    if (room != 0 && out.SetCount(room) == 1 &&
        CodeShorter(out.buffer, room, source, n, kQVCompressAllowLzo, level, kindUsed, &length)) {
      out.count = length;
      return kQVErrNone;
    }
    out.count = 0;
  }
  if ((methods & kQVCompressAllowZlib) != 0) {
    const uint64_t room = CodingRoom(n, kQVCompressAllowZlib);
    if (out.SetCount(room) == 1 &&
        CodeShorter(out.buffer, room, source, n, kQVCompressAllowZlib, level, kindUsed, &length)) {
      out.count = length;
      return kQVErrNone;
    }
    out.count = 0;
  }
  if (out.SetCount(n) != 1) {
    out.count = 0;
    return kQVErrCreateDynamicList;
  }
  std::memcpy(out.buffer, source, n);
  *kindUsed = kQVCompressStored;
  return kQVErrNone;
}

// Expands stored bytes of kind 3 or 4 into room for rawSize bytes. 1 with
// *produced, -1 corrupt data or output that does not fit.
int ExpandInto(uint8_t* destination, uint64_t rawSize, const uint8_t* source, uint64_t storedSize,
               uint32_t kind, uint64_t* produced) noexcept {
  *produced = 0;
  if (kind == kQVCompressZlib) {
    uLongf length = static_cast<uLongf>(rawSize);
    if (uncompress(destination, &length, source, static_cast<uLong>(storedSize)) != Z_OK) return -1;
    *produced = length;
    return 1;
  }
  if (!LzoReady()) return -1;
  return QVLzoDecompress(source, storedSize, destination, rawSize, produced) == 1 ? 1 : -1;
}

template <typename T>
bool ReadParams(const SQVWorkItem* item, T* params) noexcept {
  if (item->parameters.count < sizeof(T) || item->parameters.buffer == nullptr) return false;
  std::memcpy(params, item->parameters.buffer, sizeof(T));
  return true;
}

template <typename T>
void WriteParams(SQVWorkItem* item, const T& params) noexcept {
  std::memcpy(item->parameters.buffer, &params, sizeof(T));
}

// Builds a work item with the given parameter record; null without memory.
template <typename T>
SQVWorkItem* NewItem(void* context, QVWorkProc procedure, const T& params) noexcept {
  auto* item = new (std::nothrow) SQVWorkItem();
  if (item == nullptr) return nullptr;
  item->Init(context, procedure);
  if (item->parameters.SetCount(sizeof(T)) != 1) {
    delete item;
    return nullptr;
  }
  WriteParams(item, params);
  return item;
}

// Submits the items as one job and waits for all of them without time-out.
// 1 every item is back in items; otherwise the pool's result with *error.
int RunJob(SQVWorkerPool& pool, SQVWorkItemList& items, uint32_t timeoutMs, int32_t* error) noexcept {
  pk::EventHandle job;
  const int submitted = pool.Submit(job, items, timeoutMs, error);
  if (submitted != 1) return submitted;
  return pool.Wait(items, job, pk::kInfinite, error);
}

// The block that the chunk jobs of one QVCompressChunked call fill. Every
// job codes its chunk, then under the guard takes the next header slot and the
// next stretch of payload, so the chunks appear in the order in which they
// finished, and copies its payload there itself: no second pass over the
// payloads. The block has room for every chunk stored raw, which no coded
// chunk exceeds. Lives on the caller's stack: the caller waits until no job
// runs any more.
struct ChunkedTarget {
  const uint8_t* source = nullptr;
  uint8_t* block = nullptr;
  uint64_t payloadStart = 0;
  // A block of a single chunk has room for its coders' worst case after the
  // header as well: that chunk is coded straight into place.
  bool single = false;
  std::mutex guard;
  uint32_t slots = 0;
  uint64_t payloadEnd = 0;

  // The next header slot and where the payload of length bytes goes.
  void Place(uint64_t length, uint32_t* slot, uint64_t* at) {
    std::lock_guard lock(guard);
    *slot = slots++;
    *at = payloadEnd;
    payloadEnd += length;
  }
};

// One chunk of a chunked block: codes it (into the calling thread's kept room,
// or straight into the block for a single chunk), then writes its header and
// payload into the block. Outcome as CompressBlockJob's; the output array
// stays empty.
int32_t CompressChunkJob(SQVWorkItem* item) {
  item->done = 1;
  SQVCompressBlockParam params{};
  if (!ReadParams(item, &params) || params.tag == nullptr || params.source == nullptr || params.size == 0) {
    item->error = kQVErrParamMissing;
    item->result = 0;
    return 0;
  }
  auto& target = *static_cast<ChunkedTarget*>(params.tag);
  const uint64_t n = params.size;
  const uint64_t room = CodingRoom(n, params.methods);
  uint32_t kind = kQVCompressStored;
  uint64_t length = n;
  const uint8_t* payload = params.source;
  uint32_t slot = 0;
  uint64_t at = 0;
  if (target.single) {
    uint8_t* place = target.block + target.payloadStart;
    if (room == 0 || !CodeShorter(place, room, params.source, n, params.methods,
                                  static_cast<int32_t>(params.level), &kind, &length)) {
      std::memcpy(place, params.source, n);
    }
    target.Place(length, &slot, &at);
  } else {
    CQVArrayT<uint8_t>& scratch = ThisThreadCoder().room;
    if (room != 0 && scratch.SetCount(room) == 1 &&
        CodeShorter(scratch.buffer, room, params.source, n, params.methods,
                    static_cast<int32_t>(params.level), &kind, &length)) {
      payload = scratch.buffer;
    }
    target.Place(length, &slot, &at);
    std::memcpy(target.block + target.payloadStart + at, payload, length);
    if (scratch.capacity > kKeptRoom) scratch.Release();
    scratch.count = 0;
  }
  CQVByteWriter header(target.block + 4 + kQVChunkHeaderSize * slot, kQVChunkHeaderSize);
  header.WriteU64(static_cast<uint64_t>(params.source - target.source));
  header.WriteU64(length);
  header.WriteU64(n);
  header.WriteU32(kind);
  header.WriteU32(0);
  params.kindUsed = kind;
  WriteParams(item, params);
  item->error = kQVErrNone;
  item->result = 1;
  return 1;
}

struct ChunkHeader {
  uint64_t offset = 0;
  uint64_t stored = 0;
  uint64_t raw = 0;
  uint32_t kind = 0;
};

}  // namespace

// ---------------------------------------------------------------------------
// Work-item procedures

int32_t CompressBlockJob(SQVWorkItem* item) {
  if (item == nullptr) return 0;
  item->done = 1;
  SQVCompressBlockParam params{};
  if (!ReadParams(item, &params) || item->context == nullptr) {
    item->error = kQVErrParamMissing;
    item->result = 0;
    return 0;
  }
  if (params.source == nullptr || params.size == 0) {
    item->error = kQVErrParamMismatch;
    item->result = 0;
    return 0;
  }
  uint32_t kind = kQVCompressStored;
  const int32_t failure = CompressOne(item->output, params.source, params.size, params.methods,
                                      static_cast<int32_t>(params.level), &kind);
  if (failure != 0) {
    item->error = failure;
    item->result = -1;
    return -1;
  }
  params.kindUsed = kind;
  WriteParams(item, params);
  item->error = kQVErrNone;
  item->result = 1;
  return 1;
}

int32_t DecompressBlockJob(SQVWorkItem* item) {
  if (item == nullptr) return 0;
  item->done = 1;
  SQVDecompressBlockParam params{};
  if (!ReadParams(item, &params) || item->context == nullptr) {
    item->error = kQVErrParamMissing;
    item->result = 0;
    return 0;
  }
  if (params.source == nullptr || params.storedSize == 0) {
    item->error = kQVErrParamMismatch;
    item->result = 0;
    return 0;
  }
  const auto fail = [&](int32_t code) {
    item->error = code;
    item->result = -1;
    return -1;
  };
  if (params.rawSize != 0 && (params.kind == kQVCompressZlib || params.kind == kQVCompressLzo)) {
    uint64_t produced = 0;
    if (params.destination != nullptr) {
      if (ExpandInto(params.destination, params.rawSize, params.source, params.storedSize, params.kind,
                     &produced) != 1) {
        return fail(kQVErrGetData);
      }
    } else {
      if (item->output.SetCount(params.rawSize) != 1) {
        item->output.count = 0;
        return fail(kQVErrCreateDynamicList);
      }
      if (ExpandInto(item->output.buffer, params.rawSize, params.source, params.storedSize, params.kind,
                     &produced) != 1) {
        item->output.count = 0;
        return fail(kQVErrGetData);
      }
      item->output.count = produced;
    }
    params.produced = static_cast<uint32_t>(produced);
    params.kind = kQVCompressStored;
    WriteParams(item, params);
    item->error = kQVErrNone;
    item->result = 1;
    return 1;
  }
  // Stored bytes (any other kind, or no raw size).
  if (params.destination == nullptr) {
    if (item->output.SetCount(params.storedSize) != 1) {
      item->output.count = 0;
      return fail(kQVErrCreateDynamicList);
    }
    std::memcpy(item->output.buffer, params.source, params.storedSize);
  } else {
    if (params.storedSize != params.rawSize) return fail(kQVErrGetData);
    std::memcpy(params.destination, params.source, params.storedSize);
  }
  params.produced = params.storedSize;
  WriteParams(item, params);
  item->error = kQVErrNone;
  item->result = 1;
  return 1;
}

// ---------------------------------------------------------------------------
// Chunked blocks

int QVPlanCompressionChunks(uint64_t size, uint32_t workers, float threadUseFactor, uint64_t minChunk,
                            CQVArrayT<uint64_t>& lengths) noexcept {
  lengths.count = 0;
  if (size == 0 || workers == 0 || minChunk == 0 || !(threadUseFactor >= 0.2f)) return 0;
  // The system computes the target with 32-bit floats; the table of chunk
  // sizes that files and peers see depends on it.
  const float quotient = static_cast<float>(size) / (static_cast<float>(workers) * threadUseFactor);
  uint64_t chunk = static_cast<uint64_t>(quotient);
  chunk = std::max(chunk, minChunk);
  if (size % chunk != 0 && size / chunk >= 1) {
    chunk += std::max<uint64_t>(1, (size % chunk) / (size / chunk));
  }
  // Chunk sizes travel in 32-bit job fields: keep every chunk below 2^32.
  chunk = std::min(chunk, kQVMaxChunkStep);
  if (size < chunk) {
    if (lengths.Append() == nullptr) return -1;
    lengths[0] = size;
    return 1;
  }
  uint64_t remaining = size;
  while (remaining >= chunk) {
    uint64_t* slot = lengths.Append();
    if (slot == nullptr) {
      lengths.count = 0;
      return -1;
    }
    remaining -= chunk;
    *slot = chunk;
    if (remaining < chunk) {
      // The last chunk takes the remainder as well.
      *slot += remaining;
      remaining = 0;
    }
  }
  return 1;
}

int QVCompressChunked(CQVArrayT<uint8_t>& out, const uint8_t* source, uint64_t size, SQVWorkerPool* pool,
                      void* context, uint32_t methods, int32_t level, uint64_t minChunk,
                      float threadUseFactor, uint32_t timeoutMs) {
  out.count = 0;
  const uint32_t workers = pool != nullptr ? pool->WorkerCount() : 0;
  if (source == nullptr || size == 0 || workers == 0 || context == nullptr || minChunk == 0 ||
      !(threadUseFactor >= 0.2f)) {
    return 0;
  }
  CQVArrayT<uint64_t> lengths;
  const int planned = QVPlanCompressionChunks(size, workers, threadUseFactor, minChunk, lengths);
  if (planned != 1) return planned == 0 ? 0 : -1;
  if (lengths.count > kU32Max) return -1;

  methods &= kQVCompressAllowLzo | kQVCompressAllowZlib;
  ChunkedTarget target;
  target.source = source;
  target.payloadStart = 4 + kQVChunkHeaderSize * lengths.count;
  target.single = lengths.count == 1;
  // Room for every chunk stored raw; a single chunk is coded in place and
  // needs its coders' worst case.
  const uint64_t payloadRoom = target.single ? std::max(size, CodingRoom(size, methods)) : size;
  uint64_t room = 0;
  if (__builtin_add_overflow(target.payloadStart, payloadRoom, &room) || out.SetCount(room) != 1) {
    out.count = 0;
    return -1;
  }
  target.block = out.buffer;

  SQVWorkItemList items;
  uint64_t offset = 0;
  for (uint64_t i = 0; i < lengths.count; ++i) {
    if (lengths[i] > kU32Max) {  // cannot happen with the step limit; never truncate
      out.count = 0;
      return -1;
    }
    SQVCompressBlockParam params{};
    params.source = source + offset;
    params.size = static_cast<uint32_t>(lengths[i]);
    params.methods = methods;
    params.level = static_cast<uint32_t>(ClampLevel(level));
    params.tag = &target;
    SQVWorkItem* item = NewItem(context, &CompressChunkJob, params);
    if (item == nullptr) {  // items built so far go with the list
      out.count = 0;
      return -1;
    }
    items.Append(item);
    offset += lengths[i];
  }
  const int32_t submitted = items.count;
  if (RunJob(*pool, items, timeoutMs, nullptr) != 1 || items.count != submitted) {
    out.count = 0;
    return -1;
  }
  for (SQVWorkItem* item = items.head; item != nullptr; item = item->next) {
    if (item->done != 1 || item->result != 1) {
      out.count = 0;
      return -1;
    }
  }
  std::lock_guard lock(target.guard);
  CQVByteWriter count(out.buffer, 4);
  count.WriteU32(target.slots);
  out.count = target.payloadStart + target.payloadEnd;
  return 1;
}

int QVDecompressChunked(CQVArrayT<uint8_t>& out, bool clear, const uint8_t* block, uint64_t blockSize,
                        SQVWorkerPool* pool, void* context, uint32_t timeoutMs, int32_t* error) {
  if (clear) out.count = 0;
  const uint64_t keep = out.count;
  const uint32_t workers = pool != nullptr ? pool->WorkerCount() : 0;
  CQVByteReader reader(block, static_cast<size_t>(blockSize));
  uint32_t n = 0;
  if (block == nullptr || blockSize < 4 || workers == 0 || context == nullptr || reader.ReadU32(n) != 1 ||
      n == 0 || (blockSize - 4) / kQVChunkHeaderSize < n) {
    QVSetError(error, kQVErrParamMismatch);
    return 0;
  }
  std::vector<ChunkHeader> headers;
  try {
    headers.resize(n);
  } catch (...) {
    QVSetError(error, kQVErrCreateDynamicList);
    return -1;
  }
  uint64_t total = 0;
  for (ChunkHeader& h : headers) {
    uint32_t reserved = 0;
    reader.ReadU64(h.offset);
    reader.ReadU64(h.stored);
    reader.ReadU64(h.raw);
    reader.ReadU32(h.kind);
    reader.ReadU32(reserved);
    if (h.raw == 0) {
      QVSetError(error, kQVErrParamMissing);
      return 0;
    }
    if (__builtin_add_overflow(total, h.raw, &total)) total = UINT64_MAX;
  }
  // Every size, offset and the total are checked against the bytes present
  // before anything is allocated for them.
  const auto corrupt = [&]() {
    QVSetError(error, kQVErrParamMissing);
    return -1;
  };
  uint64_t payloadLeft = reader.Remaining();
  for (const ChunkHeader& h : headers) {
    if (h.stored > payloadLeft || h.stored > kU32Max || h.raw > kU32Max ||
        h.raw > MaxExpandedSize(h.stored)) {
      return corrupt();
    }
    payloadLeft -= h.stored;
    if (h.offset > total || h.raw > total - h.offset) return corrupt();
  }
  // The chunks must tile the raw data: with their sizes summing to the total,
  // sorted by offset each must start where the one before ended. Overlapping
  // chunks would have two threads write the same bytes, a gap would leave
  // bytes unwritten.
  {
    std::vector<const ChunkHeader*> byOffset;
    try {
      byOffset.reserve(n);
    } catch (...) {
      QVSetError(error, kQVErrCreateDynamicList);
      return -1;
    }
    for (const ChunkHeader& h : headers) byOffset.push_back(&h);
    std::sort(byOffset.begin(), byOffset.end(),
              [](const ChunkHeader* a, const ChunkHeader* b) { return a->offset < b->offset; });
    uint64_t expected = 0;
    for (const ChunkHeader* h : byOffset) {
      if (h->offset != expected) return corrupt();
      expected += h->raw;
    }
  }
  if (out.Extend(total) != 1) {
    QVSetError(error, kQVErrCreateDynamicList);
    return -1;
  }
  const auto failKeep = [&](int32_t code) {
    out.count = keep;
    if (code >= 0) QVSetError(error, code);
    return -1;
  };
  SQVWorkItemList items;
  const uint8_t* payload = reader.Cursor();
  for (const ChunkHeader& h : headers) {
    SQVDecompressBlockParam params{};
    params.source = payload;
    params.storedSize = static_cast<uint32_t>(h.stored);
    params.rawSize = static_cast<uint32_t>(h.raw);
    params.kind = h.kind;
    params.destination = out.buffer + keep + h.offset;
    std::memcpy(params.tag, &h.offset, sizeof(h.offset));
    SQVWorkItem* item = NewItem(context, &DecompressBlockJob, params);
    if (item == nullptr) return failKeep(kQVErrCreateDynamicList);
    items.Append(item);
    payload += h.stored;
  }
  int32_t submitError = 0;
  if (RunJob(*pool, items, timeoutMs, &submitError) != 1) return failKeep(submitError);
  for (SQVWorkItem* item = items.head; item != nullptr; item = item->next) {
    SQVDecompressBlockParam params{};
    ReadParams(item, &params);
    if (item->done != 1 || item->result != 1 || params.kind != kQVCompressStored ||
        params.produced != params.rawSize) {
      return failKeep(kQVErrCalculation);
    }
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

// ---------------------------------------------------------------------------
// Whole buffers

int QVCompressBuffer(CQVArrayT<uint8_t>& out, uint32_t* kind, const uint8_t* source, uint64_t size,
                     SQVWorkerPool* pool, void* context, uint32_t methods, int32_t level, uint64_t minChunk,
                     float threadUseFactor, uint32_t timeoutMs, int32_t* error) {
  const auto setKind = [&](uint32_t k) {
    if (kind != nullptr) *kind = k;
  };
  if ((methods & kQVCompressAllowChunked) != 0 &&
      QVCompressChunked(out, source, size, pool, context, methods, level, minChunk, threadUseFactor,
                        timeoutMs) == 1) {
    setKind(kQVCompressChunked);
    QVSetError(error, kQVErrNone);
    return 1;
  }
  out.count = 0;
  if (source == nullptr || size == 0) {
    QVSetError(error, kQVErrParamMismatch);
    setKind(kQVCompressFailed);
    return 0;
  }
  if (context == nullptr) {
    QVSetError(error, kQVErrParamMissing);
    setKind(kQVCompressFailed);
    return -1;
  }
  if (size > kU32Max) {
    // The calling thread's coders take 32-bit sizes; truncating would lose
    // data silently.
    LogPrintf(0, 2, "Buffer of %llu bytes can't be compressed on one thread (limit %llu bytes).",
              static_cast<unsigned long long>(size), static_cast<unsigned long long>(kU32Max));
    QVSetError(error, kQVErrParamMismatch);
    setKind(kQVCompressFailed);
    return -1;
  }
  uint32_t used = kQVCompressStored;
  const int32_t failure = CompressOne(
      out, source, size, methods & (kQVCompressAllowLzo | kQVCompressAllowZlib), ClampLevel(level), &used);
  if (failure != 0) {
    QVSetError(error, failure);
    setKind(kQVCompressFailed);
    return -1;
  }
  if (out.count == 0) {
    QVSetError(error, kQVErrGetData);
    setKind(kQVCompressFailed);
    return -1;
  }
  setKind(used);
  QVSetError(error, kQVErrNone);
  return 1;
}

int QVDecompressBuffer(CQVArrayT<uint8_t>& out, bool clear, const uint8_t* source, uint64_t size,
                       uint32_t kind, uint64_t rawSize, SQVWorkerPool* pool, void* context,
                       uint32_t timeoutMs, int32_t* error) {
  if (kind == kQVCompressChunked) {
    return QVDecompressChunked(out, clear, source, size, pool, context, timeoutMs, error);
  }
  if (clear) out.count = 0;
  const uint64_t keep = out.count;
  if (rawSize == 0 || source == nullptr || size == 0) {
    QVSetError(error, kQVErrParamMismatch);
    return 0;
  }
  const auto failKeep = [&](int32_t code) {
    out.count = keep;
    QVSetError(error, code);
    return -1;
  };
  const bool coded = kind == kQVCompressZlib || kind == kQVCompressLzo;
  if (coded && rawSize > MaxExpandedSize(size)) return failKeep(kQVErrGetData);
  if (!coded && (kind != kQVCompressStored || size != rawSize)) return failKeep(kQVErrNone);
  if (out.Extend(rawSize) != 1) return failKeep(kQVErrCreateDynamicList);
  if (context == nullptr) return failKeep(kQVErrParamMissing);
  uint8_t* destination = out.buffer + keep;
  uint64_t produced = 0;
  if (coded) {
    if (ExpandInto(destination, rawSize, source, size, kind, &produced) != 1) return failKeep(kQVErrGetData);
  } else {
    std::memcpy(destination, source, size);
    produced = size;
  }
  if (produced != rawSize) return failKeep(kQVErrNone);
  QVSetError(error, kQVErrNone);
  return 1;
}
