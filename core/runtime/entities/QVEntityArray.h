#pragma once
// Name look-up over the arrays of entity pointers that registries and member
// lists keep beside their intrusive lists.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/runtime/base/QVArray.h"
#include "core/runtime/entities/QVEntity.h"

// The first entity of the array named exactly so (byte comparison; null
// entries are skipped). 1 found (*index its position); 0 not found (*index
// the count); -1 for a null array or name.
template <typename T>
int QVFindEntityInArray(const CQVArrayT<T*>* array, uint64_t* index, const char* name) {
  static_assert(std::is_base_of_v<CQVEntity, T>);
  if (array == nullptr || name == nullptr) return -1;
  for (uint64_t i = 0; i < array->count; ++i) {
    const T* e = (*array)[i];
    if (e != nullptr && std::strncmp(e->name, name, kQVNameChars) == 0) {
      if (index != nullptr) *index = i;
      return 1;
    }
  }
  if (index != nullptr) *index = array->count;
  return 0;
}
