#include "core/records/datasets/QVDS_OtherCalibs.h"

#include <array>
#include <cstring>
#include <utility>

#include "core/records/datasets/QVDataSetCopies.h"
#include "core/records/datasets/QVImgBufferRequests.h"

namespace {

using namespace qv_dataset_copies;

// The rows of an image-buffer quadruple without its state request.
constexpr std::array<SQVDataSetItem, 3> WithoutState(const std::array<SQVDataSetItem, 4>& rows) {
  return {rows[1], rows[2], rows[3]};
}

// As in the multi-projector run: a frame write needs a current frame of the
// same size (else -1), and a format write clears the frames.
constexpr SQVImgRequestRules kImgRules{.otherFrame = -1, .clearOnCreate = true};


}  // namespace

// ---------------------------------------------------------------------------
// Single projector

CQVDS_SingleCalib::CQVDS_SingleCalib() : CQVDS_CalibRunBase(kQVDSTypeSingleCalib, Table()) {
  correctionParam = CorrectionDefaults();
  geomCorrParam = GeomCorrDefaults();
}

const SQVDataSetItemTable& CQVDS_SingleCalib::Table() {
  using C = CQVDS_SingleCalib;
  static const SQVCalibRefValue kRefValue{};
  static const SQVCalibLevelParam kLevel{};
  // Format writes of buffers 1, 2 and 6 (codes 52, 56, 72) belong to the owner.
  static constexpr uint32_t kOwnerFormats = (1u << 1) | (1u << 2) | (1u << 6);
  static const auto rows = QVItemRows(
      QV_CALIB_RUN_COMMON_ROWS(C), QVItemReader<&C::ReadPairs>(kQVReqPairList),
      QVItemWriter<&C::WritePairs>(kQVReqPairList),
      QVItemValue<&C::correctionParam>(kQVReqCorrectionParam, kQVItemReadWrite, &CorrectionDefaults()),
      QVItemImgQuadruples<kQVReqImgQuadruples, &C::images, kImgRules>(kOwnerFormats),
      QVItemValue<&C::refValue>(kQVReqRefValue, kQVItemReadWrite, &kRefValue),
      QVItemValue<&C::optionsA>(kQVReqOptionsA, kQVItemReadWrite, &kDefaultOptionsA),
      QVItemValue<&C::optionsB>(kQVReqOptionsB, kQVItemReadWrite, &kDefaultOptionsB),
      QVItemValue<&C::geomCorrParam>(kQVReqGeomCorrParam, kQVItemReadWrite, &GeomCorrDefaults()),
      QVItemValue<&C::optionsC>(kQVReqOptionsC, kQVItemReadWrite),
      QVItemValue<&C::agentParam>(kQVReqCalibAgentParam, kQVItemReadWrite, &AgentParamDefaults()),
      QVItemReader<&C::ReadWarpGrid>(kQVReqWarpGrid), QVItemWriter<&C::WriteWarpGrid>(kQVReqWarpGrid),
      QVItemReader<&C::ReadWarpGrid2>(kQVReqWarpGrid2), QVItemWriter<&C::WriteWarpGrid2>(kQVReqWarpGrid2),
      QVItemReader<&C::ReadScale>(kQVReqScaleParam), QVItemWriter<&C::WriteScale>(kQVReqScaleParam),
      QVItemValue<&C::levelParam>(kQVReqLevelParam, kQVItemReadWrite, &kLevel));
  static const SQVDataSetItemTable table(rows);
  return table;
}

void CQVDS_SingleCalib::RestoreDefaults() noexcept {
  CQVDS_CalibRunBase::RestoreDefaults();
  correctionParam = CorrectionDefaults();
  for (SQVImgBuffer& img : images) {
    img.ReleaseFrames();
    img.iCurrent = -1;
  }
  refValue = SQVCalibRefValue{};
  geomCorrParam = GeomCorrDefaults();
  warpGrid.Reset();
  warpGrid2.Reset();
  scaleParam = SQVCalibScaleParam{};
  levelParam = SQVCalibLevelParam{};
}

int CQVDS_SingleCalib::ReadWarpGrid(void* buffer, CQVAgent*) { return CopyGridOut(warpGrid, buffer); }
int CQVDS_SingleCalib::WriteWarpGrid(void* buffer, CQVAgent*) { return CopyGridIn(warpGrid, buffer); }
int CQVDS_SingleCalib::ReadWarpGrid2(void* buffer, CQVAgent*) { return CopyGridOut(warpGrid2, buffer); }
int CQVDS_SingleCalib::WriteWarpGrid2(void* buffer, CQVAgent*) { return CopyGridIn(warpGrid2, buffer); }

int CQVDS_SingleCalib::ReadScale(void* buffer, CQVAgent*) {
  *static_cast<SQVCalibScalePlain*>(buffer) = scaleParam.plain;
  return 1;
}

int CQVDS_SingleCalib::WriteScale(void* buffer, CQVAgent*) {
  scaleParam.plain = buffer != nullptr ? *static_cast<const SQVCalibScalePlain*>(buffer) : SQVCalibScalePlain{};
  return 1;
}

// ---------------------------------------------------------------------------
// Scatter

CQVDS_ScatterCalib::CQVDS_ScatterCalib() : CQVDS_CalibRunBase(kQVDSTypeScatterCalib, Table()) {}

const SQVDataSetItemTable& CQVDS_ScatterCalib::Table() {
  using C = CQVDS_ScatterCalib;
  static const SQVScatterParam kScatter{};
  // Format writes of buffers 1 and 2 (codes 52, 56) belong to the owner.
  static constexpr uint32_t kOwnerFormats = (1u << 0) | (1u << 1);
  static const auto rows = QVItemRows(
      QV_CALIB_RUN_COMMON_ROWS(C), QVItemReader<&C::ReadPairs>(kQVReqPairList),
      QVItemWriter<&C::WritePairs>(kQVReqPairList),
      QVItemImgQuadruples<kQVReqImgQuadruples + 4, &C::images, kImgRules>(kOwnerFormats),
      QVItemValue<&C::optionsA>(kQVReqOptionsA, kQVItemReadWrite, &kDefaultOptionsA),
      QVItemValue<&C::optionsB>(kQVReqOptionsB, kQVItemReadWrite, &kDefaultOptionsB),
      QVItemValue<&C::optionsC>(kQVReqOptionsC, kQVItemReadWrite),
      QVItemValue<&C::agentParam>(kQVReqCalibAgentParam, kQVItemReadWrite, &AgentParamDefaults()),
      QVItemReader<&C::ReadScatter>(kQVReqScatterList), QVItemWriter<&C::WriteScatter>(kQVReqScatterList),
      QVItemValue<&C::scatterParam>(kQVReqScatterParam, kQVItemReadWrite, &kScatter));
  static const SQVDataSetItemTable table(rows);
  return table;
}

void CQVDS_ScatterCalib::RestoreDefaults() noexcept {
  CQVDS_CalibRunBase::RestoreDefaults();
  for (SQVImgBuffer& img : images) {
    img.ReleaseFrames();
    img.iCurrent = -1;
  }
  scatterList.Release();
  scatterParam = SQVScatterParam{};
}

int CQVDS_ScatterCalib::ReadScatter(void* buffer, CQVAgent*) { return CopyArrayOut(scatterList, buffer, -1); }
int CQVDS_ScatterCalib::WriteScatter(void* buffer, CQVAgent*) { return CopyArrayIn(scatterList, buffer); }

// ---------------------------------------------------------------------------
// 3D model

CQVDS_3DModelCalib::CQVDS_3DModelCalib() : CQVDS_CalibRunBase(kQVDSType3DModelCalib, Table()) {}

const SQVDataSetItemTable& CQVDS_3DModelCalib::Table() {
  using C = CQVDS_3DModelCalib;
  static const SQVModelRef kModelRef{};
  static const auto rows = QVItemRows(
      QV_CALIB_RUN_COMMON_ROWS(C), QVItemImgQuadruples<kQVReqImgQuadruples + 4, &C::image1, kImgRules>(),
      QVItemImgQuadruples<kQVReqImgQuadruples + 20, &C::image5, kImgRules>(),
      QVItemValue<&C::optionsA>(kQVReqOptionsA, kQVItemReadWrite, &kDefaultOptionsA),
      QVItemValue<&C::optionsC>(kQVReqOptionsC, kQVItemReadWrite),
      QVItemValue<&C::agentParam>(kQVReqCalibAgentParam, kQVItemReadWrite, &AgentParamDefaults()),
      QVItemReader<&C::ReadIds>(kQVReqIdList), QVItemWriter<&C::WriteIds>(kQVReqIdList),
      QVItemValue<&C::modelRef>(kQVReqModelRef, kQVItemReadWrite, &kModelRef),
      QVItemReader<&C::ReadModels>(kQVReqModelList), QVItemWriter<&C::WriteModels>(kQVReqModelList),
      QVItemAddress<&C::modelList>(kQVReqModelListPtr));
  static const SQVDataSetItemTable table(rows);
  return table;
}

void CQVDS_3DModelCalib::RestoreDefaults() noexcept {
  CQVDS_CalibRunBase::RestoreDefaults();
  for (SQVImgBuffer* img : {&image1[0], &image5[0]}) {
    img->ReleaseFrames();
    img->iCurrent = -1;
  }
  idList.Release();
  modelRef = SQVModelRef{};
  modelList.entries.Release();
}

int CQVDS_3DModelCalib::ReadIds(void* buffer, CQVAgent*) { return CopyArrayOut(idList, buffer, -1); }
int CQVDS_3DModelCalib::WriteIds(void* buffer, CQVAgent*) { return CopyArrayIn(idList, buffer); }
int CQVDS_3DModelCalib::ReadModels(void* buffer, CQVAgent*) {
  return CopyArrayOut(modelList.entries, &static_cast<SQVModelList*>(buffer)->entries, -1);
}
int CQVDS_3DModelCalib::WriteModels(void* buffer, CQVAgent*) {
  return CopyArrayIn(modelList.entries,
                     buffer != nullptr ? &static_cast<const SQVModelList*>(buffer)->entries : nullptr);
}

// ---------------------------------------------------------------------------
// Round cave

CQVDS_RoundCaveCalib::CQVDS_RoundCaveCalib() : CQVDS_CalibRunBase(kQVDSTypeRoundCaveCalib, Table()) {}

const SQVDataSetItemTable& CQVDS_RoundCaveCalib::Table() {
  using C = CQVDS_RoundCaveCalib;
  static const SQVCaveParam kCave{};
  // The format write of buffer 2 (code 56) belongs to the owner.
  static const auto rows = QVItemRows(
      QV_CALIB_RUN_COMMON_ROWS(C), QVItemReader<&C::ReadPairs>(kQVReqPairList),
      QVItemWriter<&C::WritePairs>(kQVReqPairList),
      WithoutState(QVItemImgQuadruples<kQVReqImgQuadruples + 8, &C::image2, kImgRules>(1u)),
      QVItemValue<&C::agentParam>(kQVReqCalibAgentParam, kQVItemReadWrite, &AgentParamDefaults()),
      QVItemValue<&C::optionsD>(kQVReqOptionsD, kQVItemReadWrite),
      QVItemValue<&C::caveParam>(kQVReqCaveParam, kQVItemReadWrite, &kCave),
      QVItemValue<&C::caveParam>(kQVReqCaveParam2, kQVItemReadWrite, &kCave));
  static const SQVDataSetItemTable table(rows);
  return table;
}

void CQVDS_RoundCaveCalib::RestoreDefaults() noexcept {
  CQVDS_CalibRunBase::RestoreDefaults();
  image2[0].ReleaseFrames();
  image2[0].iCurrent = -1;
  caveParam = SQVCaveParam{};
}

// ---------------------------------------------------------------------------
// Network

CQVDS_NetCalib::CQVDS_NetCalib() : CQVDS_CalibRunBase(kQVDSTypeNetCalib, Table()) {}

CQVDS_NetCalib::~CQVDS_NetCalib() {
  ctrlA.Assign(nullptr);
  ctrlB.Assign(nullptr);
}

const SQVDataSetItemTable& CQVDS_NetCalib::Table() {
  using C = CQVDS_NetCalib;
  static const SQVNetDisplays kDisplays{};
  static const SQVNetState kState{};
  static const SQVNetOptions kOptions{};
  static const SQVCalibSetEntry kEntry{};
  static const auto rows = QVItemRows(
      QVItemValue<&C::calibRef>(kQVReqCalibRef, kQVItemReadWrite, &kDefaultRef),
      QVItemValue<&C::calibRef2>(kQVReqCalibRef2, kQVItemReadWrite, &kDefaultRef),
      QVItemValue<&C::progress>(kQVReqProgress, kQVItemReadWrite, &kDefaultProgress),
      QVItemValue<&C::status>(kQVReqCalibStatus, kQVItemReadWrite, &StatusDefaults()),
      QVItemImgRequest<kQVReqImgBufferState, &C::image>(), QVItemImgRequest<kQVReqCurrentFrame, &C::image, kImgRules>(),
      QVItemImgRequest<kQVReqImgFormat, &C::image, kImgRules>(),
      QVItemImgRequest<kQVReqFrameIndex, &C::image, kImgRules>(),
      QVItemReader<&C::ReadManualMP>(kQVReqManualMP), QVItemWriter<&C::WriteManualMP>(kQVReqManualMP),
      QVItemAddress<&C::manualMP>(kQVReqManualMPPtr),
      QVItemMaskImageListRequest<kQVReqMaskImageListPtr, &C::maskImages>(kQVItemRead),
      QVItemAddress<&C::netSelection>(kQVReqNetSelection),
      QVItemWriter<&C::WriteSelection>(kQVReqNetSelection).OwnerWrite(),
      QVItemReader<&C::ReadCtrlA>(kQVReqCtrlA), QVItemWriter<&C::WriteCtrlA>(kQVReqCtrlA),
      QVItemReader<&C::ReadCtrlB>(kQVReqCtrlB), QVItemWriter<&C::WriteCtrlB>(kQVReqCtrlB),
      QVItemAddress<&C::ctrlB>(kQVReqCtrlBRef), QVItemWriter<&C::WriteCtrlBRef>(kQVReqCtrlBRef),
      QVItemValue<&C::netDisplays>(kQVReqNetDisplays, kQVItemReadWrite, &kDisplays),
      QVItemAddress<&C::netDisplays>(kQVReqNetDisplaysPtr),
      QVItemValue<&C::netState>(kQVReqNetState, kQVItemReadWrite, &kState),
      QVItemReader<&C::ReadSummary>(kQVReqNetSummary), QVItemWriter<&C::WriteSummary>(kQVReqNetSummary),
      QVItemAddress<&C::netSummary>(kQVReqNetSummaryPtr),
      QVItemValue<&C::netOptions>(kQVReqNetOptions, kQVItemReadWrite, &kOptions),
      QVItemValue<&C::calibSetEntry>(kQVReqCalibSetEntry, kQVItemReadWrite, &kEntry),
      QVItemAddress<&C::calibSetEntry>(kQVReqCalibSetEntryPtr));
  static const SQVDataSetItemTable table(rows);
  return table;
}

void CQVDS_NetCalib::RestoreDefaults() noexcept {
  CQVDS_CalibRunBase::RestoreDefaults();
  image.ReleaseFrames();
  image.iCurrent = -1;
  manualMP.Init();
  maskImages.Clear();
  std::memset(netSelection.head, 0, sizeof netSelection.head);
  netSelection.list.Release();
  ctrlA.Assign(nullptr);
  ctrlB.Assign(nullptr);
  netDisplays = SQVNetDisplays{};
  netState = SQVNetState{};
  netSummary.plain = SQVNetSummaryPlain{};
  netSummary.entries.Release();
  netOptions = SQVNetOptions{};
  InitCalibSetEntry(&calibSetEntry);
}

// The buffer holds the address of a GUI control record; null buffer or null
// address clear the selection. A work list that cannot be copied answers -1
// and leaves the selection as it was.
int CQVDS_NetCalib::WriteSelection(void* buffer, CQVAgent*) {
  const auto* record = buffer != nullptr ? *static_cast<const SQVUMA_GUICtrlData* const*>(buffer) : nullptr;
  if (record == nullptr) {
    std::memset(netSelection.head, 0, sizeof netSelection.head);
    netSelection.list.Release();
    return 1;
  }
  CQVArrayT<uint8_t> list;
  if (record->workSize != 0) {
    if (record->workBuffer == nullptr || list.SetCount(record->workSize) != 1) return -1;
    std::memcpy(&list[0], record->workBuffer, record->workSize);
  }
  if (netSelection.list.CopyFrom(list) != 1) return -1;
  std::memcpy(netSelection.head, record, sizeof netSelection.head);
  return 1;
}

int CQVDS_NetCalib::ReadCtrlA(void* buffer, CQVAgent*) {
  return static_cast<SQVUMA_GUICtrlData*>(buffer)->CopyFrom(ctrlA) == 1 ? 1 : -1;
}
int CQVDS_NetCalib::WriteCtrlA(void* buffer, CQVAgent*) {
  return ctrlA.Assign(static_cast<const SQVUMA_GUICtrlData*>(buffer)) == 1 ? 1 : -1;
}
int CQVDS_NetCalib::ReadCtrlB(void* buffer, CQVAgent*) {
  return static_cast<SQVUMA_GUICtrlData*>(buffer)->CopyFrom(ctrlB) == 1 ? 1 : -1;
}
int CQVDS_NetCalib::WriteCtrlB(void* buffer, CQVAgent*) {
  return ctrlB.Assign(static_cast<const SQVUMA_GUICtrlData*>(buffer)) == 1 ? 1 : -1;
}
// The buffer holds the address of the record to take (null: destroyed).
int CQVDS_NetCalib::WriteCtrlBRef(void* buffer, CQVAgent*) {
  const auto* record = buffer != nullptr ? *static_cast<const SQVUMA_GUICtrlData* const*>(buffer) : nullptr;
  if (record == &ctrlB) return 1;
  return ctrlB.Assign(record) == 1 ? 1 : -1;
}

int CQVDS_NetCalib::ReadManualMP(void* buffer, CQVAgent*) {
  return static_cast<SQVManualMPParam*>(buffer)->CopyFrom(manualMP) == 1 ? 1 : -1;
}
int CQVDS_NetCalib::WriteManualMP(void* buffer, CQVAgent*) {
  if (buffer == nullptr) {
    manualMP.Init();
    return 1;
  }
  return manualMP.CopyFrom(*static_cast<const SQVManualMPParam*>(buffer)) == 1 ? 1 : -1;
}

int CQVDS_NetCalib::ReadSummary(void* buffer, CQVAgent*) {
  auto* out = static_cast<SQVNetSummary*>(buffer);
  if (out->entries.CopyFrom(netSummary.entries) != 1) return -1;
  out->plain = netSummary.plain;
  return 1;
}
int CQVDS_NetCalib::WriteSummary(void* buffer, CQVAgent*) {
  if (buffer == nullptr) {
    netSummary.plain = SQVNetSummaryPlain{};
    netSummary.entries.Release();
    return 1;
  }
  const auto* in = static_cast<const SQVNetSummary*>(buffer);
  if (netSummary.entries.CopyFrom(in->entries) != 1) return -1;
  netSummary.plain = in->plain;
  return 1;
}
