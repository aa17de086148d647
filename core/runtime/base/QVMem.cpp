#include "core/runtime/base/QVMem.h"

#include <cstdint>
#include <cstdlib>

uint8_t* QVAllocMem(size_t size) noexcept {
  // Larger requests cannot be honoured by any heap; refusing them here keeps
  // sanitizer allocators from treating them as a fatal error.
  if (size > static_cast<size_t>(PTRDIFF_MAX)) return nullptr;
  return static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
}

void QVFreeMem(void* block) noexcept { std::free(block); }

uint8_t* QVReallocMem(void* block, size_t size) noexcept {
  if (size > static_cast<size_t>(PTRDIFF_MAX)) return nullptr;
  return static_cast<uint8_t*>(std::realloc(block, size == 0 ? 1 : size));
}
