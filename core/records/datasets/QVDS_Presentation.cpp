#include "core/records/datasets/QVDS_Presentation.h"

#include <cstring>

namespace {

const SQVPresentColorParam& CorrectionDefaults() {
  static const SQVPresentColorParam defaults = [] {
    SQVPresentColorParam p;
    return SQVPresentColorParam::Init(p);
  }();
  return defaults;
}

const SQVCalibRef kRef{};
const SQVCalibProgress kProgress{};

}  // namespace

CQVDS_DirectRenderer::CQVDS_DirectRenderer() : CQVItemDataSet(kQVDSTypeDirectRenderer, Table()) {
  correctionParam = CorrectionDefaults();
}

const SQVDataSetItemTable& CQVDS_DirectRenderer::Table() {
  using C = CQVDS_DirectRenderer;
  static const SQVDataSetItem rows[] = {
      QVItemValue<&C::calibRef>(kQVReqCalibRef, kQVItemReadWrite, &kRef),
      QVItemValue<&C::calibRef2>(kQVReqCalibRef2, kQVItemReadWrite, &kRef),
      QVItemValue<&C::correctionParam>(kQVReqCorrectionParam, kQVItemReadWrite, &CorrectionDefaults()),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_DirectRenderer::OnDestroyItems() {
  correctionParam = CorrectionDefaults();
  calibRef = SQVCalibRef{};
  calibRef2 = SQVCalibRef{};
  return 1;
}

CQVDS_CalibCommerce::CQVDS_CalibCommerce() : CQVItemDataSet(kQVDSTypeCalibCommerce, Table()) {}

CQVDS_CalibCommerce::~CQVDS_CalibCommerce() { ctrl.Assign(nullptr); }

const SQVDataSetItemTable& CQVDS_CalibCommerce::Table() {
  using C = CQVDS_CalibCommerce;
  static const SQVDataSetItem rows[] = {
      QVItemValue<&C::calibRef>(kQVReqCalibRef, kQVItemReadWrite, &kRef),
      QVItemReader<&C::ReadCtrl>(kQVReqCtrlB),
      QVItemWriter<&C::WriteCtrl>(kQVReqCtrlB),
      QVItemAddress<&C::ctrl>(kQVReqCtrlBRef),
      QVItemValue<&C::progress>(kQVReqProgress, kQVItemReadWrite, &kProgress),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_CalibCommerce::OnCreate(CQVParam* param) {
  progress = SQVCalibProgress{};
  return CQVItemDataSet::OnCreate(param);
}

int CQVDS_CalibCommerce::OnDestroyItems() {
  ctrl.Assign(nullptr);
  calibRef = SQVCalibRef{};
  progress = SQVCalibProgress{};
  return 1;
}

int CQVDS_CalibCommerce::ReadCtrl(void* buffer, CQVAgent*) {
  return static_cast<SQVUMA_GUICtrlData*>(buffer)->CopyFrom(ctrl) == 1 ? 1 : -1;
}
int CQVDS_CalibCommerce::WriteCtrl(void* buffer, CQVAgent*) {
  return ctrl.Assign(static_cast<const SQVUMA_GUICtrlData*>(buffer)) == 1 ? 1 : -1;
}

CQVDS_NWUseSA_Ctrl::CQVDS_NWUseSA_Ctrl() : CQVItemDataSet(kQVDSTypeNWUseSACtrl, Table()) {}

const SQVDataSetItemTable& CQVDS_NWUseSA_Ctrl::Table() {
  static const SQVDataSetItem rows[] = {QVItemChangeMask()};
  static const SQVDataSetItemTable table(rows);
  return table;
}

CQVDS_NWUseSA_Info::CQVDS_NWUseSA_Info() : CQVItemDataSet(kQVDSTypeNWUseSAInfo, Table()) {}

const SQVDataSetItemTable& CQVDS_NWUseSA_Info::Table() {
  using C = CQVDS_NWUseSA_Info;
  static const SQVDataSetItem rows[] = {
      QVItemChangeMask(),
      QVItemReader<&C::ReadInfo>(kQVReqNativeWarpInfo),
      QVItemWriter<&C::WriteInfo>(kQVReqNativeWarpInfo),
      QVItemAddress<&C::info>(kQVReqNativeWarpInfoPtr),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_NWUseSA_Info::OnDestroyItems() {
  std::memset(info.head, 0, sizeof info.head);
  info.list.Release();
  fChanged = 0;
  return 1;
}

// The list is copied first, so a copy that fails leaves the record whole.
int CQVDS_NWUseSA_Info::ReadInfo(void* buffer, CQVAgent*) {
  auto* out = static_cast<SQVNativeWarpInfo*>(buffer);
  if (out->list.CopyFrom(info.list) != 1) return -1;
  std::memcpy(out->head, info.head, sizeof info.head);
  return 1;
}
int CQVDS_NWUseSA_Info::WriteInfo(void* buffer, CQVAgent*) {
  if (buffer == nullptr) {
    std::memset(info.head, 0, sizeof info.head);
    info.list.Release();
    return 1;
  }
  const auto* in = static_cast<const SQVNativeWarpInfo*>(buffer);
  if (info.list.CopyFrom(in->list) != 1) return -1;
  std::memcpy(info.head, in->head, sizeof info.head);
  return 1;
}
