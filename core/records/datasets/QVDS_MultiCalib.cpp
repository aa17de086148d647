#include "core/records/datasets/QVDS_MultiCalib.h"

#include <utility>

#include "core/records/datasets/QVDataSetCopies.h"
#include "core/records/datasets/QVImgBufferRequests.h"

namespace {

using namespace qv_dataset_copies;

}  // namespace

// ---------------------------------------------------------------------------
// Shared part

CQVDS_CalibRunBase::CQVDS_CalibRunBase(int32_t type, const SQVDataSetItemTable& items)
    : CQVItemDataSet(type, items) {
  status = StatusDefaults();
  agentParam = AgentParamDefaults();
}

const SQVCalibStatus& CQVDS_CalibRunBase::StatusDefaults() {
  static const SQVCalibStatus defaults = [] {
    SQVCalibStatus s;
    InitStatusRecord(&s);
    return s;
  }();
  return defaults;
}

const SQVCalibOptions& CQVDS_CalibRunBase::AgentParamDefaults() {
  static const SQVCalibOptions defaults = [] {
    SQVCalibOptions o;
    QVInitCalibAgentRecord(&o);
    return o;
  }();
  return defaults;
}

const SQVPresentColorParam& CQVDS_CalibRunBase::CorrectionDefaults() {
  static const SQVPresentColorParam defaults = [] {
    SQVPresentColorParam p;
    return SQVPresentColorParam::Init(p);
  }();
  return defaults;
}

const SQVGeomCorrParam& CQVDS_CalibRunBase::GeomCorrDefaults() {
  static const SQVGeomCorrParam defaults = [] {
    SQVGeomCorrParam p;
    SQVGeomCorrParam::Init(p);
    return p;
  }();
  return defaults;
}

void CQVDS_CalibRunBase::RestoreDefaults() noexcept {
  calibRef = SQVCalibRef{};
  calibRef2 = SQVCalibRef{};
  cameraList.Release();
  displayList.Release();
  pairList.Release();
  optionsA = SQVCalibOptionsA{};
  optionsB = SQVCalibOptionsB{};
  optionsC = SQVCalibOptionWords{};
  optionsD = SQVCalibOptionWords{};
  agentParam = AgentParamDefaults();
  progress = SQVCalibProgress{};
  status = StatusDefaults();
}

int CQVDS_CalibRunBase::OnCreate(CQVParam* param) {
  progress = SQVCalibProgress{};
  return CQVItemDataSet::OnCreate(param);
}

int CQVDS_CalibRunBase::OnCloseItems(uint32_t) {
  RestoreDefaults();
  return 1;
}

int CQVDS_CalibRunBase::OnDestroyItems() {
  RestoreDefaults();
  return 1;
}

int CQVDS_CalibRunBase::ReadCameras(void* buffer, CQVAgent*) { return CopyArrayOut(cameraList, buffer, -1); }
int CQVDS_CalibRunBase::WriteCameras(void* buffer, CQVAgent*) { return CopyArrayIn(cameraList, buffer); }
int CQVDS_CalibRunBase::ReadDisplays(void* buffer, CQVAgent*) { return CopyArrayOut(displayList, buffer, -1); }
int CQVDS_CalibRunBase::WriteDisplays(void* buffer, CQVAgent*) { return CopyArrayIn(displayList, buffer); }
// The pair list's read answers a refusal rather than a failure.
int CQVDS_CalibRunBase::ReadPairs(void* buffer, CQVAgent*) { return CopyArrayOut(pairList, buffer, 0); }
int CQVDS_CalibRunBase::WritePairs(void* buffer, CQVAgent*) { return CopyArrayIn(pairList, buffer); }

// ---------------------------------------------------------------------------
// Multi-projector run

CQVDS_MultiCalib::CQVDS_MultiCalib() : CQVDS_CalibRunBase(kQVDSTypeMultiCalib, Table()) {
  correctionParam = CorrectionDefaults();
  geomCorrParam = GeomCorrDefaults();
}

const SQVDataSetItemTable& CQVDS_MultiCalib::Table() {
  using C = CQVDS_MultiCalib;
  static const SQVCalibRefValue kRefValue{};
  static const SQVCalibLevelParam kLevel{};
  static const SQVDisplaySummary kSummary{};
  // Format writes of buffers 2, 6 and 7 belong to the owner.
  static constexpr uint32_t kOwnerFormats = (1u << 2) | (1u << 6) | (1u << 7);
  // A frame write needs a current frame; without one (an index beyond the
  // frames is reset) and for a frame of another size: -1.
  static constexpr SQVImgRequestRules kImgRules{.otherFrame = -1, .clearOnCreate = true};
  static const auto rows = QVItemRows(
      QV_CALIB_RUN_COMMON_ROWS(C),
      QVItemReader<&C::ReadPairs>(kQVReqPairList),
      QVItemWriter<&C::WritePairs>(kQVReqPairList),
      QVItemValue<&C::correctionParam>(kQVReqCorrectionParam, kQVItemReadWrite, &CorrectionDefaults()),
      QVItemImgQuadruples<kQVReqImgQuadruples, &C::images, kImgRules>(kOwnerFormats),
      QVItemValue<&C::refValue>(kQVReqRefValue, kQVItemReadWrite, &kRefValue),
      QVItemValue<&C::optionsA>(kQVReqOptionsA, kQVItemReadWrite, &kDefaultOptionsA),
      QVItemValue<&C::optionsB>(kQVReqOptionsB, kQVItemReadWrite, &kDefaultOptionsB),
      QVItemValue<&C::optionsE>(kQVReqOptionsE, kQVItemReadWrite),
      QVItemValue<&C::geomCorrParam>(kQVReqGeomCorrParam, kQVItemReadWrite, &GeomCorrDefaults()),
      QVItemValue<&C::optionsC>(kQVReqOptionsC, kQVItemReadWrite),
      QVItemValue<&C::agentParam>(kQVReqCalibAgentParam, kQVItemReadWrite, &AgentParamDefaults()),
      QVItemValue<&C::optionsD>(kQVReqOptionsD, kQVItemReadWrite),
      QVItemReader<&C::ReadWarpGrid>(kQVReqWarpGrid),
      QVItemWriter<&C::WriteWarpGrid>(kQVReqWarpGrid),
      QVItemReader<&C::ReadWarpGrid2>(kQVReqWarpGrid2),
      QVItemWriter<&C::WriteWarpGrid2>(kQVReqWarpGrid2),
      QVItemReader<&C::ReadScale>(kQVReqScaleParam),
      QVItemWriter<&C::WriteScale>(kQVReqScaleParam),
      QVItemMaskImageListRequest<kQVReqMaskImageList, &C::maskImages>(),
      QVItemMaskImageListRequest<kQVReqMaskImageListPtr, &C::maskImages>(),
      QVItemValue<&C::levelParam>(kQVReqLevelParam, kQVItemReadWrite, &kLevel),
      QVItemReader<&C::ReadManualMP>(kQVReqManualMP),
      QVItemWriter<&C::WriteManualMP>(kQVReqManualMP),
      QVItemAddress<&C::manualMP>(kQVReqManualMPPtr),
      QVItemReader<&C::ReadIds>(kQVReqIdList),
      QVItemWriter<&C::WriteIds>(kQVReqIdList),
      QVItemValue<&C::deviceSummary>(kQVReqDeviceSummary, kQVItemReadWrite, &kSummary).OwnerWrite(),
      QVItemReader<&C::ReadExtrapolation>(kQVReqExtrapolation),
      QVItemWriter<&C::WriteExtrapolation>(kQVReqExtrapolation),
      QVItemAddress<&C::extrapolation>(kQVReqExtrapolationPtr),
      QVItemAddress<&C::resultBlock>(kQVReqExtrapolateResultPtr));
  static const SQVDataSetItemTable table(rows);
  return table;
}

void CQVDS_MultiCalib::RestoreDefaults() noexcept {
  CQVDS_CalibRunBase::RestoreDefaults();
  for (SQVImgBuffer& img : images) {
    img.ReleaseFrames();
    img.iCurrent = -1;
  }
  warpGrid.Reset();
  warpGrid2.Reset();
  manualMP.Init();
  scaleParam = SQVCalibScaleParam{};
  maskImages.Clear();
  extrapolation.Release();
  resultBlock = SQVExtrapolateResult{};
  idList.Release();
  correctionParam = CorrectionDefaults();
  refValue = SQVCalibRefValue{};
  levelParam = SQVCalibLevelParam{};
  geomCorrParam = GeomCorrDefaults();
  optionsE = SQVCalibOptionWords{};
  deviceSummary = SQVDisplaySummary{};
}

int CQVDS_MultiCalib::ReadIds(void* buffer, CQVAgent*) { return CopyArrayOut(idList, buffer, -1); }
int CQVDS_MultiCalib::WriteIds(void* buffer, CQVAgent*) { return CopyArrayIn(idList, buffer); }
int CQVDS_MultiCalib::ReadWarpGrid(void* buffer, CQVAgent*) { return CopyGridOut(warpGrid, buffer); }
int CQVDS_MultiCalib::WriteWarpGrid(void* buffer, CQVAgent*) { return CopyGridIn(warpGrid, buffer); }
int CQVDS_MultiCalib::ReadWarpGrid2(void* buffer, CQVAgent*) { return CopyGridOut(warpGrid2, buffer); }
int CQVDS_MultiCalib::WriteWarpGrid2(void* buffer, CQVAgent*) { return CopyGridIn(warpGrid2, buffer); }

int CQVDS_MultiCalib::ReadScale(void* buffer, CQVAgent*) {
  *static_cast<SQVCalibScalePlain*>(buffer) = scaleParam.plain;
  return 1;
}

int CQVDS_MultiCalib::WriteScale(void* buffer, CQVAgent*) {
  scaleParam.plain = buffer != nullptr ? *static_cast<const SQVCalibScalePlain*>(buffer) : SQVCalibScalePlain{};
  return 1;
}

int CQVDS_MultiCalib::ReadManualMP(void* buffer, CQVAgent*) {
  return static_cast<SQVManualMPParam*>(buffer)->CopyFrom(manualMP) == 1 ? 1 : -1;
}

// The display list is copied before the plain part, so a list that cannot be
// copied leaves the record as it was.
int CQVDS_MultiCalib::WriteManualMP(void* buffer, CQVAgent*) {
  if (buffer == nullptr) {
    manualMP.Init();
    return 1;
  }
  return manualMP.CopyFrom(*static_cast<const SQVManualMPParam*>(buffer)) == 1 ? 1 : -1;
}

int CQVDS_MultiCalib::ReadExtrapolation(void* buffer, CQVAgent*) {
  return static_cast<SQVExtrapolateParamSet*>(buffer)->CopyFrom(extrapolation) == 1 ? 1 : -1;
}

// The bubbles are copied first; when they cannot be, the set is left empty
// rather than half copied.
int CQVDS_MultiCalib::WriteExtrapolation(void* buffer, CQVAgent*) {
  if (buffer == nullptr) {
    extrapolation.Release();
    return 1;
  }
  if (extrapolation.CopyFrom(*static_cast<const SQVExtrapolateParamSet*>(buffer)) == 1) return 1;
  extrapolation.Release();
  return -1;
}
