#pragma once
// Compression of large byte buffers before the core stores them or sends them
// to another core, and their expansion on the other side. Every compressed
// buffer travels with its compression kind and raw size:
//   0 stored, 3 zlib (one RFC 1950 stream), 4 LZO1X-1 (one block, no header),
//   5 the chunked block below, 6 failure marker (never stored with data).
// Kinds 3 and 4 are used only when they are strictly shorter than the raw
// bytes; a chunked block is used whenever it could be built.
//
// Chunked block, little-endian, packed:
//   0          u32  chunk count N (at least 1)
//   4 + 32 i   u64  offset of chunk i within the raw data
//   12 + 32 i  u64  stored size of chunk i (bytes of its payload)
//   20 + 32 i  u64  raw size of chunk i (1 .. 2^32 - 1)
//   28 + 32 i  u32  kind of chunk i (0, 3 or 4)
//   32 + 32 i  u32  reserved, 0
//   4 + 32 N        the payloads of chunks 0 .. N-1, one after the other
// The chunks cover the raw data without gap or overlap; they appear in the
// order in which their jobs finished, and a reader places each by its offset.
//
// Chunks are compressed and expanded on the core's worker pool, one work item
// per chunk; the caller waits for them without time-out. Both write straight
// into the caller's output (each compression job places its own chunk in the
// block), so the pool's owner must not stop the pool under a running call (a
// worker abandoned by the stop could still be writing there). A thread keeps
// its LZO work memory from one compression to the next, and a pool worker
// the room it codes chunks into (up to 64 MiB), so that a steady stream of
// blocks touches no fresh memory. Sizes of 2^32 bytes or more never pass
// through a 32-bit field: the single-thread path refuses such buffers, and
// chunks are kept below 2^32.

#include <cstddef>
#include <cstdint>

#include "core/runtime/base/QVArray.h"

struct SQVWorkerPool;
struct SQVWorkItem;

inline constexpr uint32_t kQVCompressStored = 0;
inline constexpr uint32_t kQVCompressZlib = 3;
inline constexpr uint32_t kQVCompressLzo = 4;
inline constexpr uint32_t kQVCompressChunked = 5;
inline constexpr uint32_t kQVCompressFailed = 6;

// Method bits of the callers' compressionMethods.
inline constexpr uint32_t kQVCompressAllowZlib = 0x08;
inline constexpr uint32_t kQVCompressAllowLzo = 0x10;
inline constexpr uint32_t kQVCompressAllowChunked = 0x20;

inline constexpr uint64_t kQVChunkHeaderSize = 32;
// Chunk sizes stay at or below this, so that even the last chunk, which takes
// the remainder as well, stays below 2^32.
inline constexpr uint64_t kQVMaxChunkStep = uint64_t{1} << 31;

// The parameter record of CompressBlockJob, at the start of the item's
// parameter bytes. An in-process record: the pointers never leave the core.
struct SQVCompressBlockParam {
  const uint8_t* source;
  uint32_t size;
  // kQVCompressAllowLzo and kQVCompressAllowZlib; other bits are ignored.
  uint32_t methods;
  // zlib level, 1..9.
  uint32_t level;
  uint32_t reserved0;
  // Free for the creator.
  void* tag;
  // Output: 0, 3 or 4.
  uint32_t kindUsed;
  uint32_t reserved1;
};
static_assert(sizeof(SQVCompressBlockParam) == 40);
static_assert(offsetof(SQVCompressBlockParam, size) == 8);
static_assert(offsetof(SQVCompressBlockParam, methods) == 12);
static_assert(offsetof(SQVCompressBlockParam, level) == 16);
static_assert(offsetof(SQVCompressBlockParam, tag) == 24);
static_assert(offsetof(SQVCompressBlockParam, kindUsed) == 32);

// The parameter record of DecompressBlockJob.
struct SQVDecompressBlockParam {
  // First stored byte (the setup-file reader points it at the bytes that
  // follow this record in the same parameter array).
  const uint8_t* source;
  uint32_t storedSize;
  uint32_t rawSize;
  // Kind of the stored bytes; 0 after a successful expansion.
  uint32_t kind;
  uint32_t reserved0;
  // Room for exactly rawSize bytes, or null for the item's output array.
  uint8_t* destination;
  // Free for the creator (the chunked expansion keeps the chunk offset here).
  uint8_t tag[16];
  // Output: raw bytes produced.
  uint32_t produced;
  uint32_t reserved1;
};
static_assert(sizeof(SQVDecompressBlockParam) == 56);
static_assert(offsetof(SQVDecompressBlockParam, storedSize) == 8);
static_assert(offsetof(SQVDecompressBlockParam, rawSize) == 12);
static_assert(offsetof(SQVDecompressBlockParam, kind) == 16);
static_assert(offsetof(SQVDecompressBlockParam, destination) == 24);
static_assert(offsetof(SQVDecompressBlockParam, tag) == 32);
static_assert(offsetof(SQVDecompressBlockParam, produced) == 48);

// Work-item procedures for SQVWorkerPool. Outcome in the item: result 1
// (error 0), 0 unusable parameters (error 5 short record or no context, 13 no
// data), -1 failure (43 no memory, 75 the expansion failed or a stored chunk's
// sizes differ with a destination); the output array holds what was produced.
// Both set done to 1 on entry.
int32_t CompressBlockJob(SQVWorkItem* item);
int32_t DecompressBlockJob(SQVWorkItem* item);

// The chunk lengths of a chunked compression of size bytes on the given
// number of workers, in order from the start of the data. 1 planned; 0 when
// it cannot run (size 0, no workers, minimum chunk 0, factor below 0.2);
// -1 when lengths could not grow.
int QVPlanCompressionChunks(uint64_t size, uint32_t workers, float threadUseFactor, uint64_t minChunk,
                            CQVArrayT<uint64_t>& lengths) noexcept;

// Writes a chunked block of the size bytes at source into out (emptied
// first), one chunk per pool item. 1 done; 0 when it cannot run (no source,
// size 0, pool not started or without workers, no context, minimum chunk 0,
// threadUseFactor below 0.2); -1 failure. Sets no error code. The pool's lock
// is taken within timeoutMs; the wait for the chunks has no time-out.
int QVCompressChunked(CQVArrayT<uint8_t>& out, const uint8_t* source, uint64_t size, SQVWorkerPool* pool,
                      void* context, uint32_t methods, int32_t level, uint64_t minChunk,
                      float threadUseFactor, uint32_t timeoutMs);

// Appends the raw data of a chunked block to out (emptied first with clear).
// 1 done (error 0); 0 unusable input (error 13: no block, shorter than its
// headers, N = 0, no pool workers or no context; error 5: a chunk of raw size
// 0); -1 failure: error 5 for a corrupt header (payload shorter than it says,
// chunks outside the raw data, overlapping or leaving a gap, sizes no
// expansion can reach), 43 no memory, 117 a chunk failed or produced a wrong
// size, or the submission's error (20, 37, 48). On -1 out keeps its old length.
int QVDecompressChunked(CQVArrayT<uint8_t>& out, bool clear, const uint8_t* block, uint64_t blockSize,
                        SQVWorkerPool* pool, void* context, uint32_t timeoutMs, int32_t* error);

// Compresses size bytes into out and reports the kind used (0, 3, 4 or 5).
// With kQVCompressAllowChunked the chunked path runs first; when it cannot,
// the calling thread compresses. 1 done; 0 for no source or size 0 (error 13,
// kind 6); -1 (kind 6) with error 5 without context, 13 for a buffer of 2^32
// bytes or more that the calling thread cannot take (the chunked path takes
// those), 43 no memory, 75 nothing produced.
int QVCompressBuffer(CQVArrayT<uint8_t>& out, uint32_t* kind, const uint8_t* source, uint64_t size,
                     SQVWorkerPool* pool, void* context, uint32_t methods, int32_t level, uint64_t minChunk,
                     float threadUseFactor, uint32_t timeoutMs, int32_t* error);

// Appends rawSize raw bytes expanded from size bytes of the given kind to out
// (emptied first with clear). Kind 5 goes to QVDecompressChunked (rawSize is
// not used). 1 done; 0 unusable input (error 13); -1 failure: 43 no memory,
// 5 no context, 75 the expansion failed (corrupt data, or a raw size that no
// expansion of that many bytes can reach), error 0 for kind 0 with a size
// that differs from rawSize, another kind, or a length that differs from
// rawSize. On -1 out keeps its old length.
int QVDecompressBuffer(CQVArrayT<uint8_t>& out, bool clear, const uint8_t* source, uint64_t size,
                       uint32_t kind, uint64_t rawSize, SQVWorkerPool* pool, void* context,
                       uint32_t timeoutMs, int32_t* error);
