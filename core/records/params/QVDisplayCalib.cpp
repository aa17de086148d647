#include "core/records/params/QVDisplayCalib.h"

#include <new>

SQVDisplayCalib* SQVDisplayCalib::New() noexcept { return new (std::nothrow) SQVDisplayCalib; }

void SQVDisplayCalib::Delete(SQVDisplayCalib* record) noexcept {
  if (record == nullptr) return;
  record->Reset();
  delete record;
}

void SQVDisplayCalib::InitPlain() noexcept { static_cast<SQVDisplayCalibPlain&>(*this) = SQVDisplayCalibPlain{}; }

void SQVDisplayCalib::Reset() noexcept {
  topology.Reset();
  CalibBmp.Reset();
  auxBmp.Reset();
  OverlapContourSet.Reset();
  BlacklevelContourSet.Reset();
  InitPlain();
}

int SQVDisplayCalib::CopyFrom(const SQVDisplayCalib* source) noexcept {
  if (source == nullptr) {
    Reset();
    return 1;
  }
  if (source == this) return 1;
  if (topology.CopyFrom(source->topology) != 1) return 0;
  if (CalibBmp.CopyFrom(source->CalibBmp) != 1) return 0;
  if (auxBmp.CopyFrom(source->auxBmp) != 1) return 0;
  if (OverlapContourSet.CopyFrom(source->OverlapContourSet) != 1) return 0;
  if (BlacklevelContourSet.CopyFrom(source->BlacklevelContourSet) != 1) return 0;
  static_cast<SQVDisplayCalibPlain&>(*this) = *source;
  return 1;
}

void SQVDisplayCalibList::Clear() noexcept {
  SQVDisplayCalib* node = first;
  while (node != nullptr) {
    SQVDisplayCalib* following = node->next;
    node->next = node->prev = nullptr;
    SQVDisplayCalib::Delete(node);
    node = following;
  }
  first = last = nullptr;
  count = 0;
}

void SQVDisplayCalibList::Append(SQVDisplayCalib* record) noexcept {
  if (record == nullptr) return;
  record->next = nullptr;
  record->prev = last;
  if (last != nullptr) {
    last->next = record;
  } else {
    first = record;
  }
  last = record;
  ++count;
}

int SQVDisplayCalibList::CopyFrom(const SQVDisplayCalibList& source) noexcept {
  if (&source == this) return 1;
  if (source.first == nullptr) {
    Clear();
    return 1;
  }
  SQVDisplayCalib* target = first;
  SQVDisplayCalib* written = nullptr;
  int32_t copied = 0;
  for (const SQVDisplayCalib* from = source.first; from != nullptr; from = from->next) {
    if (target != nullptr) {
      if (target->CopyFrom(from) != 1) {
        Clear();
        return 0;
      }
      written = target;
      target = target->next;
    } else {
      SQVDisplayCalib* fresh = SQVDisplayCalib::New();
      if (fresh == nullptr || fresh->CopyFrom(from) != 1) {
        SQVDisplayCalib::Delete(fresh);
        Clear();
        return 0;
      }
      Append(fresh);
      written = fresh;
    }
    ++copied;
  }
  // The records behind the last one written are surplus.
  while (written->next != nullptr) {
    SQVDisplayCalib* surplus = written->next;
    written->next = surplus->next;
    surplus->next = surplus->prev = nullptr;
    SQVDisplayCalib::Delete(surplus);
  }
  last = written;
  count = copied;
  return 1;
}
