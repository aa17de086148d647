#pragma once
// The core's heap for array buffers and for memory that crosses the library
// boundary: whatever the core hands out is freed by the core, and the other
// way round.

#include <cstddef>
#include <cstdint>

// A block of size bytes, aligned for any fundamental type; null when the heap
// cannot supply it. Running out of memory is a result here, never an
// exception, so every caller can turn it into its own failure code. A size of
// 0 still gives a distinct block that must be freed.
uint8_t* QVAllocMem(size_t size) noexcept;

// Frees a block from QVAllocMem; null is ignored.
void QVFreeMem(void* block) noexcept;

// Resizes a block from QVAllocMem, keeping its first min(old, new) bytes; null
// (and the old block untouched) when the heap cannot supply it. For the core's
// own containers: large blocks grow in place or by remapping pages instead of
// copying, which keeps small fixed growth steps affordable.
uint8_t* QVReallocMem(void* block, size_t size) noexcept;
