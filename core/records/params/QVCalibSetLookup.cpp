// How presentation, export and native warp find calibration-set entries and
// calibration sets by kind and number, time or name.

#include <cstring>
#include <string_view>

#include "core/records/params/QVCalibSet.h"
#include "platform/kernel/CalendarTime.h"
#include "platform/text/FixedText.h"

namespace pt = platform::text;

namespace {

constexpr uint32_t kCompoundBits = kQVExtCalibDisplayCompound | kQVExtCalibSuperCompound;

bool IsSingle(uint32_t ext) noexcept { return (ext & (kCompoundBits | kQVExtCalibOtherCompound)) == 0; }
bool IsCompound(uint32_t ext) noexcept {
  return (ext & (kQVExtCalibDisplayCompound | kQVExtCalibOtherCompound)) == kQVExtCalibDisplayCompound;
}
bool IsSuper(uint32_t ext) noexcept {
  return (ext & (kQVExtCalibSuperCompound | kQVExtCalibOtherCompound)) == kQVExtCalibSuperCompound;
}
// A single display that belongs to a compound.
bool IsMember(uint32_t ext) noexcept {
  return (ext & (kQVExtCalibCompoundLike | kCompoundBits | kQVExtCalibOtherCompound)) == kQVExtCalibCompoundLike;
}

uint32_t Ext(const SQVCalibSetEntry& e) noexcept { return static_cast<uint32_t>(e.MethDesc.fExtCalib); }

// Whether an entry is of the kind (0, 3, 4) and its number there.
bool KindAndNumber(uint32_t ext, int32_t resID, int32_t compoundID, int32_t superCompoundID, int32_t kind,
                   int32_t* number) noexcept {
  switch (kind) {
    case kQVCalibKindSingle:
      *number = resID;
      return IsSingle(ext);
    case kQVCalibKindCompound:
      *number = compoundID;
      return IsCompound(ext);
    case kQVCalibKindSuper:
      *number = superCompoundID;
      return IsSuper(ext);
    default:
      return false;
  }
}

bool EntryKindAndNumber(const SQVCalibSetEntry& e, int32_t kind, int32_t* number) noexcept {
  return KindAndNumber(Ext(e), e.PrjInfo.resID, e.compoundID, e.superCompoundID, kind, number);
}

// Kinds 3 and 4 as they are; every other kind names single displays.
int32_t TimeOrNameKind(int32_t kind) noexcept {
  return kind == kQVCalibKindCompound || kind == kQVCalibKindSuper ? kind : kQVCalibKindSingle;
}

int NotFound(int32_t* index) noexcept {
  if (index != nullptr) *index = -1;
  return 0;
}

template <typename Match>
int FindFirst(int32_t* index, const CQVArrayT<SQVCalibSetEntry>& entries, Match match) noexcept {
  for (uint64_t i = 0; i < entries.count; ++i) {
    if (match(entries[i])) {
      if (index != nullptr) *index = static_cast<int32_t>(i);
      return 1;
    }
  }
  return NotFound(index);
}

bool FileTimeOf(const SQVCalibSetEntry& e, uint64_t* fileTime) noexcept {
  return platform::kernel::SystemTimeToFileTime(e.tmCreated, fileTime);
}

// Empties out and makes room for every entry; false when it cannot grow.
bool Prepare(CQVArrayT<SQVCalibSetEntry*>* out, const CQVArrayT<SQVCalibSetEntry>& entries) noexcept {
  out->count = 0;
  if (entries.count == 0) return true;
  return out->capacity >= entries.count + 5 || out->SetCapacity(entries.count + 5, false) == 1;
}

bool Add(CQVArrayT<SQVCalibSetEntry*>* out, CQVArrayT<SQVCalibSetEntry>& entries, uint64_t i) noexcept {
  if (out->Append(&entries[i]) != 1) return false;
  entries[i].iWorkIndex = static_cast<int32_t>(i);
  return true;
}

// Kinds 0 and 5, shared by collecting and selecting. -1 for another kind.
int GatherSinglesOrAll(CQVArrayT<SQVCalibSetEntry*>* out, CQVArrayT<SQVCalibSetEntry>& entries, int32_t kind,
                       int32_t number) noexcept {
  if (kind == kQVCalibKindAll) {
    for (uint64_t i = 0; i < entries.count; ++i) {
      if (!Add(out, entries, i)) return 0;
    }
    return 1;
  }
  if (kind != kQVCalibKindSingle) return -1;
  for (uint64_t i = 0; i < entries.count; ++i) {
    const SQVCalibSetEntry& e = entries[i];
    if (!IsSingle(Ext(e))) continue;
    if (number < 0) {
      if (e.PrjInfo.resID >= 0 && !Add(out, entries, i)) return 0;
    } else if (e.PrjInfo.resID == number) {
      return Add(out, entries, i) ? 1 : 0;
    }
  }
  return 1;
}

int Collected(const CQVArrayT<SQVCalibSetEntry*>* out, int result) noexcept {
  return result == 1 && out->count > 0 ? 1 : 0;
}

}  // namespace

int QVFindCalibSetEntry(int32_t* index, const CQVArrayT<SQVCalibSetEntry>& entries, int32_t kind,
                        int32_t number) noexcept {
  if (number < 0) return NotFound(index);
  return FindFirst(index, entries, [&](const SQVCalibSetEntry& e) {
    int32_t n = -1;
    return EntryKindAndNumber(e, kind, &n) && n == number;
  });
}

int QVFindCalibSetEntryByTime(int32_t* index, const CQVArrayT<SQVCalibSetEntry>& entries, int32_t kind,
                              uint64_t fileTime) noexcept {
  if (fileTime == 0) return NotFound(index);
  const int32_t k = TimeOrNameKind(kind);
  return FindFirst(index, entries, [&](const SQVCalibSetEntry& e) {
    int32_t n = -1;
    uint64_t t = 0;
    return EntryKindAndNumber(e, k, &n) && n >= 0 && FileTimeOf(e, &t) && t == fileTime;
  });
}

int QVFindCalibSetEntryByName(int32_t* index, const CQVArrayT<SQVCalibSetEntry>& entries, int32_t kind,
                              const char16_t* name) noexcept {
  if (name == nullptr || name[0] == 0) return NotFound(index);
  const std::u16string_view wanted(name);
  const int32_t k = TimeOrNameKind(kind);
  return FindFirst(index, entries, [&](const SQVCalibSetEntry& e) {
    int32_t n = -1;
    if (!EntryKindAndNumber(e, k, &n) || n < 0) return false;
    return (k == kQVCalibKindSingle ? pt::TextOf(e.PrjInfo.descStr) : pt::TextOf(e.strSrcW)) == wanted;
  });
}

int QVFindNewestCalibSetEntry(int32_t* index, const CQVArrayT<SQVCalibSetEntry>& entries,
                              uint64_t* fileTime) noexcept {
  int32_t best = -1;
  uint64_t bestTime = 0;
  uint32_t bestKind = 0;
  for (uint64_t i = 0; i < entries.count; ++i) {
    const SQVCalibSetEntry& e = entries[i];
    uint64_t t = 0;
    if ((Ext(e) & kQVExtCalibOtherCompound) != 0 || !FileTimeOf(e, &t)) continue;
    // At equal times a super compound wins over a display compound, which
    // wins over a single display.
    const uint32_t kindRank = Ext(e) & kCompoundBits;
    if (best < 0 || t > bestTime || (t == bestTime && kindRank > bestKind)) {
      best = static_cast<int32_t>(i);
      bestTime = t;
      bestKind = kindRank;
    }
  }
  if (index != nullptr) *index = best;
  if (fileTime != nullptr) *fileTime = best >= 0 ? bestTime : 0;
  return best >= 0 ? 1 : 0;
}

int QVCollectCalibSetEntries(CQVArrayT<SQVCalibSetEntry*>* out, CQVArrayT<SQVCalibSetEntry>& entries, int32_t kind,
                             int32_t number) noexcept {
  if (out == nullptr || !Prepare(out, entries)) return 0;
  const int shared = GatherSinglesOrAll(out, entries, kind, number);
  if (shared >= 0) return Collected(out, shared);
  if (kind != kQVCalibKindCompound && kind != kQVCalibKindSuper) return 0;
  for (uint64_t i = 0; i < entries.count; ++i) {
    const SQVCalibSetEntry& e = entries[i];
    if (!IsMember(Ext(e))) continue;
    const int32_t id = kind == kQVCalibKindCompound ? e.compoundID : e.superCompoundID;
    if ((number < 0 ? id >= 0 : id == number) && !Add(out, entries, i)) return 0;
  }
  return Collected(out, 1);
}

int QVSelectCalibSetEntries(CQVArrayT<SQVCalibSetEntry*>* out, CQVArrayT<SQVCalibSetEntry>& entries, int32_t kind,
                            int32_t number) noexcept {
  if (out == nullptr || !Prepare(out, entries)) return 0;
  const int shared = GatherSinglesOrAll(out, entries, kind, number);
  if (shared >= 0) return Collected(out, shared);
  for (uint64_t i = 0; i < entries.count; ++i) {
    int32_t id = -1;
    if (!EntryKindAndNumber(entries[i], kind, &id)) continue;
    if (number < 0) {
      if (id >= 0 && !Add(out, entries, i)) return 0;
    } else if (id == number) {
      return Collected(out, Add(out, entries, i) ? 1 : 0);
    }
  }
  return Collected(out, 1);
}

int QVFindCalibSet(SQVCalibSet** out, SQVCalibSet* first, int32_t kind, int32_t number) noexcept {
  if (out != nullptr) *out = nullptr;
  if (out == nullptr || first == nullptr || number < 0) return 0;
  for (SQVCalibSet* s = first; s != nullptr; s = s->next) {
    int32_t n = -1;
    if (KindAndNumber(s->ExtCalib(), s->PrjInfo.resID, s->compoundID, s->superCompoundID, kind, &n) &&
        n == number) {
      *out = s;
      return 1;
    }
  }
  return 0;
}
