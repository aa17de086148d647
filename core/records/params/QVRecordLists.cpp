#include "core/records/params/QVRecordLists.h"

int SQVHandleSet::CopyFrom(const SQVHandleSet& source) noexcept {
  if (&source == this) return 1;
  if (handles.CopyFrom(source.handles) != 1) {
    handles.count = 0;
    width = 0;
    height = 0;
    return 0;
  }
  width = source.width;
  height = source.height;
  return 1;
}
