#include "core/records/datasets/QVDS_AbstractResources.h"

#include <cstring>
#include <new>
#include <string_view>

#include "core/records/datasets/QVRequestCodes.h"
#include "platform/text/FixedText.h"

namespace pt = platform::text;

namespace {

constexpr uint32_t SetBit(int32_t index) {
  return index >= 0 && index <= 9 ? (1u << index) : 0u;
}

bool EmptyOrValid(const SQVImgBuffer& image) noexcept {
  return (image.frames.count == 0 && image.fmt.Width == 0) || image.IsValid() != 0;
}

// What a set must be to be stored: its name terminated and each of its
// images either empty or a valid buffer.
bool Storable(const SQVCalibSet& set) noexcept {
  return set.strSrcW[259] == 0 && EmptyOrValid(set.PrjBmp) && EmptyOrValid(set.CamBmp) && EmptyOrValid(set.Map3DBmp);
}

}  // namespace

CQVDS_AbstractResources::CQVDS_AbstractResources() : CQVItemDataSet(kQVDSTypeAbstractResources, Table()) {}

CQVDS_AbstractResources::~CQVDS_AbstractResources() { ReleaseAll(); }

const SQVDataSetItemTable& CQVDS_AbstractResources::Table() {
  using C = CQVDS_AbstractResources;
  static const SQVDataSetItem rows[] = {
      QVItemReader<&C::ReadEntries>(kQVReqCalibSetEntries),
      QVItemReader<&C::ReadSet>(kQVReqCalibSet),
      QVItemWriter<&C::WriteSet>(kQVReqCalibSet).NullWrite(EQVItemNull::kFail),
      QVItemWriter<&C::RemoveById>(kQVReqCalibSetRemoveId),
      QVItemWriter<&C::RemoveByIndex>(kQVReqCalibSetRemoveIndex).NullWrite(EQVItemNull::kFail),
      QVItemReader<&C::ReadSetAddress>(kQVReqCalibSetPtr),
      QVItemChangeMask(),
      QVItemReader<&C::ReadLogical>(kQVReqLogicalDisplays),
      QVItemWriter<&C::WriteLogical>(kQVReqLogicalDisplays),
      QVItemAddress<&C::logical>(kQVReqLogicalDisplaysPtr),
      QVItemReader<&C::ReadGridNames>(kQVReqGridNames),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

SQVCalibSet* CQVDS_AbstractResources::SetAt(int32_t index) const noexcept {
  if (index < 0) return nullptr;
  int32_t i = 0;
  for (SQVCalibSet* s = calibSets.first; s != nullptr; s = s->next, ++i) {
    if (i == index) return s;
  }
  return nullptr;
}

void CQVDS_AbstractResources::Renumber() noexcept {
  int32_t i = 0;
  for (SQVCalibSet* s = calibSets.first; s != nullptr; s = s->next) s->iListPos = i++;
}

void CQVDS_AbstractResources::ClearSetBit(int32_t index) noexcept { fChanged &= ~SetBit(index); }

// ---------------------------------------------------------------------------
// Calibration sets

int CQVDS_AbstractResources::ReadEntries(void* buffer, CQVAgent*) {
  auto* out = static_cast<CQVArrayT<SQVCalibSetEntry>*>(buffer);
  out->Clear();
  for (const SQVCalibSet* s = calibSets.first; s != nullptr; s = s->next) {
    SQVCalibSetEntry* slot = out->Append();
    if (slot == nullptr) return -1;
    s->FillEntry(slot);
  }
  return 1;
}

int CQVDS_AbstractResources::ReadSet(void* buffer, CQVAgent*) {
  auto* request = static_cast<SQVCalibSetIndexRequest*>(buffer);
  const SQVCalibSet* stored = SetAt(request->iIndex);
  if (stored == nullptr || request->set == nullptr) return -1;
  if (request->set->CopyFrom(stored) != 1) return -1;
  ClearSetBit(request->iIndex);
  return 1;
}

// Adds or replaces a set. A set that is itself stored only gets its
// position. Otherwise the stored set it replaces is found by the set's kind:
// a display compound (0x2) by compoundID among display compounds, a super
// compound (0x800) by superCompoundID among super compounds, any other set
// by its source name (which must not be empty); without a match a copy is
// appended.
int CQVDS_AbstractResources::WriteSet(void* buffer, CQVAgent*) {
  auto* set = static_cast<SQVCalibSet*>(buffer);
  int32_t position = 0;
  for (SQVCalibSet* s = calibSets.first; s != nullptr; s = s->next, ++position) {
    if (s == set) {
      s->iListPos = position;
      fChanged |= SetBit(position);
      return 1;
    }
  }
  set->iListPos = -1;
  if (!Storable(*set)) return -1;
  const std::u16string_view name = pt::TextOf(set->strSrcW);
  if ((set->ExtCalib() & (kQVExtCalibDisplayCompound | kQVExtCalibSuperCompound)) == 0 && name.empty())
    return -1;

  SQVCalibSet* match = nullptr;
  position = 0;
  for (SQVCalibSet* s = calibSets.first; s != nullptr; s = s->next, ++position) {
    bool same;
    if ((set->ExtCalib() & kQVExtCalibDisplayCompound) != 0) {
      same = (s->ExtCalib() & kQVExtCalibDisplayCompound) != 0 && s->compoundID == set->compoundID;
    } else if ((set->ExtCalib() & kQVExtCalibSuperCompound) != 0) {
      same = (s->ExtCalib() & kQVExtCalibSuperCompound) != 0 && s->superCompoundID == set->superCompoundID;
    } else {
      same = pt::TextOf(s->strSrcW) == name;
    }
    if (same) {
      match = s;
      break;
    }
  }
  if (match != nullptr) {
    if (match->CopyFrom(set) != 1) {
      // The stored set is half copied: it goes.
      calibSets.Remove(match);
      Renumber();
      return -1;
    }
  } else {
    match = new (std::nothrow) SQVCalibSet;
    if (match == nullptr) return -1;
    if (match->CopyFrom(set) != 1) {
      delete match;
      return -1;
    }
    position = calibSets.count;
    calibSets.PushBack(match);
  }
  match->iListPos = position;
  fChanged |= SetBit(position);
  return 1;
}

int CQVDS_AbstractResources::RemoveById(void* buffer, CQVAgent*) {
  if (calibSets.IsEmpty()) return 0;
  const int32_t id = buffer != nullptr ? *static_cast<const int32_t*>(buffer) : -1;
  for (SQVCalibSet* s = calibSets.first; s != nullptr;) {
    SQVCalibSet* const next = s->next;
    if (id < 0 || s->compoundID == id) calibSets.Remove(s);
    s = next;
  }
  Renumber();
  return 1;
}

int CQVDS_AbstractResources::RemoveByIndex(void* buffer, CQVAgent*) {
  SQVCalibSet* s = SetAt(*static_cast<const int32_t*>(buffer));
  if (s == nullptr) return -1;
  calibSets.Remove(s);
  Renumber();
  return 1;
}

int CQVDS_AbstractResources::ReadSetAddress(void* buffer, CQVAgent*) {
  auto* request = static_cast<SQVCalibSetIndexRequest*>(buffer);
  request->set = SetAt(request->iIndex);
  if (request->set == nullptr) return -1;
  ClearSetBit(request->iIndex);
  return 1;
}

// Names of the displays that the super compounds' tile lists use, each
// once: sets with 0x800 and without 0x1000, a superCompoundID, and a
// camera-space image of type 35 with cells.
int CQVDS_AbstractResources::ReadGridNames(void* buffer, CQVAgent*) {
  auto* out = static_cast<CQVArrayT<SQVGridName>*>(buffer);
  out->Clear();
  for (const SQVCalibSet* s = calibSets.first; s != nullptr; s = s->next) {
    if ((s->ExtCalib() & (kQVExtCalibSuperCompound | kQVExtCalibOtherCompound)) != kQVExtCalibSuperCompound)
      continue;
    if (s->superCompoundID < 0) continue;
    const SQVImgBuffer& grid = s->CamBmp;
    const SQVImgFrame* frame = grid.GetFrame(0);
    if (grid.fmt.tImage != kQVImgTile || grid.fmt.Width <= 0 || grid.fmt.Height <= 0 || frame == nullptr ||
        frame->pData == nullptr) {
      continue;
    }
    const uint64_t cells = static_cast<uint64_t>(grid.fmt.Width) * static_cast<uint64_t>(grid.fmt.Height);
    if (cells * sizeof(SQVSuperCompoundTile) > frame->qBytes) continue;
    for (uint64_t i = 0; i < cells; ++i) {
      SQVSuperCompoundTile tile;
      std::memcpy(&tile, frame->pData + i * sizeof(SQVSuperCompoundTile), sizeof(tile));
      if (tile.bUsed == 0) continue;
      const std::string_view name = pt::TextOf(tile.name);
      bool known = false;
      for (const SQVGridName& n : *out) {
        if (pt::TextOf(n.name) == name) {
          known = true;
          break;
        }
      }
      if (known) continue;
      SQVGridName* slot = out->Append();
      if (slot == nullptr) return -1;
      *slot = SQVGridName{};
      pt::CopyText(slot->name, name);
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Logical displays

int CQVDS_AbstractResources::ReadLogical(void* buffer, CQVAgent*) {
  auto* out = static_cast<SQVLogicalDisplayState*>(buffer);
  if (!out->list.Assign(logical.list)) return -1;
  out->iLogicalValue = logical.iLogicalValue;
  return 1;
}

int CQVDS_AbstractResources::WriteLogical(void* buffer, CQVAgent*) {
  const auto* in = static_cast<const SQVLogicalDisplayState*>(buffer);
  if (in == nullptr) {
    logical.iLogicalValue = 0;
    logical.list.Clear();
    return 1;
  }
  logical.iLogicalValue = in->iLogicalValue;
  if (!logical.list.Assign(in->list)) {
    logical.iLogicalValue = 0;
    logical.list.Clear();
    return -1;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Life cycle

void CQVDS_AbstractResources::ReleaseAll() noexcept {
  calibSets.Clear();
  logical.iLogicalValue = 0;
  logical.list.Clear();
  fChanged = 0;
}

int CQVDS_AbstractResources::OnDestroyItems() {
  ReleaseAll();
  return 1;
}
