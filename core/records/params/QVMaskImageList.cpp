#include "core/records/params/QVMaskImageList.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/records/params/QVCalibOptions.h"
#include "core/records/params/QVCalibSet.h"
#include "core/records/params/QVCalibSetEntry.h"
#include "core/records/params/QVDeviceDesc.h"
#include "core/records/params/QVDisplayCalib.h"
#include "core/records/params/QVScatterCalibInfo.h"
#include "platform/text/FixedText.h"

namespace {

SQVMaskImageNodePlain& PlainOf(SQVMaskImageNode& node) noexcept { return node; }
const SQVMaskImageNodePlain& PlainOf(const SQVMaskImageNode& node) noexcept { return node; }

constexpr float kOnes[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kExtAdjustDefaults[4] = {0.5f, 0.0f, 0.0f, 0.0f};

// Names compare as zero-terminated texts inside their 72-byte fields.
bool SameName(const char (&field)[72], const char* name) noexcept {
  return std::strncmp(field, name, sizeof field) == 0 && strnlen(name, sizeof field + 1) <= sizeof field;
}

void ColoursFrom(float (&out)[4], const SQVColorRGBA& c) noexcept {
  out[0] = c.red;
  out[1] = c.green;
  out[2] = c.blue;
  out[3] = c.alpha;
}

void SizeOr(int32_t& w, int32_t& h, int32_t fallbackW, int32_t fallbackH) noexcept {
  if (w <= 0 || h <= 0) {
    w = fallbackW;
    h = fallbackH;
  }
}

// The calibration colours of a display by the set's kind bits, then copied
// into the working vector; extAdjust as it is.
void CalibColours(SQVMaskImageNode& node, uint32_t fExtCalib, const SQVColorRGBA& prim,
                  const SQVColorRGBA& topLevel, const float (&extAdjust)[4]) noexcept {
  if ((fExtCalib & kQVExtCalibSuperCompound) != 0) {
    ColoursFrom(node.vColorCalib, topLevel);
  } else if ((fExtCalib & kQVExtCalibDisplayCompound) != 0) {
    ColoursFrom(node.vColorCalib, prim);
  }
  std::memcpy(node.vColor, node.vColorCalib, sizeof node.vColor);
  std::memcpy(node.vColorExtra, extAdjust, sizeof node.vColorExtra);
}

int32_t KindOfSet(uint32_t fExtCalib) noexcept {
  if ((fExtCalib & kQVExtCalibSuperCompound) != 0) return kQVMaskKindSuperCompound;
  if ((fExtCalib & kQVExtCalibDisplayCompound) != 0) return kQVMaskKindCompound;
  return kQVMaskKindDisplay;
}

}  // namespace

// ---------------------------------------------------------------------------
// The node

SQVMaskImageNode* SQVMaskImageNode::New() noexcept { return new (std::nothrow) SQVMaskImageNode; }

void SQVMaskImageNode::Delete(SQVMaskImageNode* node) noexcept { delete node; }

SQVMaskImageNode* SQVMaskImageNode::Init() noexcept {
  qPlainSize = kQVMaskImagePlainSize;
  mask.Reset();
  image.Free();
  SetDefaults();
  next = nullptr;
  prev = nullptr;
  return this;
}

void SQVMaskImageNode::SetDefaults() noexcept {
  SQVMaskImageNodePlain& p = PlainOf(*this);
  std::memset(&p, 0, sizeof p);
  id = -1;
  std::memcpy(vColor, kOnes, sizeof vColor);
  std::memcpy(vColorCalib, kOnes, sizeof vColorCalib);
  std::memcpy(vColorExtra, kExtAdjustDefaults, sizeof vColorExtra);
}

void SQVMaskImageNode::Reset() noexcept {
  mask.Reset();
  image.Reset();
  SetDefaults();
}

void SQVMaskImageNode::Release() noexcept {
  image.Free();
  mask.MaskDef.Release();
  mask.MaskBmp.Free();
}

int SQVMaskImageNode::CopyFrom(const SQVMaskImageNode& source) noexcept {
  if (&source == this) return 1;
  PlainOf(*this) = PlainOf(source);
  if (mask.CopyFrom(source.mask) != 1) return 0;
  return image.CopyFrom(source.image) == 1 ? 1 : 0;
}

void SQVMaskImageNode::ResetMaskToSize() noexcept {
  mask.Reset();
  mask.ViewW = std::max(width, 0);
  mask.ViewH = std::max(height, 0);
}

int SQVMaskImageNode::WriteBinary(CQVByteWriter& cursor) const noexcept {
  if (!cursor.IsUsable()) return 0;
  if (cursor.Write(&PlainOf(*this), kQVMaskImagePlainSize) != 1) return -1;
  if ((fChanged & kQVMaskPartMask) != 0) {
    if (mask.WriteBinary(cursor) != 1) return -1;
  } else {
    if ((fChanged & kQVMaskPartKind) != 0 && cursor.WriteU32(mask.fKindOf) != 1) return -1;
    if ((fChanged & kQVMaskPartMaskColor) != 0 && cursor.Write(&mask.paramScaleRed, 32) != 1) return -1;
  }
  if ((fChanged & kQVMaskPartImage) != 0) {
    // An empty image has nothing behind its block's head, so a cursor at its
    // end after the head is still a whole stream.
    if (image.WriteBinary(cursor) != 1) return -1;
  }
  return 1;
}

int SQVMaskImageNode::ReadBinary(CQVByteReader& cursor) noexcept {
  if (!cursor.IsUsable()) return 0;
  SQVMaskImageNodePlain plain;
  if (cursor.Read(&plain, sizeof plain) != 1) return -1;
  plain.name[sizeof plain.name - 1] = '\0';
  plain.nameW[std::size(plain.nameW) - 1] = u'\0';
  PlainOf(*this) = plain;
  qPlainSize = kQVMaskImagePlainSize;
  if ((fChanged & kQVMaskPartMask) != 0) {
    if (mask.ReadBinary(cursor) != 1) return -1;
  } else {
    if ((fChanged & kQVMaskPartKind) != 0 && cursor.ReadU32(mask.fKindOf) != 1) return -1;
    if ((fChanged & kQVMaskPartMaskColor) != 0 && cursor.Read(&mask.paramScaleRed, 32) != 1) return -1;
  }
  if ((fChanged & kQVMaskPartImage) != 0) {
    if (cursor.Remaining() < kQVRawBlockHeadSize) return -1;
    if (image.ReadBinary(cursor) != 1) return -1;
  }
  return 1;
}

uint64_t SQVMaskImageNode::BinarySize() const noexcept {
  uint64_t size = kQVMaskImagePlainSize;
  if ((fChanged & kQVMaskPartMask) != 0) {
    size += mask.BinarySize();
  } else {
    if ((fChanged & kQVMaskPartKind) != 0) size += 4;
    if ((fChanged & kQVMaskPartMaskColor) != 0) size += 32;
  }
  if ((fChanged & kQVMaskPartImage) != 0) size += image.BinarySize();
  return size;
}

static_assert(offsetof(SQVPrjMaskPlain, paramScaleInverseBlue) + 4 - offsetof(SQVPrjMaskPlain, paramScaleRed) == 32,
              "the eight colour parameters are one 32-byte run");

// ---------------------------------------------------------------------------
// Look-ups and merging

SQVMaskImageNode* SQVMaskImageList::Find(int32_t key, const char* name) const noexcept {
  if (key < 0) return nullptr;
  for (SQVMaskImageNode* n = first; n != nullptr; n = n->next) {
    if (n->iDisplay == key && (name == nullptr || SameName(n->name, name))) return n;
  }
  return nullptr;
}

SQVMaskImageNode* SQVMaskImageList::FindKind(int32_t key, int32_t kind, const char* name) const noexcept {
  if (key < 0) return nullptr;
  for (SQVMaskImageNode* n = first; n != nullptr; n = n->next) {
    if (n->iDisplay == key && n->tKind == kind && (name == nullptr || SameName(n->name, name))) return n;
  }
  return nullptr;
}

void SQVMaskImageList::MergeChangeFlags() noexcept {
  for (SQVMaskImageNode* n = first; n != nullptr; n = n->next) {
    n->fApplied = (n->fApplied | n->fChanged) & ~kQVMaskPartName;
    n->fChanged = 0;
  }
}

int SQVMaskImageList::ApplyChanges(const SQVMaskImageNode* s) noexcept {
  if (s == nullptr || s->fChanged == 0 || s->iDisplay < 0) return 0;
  SQVMaskImageNode* e = Find(s->iDisplay, s->name);
  if (e == nullptr) {
    SQVMaskImageNode* fresh = SQVMaskImageNode::New();
    if (fresh == nullptr) return 0;
    if (fresh->CopyFrom(*s) != 1) {
      SQVMaskImageNode::Delete(fresh);
      return 0;
    }
    PushBack(fresh);
    return 1;
  }
  const uint32_t bits = s->fChanged;
  if ((bits & kQVMaskPartColor) != 0) {
    std::memcpy(e->vColor, s->vColor, sizeof e->vColor);
    e->fChanged |= kQVMaskPartColor;
  }
  if ((bits & kQVMaskPartExtAdjust) != 0) {
    std::memcpy(e->vColorExtra, s->vColorExtra, sizeof e->vColorExtra);
    e->fChanged |= kQVMaskPartExtAdjust;
  }
  if ((bits & kQVMaskPartName) != 0) {
    e->bDesc = s->bDesc;
    if (s->bDesc != 0) std::memcpy(e->desc, s->desc, sizeof e->desc);
    e->fChanged |= kQVMaskPartName;
  }
  if ((bits & kQVMaskPartMask) != 0) {
    // A copy that fails must not leave a half-copied mask behind.
    SQVPrjMask copy;
    if (copy.CopyFrom(s->mask) == 1 && e->mask.CopyFrom(copy) == 1) e->fChanged |= kQVMaskPartMask;
  } else {
    if ((bits & kQVMaskPartKind) != 0) {
      e->mask.fKindOf = s->mask.fKindOf;
      e->fChanged |= kQVMaskPartKind;
    }
    if ((bits & kQVMaskPartMaskColor) != 0) {
      std::memcpy(&e->mask.paramScaleRed, &s->mask.paramScaleRed, 32);
      e->fChanged |= kQVMaskPartMaskColor;
    }
  }
  if ((bits & kQVMaskPartImage) != 0 && e->image.CopyFrom(s->image) == 1) e->fChanged |= kQVMaskPartImage;
  return 1;
}

int SQVMaskImageList::ApplyChangedList(const SQVMaskImageList* source) noexcept {
  if (source == nullptr || source == this) return 0;
  int any = 0;
  for (const SQVMaskImageNode* s = source->first; s != nullptr; s = s->next) {
    if (s->fChanged != 0 && ApplyChanges(s) == 1) any = 1;
  }
  return any;
}

// ---------------------------------------------------------------------------
// Control data 18

int SQVMaskImageList::ToCtrlData(SQVUMA_GUICtrlData* record) const noexcept {
  if (record == nullptr || record->initBuffer == nullptr || record->initSize < sizeof(SQVMaskImageCtrlInit)) return 0;
  if (record->type != kQVGUICtrlMaskImageList) return -1;
  uint64_t n = 0;
  uint64_t size = 0;
  for (const SQVMaskImageNode* node = first; node != nullptr; node = node->next) {
    ++n;
    size += kQVMaskImageCtrlBytesPerEntry + node->mask.MaskDef.count * 2;
  }
  if (n == 0) {
    std::memset(record->initBuffer, 0, sizeof(SQVMaskImageCtrlInit));
    QVDestroyWorkBuffer(record);
    return 1;
  }
  if (size > UINT32_MAX || QVCreateWorkBuffer(record, static_cast<size_t>(size), nullptr) != 1) return -1;
  std::memset(record->workBuffer, 0, static_cast<size_t>(size));

  SQVMaskImageCtrlInit init{};
  init.q256[0] = 256;
  init.i32 = 32;
  init.iMinus100 = -100;
  init.i100 = 100;
  init.q25[0] = 25;
  InitMaskColourRanges(init.ranges);
  init.count = static_cast<int32_t>(n);
  std::memcpy(record->initBuffer, &init, sizeof init);

  uint64_t blockAt = n * sizeof(SQVMaskImageCtrlEntry);
  uint8_t* entryAt = record->workBuffer;
  for (const SQVMaskImageNode* node = first; node != nullptr; node = node->next) {
    const uint64_t defBytes = node->mask.MaskDef.count * 2;
    SQVMaskImageCtrlEntry e{};
    e.id = node->iDisplay;
    e.tEntry = node->tKind;
    std::memcpy(e.name, node->name, sizeof e.name);
    std::memcpy(e.nameW, node->desc, sizeof e.nameW);
    e.width = node->width;
    e.height = node->height;
    e.fUpdate = 0;
    std::memcpy(e.topLevelPrimColor, node->vColor, sizeof e.topLevelPrimColor);
    std::memcpy(e.primColor, node->vColorCalib, sizeof e.primColor);
    std::memcpy(e.extAdjust, node->vColorExtra, sizeof e.extAdjust);
    e.one = 1;
    e.bNameW = node->bDesc;
    e.blockOffset = static_cast<uint32_t>(blockAt);
    e.blockSize = static_cast<uint32_t>(kQVPrjMaskCtrlInitSize + defBytes);
    std::memcpy(entryAt, &e, sizeof e);
    entryAt += sizeof e;

    SQVPrjMaskCtrlInit head{};
    head.bMaskSet = node->mask.bMaskSet;
    head.ViewW = node->mask.ViewW;
    head.ViewH = node->mask.ViewH;
    head.fKindOf = node->mask.fKindOf;
    std::memcpy(&head.paramScaleRed, &node->mask.paramScaleRed, 32);
    head.qMaskDefBytes = static_cast<uint32_t>(defBytes);
    std::memcpy(record->workBuffer + blockAt, &head, sizeof head);
    if (defBytes != 0) {
      std::memcpy(record->workBuffer + blockAt + sizeof head, node->mask.MaskDef.buffer, defBytes);
    }
    blockAt += kQVPrjMaskCtrlInitSize + defBytes;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// The update family

SQVMaskImageNode* SQVMaskImageList::Prepare(int32_t key, int32_t kind, const char* name, bool byKind,
                                            bool* fresh) noexcept {
  SQVMaskImageNode* node = byKind ? FindKind(key, kind, name) : Find(key, name);
  *fresh = node == nullptr;
  if (node == nullptr) {
    node = SQVMaskImageNode::New();
    if (node == nullptr) return nullptr;
  } else {
    node->Reset();
  }
  node->iDisplay = key;
  node->tKind = kind;
  if (name != nullptr) platform::text::CopyText(node->name, std::string_view(name, strnlen(name, sizeof node->name)));
  return node;
}

void SQVMaskImageList::Place(SQVMaskImageNode* node, bool fresh) noexcept {
  if (fresh) PushBack(node);
}

namespace {

bool IsDisplaysOwnSet(const SQVCalibSet* set, int32_t key) noexcept {
  return set != nullptr && set->PrjInfo.resID == key;
}

// A copy of the mask, or the mask reset to the node's size when there is
// none or the copy fails.
void MaskFrom(SQVMaskImageNode& node, const SQVPrjMask* source) noexcept {
  if (source == nullptr || node.mask.CopyFrom(*source) != 1) node.ResetMaskToSize();
}

}  // namespace

int SQVMaskImageList::UpdateFromDisplayCalib(const SQVDisplayCalib* calib, uint32_t fExtCalib,
                                             const SQVCalibSet* set) noexcept {
  if (calib == nullptr || calib->srcPrjInfo.resID < 0) return 0;
  const int32_t key = calib->srcPrjInfo.resID;
  bool fresh = false;
  SQVMaskImageNode* node = Prepare(key, kQVMaskKindDisplay, nullptr, false, &fresh);
  if (node == nullptr) return -1;
  std::memcpy(node->desc, calib->srcPrjInfo.descStr, sizeof node->desc);
  node->desc[std::size(node->desc) - 1] = u'\0';
  const bool own = IsDisplaysOwnSet(set, key);
  node->width = calib->srcPrjInfo.rDimW;
  node->height = calib->srcPrjInfo.rDimH;
  if (own) SizeOr(node->width, node->height, set->PrjBmp.fmt.Width, set->PrjBmp.fmt.Height);
  SizeOr(node->width, node->height, kQVMaskDefaultWidth, kQVMaskDefaultHeight);
  CalibColours(*node, fExtCalib, calib->primColor, calib->topLevelPrimColor, calib->extAdjust);
  MaskFrom(*node, own ? &set->PrjMask : nullptr);
  Place(node, fresh);
  return 1;
}

int SQVMaskImageList::UpdateFromDeviceDesc(const SQVDeviceDesc* device, const SQVCalibSet* set,
                                           int32_t useCalibMask) noexcept {
  if (device == nullptr || device->resID < 0) return 0;
  const int32_t key = device->resID;
  bool fresh = false;
  SQVMaskImageNode* node = Prepare(key, kQVMaskKindDisplay, nullptr, false, &fresh);
  if (node == nullptr) return -1;
  std::memcpy(node->desc, device->descStr, sizeof node->desc);
  node->desc[std::size(node->desc) - 1] = u'\0';
  const bool own = IsDisplaysOwnSet(set, key);
  node->width = device->rDimW;
  node->height = device->rDimH;
  if (own) SizeOr(node->width, node->height, set->PrjBmp.fmt.Width, set->PrjBmp.fmt.Height);
  SizeOr(node->width, node->height, kQVMaskDefaultWidth, kQVMaskDefaultHeight);
  const SQVPrjMask* source = nullptr;
  if (own) {
    source = useCalibMask != 0 && set->PrjCalibMask.HasBitmap() == 1 ? &set->PrjCalibMask : &set->PrjMask;
    if (source->HasBitmap() != 1) source = nullptr;
  }
  MaskFrom(*node, source);
  if (useCalibMask != 0 && source != nullptr && node->mask.HasBitmap() == 1) node->fApplied |= kQVMaskPartMask;
  Place(node, fresh);
  return 1;
}

int SQVMaskImageList::UpdateFromCalibSet(const SQVCalibSet* set) noexcept {
  if (set == nullptr) return 0;
  const uint32_t flags = set->ExtCalib();
  const int32_t kind = KindOfSet(flags);
  const int32_t key = kind == kQVMaskKindSuperCompound ? set->superCompoundID
                      : kind == kQVMaskKindCompound    ? set->compoundID
                                                       : set->PrjInfo.resID;
  if (key < 0) return 0;
  bool fresh = false;
  SQVMaskImageNode* node = Prepare(key, kind, nullptr, true, &fresh);
  if (node == nullptr) return -1;
  const char16_t* text = kind == kQVMaskKindDisplay ? set->PrjInfo.descStr : set->strSrcW;
  const size_t capacity = kind == kQVMaskKindDisplay ? std::size(set->PrjInfo.descStr) : std::size(set->strSrcW);
  size_t length = 0;
  while (length < capacity && text[length] != u'\0') ++length;
  platform::text::CopyText(node->desc, std::u16string_view(text, length));
  if (kind == kQVMaskKindDisplay) {
    node->width = set->PrjInfo.rDimW;
    node->height = set->PrjInfo.rDimH;
    SizeOr(node->width, node->height, set->PrjBmp.fmt.Width, set->PrjBmp.fmt.Height);
  } else {
    node->width = set->CamBmp.fmt.Width;
    node->height = set->CamBmp.fmt.Height;
  }
  SizeOr(node->width, node->height, kQVMaskDefaultWidth, kQVMaskDefaultHeight);
  MaskFrom(*node, &set->PrjMask);
  Place(node, fresh);
  return 1;
}

int SQVMaskImageList::UpdateFromScatterCalibInfo(const SQVScatterCalibInfo* info, uint32_t fExtCalib,
                                                 const char* name) noexcept {
  if (info == nullptr || info->srcPrjInfo.resID < 0) return 0;
  const char* key2 = name != nullptr && name[0] != '\0' ? name : nullptr;
  bool fresh = false;
  SQVMaskImageNode* node = Prepare(info->srcPrjInfo.resID, kQVMaskKindDisplay, key2, false, &fresh);
  if (node == nullptr) return -1;
  std::memcpy(node->desc, info->srcPrjInfo.descStr, sizeof node->desc);
  node->desc[std::size(node->desc) - 1] = u'\0';
  node->width = info->srcPrjInfo.rDimW;
  node->height = info->srcPrjInfo.rDimH;
  SizeOr(node->width, node->height, info->calibBMPDef.Width, info->calibBMPDef.Height);
  SizeOr(node->width, node->height, kQVMaskDefaultWidth, kQVMaskDefaultHeight);
  CalibColours(*node, fExtCalib, info->primColor, info->topLevelPrimColor, info->extAdjust);
  node->ResetMaskToSize();
  Place(node, fresh);
  return 1;
}

int SQVMaskImageList::UpdateFromRemoteDisplays(const SQVMaskRemoteDisplay* displays, int32_t count,
                                               const char* name) noexcept {
  if (displays == nullptr || count <= 0) return 0;
  const char* key2 = name != nullptr && name[0] != '\0' ? name : nullptr;
  int done = 0;
  for (int32_t i = 0; i < count; ++i) {
    const SQVMaskRemoteDisplay& d = displays[i];
    if (d.iDisplay < 0 || d.bIgnore != 0) continue;
    bool fresh = false;
    SQVMaskImageNode* node = Prepare(d.iDisplay, kQVMaskKindDisplay, key2, false, &fresh);
    if (node == nullptr) return -1;
    std::memcpy(node->desc, d.name, sizeof node->desc);
    node->desc[std::size(node->desc) - 1] = u'\0';
    node->width = d.width;
    node->height = d.height;
    node->ResetMaskToSize();
    Place(node, fresh);
    done = 1;
  }
  return done;
}

// ---------------------------------------------------------------------------
// The walkers

namespace {

// Folds one update's result into the walk's: -1 wins, then 1.
bool Fold(int& result, int r) noexcept {
  if (r < 0) {
    result = -1;
    return false;
  }
  if (r == 1) result = 1;
  return true;
}

}  // namespace

int SQVMaskImageList::UpdateFromCalibSetChain(const SQVCalibSet* set) noexcept {
  if (set == nullptr) return 0;
  const SQVCalibSet* last = set;
  while (last->next != nullptr) last = last->next;
  const uint32_t flags = last->ExtCalib();
  int result = 0;
  const auto members = [&](const SQVCalibSet* compound) {
    for (const SQVDisplayCalib* dc = compound->displayCalibs.first; dc != nullptr; dc = dc->next) {
      if (!Fold(result, UpdateFromDisplayCalib(dc, compound->ExtCalib(), compound))) return false;
    }
    return true;
  };
  bool ok = true;
  if ((flags & kQVExtCalibSuperCompound) != 0) {
    for (const SQVDisplayCalib* dc = last->displayCalibs.first; ok && dc != nullptr; dc = dc->next) {
      if (dc->tScatterCorr != kQVScatterCorrCompound || dc->tileID < 0) continue;
      for (const SQVCalibSet* s = last; s != nullptr; s = s->prev) {
        if ((s->ExtCalib() & kQVExtCalibDisplayCompound) != 0 && s->compoundID == dc->tileID) {
          ok = members(s);
          break;
        }
      }
    }
  } else if ((flags & kQVExtCalibDisplayCompound) != 0) {
    ok = members(last);
  }
  if (!ok) Clear();
  return result;
}

int SQVMaskImageList::UpdateFromCalibSetEntries(const SQVCalibSetEntry* entry, const SQVCalibSetEntry* entries,
                                                uint64_t count) noexcept {
  if (entry == nullptr) return 0;
  const uint32_t flags = static_cast<uint32_t>(entry->MethDesc.fExtCalib);
  int result = 0;
  const auto slots = [&](const SQVCalibSetEntry& compound) {
    const uint32_t f = static_cast<uint32_t>(compound.MethDesc.fExtCalib);
    for (const SQVScatterCalibInfo& info : compound.ScatterCalibInfo) {
      if (info.bSuitable == 0) break;
      if (!Fold(result, UpdateFromScatterCalibInfo(&info, f, nullptr))) return false;
    }
    return true;
  };
  bool ok = true;
  if ((flags & kQVExtCalibSuperCompound) != 0) {
    for (const SQVScatterCalibInfo& info : entry->ScatterCalibInfo) {
      if (!ok || info.bSuitable == 0) break;
      if (info.tScatterCorr != kQVScatterCorrCompound || info.tileID < 0 || entries == nullptr) continue;
      for (uint64_t i = 0; i < count; ++i) {
        const SQVCalibSetEntry& e = entries[i];
        if ((static_cast<uint32_t>(e.MethDesc.fExtCalib) & kQVExtCalibDisplayCompound) != 0 &&
            e.compoundID == info.tileID) {
          ok = slots(e);
          break;
        }
      }
    }
  } else if ((flags & kQVExtCalibDisplayCompound) != 0) {
    ok = slots(*entry);
  }
  if (!ok) Clear();
  return result;
}
