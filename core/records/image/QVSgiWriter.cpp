#include "core/records/image/QVSgiWriter.h"

#include <cstring>
#include <exception>
#include <limits>
#include <vector>

#include "core/runtime/base/QVByteCursor.h"
#include "platform/fs/AtomicFile.h"

namespace {

constexpr uint32_t kHeaderSize = 512;
constexpr uint16_t kMagic = 474;
constexpr uint8_t kMaxCount = 127;

// The grey byte of a pixel: (c0 + c1 + c2) x 85.33 in 32-bit float, truncated
// and limited to 0..255 (NaN 0). Inputs from 0 to 1 give 0 to 255.
inline uint8_t GreyByte(const float* p) {
  float v = (p[0] + p[1] + p[2]) * 85.33f;
  v = v > 0.0f ? v : 0.0f;
  v = v < 255.0f ? v : 255.0f;
  return static_cast<uint8_t>(static_cast<int32_t>(v));
}

// Greedy packing of one scanline into the standard's 8-bit packets: a count
// with the high bit set before that many literal bytes, a count without it
// before one byte repeated, a zero count at the end. Out receives the packets
// and the terminator; returns their length.
uint32_t EncodeRow(const uint8_t* row, uint32_t n, uint8_t* out) {
  uint32_t length = 0;
  // The open packet: a literal run of row[start .. start + count) or a
  // repeat of row[start] count times.
  bool literal = true;
  uint32_t start = 0;
  uint32_t count = 1;
  auto close = [&]() {
    if (literal) {
      out[length++] = static_cast<uint8_t>(0x80 | count);
      std::memcpy(out + length, row + start, count);
      length += count;
    } else {
      out[length++] = static_cast<uint8_t>(count);
      out[length++] = row[start];
    }
  };
  for (uint32_t i = 1; i < n; ++i) {
    if (row[i] == row[i - 1]) {
      if (literal) {
        // The literal run gives up its last byte to a repeat of two.
        if (count >= 2) {
          --count;
          close();
        }
        literal = false;
        start = i - 1;
        count = 2;
      } else if (count < kMaxCount) {
        ++count;
      } else {
        close();
        start = i;
        count = 1;
      }
    } else if (literal) {
      if (count < kMaxCount) {
        ++count;
      } else {
        close();
        start = i;
        count = 1;
      }
    } else if (count >= 2) {
      close();
      literal = true;
      start = i;
      count = 1;
    } else {
      // A repeat of one is a literal of its byte and this one.
      literal = true;
      start = i - 1;
      count = 2;
    }
  }
  close();
  out[length++] = 0;
  return length;
}

}  // namespace

int QVWriteSgiGreyImage(const char* path, const float* pixels, uint16_t width, uint16_t height) noexcept {
  if (path == nullptr || path[0] == '\0' || pixels == nullptr || width == 0 || height == 0) return 0;
  try {
    // The rows are encoded twice: once for the tables, which come first in
    // the file, and once while writing, so memory stays at one row.
    std::vector<uint8_t> grey(width);
    // A packet of n pixels takes at most n + 1 <= 2n bytes; then the
    // terminator.
    std::vector<uint8_t> packets(2u * width + 1);
    auto encode = [&](uint32_t y) {
      const float* src = pixels + static_cast<size_t>(y) * width * 3;
      for (uint32_t x = 0; x < width; ++x) grey[x] = GreyByte(src + 3 * x);
      return EncodeRow(grey.data(), width, packets.data());
    };

    const uint32_t tables = 8u * height;
    std::vector<uint8_t> head(kHeaderSize + tables, 0);
    CQVByteWriterBE w(head.data(), head.size());
    w.WriteU16(kMagic);
    w.WriteU8(1);  // run-length encoded
    w.WriteU8(1);  // bytes per channel
    w.WriteU16(2);  // dimension
    w.WriteU16(width);
    w.WriteU16(height);
    w.WriteU16(1);  // channels
    w.WriteU32(0);  // minimum pixel value
    w.WriteU32(255);  // maximum pixel value
    // Reserved word, empty name, normal colour map, reserved bytes: zero.
    CQVByteWriterBE starts(head.data() + kHeaderSize, 4u * height);
    CQVByteWriterBE lengths(head.data() + kHeaderSize + 4u * height, 4u * height);
    uint64_t offset = kHeaderSize + tables;
    for (uint32_t y = 0; y < height; ++y) {
      const uint32_t length = encode(y);
      // The tables hold 32-bit offsets.
      if (offset + length > std::numeric_limits<uint32_t>::max()) return 0;
      starts.WriteU32(static_cast<uint32_t>(offset));
      lengths.WriteU32(length);
      offset += length;
    }

    platform::fs::AtomicFileWriter writer;
    if (!writer.Open(path).Ok() || !writer.Write(head.data(), head.size()).Ok()) {
      writer.Discard();
      return 0;
    }
    for (uint32_t y = 0; y < height; ++y) {
      const uint32_t length = encode(y);
      if (!writer.Write(packets.data(), length).Ok()) {
        writer.Discard();
        return 0;
      }
    }
    return writer.Commit().Ok() ? 1 : 0;
  } catch (const std::exception&) {
    return 0;
  }
}
