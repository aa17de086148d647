#pragma once
// The core's LZO1X-1 compressor object. Large binary blocks (maps, images,
// correction data) are compressed with it before they go into XML files or to
// other cores. The object checks once that the LZO library is usable, owns
// the library's work memory and an output buffer, and compresses a block into
// a growable byte array. The compressed data carries no header: the caller
// records the compression kind and the raw length beside it.
//
// One object serves one thread at a time; every job or agent embeds its own.

#include <cstdint>

#include "core/runtime/base/QVArray.h"

struct SQVLZOCompressor {
  // 1 after a successful Init.
  int32_t bReady = 0;
  int32_t reserved = 0;
  // Bytes of the plain part (bReady and the word after it) that Reset clears.
  uint64_t plainSize = 8;
  // The library's work memory: LZO1X_1_MEM_COMPRESS bytes after Init.
  CQVArrayT<uint64_t> workMem;
  // An output buffer the owner may pass to Compress.
  CQVArrayT<uint8_t> output;

  SQVLZOCompressor() noexcept = default;
  ~SQVLZOCompressor() { Destroy(); }
  SQVLZOCompressor(const SQVLZOCompressor&) = delete;
  SQVLZOCompressor& operator=(const SQVLZOCompressor&) = delete;

  // 1 ready; 0 when the library check failed or the work memory could not be
  // had (the object is then reset). A ready object reuses its memory.
  int Init() noexcept;

  // Compresses n bytes of source into out. 1: out's count is the compressed
  // length (which may exceed n for data that does not compress); 0: the object
  // is not ready or there is no source (count 0); -1: out could not grow or
  // the library failed (count 0).
  int Compress(CQVArrayT<uint8_t>& out, const void* source, uint64_t n) noexcept;

  // Compresses n bytes of source into room the caller holds, at least
  // QVLzoWorstCase(n) bytes (the library writes up to that much before it
  // knows the length). 1 with *produced set; 0 not ready, no source, n = 0 or
  // no destination; -1 room short of the worst case or the library failed.
  // *produced is 0 unless 1 is returned.
  int CompressTo(uint8_t* destination, uint64_t capacity, const void* source, uint64_t n,
                 uint64_t* produced) noexcept;

  // Frees both arrays (element sizes stay) and clears the plain part.
  void Reset() noexcept;
  // Reset; harmless to call twice.
  void Destroy() noexcept { Reset(); }
};

// The process-wide outcome of the LZO library's start-up self-check, run once
// when the core library is loaded: 1 passed, 0 failed.
int32_t QVLzoCheckPassed() noexcept;

// Worst-case output of LZO1X-1 for n bytes: n + n/16 + 67. 0 on overflow.
uint64_t QVLzoWorstCase(uint64_t n) noexcept;

// Expands one LZO1X block into at most capacity bytes; never writes beyond
// capacity, whatever the input. 1 with *produced set; 0 for missing
// arguments; -1 for corrupt input or output that would not fit.
int QVLzoDecompress(const void* source, uint64_t n, void* destination, uint64_t capacity,
                    uint64_t* produced) noexcept;
