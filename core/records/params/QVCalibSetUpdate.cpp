#include "core/records/params/QVCalibSetUpdate.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/runtime/services/QVLibraryInit.h"
#include "core/runtime/sync/QVClock.h"

namespace {

constexpr uint32_t kSingleExcluded = kQVExtCalibDisplayCompound | kQVExtCalibSuperCompound | kQVExtCalibOtherCompound;

// A node's plain part travels byte for byte.
SQVMaskImageNodePlain* NodeBytes(SQVMaskImageNode& node) { return &node; }
const SQVMaskImageNodePlain* NodeBytes(const SQVMaskImageNode& node) { return &node; }
constexpr uint64_t kNodePlainBytes = sizeof(SQVMaskImageNodePlain);
static_assert(kNodePlainBytes == 408);

bool SameName(const char (&field)[72], const char* name) {
  return std::strncmp(field, name, sizeof field) == 0 && std::strlen(name) < sizeof field;
}

bool IsSuperCompound(const SQVCalibSet& set) {
  return (set.ExtCalib() & kQVExtCalibSuperCompound) != 0 && set.superCompoundID >= 0;
}

SQVCalibSet* FindSingle(SQVCalibSet* first, int32_t resID) {
  for (SQVCalibSet* s = first; s != nullptr; s = s->next) {
    if ((s->ExtCalib() & kSingleExcluded) == 0 && s->PrjInfo.resID == resID) return s;
  }
  return nullptr;
}

SQVCalibSet* FindCompound(SQVCalibSet* first, int32_t compoundID) {
  for (SQVCalibSet* s = first; s != nullptr; s = s->next) {
    if ((s->ExtCalib() & (kQVExtCalibDisplayCompound | kQVExtCalibOtherCompound)) == kQVExtCalibDisplayCompound &&
        s->compoundID == compoundID) {
      return s;
    }
  }
  return nullptr;
}

SQVCalibSet* FindMember(SQVCalibSet* first, int32_t compoundID, int32_t superCompoundID) {
  for (SQVCalibSet* s = first; s != nullptr; s = s->next) {
    if ((s->ExtCalib() & kQVExtCalibDisplayCompound) != 0 && s->compoundID == compoundID &&
        s->superCompoundID == superCompoundID) {
      return s;
    }
  }
  return nullptr;
}

SQVDisplayCalib* FindDisplay(SQVCalibSet& compound, int32_t resID) {
  for (SQVDisplayCalib* d = compound.displayCalibs.first; d != nullptr; d = d->next) {
    if (d->tScatterCorr == kQVScatterCorrDisplay && d->srcPrjInfo.resID == resID) return d;
  }
  return nullptr;
}

struct Counts {
  int32_t taken = 0;
  int32_t failed = 0;
};

// The set-level parts that fContent selects and mask allows. Returns the
// parts taken over.
int32_t ApplyParts(const SQVCalibSetUpdate& u, SQVCalibSet& t, uint32_t allowed, Counts& counts) {
  const uint32_t bits = u.fContent & allowed;
  int32_t taken = 0;
  if ((bits & kQVUpdateWarpGrid) != 0) {
    if (t.VCDef.CopyFrom(u.warpGrid) == 1) {
      ++taken;
    } else {
      ++counts.failed;
    }
  }
  if ((bits & kQVUpdateRenderOptions) != 0) {
    t.MethDesc.fDefRenderFeature = u.entry.MethDesc.fDefRenderFeature;
    t.MethDesc.bKeepCntRatio = u.entry.MethDesc.bKeepCntRatio;
    ++taken;
  }
  if ((bits & kQVUpdateColorValues) != 0) {
    std::memcpy(t.colorAdjustment, u.colorValues, sizeof t.colorAdjustment);
    ++taken;
  }
  if ((bits & kQVUpdateEdgeBlend) != 0) {
    t.EdgeBlend = u.entry.EdgeBlend;
    ++taken;
  }
  if ((bits & kQVUpdatePrjMask) != 0) {
    if (t.PrjMask.CopyFrom(u.prjMask) == 1) {
      ++taken;
    } else {
      ++counts.failed;
    }
  }
  return taken;
}

void ApplyNode(const SQVMaskImageNode& node, SQVCalibSet& t, SQVCalibSet* first, uint64_t stamp,
               bool primaryToo, Counts& counts) {
  const int32_t e = node.id;
  SQVCalibSet* single = FindSingle(first, e);
  if (single == nullptr) {
    ++counts.failed;
    return;
  }
  if ((node.fReceived & kQVUpdateNodeMask) != 0) {
    if (single->PrjMask.CopyFrom(node.mask) == 1) {
      single->uid = stamp;
      ++counts.taken;
    } else {
      ++counts.failed;
    }
  }
  if ((node.fReceived & (kQVUpdateNodeTopLevelColor | kQVUpdateNodeExtAdjust)) == 0) return;
  const int32_t f = single->compoundID;
  SQVCalibSet* compound = f >= 0 ? FindCompound(first, f) : nullptr;
  SQVDisplayCalib* display = compound != nullptr ? FindDisplay(*compound, e) : nullptr;
  if (display == nullptr) {
    ++counts.failed;
    return;
  }
  int32_t copied = 0;
  if ((node.fReceived & kQVUpdateNodeTopLevelColor) != 0) {
    const SQVColorRGBA colour{node.topLevelPrimColor[0], node.topLevelPrimColor[1], node.topLevelPrimColor[2],
                              node.topLevelPrimColor[3]};
    if (IsSuperCompound(t)) {
      display->topLevelPrimColor = colour;
      if (primaryToo) display->primColor = colour;
    } else {
      display->primColor = colour;
    }
    ++copied;
  }
  if ((node.fReceived & kQVUpdateNodeExtAdjust) != 0) {
    std::memcpy(display->extAdjust, node.extAdjust, sizeof display->extAdjust);
    ++copied;
  }
  compound->uid = stamp;
  counts.taken += copied;
}

template <size_t N, typename C>
void EndText(C (&text)[N]) {
  text[N - 1] = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle

void SQVCalibSetUpdate::ResetPlain() noexcept {
  fContent = 0;
  std::memset(static_cast<void*>(&entry), 0, sizeof entry);
  entry.PrjInfo.resID = -1;
  entry.CamInfo.resID = -1;
  entry.uidCompoundDS = -1;
  entry.compoundID = -1;
  entry.superCompoundID = -1;
  std::memcpy(colorValues, kQVColorAdjustDefaults, sizeof colorValues);
}

void SQVCalibSetUpdate::Reset() noexcept {
  warpGrid.Reset();
  displayItems.Clear();
  prjMask.Reset();
  image1.Reset();
  image2.Reset();
  ResetPlain();
}

void SQVCalibSetUpdate::Release() noexcept {
  image1.Free();
  image2.Free();
  prjMask.MaskDef.Release();
  prjMask.MaskBmp.Free();
  displayItems.Clear();
  warpGrid.points.Release();
}

// ---------------------------------------------------------------------------
// Byte form

uint64_t SQVCalibSetUpdate::PackedSize() const noexcept {
  uint64_t size = kQVCalibSetUpdatePlainSize + warpGrid.PackedSize() + 4;
  for (const SQVMaskImageNode* n = displayItems.first; n != nullptr; n = n->next) {
    size += kNodePlainBytes + n->mask.BinarySize() + n->image.BinarySize();
  }
  return size + prjMask.BinarySize() + image1.BinarySize() + image2.BinarySize();
}

int SQVCalibSetUpdate::Pack(CQVByteWriter& cursor) const noexcept {
  if (!cursor.IsUsable()) return 0;
  if (cursor.Remaining() < kQVCalibSetUpdatePlainSize) return -1;
  // The reserved words are written as zero whatever the record holds.
  cursor.WriteU32(fContent);
  cursor.WriteU32(0);
  if (entry.Pack(cursor) != 1) return -1;
  cursor.Write(colorValues, sizeof colorValues);
  cursor.WriteU32(0);
  // The part writers report 0 for a cursor at its end: here the room ran
  // out.
  if (warpGrid.Pack(cursor) != 1) return -1;
  if (cursor.WriteI32(displayItems.count) != 1) return -1;
  for (const SQVMaskImageNode* n = displayItems.first; n != nullptr; n = n->next) {
    if (cursor.Write(NodeBytes(*n), kNodePlainBytes) != 1) return -1;
    if (n->mask.WriteBinary(cursor) != 1 || n->image.WriteBinary(cursor) != 1) return -1;
  }
  if (prjMask.WriteBinary(cursor) != 1) return -1;
  if (image1.WriteBinary(cursor) != 1) return -1;
  return image2.WriteBinary(cursor) == 1 ? 1 : -1;
}

int SQVCalibSetUpdate::Unpack(CQVByteReader& cursor) noexcept {
  if (!cursor.IsUsable()) return 0;
  Reset();
  if (cursor.Remaining() < kQVCalibSetUpdatePlainSize) return -1;
  cursor.ReadU32(fContent);
  cursor.ReadU32(reserved0);
  // The entry's reader ends its texts inside their fields and drops bitmap
  // formats that do not derive from their size and type.
  if (entry.Unpack(cursor) != 1) return -1;
  cursor.Read(colorValues, sizeof colorValues);
  cursor.ReadU32(reserved1);
  if (warpGrid.Unpack(cursor) != 1) return -1;
  if (!cursor.IsUsable()) return -1;
  displayItems.Clear();
  int32_t count = 0;
  if (cursor.ReadI32(count) != 1) return -1;
  // Every node needs its plain part, a mask stream and an image block: a
  // count those bytes cannot hold is refused before a node is made.
  if (count > 0 && static_cast<uint64_t>(count) > cursor.Remaining() / kQVUpdateNodeMinBytes) return -1;
  for (int32_t i = 0; i < count; ++i) {
    std::unique_ptr<SQVMaskImageNode> node(new (std::nothrow) SQVMaskImageNode);
    if (!node) return -1;
    node->Reset();
    if (node->qPlainSize != kNodePlainBytes || cursor.Read(NodeBytes(*node), kNodePlainBytes) != 1) return -1;
    EndText(node->name);
    EndText(node->nameW);
    if (node->mask.ReadBinary(cursor) != 1 || node->image.ReadBinary(cursor) != 1) return -1;
    displayItems.Append(node.release());
  }
  if (prjMask.ReadBinary(cursor) != 1) return -1;
  if (image1.ReadBinary(cursor) != 1) return -1;
  return image2.ReadBinary(cursor) == 1 ? 1 : -1;
}

// ---------------------------------------------------------------------------
// Merge

int SQVCalibSetUpdate::ApplyTo(int32_t* failed, SQVCalibSet* set, const char* name) const noexcept {
  Counts counts;
  auto report = [&](int result) {
    if (failed != nullptr) *failed = counts.failed;
    return result;
  };
  if (set == nullptr || name == nullptr || (fContent & kQVUpdateKnownParts) == 0) return report(0);
  const uint64_t stamp = QVGetTime100ns();
  SQVCalibSet* first = set;
  while (first->prev != nullptr) first = first->prev;
  SQVCalibSet& t = *set;

  const int32_t own = ApplyParts(*this, t, kQVUpdateKnownParts, counts);
  if (own != 0) t.uid = stamp;
  counts.taken += own;

  const SQVMultiClientOptions options = QVGetMultiClientOptions();
  if ((fContent & kQVUpdateDisplayItems) != 0) {
    for (const SQVMaskImageNode* n = displayItems.first; n != nullptr; n = n->next) {
      if (n->fReceived == 0 || !SameName(n->name, name) || n->id < 0) continue;
      ApplyNode(*n, t, first, stamp, options.bOverrideMultiPrjPrimaryBrightness != 0, counts);
    }
  }

  uint32_t memberParts = 0;
  if (options.bOverrideMultiPrjVC != 0) memberParts |= kQVUpdateWarpGrid;
  if (options.bOverrideMultiPrjRenderFeature != 0) memberParts |= kQVUpdateRenderOptions;
  if (options.bOverrideMultiPrjColorAdjust != 0) memberParts |= kQVUpdateColorValues;
  if (options.bOverrideMultiPrjEdgeBlendAdjust != 0) memberParts |= kQVUpdateEdgeBlend;
  const bool anyOverride = options.bOverrideMultiPrjVC != 0 || options.bOverrideMultiPrjRenderFeature != 0 ||
                           options.bOverrideMultiPrjColorAdjust != 0 || options.bOverrideMultiPrjEdgeBlendAdjust != 0;
  if (IsSuperCompound(t) && anyOverride) {
    for (const SQVDisplayCalib* d = t.displayCalibs.first; d != nullptr; d = d->next) {
      if (d->tScatterCorr != kQVScatterCorrCompound || d->tileID < 0) continue;
      SQVCalibSet* member = FindMember(first, d->tileID, t.superCompoundID);
      if (member == nullptr) {
        ++counts.failed;
        continue;
      }
      const int32_t taken = ApplyParts(*this, *member, memberParts, counts);
      if (taken != 0) member->uid = stamp;
      counts.taken += taken;
    }
  }
  return report(counts.taken != 0 ? 1 : 0);
}
