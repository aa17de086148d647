#pragma once
#include <cstring>
#include <type_traits>

// The GUI transceiver's clean-up of its local request record when a request
// is abandoned: the whole record becomes zero. The transceiver owns the
// record's layout, so any plain record is taken.
template <typename T>
void QVClearTransceiverRecord(T* record) {
  static_assert(std::is_trivially_copyable_v<T>, "the record is cleared as raw bytes");
  if (record != nullptr) std::memset(static_cast<void*>(record), 0, sizeof(T));
}
