#include "core/records/datasets/QVPresentStartParam.h"

#include <cstring>

#include "core/runtime/base/QVMem.h"

namespace {

void PutPlainWord(SQVPresentStartParam* record, size_t offset, int32_t value) {
  std::memcpy(record->plainRest + (offset - 8), &value, sizeof(value));
}

}  // namespace

SQVPresentStartParam* SQVPresentStartParam::Init(SQVPresentStartParam* record) noexcept {
  record->bUsed = 0;
  record->uidPipe = -1;
  std::memset(record->plainRest, 0, sizeof(record->plainRest));
  PutPlainWord(record, 312, 5);
  PutPlainWord(record, 388, -1);
  record->resources.Release();
  QVFreeMem(record->Playlist);
  record->Playlist = nullptr;
  record->next = nullptr;
  record->previous = nullptr;
  return record;
}

void SQVPresentStartParam::Delete(SQVPresentStartParam* record) noexcept { delete record; }

void SQVPresentStartParam::ReleaseOwned() noexcept {
  resources.Release();
  QVFreeMem(Playlist);
  Playlist = nullptr;
}

int SQVPresentStartParam::CopyFrom(const SQVPresentStartParam& other) noexcept {
  if (&other == this) return 1;
  bUsed = other.bUsed;
  uidPipe = other.uidPipe;
  std::memcpy(plainRest, other.plainRest, sizeof(plainRest));
  char* playlist = nullptr;
  if (other.Playlist != nullptr) {
    const size_t n = std::strlen(other.Playlist) + 1;
    playlist = reinterpret_cast<char*>(QVAllocMem(n));
    if (playlist != nullptr) std::memcpy(playlist, other.Playlist, n);
  }
  if ((other.Playlist != nullptr && playlist == nullptr) || resources.CopyFrom(other.resources) != 1) {
    QVFreeMem(playlist);
    SQVPresentStartParam* const n = next;
    SQVPresentStartParam* const p = previous;
    Init(this);
    next = n;
    previous = p;
    return 0;
  }
  QVFreeMem(Playlist);
  Playlist = playlist;
  return 1;
}
