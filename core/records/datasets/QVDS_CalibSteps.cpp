#include "core/records/datasets/QVDS_CalibSteps.h"

#include "core/records/datasets/QVImgBufferRequests.h"

namespace {

// Frame writes without a buffer fail; a new format clears every frame.
constexpr SQVImgRequestRules kStepImgRules{.frameNull = EQVFrameNull::kFail, .clearOnCreate = true};

void EmptyImg(SQVImgBuffer& img) noexcept {
  img.ReleaseFrames();
  img.iCurrent = -1;
}

// The image-buffer rows of a step set: reads by any agent, writes by the
// owner.
template <auto Img>
constexpr auto StepImgRows() {
  return QVItemRows(QVItemImgRequest<kQVReqImgBufferState, Img, kStepImgRules>(kQVItemRead),
                    QVItemImgRequest<kQVReqCurrentFrame, Img, kStepImgRules>().OwnerWrite(),
                    QVItemImgRequest<kQVReqImgFormat, Img, kStepImgRules>().OwnerWrite(),
                    QVItemImgRequest<kQVReqFrameIndex, Img, kStepImgRules>().OwnerWrite());
}

}  // namespace

// ---------------------------------------------------------------------------

CQVDS_AutoThreshold::CQVDS_AutoThreshold() : CQVItemDataSet(kQVDSTypeAutoThreshold, Table()) {}

const SQVDataSetItemTable& CQVDS_AutoThreshold::Table() {
  static const auto rows = StepImgRows<&CQVDS_AutoThreshold::img>();
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_AutoThreshold::OnCloseItems(uint32_t) {
  EmptyImg(img);
  return 1;
}

int CQVDS_AutoThreshold::OnDestroyItems() {
  EmptyImg(img);
  return 1;
}

// ---------------------------------------------------------------------------

CQVDS_BubbleInspect::CQVDS_BubbleInspect() : CQVItemDataSet(kQVDSTypeBubbleInspect, Table()) {}

const SQVDataSetItemTable& CQVDS_BubbleInspect::Table() {
  using C = CQVDS_BubbleInspect;
  static const auto rows = QVItemRows(StepImgRows<&C::img>(),
                                      QVItemValue<&C::bubbleResult>(kQVReqBubbleResult, kQVItemReadWrite).OwnerWrite());
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_BubbleInspect::OnCloseItems(uint32_t) {
  EmptyImg(img);
  bubbleResult = SQVBubbleResult{};
  return 1;
}

int CQVDS_BubbleInspect::OnDestroyItems() { return OnCloseItems(0); }

// ---------------------------------------------------------------------------

CQVDS_IntrinsicPrjCalib::CQVDS_IntrinsicPrjCalib() : CQVItemDataSet(kQVDSTypeIntrinsicPrjCalib, Table()) {}

const SQVDataSetItemTable& CQVDS_IntrinsicPrjCalib::Table() {
  using C = CQVDS_IntrinsicPrjCalib;
  static const SQVDataSetItem rows[] = {
      QVItemValue<&C::iState>(kQVReqIntrinsicState, kQVItemReadWrite).OwnerWrite(),
      QVItemValue<&C::intrinsic>(kQVReqIntrinsicCalib, kQVItemReadWrite).OwnerWrite(),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_IntrinsicPrjCalib::OnCloseItems(uint32_t) {
  iState = 0;
  intrinsic = SQVIntrinsicCalib{};
  return 1;
}

int CQVDS_IntrinsicPrjCalib::OnDestroyItems() { return OnCloseItems(0); }

// ---------------------------------------------------------------------------

CQVDS_CalibCommerceTaskHlp::CQVDS_CalibCommerceTaskHlp() : CQVItemDataSet(kQVDSTypeCalibCommerceTaskHlp, Table()) {}

const SQVDataSetItemTable& CQVDS_CalibCommerceTaskHlp::Table() {
  using C = CQVDS_CalibCommerceTaskHlp;
  static const SQVCalibRef kRef{};
  static const SQVCalibProgress kProgress{};
  static const SQVDataSetItem rows[] = {
      QVItemValue<&C::calibRef>(kQVReqCalibRef, kQVItemReadWrite, &kRef),
      QVItemValue<&C::progress>(kQVReqProgress, kQVItemReadWrite, &kProgress),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_CalibCommerceTaskHlp::OnCreate(CQVParam* param) {
  const int r = CQVItemDataSet::OnCreate(param);
  if (r != 1) return r;
  progress.range = 100;
  progress.step = 10;
  return 1;
}

int CQVDS_CalibCommerceTaskHlp::OnDestroyItems() {
  calibRef = SQVCalibRef{};
  progress = SQVCalibProgress{};
  return 1;
}
