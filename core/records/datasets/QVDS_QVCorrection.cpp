#include "core/records/datasets/QVDS_QVCorrection.h"

#include <utility>

#include "core/records/datasets/QVImgBufferRequests.h"

namespace {

const SQVCorrParam& CorrectionDefaults() {
  static const SQVCorrParam defaults = [] {
    SQVCorrParam p;
    return SQVCorrParam::Init(p);
  }();
  return defaults;
}

const SQVBlendParam& BlendDefaults() {
  static const SQVBlendParam defaults = [] {
    SQVBlendParam p;
    p.SetDefaults();
    return p;
  }();
  return defaults;
}

}  // namespace

// ---------------------------------------------------------------------------
// CQVDS_QVCorrection, CQVDS_QVNetCorrection

CQVDS_QVCorrectionBase::CQVDS_QVCorrectionBase(int32_t typeCodeValue)
    : CQVItemDataSet(typeCodeValue, Table()) {
  correctionParam = CorrectionDefaults();
  blendParam = BlendDefaults();
}

const SQVDataSetItemTable& CQVDS_QVCorrectionBase::Table() {
  using C = CQVDS_QVCorrectionBase;
  static const SQVCalibRef kRef{};
  // Frame writes: null clears the current frame, a frame of another size is
  // a refusal; a new format clears every frame.
  static constexpr SQVImgRequestRules kImgRules{
      .frameNull = EQVFrameNull::kClear, .otherFrame = 0, .clearOnCreate = true};
  static const auto rows = QVItemRows(
      QVItemValue<&C::calibRef>(kQVReqCalibRef, kQVItemReadWrite, &kRef)
          .MarkOnOtherWrite(kQVCorrChangedCalibRef)
          .ClearOnOwnerRead(kQVCorrChangedCalibRef),
      QVItemValue<&C::correctionParam>(kQVReqCorrectionParam, kQVItemReadWrite, &CorrectionDefaults())
          .OwnerWrite(),
      QVItemImgRequest<kQVReqImgBufferState, &C::img, kImgRules>(kQVItemRead),
      QVItemImgRequest<kQVReqCurrentFrame, &C::img, kImgRules>().OwnerWrite(),
      QVItemImgRequest<kQVReqImgFormat, &C::img, kImgRules>().OwnerWrite(),
      QVItemReader<&C::ReadWarpGrid>(kQVReqWarpGrid).ClearOnOwnerRead(kQVCorrChangedWarpGrid),
      QVItemWriter<&C::WriteWarpGrid>(kQVReqWarpGrid).MarkOnOtherWrite(kQVCorrChangedWarpGrid),
      QVItemChangeMask(),
      QVItemValue<&C::blendParam>(kQVReqBlendParam, kQVItemReadWrite, &BlendDefaults()).OwnerWrite(),
      QVItemMaskImageListRequest<kQVReqMaskImageList, &C::maskImages>().OwnerWrite(),
      QVItemMaskImageListRequest<kQVReqMaskImageListPtr, &C::maskImages>(),
      QVItemReader<&C::ReadPrjMask>(kQVReqPrjMask), QVItemWriter<&C::WritePrjMask>(kQVReqPrjMask),
      QVItemAddress<&C::prjMask>(kQVReqPrjMaskPtr),
      QVItemWriter<&C::WriteBlacklevelSet>(kQVReqBlacklevelSet).OwnerWrite(),
      QVItemAddress<&C::blacklevelSet>(kQVReqBlacklevelSetPtr));
  static const SQVDataSetItemTable table(rows);
  return table;
}

void CQVDS_QVCorrectionBase::RestoreDefaults() noexcept {
  warpGrid.Reset();
  maskImages.Clear();
  img.ReleaseFrames();
  img.iCurrent = -1;
  prjMask.Reset();
  blacklevelSet.Reset();
  correctionParam = CorrectionDefaults();
  blendParam = BlendDefaults();
  calibRef = SQVCalibRef{};
  fChanged = 0;
}

int CQVDS_QVCorrectionBase::OnCloseItems(uint32_t) {
  RestoreDefaults();
  return 1;
}

int CQVDS_QVCorrectionBase::OnDestroyItems() {
  RestoreDefaults();
  return 1;
}

int CQVDS_QVCorrectionBase::ReadWarpGrid(void* buffer, CQVAgent*) {
  return static_cast<SQVWarpGrid*>(buffer)->CopyFrom(warpGrid) == 1 ? 1 : -1;
}

// The grid takes the header and a copy of the points; a copy that fails
// leaves it as it was.
int CQVDS_QVCorrectionBase::WriteWarpGrid(void* buffer, CQVAgent*) {
  if (buffer == nullptr) {
    warpGrid.Clear();
    return 1;
  }
  SQVWarpGrid copy;
  if (copy.CopyFrom(*static_cast<const SQVWarpGrid*>(buffer)) != 1) return -1;
  warpGrid = std::move(copy);
  return 1;
}

// SQVPrjMask::CopyFrom stops half way when memory runs out; the record it
// was copying into is reset rather than left with a plain part that does
// not match its bitmap.
int CQVDS_QVCorrectionBase::ReadPrjMask(void* buffer, CQVAgent*) {
  auto* out = static_cast<SQVPrjMask*>(buffer);
  if (out->CopyFrom(prjMask) == 1) return 1;
  out->Reset();
  return -1;
}

int CQVDS_QVCorrectionBase::WritePrjMask(void* buffer, CQVAgent*) {
  if (buffer == nullptr) {
    prjMask.Reset();
    return 1;
  }
  if (prjMask.CopyFrom(*static_cast<const SQVPrjMask*>(buffer)) == 1) return 1;
  prjMask.Reset();
  return -1;
}

// A copy that fails leaves the set emptied (SQVBlacklevelAdjustSet::CopyFrom).
int CQVDS_QVCorrectionBase::WriteBlacklevelSet(void* buffer, CQVAgent*) {
  if (buffer == nullptr) {
    blacklevelSet.Reset();
    return 1;
  }
  return blacklevelSet.CopyFrom(*static_cast<const SQVBlacklevelAdjustSet*>(buffer)) == 1 ? 1 : -1;
}

// ---------------------------------------------------------------------------
// CQVDS_QVCorrBigData

CQVDS_QVCorrBigData::CQVDS_QVCorrBigData() : CQVItemDataSet(kQVDSTypeQVCorrBigData, Table()) {}

const SQVDataSetItemTable& CQVDS_QVCorrBigData::Table() {
  using C = CQVDS_QVCorrBigData;
  static const auto rows =
      QVItemRows(QVItemChangeMask(), QVItemReader<&C::ReadImages>(kQVReqMaskImageListCopy),
                 QVItemWriter<&C::WriteImages>(kQVReqMaskImageListCopy),
                 QVItemAddress<&C::maskImages>(kQVReqMaskImageListCopyPtr));
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_QVCorrBigData::OnCloseItems(uint32_t) {
  maskImages.Clear();
  fChanged = 0;
  return 1;
}

int CQVDS_QVCorrBigData::OnDestroyItems() {
  maskImages.Clear();
  fChanged = 0;
  return 1;
}

// Assign leaves the target empty when it fails.
int CQVDS_QVCorrBigData::ReadImages(void* buffer, CQVAgent*) {
  return static_cast<SQVMaskImageList*>(buffer)->Assign(maskImages) ? 1 : -1;
}

int CQVDS_QVCorrBigData::WriteImages(void* buffer, CQVAgent*) {
  if (buffer == nullptr) {
    maskImages.Clear();
    return 1;
  }
  return maskImages.Assign(*static_cast<const SQVMaskImageList*>(buffer)) ? 1 : -1;
}
