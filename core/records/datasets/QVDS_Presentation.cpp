#include "core/records/datasets/QVDS_Presentation.h"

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
