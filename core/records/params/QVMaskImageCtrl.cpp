// Edits of a mask-and-image list from control data of type 18, merging the
// changed parts of one node into another, and the slider ranges of the
// mask's colour parameters.

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/records/params/QVCalibOptions.h"
#include "core/records/params/QVCalibSet.h"
#include "core/records/params/QVMaskImageList.h"
#include "core/runtime/agents/QVDataSet.h"
#include "core/runtime/agents/QVDataSetLookup.h"
#include "core/runtime/base/QVDataSetRequests.h"
#include "core/runtime/base/QVLogFile.h"
#include "platform/text/Format.h"

namespace {

// The data set that holds the stored calibrations, and the bound of the one
// wait for it per record.
constexpr char kStoredCalibrations[] = "MANAGE_ABSRESOURCE";
constexpr uint32_t kTakeOverTimeoutMs = 10'000;

// The buffer of its read request 108: an index (0, the first set), then the
// slot that receives the set's address.
struct SQVCalibSetAddressRequest {
  int32_t iIndex = 0;
  int32_t iReserved = 0;
  SQVCalibSet* set = nullptr;
};
static_assert(sizeof(SQVCalibSetAddressRequest) == 16);
static_assert(offsetof(SQVCalibSetAddressRequest, set) == 8);

constexpr uint32_t kFeatherFrameNo = 15;

bool SameName(const char (&a)[72], const char (&b)[72]) noexcept { return std::strncmp(a, b, sizeof a) == 0; }

// The eight colour parameters as one 32-byte run.
void SetColourParams(SQVPrjMask& mask, const uint8_t* header) noexcept {
  std::memcpy(&mask.paramScaleRed, header + offsetof(SQVPrjMaskCtrlInit, paramScaleRed), 32);
}

// One ramp of a soft edge: profile[end - i * step] for i = 1 .. k - 1, the
// outermost value 0; with keepMin the smaller value stays.
void Ramp(uint8_t* profile, int32_t length, int32_t width, bool fromEnd) noexcept {
  if (width <= 0) return;
  const int32_t k = std::min(width, length);
  const float step = 255.0f / static_cast<float>(k);
  const int32_t outer = fromEnd ? length - 1 : 0;
  profile[outer] = 0;
  for (int32_t i = 1; i < k; ++i) {
    const auto v = static_cast<uint8_t>(static_cast<int32_t>(static_cast<float>(i) * step));
    uint8_t& at = profile[fromEnd ? outer - i : outer + i];
    at = fromEnd ? std::min(at, v) : v;
  }
}

// The feathering mask of apply flag 0x20. Returns true when the mask counts
// as made (the bitmap and the definition may still be missing).
bool MakeFeatheredMask(SQVPrjMask& mask, const SQVMaskFeathering& f) noexcept {
  SQVImgFormat format;
  if (format.Init(f.imgW, f.imgH, kQVImgGray, nullptr, 1, 0, 0, 0) != 1) return false;
  if (mask.MaskBmp.Create(&format, 1) != 1) return false;
  SQVImgFrame* frame = mask.MaskBmp.GetFrame(0);
  if (frame == nullptr || frame->pData == nullptr || f.imgW <= 0 || f.imgH <= 0 ||
      mask.MaskBmp.fmt.tImage != kQVImgGray) {
    return false;
  }
  const std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[static_cast<size_t>(f.imgW)]);
  const std::unique_ptr<uint8_t[]> column(new (std::nothrow) uint8_t[static_cast<size_t>(f.imgH)]);
  if (row == nullptr || column == nullptr) return false;
  std::memset(row.get(), 255, static_cast<size_t>(f.imgW));
  std::memset(column.get(), 255, static_cast<size_t>(f.imgH));
  Ramp(row.get(), f.imgW, f.left, false);
  Ramp(row.get(), f.imgW, f.right, true);
  Ramp(column.get(), f.imgH, f.top, false);
  Ramp(column.get(), f.imgH, f.bottom, true);
  const size_t line = static_cast<size_t>(mask.MaskBmp.fmt.BytPerLn);
  for (int32_t y = 0; y < f.imgH; ++y) {
    uint8_t* out = frame->pData + static_cast<size_t>(y) * line;
    for (int32_t x = 0; x < f.imgW; ++x) out[x] = std::min(column[static_cast<size_t>(y)], row[static_cast<size_t>(x)]);
  }
  frame->tFill = 1;
  frame->iFrameNo = kFeatherFrameNo;

  std::string text;
  try {
    text = platform::text::Format(
        "<MaskStack fc_r=\"0\" fc_g=\"0\" fc_b=\"0\" fc_a=\"1\" fci_r=\"0\" fci_g=\"0\" fci_b=\"0\" fci_a=\"1\">"
        "  <Int propertyName=\"selectedLayer\">-1</Int>"
        "  <Feathering imgW=\"%.1i\" imgH=\"%.1i\" left=\"%.1i\" top=\"%.1i\" right=\"%.1i\" bottom=\"%.1i\" />"
        "</MaskStack>",
        f.imgW, f.imgH, f.left, f.top, f.right, f.bottom);
  } catch (const std::exception&) {
    text.clear();
  }
  // The text was made in a 512-byte buffer.
  if (text.size() > 511) text.resize(511);
  mask.SetMaskDefFromText(text.data(), text.size());
  return true;
}

// The BMP export of apply flag 0x40: only a front end of this core may have
// a file written, and the name must end inside the block.
void SaveMaskBitmap(const SQVPrjMask& mask, const uint8_t* at, uint64_t left, EQVCtrlDataOrigin origin) noexcept {
  if (left < 2 || mask.MaskBmp.IsValid() != 1) return;
  if (origin != kQVCtrlOriginLocalFrontend) {
    LogPrintf(0, 1, "Mask image list: a mask export to a BMP file from another origin (%d) was ignored.",
              static_cast<int>(origin));
    return;
  }
  const void* end = std::memchr(at, '\0', static_cast<size_t>(left));
  if (end == nullptr || end == at) {
    LogPrintf(0, 1, "Mask image list: the file name of a mask export does not end inside its block; ignored.");
    return;
  }
  const char* path = reinterpret_cast<const char*>(at);
  const int r = mask.MaskBmp.SaveBmp(path, 0, 0, 0);
  LogPrintf(0, r == 1 ? 0 : 1, "Mask image list: mask saved as \"%s\" (result %d).", path, r);
}

// After a new mask: the image follows it (bTakeImage) or the mask is
// pending.
void AfterNewMask(SQVMaskImageNode& node, int32_t takeImage) noexcept {
  if (takeImage == 0) {
    node.fPending |= kQVMaskPartMask;
  } else if (node.image.CopyFrom(node.mask.MaskBmp) == 1) {
    node.fReceived |= kQVMaskPartMask;
    node.fPending |= kQVMaskPartImage;
  } else {
    node.fPending |= kQVMaskPartMask;
  }
}

// Applies a mask block (at least the 60-byte header) to the node. True when
// the node changed.
bool ApplyMaskBlock(SQVMaskImageNode& node, const uint8_t* block, uint64_t size, int32_t takeImage,
                    EQVCtrlDataOrigin origin) noexcept {
  SQVPrjMaskCtrlInit head;
  std::memcpy(&head, block, sizeof head);
  SQVPrjMask& mask = node.mask;
  int r = 1;
  int marked = 0;
  mask.fMaskChanged = 0;
  CQVByteReader data(block + sizeof head, size - sizeof head);

  if ((head.fApply & kQVMaskApplyData) != 0) {
    bool bitmapOk = true;
    if (head.qBitmapBytes != 0) {
      r = mask.MaskBmp.ReadBitmapBlock(data);
      bitmapOk = r == 1;
      if (bitmapOk) {
        mask.fMaskChanged |= kQVMaskChangedBitmap;
        marked = 1;
        mask.MaskDef.Release();
      }
    }
    if (bitmapOk) {
      const uint64_t s = head.qMaskDefBytes;
      if (s != 0 && s <= data.Remaining()) {
        mask.SetMaskDefFromText(reinterpret_cast<const char*>(data.Cursor()), static_cast<size_t>(s));
        data.Skip(s);
        marked = 1;
      }
    }
  }
  if ((head.fApply & kQVMaskApplyMarkChanged) != 0) {
    mask.fMaskChanged |= kQVMaskChangedBitmap;
    marked = 1;
  }
  if ((head.fApply & kQVMaskApplyFeather) != 0 && data.Remaining() >= sizeof(SQVMaskFeathering)) {
    SQVMaskFeathering f;
    std::memcpy(&f, data.Cursor(), sizeof f);
    data.Skip(sizeof f);
    if (MakeFeatheredMask(mask, f)) {
      mask.fMaskChanged |= kQVMaskChangedBitmap;
      marked = 1;
    }
  }
  if ((head.fApply & kQVMaskApplySaveBmp) != 0) SaveMaskBitmap(mask, data.Cursor(), data.Remaining(), origin);
  if ((head.fApply & kQVMaskApplyBlank) != 0) {
    r = mask.Create(mask.ViewW, mask.ViewH, 1);
    marked = 1;
    if (r == 1) mask.fMaskChanged |= kQVMaskChangedBitmap;
  }
  if ((head.fApply & kQVMaskApplyColorParams) != 0) {
    SetColourParams(mask, block);
    mask.fMaskChanged |= kQVMaskChangedColor;
    marked = 1;
  }
  mask.bMaskSet = std::max(mask.bMaskSet, marked);
  if (r != 1) return false;
  AfterNewMask(node, takeImage);
  return true;
}

bool MatchesNode(const SQVCalibSet& set, const SQVMaskImageNode& node) noexcept {
  const uint32_t f = set.ExtCalib();
  switch (node.tEntry) {
    case kQVMaskKindSuperCompound:
      return (f & (kQVExtCalibSuperCompound | kQVExtCalibOtherCompound)) == kQVExtCalibSuperCompound &&
             set.superCompoundID == node.id;
    case kQVMaskKindCompound:
      return (f & (kQVExtCalibOtherCompound | kQVExtCalibDisplayCompound)) == kQVExtCalibDisplayCompound &&
             set.compoundID == node.id;
    case kQVMaskKindDisplay:
      return (f & (kQVExtCalibSuperCompound | kQVExtCalibOtherCompound | kQVExtCalibDisplayCompound)) == 0 &&
             set.PrjInfo.resID == node.id;
    default:
      return false;
  }
}

// The hold of "MANAGE_ABSRESOURCE" for one record: taken at the first entry
// that asks for the calibrated mask, within one bounded wait that the core's
// abort event ends, and given back without change flags at the end.
class CalibratedMasks {
 public:
  CalibratedMasks(SQVCoreState* core, CQVAgent* holder) noexcept : core_(core), holder_(holder) {}
  ~CalibratedMasks() {
    if (locked_) dataSet_->Unlock(holder_, nullptr, 0, 0, 0);
  }
  CalibratedMasks(const CalibratedMasks&) = delete;
  CalibratedMasks& operator=(const CalibratedMasks&) = delete;

  // The first stored set, or null when there is none or no hold.
  const SQVCalibSet* First() noexcept {
    if (!tried_) {
      tried_ = true;
      if (core_ == nullptr) return nullptr;
      int32_t error = 0;
      const int r =
          QVLockDataSetByName(core_, &dataSet_, kStoredCalibrations, holder_, 0, &error, kTakeOverTimeoutMs);
      locked_ = r == 1;
      if (!locked_) {
        LogPrintf(1, 1, "Mask image list: \"%s\" not available for the calibrated mask (%d, error %d).",
                  kStoredCalibrations, r, static_cast<int>(error));
      }
    }
    if (!locked_) return nullptr;
    SQVCalibSetAddressRequest request;
    return dataSet_->Read(kQVReqCalibSetPtr, &request, holder_) == 1 ? request.set : nullptr;
  }

 private:
  SQVCoreState* core_;
  CQVAgent* holder_;
  CQVEntityRef<CQVDataSet> dataSet_;
  bool tried_ = false;
  bool locked_ = false;
};

// Takes the calibrated mask of the node's stored calibration. True when a
// set matched.
bool TakeCalibratedMask(SQVMaskImageNode& node, CalibratedMasks& stored, int32_t takeImage) noexcept {
  if (node.id < 0) return false;
  const SQVCalibSet* set = stored.First();
  while (set != nullptr && !MatchesNode(*set, node)) set = set->next;
  if (set == nullptr) return false;
  if (set->PrjCalibMask.HasBitmap() != 1 || node.mask.CopyFrom(set->PrjCalibMask) != 1) {
    const int32_t w = node.mask.ViewW;
    const int32_t h = node.mask.ViewH;
    node.mask.Reset();
    node.mask.ViewW = std::max(w, 0);
    node.mask.ViewH = std::max(h, 0);
  }
  node.mask.fMaskChanged |= kQVMaskChangedBitmap;
  node.mask.bMaskSet = 1;
  AfterNewMask(node, takeImage);
  return true;
}

}  // namespace

int SQVMaskImageList::ApplyCtrlData(int32_t* bMinorOnly, const SQVUMA_GUICtrlData* record, SQVCoreState* core,
                                    CQVAgent* holder, int32_t takeImage, EQVCtrlDataOrigin origin) noexcept {
  int32_t minorOnly = 1;
  if (bMinorOnly != nullptr) *bMinorOnly = 1;
  if (record == nullptr || record->initBuffer == nullptr || record->workBuffer == nullptr) return 0;
  if (record->type != kQVGUICtrlMaskImageList) return -1;
  if (record->initSize < sizeof(SQVMaskImageCtrlInit)) return 0;
  int32_t n = 0;
  std::memcpy(&n, record->initBuffer + offsetof(SQVMaskImageCtrlInit, count), sizeof n);
  const uint64_t workSize = record->workSize;
  if (n < 0 || static_cast<uint64_t>(n) * sizeof(SQVMaskImageCtrlEntry) > workSize) {
    LogPrintf(0, 1, "Mask image list: %d entries do not fit a work buffer of %llu bytes; nothing applied.", n,
              static_cast<unsigned long long>(workSize));
    return 0;
  }

  CalibratedMasks stored(core, holder);
  int applied = 0;
  for (int32_t i = 0; i < n; ++i) {
    SQVMaskImageCtrlEntry e;
    std::memcpy(&e, record->workBuffer + static_cast<size_t>(i) * sizeof e, sizeof e);
    if (e.fUpdate == 0 || e.id < 0) continue;
    // The block's place comes from the front end (or another core).
    if (uint64_t{e.blockOffset} + e.blockSize > workSize) {
      LogPrintf(0, 1, "Mask image list: entry %d names a block outside the work buffer; skipped.", i);
      continue;
    }
    SQVMaskImageNode* node = nullptr;
    for (SQVMaskImageNode* p = first; p != nullptr; p = p->next) {
      if (p->id == e.id && SameName(p->name, e.name)) {
        node = p;
        break;
      }
    }
    if (node == nullptr) continue;
    const uint8_t* block = e.blockSize != 0 ? record->workBuffer + e.blockOffset : nullptr;
    const bool maskBlock = block != nullptr && e.blockSize >= kQVPrjMaskCtrlInitSize;
    bool changed = false;

    if ((e.fUpdate & kQVMaskPartColor) != 0) {
      std::memcpy(node->topLevelPrimColor, e.topLevelPrimColor, sizeof e.topLevelPrimColor);
      node->fPending |= kQVMaskPartColor;
      minorOnly = 0;
      changed = true;
    }
    if ((e.fUpdate & kQVMaskPartExtAdjust) != 0) {
      std::memcpy(node->extAdjust, e.extAdjust, sizeof e.extAdjust);
      node->fPending |= kQVMaskPartExtAdjust;
      changed = true;
    }
    if ((e.fUpdate & kQVMaskPartName) != 0) {
      node->bNameW = e.bNameW;
      node->fPending |= kQVMaskPartName;
      minorOnly = 0;
      changed = true;
    }
    if ((e.fUpdate & kQVMaskPartMask) != 0 && maskBlock &&
        ApplyMaskBlock(*node, block, e.blockSize, takeImage, origin)) {
      minorOnly = 0;
      changed = true;
    }
    if ((e.fUpdate & kQVMaskPartCalibMask) != 0 && core != nullptr && TakeCalibratedMask(*node, stored, takeImage)) {
      minorOnly = 0;
      changed = true;
    }
    if (maskBlock && (e.fUpdate & (kQVMaskPartKind | kQVMaskPartMaskColor)) != 0) {
      if ((e.fUpdate & kQVMaskPartKind) != 0) {
        std::memcpy(&node->mask.fKindOf, block + offsetof(SQVPrjMaskCtrlInit, fKindOf), 4);
        node->fPending |= kQVMaskPartKind;
      }
      if ((e.fUpdate & kQVMaskPartMaskColor) != 0) {
        SetColourParams(node->mask, block);
        node->fPending |= kQVMaskPartMaskColor;
      }
      minorOnly = 0;
      changed = true;
    }
    if ((e.fUpdate & kQVMaskPartImage) != 0) {
      if (block != nullptr) {
        CQVByteReader bitmap(block, e.blockSize);
        if (node->image.ReadBitmapBlock(bitmap) == 1) {
          node->fPending |= kQVMaskPartImage;
          changed = true;
        }
      } else {
        if (node->image.frames.count != 0) {
          node->image.Reset();
          node->fPending |= kQVMaskPartImage;
          changed = true;
        }
        minorOnly = 0;
      }
    }
    if (changed) applied = 1;
  }
  if (bMinorOnly != nullptr) *bMinorOnly = minorOnly;
  return applied;
}

int SQVMaskImageNode::MergeChanges(const SQVMaskImageNode* source, int32_t commit) noexcept {
  if (source == nullptr || source == this) return 0;
  const uint32_t bits = source->fPending;
  int taken = 0;
  const auto mark = [&](uint32_t bit) {
    if (commit != 0) {
      fReceived |= bit;
      fPending &= ~bit;
    } else {
      fPending |= bit;
    }
    taken = 1;
  };
  if ((bits & kQVMaskPartColor) != 0) {
    std::memcpy(topLevelPrimColor, source->topLevelPrimColor, sizeof topLevelPrimColor);
    mark(kQVMaskPartColor);
  }
  if ((bits & kQVMaskPartExtAdjust) != 0) {
    std::memcpy(extAdjust, source->extAdjust, sizeof extAdjust);
    mark(kQVMaskPartExtAdjust);
  }
  if ((bits & kQVMaskPartName) != 0) {
    bNameW = source->bNameW;
    if (bNameW != 0) {
      std::memcpy(nameW, source->nameW, sizeof nameW - sizeof nameW[0]);
      nameW[std::size(nameW) - 1] = u'\0';
    }
    if (commit != 0) {
      fPending &= ~kQVMaskPartName;
    } else {
      fPending |= kQVMaskPartName;
    }
    taken = 1;
  }
  if ((bits & kQVMaskPartMask) != 0) {
    if (mask.CopyFrom(source->mask) == 1) {
      if (commit != 0) {
        fReceived |= kQVMaskPartMask;
        fPending &= ~(kQVMaskPartMask | kQVMaskPartKind | kQVMaskPartMaskColor | kQVMaskPartCalibMask);
      } else {
        fPending |= kQVMaskPartMask;
      }
      taken = 1;
    }
  } else {
    if ((bits & kQVMaskPartKind) != 0) {
      mask.fKindOf = source->mask.fKindOf;
      mark(kQVMaskPartKind);
    }
    if ((bits & kQVMaskPartMaskColor) != 0) {
      std::memcpy(&mask.paramScaleRed, &source->mask.paramScaleRed, 32);
      mark(kQVMaskPartMaskColor);
    }
  }
  if ((bits & kQVMaskPartImage) != 0) {
    if (commit == 0) {
      if (image.CopyFrom(source->image) == 1) {
        fPending |= kQVMaskPartImage;
        return 1;
      }
    } else if ((fPending & kQVMaskPartImage) != 0) {
      fPending &= ~kQVMaskPartImage;
      taken = 1;
    }
  }
  return taken;
}

int InitMaskColourRanges(SQVBlendCtrlRange* ranges) noexcept {
  if (ranges == nullptr) return 0;
  // paramScaleRed, Green, Blue; paramBlackPt; paramGamma and the three
  // inversions.
  const SQVBlendCtrlRange scale{0, 100, 10, 100};
  const SQVBlendCtrlRange black{0, 100, 10, 0};
  const SQVBlendCtrlRange centred{-100, 100, 10, 0};
  ranges[0] = ranges[1] = ranges[2] = scale;
  ranges[3] = black;
  ranges[4] = ranges[5] = ranges[6] = ranges[7] = centred;
  return 1;
}
