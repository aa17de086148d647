#include "core/records/params/QVMaskImageList.h"

#include <algorithm>
#include <new>

bool SQVMaskImageList::Assign(const SQVMaskImageList& other) noexcept {
  if (&other == this) return true;
  Clear();
  for (const SQVMaskImageEntry* e = other.list.first; e != nullptr; e = e->next) {
    auto* copy = new (std::nothrow) SQVMaskImageEntry;
    if (copy == nullptr) {
      Clear();
      return false;
    }
    copy->tEntry = e->tEntry;
    copy->iIndex = e->iIndex;
    std::copy(std::begin(e->name), std::end(e->name), std::begin(copy->name));
    const bool copied = copy->image.CopyFrom(e->image) == 1;
    list.PushBack(copy);
    if (!copied) {
      Clear();
      return false;
    }
  }
  return true;
}
