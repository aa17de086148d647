#include "core/records/params/QVCalibSet.h"

#include <cstring>
#include <string_view>

#include "core/records/image/QVImgStats.h"
#include "core/runtime/services/QVLibraryInit.h"
#include "core/runtime/sync/QVClock.h"
#include "platform/kernel/Clock.h"
#include "platform/text/FixedText.h"

namespace pt = platform::text;

namespace {

// A warp grid counts as a grid with more than three control points.
bool HasGrid(const SQVWarpGrid& grid) noexcept { return grid.points.count > 3; }

bool Valid(const SQVImgBuffer& image) noexcept { return image.IsValid() != 0; }

// Frame numbers of the made-up camera maps.
constexpr int32_t kDummyCompoundCamFrameNo = 17;
constexpr int32_t kDummyCamWhite1FrameNo = 18;
constexpr int32_t kDummyCamWhite2FrameNo = 19;
constexpr int32_t kDummyCamCoordFrameNo = 9;
constexpr int32_t kDummyPrjWhiteFrameNo = 16;
constexpr int32_t kDummyPrjCoordFrameNo = 1;
constexpr int32_t kDummyRenderFeature = 35;
constexpr int32_t kGeneratedColorCorrection = 3;

// Image of width x height float maps (x, y, valid) with count cleared frames.
int CreateMaps(SQVImgBuffer& image, int32_t width, int32_t height, int32_t count) noexcept {
  SQVImgFormat format;
  if (format.Init(width, height, kQVImgFloatBGR, nullptr, count, 0, 0, 0) != 1) return 0;
  return image.Create(&format, 1);
}

// Frame index of image as a normalised coordinate map, marked filled.
int FillCoordFrame(SQVImgBuffer& image, int32_t index, int32_t frameNo) noexcept {
  SQVImgFrame* frame = image.GetFrame(index);
  if (frame == nullptr || frame->pData == nullptr) return 0;
  if (QVFillNormalizedCoordMap(frame->pData, &image.fmt, nullptr, 1.0f) != 1) return 0;
  frame->iFrameNo = frameNo;
  frame->tFill = 1;
  return 1;
}

void SetDummyCamera(SQVDeviceDesc& camera, int32_t resID) noexcept {
  camera.bActive = 1;
  pt::CopyText(camera.descStr, std::u16string_view(kQVDummyCameraName));
  pt::CopyText(camera.uidStr, std::u16string_view(kQVDummyCameraName));
  camera.resID = resID;
}

// The image part of a buffer in the stream: format and slot count, then per
// slot a present word and, for a frame, its bytes, fill state and number;
// the writer stores no slots for a format that is not valid.
uint64_t ImagePartBytes(const SQVImgBuffer& image) noexcept { return image.BinarySize(); }

uint64_t MaskBytes(const SQVPrjMask& mask) noexcept { return ImagePartBytes(mask.MaskBmp) + 2 * mask.MaskDef.count; }

// fSurfacePos of a display calibration's surface area i; 1 without it.
int32_t SurfacePos(const SQVDisplayCalib& calib, uint64_t i) noexcept {
  return i < calib.topology.surfAreas.count ? calib.topology.surfAreas[i].fSurfacePos : 1;
}

}  // namespace

SQVCalibSet::SQVCalibSet() noexcept { InitPlain(); }

void SQVCalibSet::InitPlain() noexcept {
  static_cast<SQVCalibSetPlain&>(*this) = SQVCalibSetPlain{};
  std::memcpy(colorAdjustment, kQVColorAdjustDefaults, sizeof(colorAdjustment));
  MethDesc.SetDefaults();
  EdgeBlend.SetDefaults();
  PartCntInfo.SetWholeContent();
}

void SQVCalibSet::Release() noexcept {
  displayCalibs.Clear();
  bubbleDetectI.bubbles.Release();
  cntSpace3DConvert.Release();
  AdditionalCalibParam.CamMask.ReleaseFrames();
  PrjBmp.ReleaseFrames();
  CamBmp.ReleaseFrames();
  Map3DBmp.ReleaseFrames();
  for (SQVPrjMask* mask : {&PrjMask, &PrjCalibMask}) {
    mask->MaskBmp.ReleaseFrames();
    mask->MaskDef.Release();
  }
  VCDef.points.Release();
}

void SQVCalibSet::Reset() noexcept {
  VCDef.Reset();
  PrjMask.Reset();
  PrjCalibMask.Reset();
  LoD0Plane = SQVDisplayHomography{};
  AdditionalCalibParam.Reset();
  PrjBmp.Reset();
  CamBmp.Reset();
  Map3DBmp.Reset();
  cntSpace3DConvert.Reset();
  bubbleDetectI.Release();
  displayCalibs.Clear();
  InitPlain();
}

int SQVCalibSet::CopyContent(const SQVCalibSet& source) noexcept {
  if (&source == this) return 1;
  if (VCDef.CopyFrom(source.VCDef) != 1) return 0;
  if (PrjMask.CopyFrom(source.PrjMask) != 1) return 0;
  if (PrjCalibMask.CopyFrom(source.PrjCalibMask) != 1) return 0;
  LoD0Plane = source.LoD0Plane;
  if (AdditionalCalibParam.CopyFrom(source.AdditionalCalibParam) != 1) return 0;
  if (PrjBmp.CopyFrom(source.PrjBmp) != 1) return 0;
  if (CamBmp.CopyFrom(source.CamBmp) != 1) return 0;
  if (Map3DBmp.CopyFrom(source.Map3DBmp) != 1) return 0;
  if (cntSpace3DConvert.CopyFrom(source.cntSpace3DConvert) != 1) return 0;
  return bubbleDetectI.CopyFrom(source.bubbleDetectI) == 1 ? 1 : 0;
}

int SQVCalibSet::CopyFrom(const SQVCalibSet* source) noexcept {
  if (source == nullptr) {
    Reset();
    return 1;
  }
  if (source == this) return 1;
  if (CopyContent(*source) != 1) return 0;
  if (displayCalibs.CopyFrom(source->displayCalibs) != 1) return 0;
  static_cast<SQVCalibSetPlain&>(*this) = static_cast<const SQVCalibSetPlain&>(*source);
  return 1;
}

void SQVCalibSet::FillEntry(SQVCalibSetEntry* entry) const noexcept {
  if (entry == nullptr) return;
  InitCalibSetEntry(entry);
  entry->uid = uid;
  entry->uidOrigin = uidOrigin;
  entry->tmCreated = tmCreated;
  entry->PrjInfo = PrjInfo;
  entry->CamInfo = CamInfo;
  entry->PrjBMPDef = PrjBmp.fmt;
  entry->CamBMPDef = CamBmp.fmt;
  entry->Map3DBMPDef = Map3DBmp.fmt;
  entry->MethDesc = MethDesc;
  entry->EdgeBlend = EdgeBlend;
  entry->PartCntInfo = PartCntInfo;
  entry->uidCompoundDS = uidCompoundDS;
  entry->compoundID = compoundID;
  entry->superCompoundID = superCompoundID;
  std::memcpy(entry->strSrcW, strSrcW, sizeof(entry->strSrcW));
  entry->strSrcW[259] = 0;
  entry->_fKindOf = static_cast<int32_t>(PrjMask.fKindOf);

  int32_t i = 0;
  for (const SQVDisplayCalib* calib = displayCalibs.first; calib != nullptr && i < kQVMaxDisplayCalibs;
       calib = calib->next, ++i) {
    SQVScatterCalibInfo& slot = entry->ScatterCalibInfo[i];
    slot.bSuitable = 1;
    slot.uid = calib->uid;
    slot.tScatterCorr = calib->tScatterCorr;
    slot.measuredPrimColor = calib->measuredPrimColor;
    slot.primColor = calib->primColor;
    slot.topLevelPrimColor = calib->topLevelPrimColor;
    std::memcpy(slot.extAdjust, calib->extAdjust, sizeof(slot.extAdjust));
    slot.dstPrjInfo = calib->dstPrjInfo;
    slot.srcPrjInfo = calib->srcPrjInfo;
    slot.tileID = calib->tileID;
    slot.calibBMPDef = calib->CalibBmp.fmt;
    slot.fDstPrjPos = SurfacePos(*calib, 0);
    slot.fSrcPrjPos = SurfacePos(*calib, 1);
    slot.szDynData = static_cast<int32_t>(calib->BinarySize());
  }
  entry->iWorkIndex = 0;
  entry->bytPerCalib = static_cast<int32_t>(BinarySize());
}

int SQVCalibSet::IsComplete() const noexcept {
  const uint32_t ext = ExtCalib();
  if ((ext & kQVExtCalibDisplayCompound) != 0) {
    if ((ext & kQVExtCalibCompleteCompound) != 0) return 1;
    if (displayCalibs.first == nullptr) return 0;
    for (const SQVDisplayCalib* c = displayCalibs.first; c != nullptr; c = c->next) {
      if (c->srcPrjInfo.resID < 0) return 0;
    }
    if (HasGrid(VCDef)) return 1;
  } else if ((ext & kQVExtCalibSuperCompound) != 0) {
    for (const SQVDisplayCalib* c = displayCalibs.first; c != nullptr; c = c->next) {
      if (c->tileID < 0) return 0;
    }
    if (HasGrid(VCDef)) return 1;
  }
  if (PrjInfo.resID < 0 || PrjInfo.uidStr[0] == 0) return 0;
  switch (MethDesc.tCorrColor) {
    case 0:
    case 1:
      return Valid(PrjBmp) && Valid(CamBmp) && HasGrid(VCDef) ? 1 : 0;
    case 2:
      return (MethDesc.fExtCorrColor & 0x1) != 0 && displayCalibs.first != nullptr ? 1 : 0;
    case 3:
      switch (MethDesc.tCorrGeom) {
        case kQVCorrGeomExternalData:
          return Valid(PrjBmp) && Valid(CamBmp) ? 1 : 0;
        case kQVCorrGeomRoundCave:
          return Valid(CamBmp) ? 1 : 0;
        case kQVCorrGeomManualMultiPrj:
          return Valid(PrjBmp) && HasGrid(VCDef) ? 1 : 0;
        default:
          return HasGrid(VCDef) ? 1 : 0;
      }
    default:
      return 0;
  }
}

int SQVCalibSet::GetCamSpaceSize(int32_t* width, int32_t* height, float viewRatio) const noexcept {
  if (width == nullptr || height == nullptr) return 0;
  const uint32_t type = CamBmp.fmt.tImage;
  if ((type <= kQVImgFloatGray || (type >= kQVImgI16RG && type <= kQVImgFloatRG)) && CamBmp.fmt.Width > 0 &&
      CamBmp.fmt.Height > 0) {
    *width = CamBmp.fmt.Width;
    *height = CamBmp.fmt.Height;
  } else if (MethDesc.tCorrGeom == kQVCorrGeomManualSingle) {
    *width = PrjInfo.rDimW;
    *height = PrjInfo.rDimH;
  } else {
    // In 32-bit floats, as the sizes have always been computed.
    const float d = static_cast<float>(QVGetViewDimMax());
    if (viewRatio >= 1.0f) {
      *width = static_cast<int32_t>(d);
      *height = static_cast<int32_t>(d / viewRatio);
    } else if (viewRatio > 0.0000001f) {
      *width = static_cast<int32_t>(d * viewRatio);
      *height = static_cast<int32_t>(d);
    } else {
      *width = static_cast<int32_t>(d);
      *height = static_cast<int32_t>(d);
    }
  }
  return *width > 0 && *height > 0 ? 1 : 0;
}

int SQVCalibSet::InitGenerated(const SQVDeviceDesc* prjInfo, int32_t gridFlag, float ratioNumerator,
                               float ratioDenominator, uint32_t interpolation) noexcept {
  if (prjInfo == nullptr || prjInfo->resID < 0 || prjInfo->uidStr[0] == 0 || prjInfo->rDimW <= 0 ||
      prjInfo->rDimH <= 0 || !(ratioNumerator > 0.0f) || !(ratioDenominator > 0.0f)) {
    return 0;
  }
  const SQVDeviceDesc display = *prjInfo;  // the description may live in this set
  Reset();
  PrjInfo = display;
  SetDummyCamera(CamInfo, kQVGeneratedCameraResID);
  pt::CopyText(strSrcW, std::u16string_view(u"generated"));
  MethDesc.fDefRenderFeature = 1;
  MethDesc.tCorrGeom = kQVCorrGeomManualSingle;
  MethDesc.tCorrColor = kGeneratedColorCorrection;
  for (SQVPrjMask* mask : {&PrjMask, &PrjCalibMask}) {
    mask->Reset();
    mask->ViewW = display.rDimW;
    mask->ViewH = display.rDimH;
  }
  const bool regular = gridFlag != 0;
  if (VCDef.MakeDefault(ratioNumerator / ratioDenominator, regular ? kQVPtTopoRegular : kQVPtTopoCornersCentre,
                        regular ? interpolation : 0, 2, 2) != 1) {
    return -1;
  }
  uid = QVGetTime100ns();
  tmCreated = platform::kernel::GetLocalTime();
  return 1;
}

int SQVCalibSet::AddDummyCameraMaps(int32_t width, int32_t height) noexcept {
  if (MethDesc.tCorrGeom == kQVCorrGeomAnySurface || MethDesc.tCorrGeom == kQVCorrGeomAnySurfaceLOD) return 1;
  if (width <= 0 || height <= 0) return 0;
  if ((ExtCalib() & (kQVExtCalibDisplayCompound | kQVExtCalibSuperCompound)) != 0) {
    if (CreateMaps(CamBmp, width, height, 1) != 1) return -1;
    PrjBmp.Reset();
    CamBmp.FillFrameFloat(0, 1.0f, kDummyCompoundCamFrameNo);
  } else {
    if (CreateMaps(PrjBmp, PrjInfo.rDimW, PrjInfo.rDimH, 3) != 1) return -1;
    if (CreateMaps(CamBmp, width, height, 4) != 1) return -1;
    CamBmp.FillFrameFloat(1, 1.0f, kDummyCamWhite1FrameNo);
    CamBmp.FillFrameFloat(2, 1.0f, kDummyCamWhite2FrameNo);
    FillCoordFrame(CamBmp, 3, kDummyCamCoordFrameNo);
    PrjBmp.FillFrameFloat(2, 1.0f, kDummyPrjWhiteFrameNo);
    FillCoordFrame(PrjBmp, 0, kDummyPrjCoordFrameNo);
  }
  MethDesc.fExtCalib =
      static_cast<int32_t>(ExtCalib() & ~(kQVExtCalibSimpleSurface | kQVExtCalibExtSimpleSurface));
  MethDesc.fDefRenderFeature = kDummyRenderFeature;
  MethDesc.tCorrGeom = kQVCorrGeomAnySurfaceLOD;
  MethDesc.tCorrColor = 0;
  SetDummyCamera(CamInfo, kQVDummyMapsCameraResID);
  CamInfo.rDimW = width;
  CamInfo.rDimH = height;
  return 1;
}

uint64_t SQVCalibSet::BinarySize() const noexcept {
  uint64_t bytes = kQVCalibSetStreamFixedBytes;
  int32_t i = 0;
  for (const SQVDisplayCalib* c = displayCalibs.first; c != nullptr && i < kQVMaxDisplayCalibs; c = c->next, ++i) {
    bytes += c->BinarySize();
  }
  bytes += static_cast<uint64_t>(kQVVCPointSize) * VCDef.points.count;
  bytes += MaskBytes(PrjMask) + MaskBytes(PrjCalibMask);
  const SQVImgFormat& mask = AdditionalCalibParam.CamMask.fmt;
  bytes += kQVAdditionalCalibStreamBytes;
  if (mask.tDesired > 0 && mask.BytPerBm > 0) {
    bytes += static_cast<uint64_t>(mask.tDesired) * static_cast<uint64_t>(mask.BytPerBm);
  }
  bytes += ImagePartBytes(PrjBmp) + ImagePartBytes(CamBmp) + ImagePartBytes(Map3DBmp) +
           ImagePartBytes(cntSpace3DConvert.camBm);
  bytes += static_cast<uint64_t>(kQVVCPointSize) * cntSpace3DConvert.transVC.points.count;
  bytes += static_cast<uint64_t>(sizeof(SQVSingleBubble)) * bubbleDetectI.bubbles.count;
  return bytes;
}
