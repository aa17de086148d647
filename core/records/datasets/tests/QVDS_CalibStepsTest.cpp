// The data sets of the calibration steps: one request table per class (run in
// every state by QVDataSetTableSupport.h), the frame-index write at the
// frame count in every class with an image buffer, null reads at the class
// level, and the empty state after close and destroy.

#include "core/records/datasets/QVDS_CalibSteps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/records/datasets/QVImgBufferRequests.h"
#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/datasets/tests/QVDataSetTableSupport.h"

namespace {

SQVImgFormat Format(int32_t width, int32_t height, int32_t frames) {
  SQVImgFormat f;
  EXPECT_EQ(f.Init(width, height, kQVImgGray, "img", frames, 0, 0, 0), 1);
  return f;
}

// Two frames of 4 x 2, the first current and filled with 0x5A.
void TwoFrames(SQVImgBuffer& img) {
  const SQVImgFormat f = Format(4, 2, 2);
  ASSERT_EQ(img.Create(&f, 1), 1);
  ASSERT_EQ(img.frames.count, 2u);
  img.iCurrent = 0;
  std::memset(img.GetFrame(0)->pData, 0x5A, img.GetFrame(0)->qBytes);
}

// A control record that frees its buffers when the test is done with it.
struct OwnedCtrlData : SQVUMA_GUICtrlData {
  OwnedCtrlData() : SQVUMA_GUICtrlData{} {}
  ~OwnedCtrlData() { QVDestroy(this); }
};

template <typename T>
bool IsZero(const T& v) {
  const T zero{};
  return std::memcmp(static_cast<const void*>(&v), static_cast<const void*>(&zero), sizeof(T)) == 0;
}

class QVDS_CalibStepsTest : public QVDataSetTableTest {
 protected:
  template <typename T>
  T* New() {
    auto p = std::make_shared<T>();
    kept_.push_back(p);
    return p.get();
  }
  template <typename T>
  T* Last() const {
    return static_cast<T*>(kept_.back().get());
  }
  void* Int(int32_t v) {
    ints_.push_back(v);
    return &ints_.back();
  }
  // A frame of the buffer's size filled with 0x33.
  void* SameSizeFrame() {
    SQVImgBuffer* source = New<SQVImgBuffer>();
    TwoFrames(*source);
    std::memset(source->GetFrame(0)->pData, 0x33, source->GetFrame(0)->qBytes);
    return source->GetFrame(0);
  }
  void* FormatOf(int32_t w, int32_t h, int32_t frames) {
    SQVImgFormat* f = New<SQVImgFormat>();
    *f = Format(w, h, frames);
    return f;
  }

  // The image-buffer rows every step set with a buffer answers alike.
  template <class T>
  std::vector<QVRequestRow<T>> ImgRows() {
    const auto two = [](T& ds) { TwoFrames(ds.img); };
    return {
        {.name = "35 read by another agent", .code = kQVReqImgBufferState, .dir = kQVItemRead,
         .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = two,
         .buffer = [this] { return static_cast<void*>(New<SQVImgBufferState>()); }},
        {.name = "42 read by another agent hands out the current frame", .code = kQVReqCurrentFrame,
         .dir = kQVItemRead, .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = two,
         .buffer = [this] { return Slot(); },
         .check = [this](T& ds) { EXPECT_EQ(slots_.back(), ds.img.GetFrame(0)); }},
        {.name = "42 written by the scheduler", .code = kQVReqCurrentFrame, .dir = kQVItemWrite,
         .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0, .setup = two,
         .buffer = [this] { return SameSizeFrame(); }},
        {.name = "42 written by the owner", .code = kQVReqCurrentFrame, .dir = kQVItemWrite,
         .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0, .setup = two,
         .buffer = [this] { return SameSizeFrame(); },
         .check = [](T& ds) { EXPECT_EQ(ds.img.GetFrame(0)->pData[0], 0x33); }},
        {.name = "42 null by the owner", .code = kQVReqCurrentFrame, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
         .nullBuffer = true, .result = -1, .mask = 0, .setup = two},
        {.name = "44 by the owner clears the frames", .code = kQVReqImgFormat, .dir = kQVItemWrite,
         .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0, .setup = two,
         .buffer = [this] { return FormatOf(4, 2, 2); },
         .check = [](T& ds) {
           ASSERT_EQ(ds.img.frames.count, 2u);
           EXPECT_EQ(ds.img.GetFrame(0)->pData[0], 0);
         }},
        {.name = "44 by another agent", .code = kQVReqImgFormat, .dir = kQVItemWrite, .caller = QVCaller::kOther,
         .nullBuffer = false, .result = 0, .mask = 0, .setup = two, .buffer = [this] { return FormatOf(8, 8, 1); }},
        {.name = "45 by the owner selects frame 1", .code = kQVReqFrameIndex, .dir = kQVItemWrite,
         .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0, .setup = two,
         .buffer = [this] { return Int(1); }, .check = [](T& ds) { EXPECT_EQ(ds.img.iCurrent, 1); }},
        {.name = "45 by the owner with the frame count", .code = kQVReqFrameIndex, .dir = kQVItemWrite,
         .caller = QVCaller::kOwner, .nullBuffer = false, .result = 0, .mask = 0, .setup = two,
         .buffer = [this] { return Int(2); }},
        {.name = "45 read", .code = kQVReqFrameIndex, .dir = kQVItemRead, .caller = QVCaller::kOther,
         .nullBuffer = false, .result = 1, .mask = 0, .setup = two, .buffer = [this] { return Int(7); },
         .check = [this](T&) { EXPECT_EQ(ints_.back(), 0); }},
    };
  }

  // The added-interaction rows both interaction step sets answer alike.
  template <class T>
  std::vector<QVRequestRow<T>> AddedInteractionRows() {
    const auto spoiled = [](T& ds) {
      ds.addedInteraction.iKind = 4;
      SQVAddedInteractionPoint pt{1.0f, 2.0f, 3, 0};
      ASSERT_NE(ds.addedInteraction.points.Append(&pt), nullptr);
    };
    return {
        {.name = "222 written by the owner copies points and plain part", .code = kQVReqAddedInteraction,
         .dir = kQVItemWrite, .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0,
         .setup = spoiled,
         .buffer = [this] {
           SQVAddedInteraction* a = New<SQVAddedInteraction>();
           a->iDisplay = 6;
           SQVAddedInteractionPoint pt{0.5f, 0.5f, 9, 1};
           for (int i = 0; i < 3; ++i) EXPECT_NE(a->points.Append(&pt), nullptr);
           return static_cast<void*>(a);
         },
         .check = [this](T& ds) {
           EXPECT_EQ(ds.addedInteraction.iKind, 0);
           EXPECT_EQ(ds.addedInteraction.iDisplay, 6);
           ASSERT_EQ(ds.addedInteraction.points.count, 3u);
           EXPECT_EQ(ds.addedInteraction.points[2].id, 9);
           EXPECT_NE(ds.addedInteraction.points.buffer, Last<SQVAddedInteraction>()->points.buffer);
         }},
        {.name = "222 null by the owner zeroes and empties", .code = kQVReqAddedInteraction, .dir = kQVItemWrite,
         .caller = QVCaller::kOwner, .nullBuffer = true, .result = 1, .mask = 0, .setup = spoiled,
         .check = [](T& ds) {
           EXPECT_TRUE(IsZero(static_cast<const SQVAddedInteractionPlain&>(ds.addedInteraction)));
           EXPECT_EQ(ds.addedInteraction.points.count, 0u);
         }},
        {.name = "222 by another agent", .code = kQVReqAddedInteraction, .dir = kQVItemWrite,
         .caller = QVCaller::kOther, .nullBuffer = true, .result = 0, .mask = 0, .setup = spoiled},
        {.name = "222 read", .code = kQVReqAddedInteraction, .dir = kQVItemRead, .caller = QVCaller::kOther,
         .nullBuffer = false, .result = 1, .mask = 0, .setup = spoiled,
         .buffer = [this] { return static_cast<void*>(New<SQVAddedInteraction>()); },
         .check = [this](T&) {
           EXPECT_EQ(Last<SQVAddedInteraction>()->iKind, 4);
           ASSERT_EQ(Last<SQVAddedInteraction>()->points.count, 1u);
           EXPECT_EQ(Last<SQVAddedInteraction>()->points[0].id, 3);
         }},
        {.name = "223 address", .code = kQVReqAddedInteractionPtr, .dir = kQVItemRead, .caller = QVCaller::kOther,
         .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Slot(); },
         .check = [this](T& ds) { EXPECT_EQ(slots_.back(), &ds.addedInteraction); }},
        {.name = "45 is not answered", .code = kQVReqFrameIndex, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
         .nullBuffer = false, .result = -1, .mask = 0, .buffer = [this] { return Int(0); }},
    };
  }

  std::deque<std::shared_ptr<void>> kept_;
  std::deque<int32_t> ints_;
};

TEST_F(QVDS_CalibStepsTest, RequestTableOfTheThresholdSet) {
  using T = CQVDS_AutoThreshold;
  auto rows = ImgRows<T>();
  rows.push_back({.name = "88 is not answered", .code = kQVReqBubbleResult, .dir = kQVItemRead,
                  .caller = QVCaller::kOwner, .nullBuffer = false, .result = -1, .mask = 0,
                  .buffer = [this] { return static_cast<void*>(New<SQVBubbleResult>()); }});
  rows.push_back({.name = "117 is not answered", .code = kQVReqChangeMask, .dir = kQVItemRead,
                  .caller = QVCaller::kOwner, .nullBuffer = false, .result = -1, .mask = 0,
                  .buffer = [this] { return Int(0); }});
  RunTable<T>(rows, [this](const char* name) { return Create<T>(name); });
}

TEST_F(QVDS_CalibStepsTest, RequestTableOfTheBubbleInspectionSet) {
  using T = CQVDS_BubbleInspect;
  auto rows = ImgRows<T>();
  const auto spoiled = [](T& ds) {
    ds.bubbleResult.qBubbles = 5;
    ds.bubbleResult.measures[3] = 2.5;
  };
  rows.push_back({.name = "88 read", .code = kQVReqBubbleResult, .dir = kQVItemRead, .caller = QVCaller::kOther,
                  .nullBuffer = false, .result = 1, .mask = 0, .setup = spoiled,
                  .buffer = [this] { return static_cast<void*>(New<SQVBubbleResult>()); },
                  .check = [this](T&) {
                    EXPECT_EQ(Last<SQVBubbleResult>()->qBubbles, 5);
                    EXPECT_EQ(Last<SQVBubbleResult>()->measures[3], 2.5);
                  }});
  rows.push_back({.name = "88 written by the owner", .code = kQVReqBubbleResult, .dir = kQVItemWrite,
                  .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0,
                  .buffer = [this] {
                    SQVBubbleResult* r = New<SQVBubbleResult>();
                    r->iState = 3;
                    return static_cast<void*>(r);
                  },
                  .check = [](T& ds) { EXPECT_EQ(ds.bubbleResult.iState, 3); }});
  rows.push_back({.name = "88 null by the owner zeroes it", .code = kQVReqBubbleResult, .dir = kQVItemWrite,
                  .caller = QVCaller::kOwner, .nullBuffer = true, .result = 1, .mask = 0, .setup = spoiled,
                  .check = [](T& ds) { EXPECT_TRUE(IsZero(ds.bubbleResult)); }});
  rows.push_back({.name = "88 by another agent", .code = kQVReqBubbleResult, .dir = kQVItemWrite,
                  .caller = QVCaller::kOther, .nullBuffer = true, .result = 0, .mask = 0, .setup = spoiled});
  RunTable<T>(rows, [this](const char* name) { return Create<T>(name); });
}

TEST_F(QVDS_CalibStepsTest, RequestTableOfTheIntrinsicCalibrationSet) {
  using T = CQVDS_IntrinsicPrjCalib;
  const auto spoiled = [](T& ds) {
    ds.iState = 4;
    ds.intrinsic.camera[8] = 1.0;
  };
  const std::vector<QVRequestRow<T>> rows = {
      {.name = "191 read", .code = kQVReqIntrinsicState, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = spoiled, .buffer = [this] { return Int(0); },
       .check = [this](T&) { EXPECT_EQ(ints_.back(), 4); }},
      {.name = "191 written by the owner", .code = kQVReqIntrinsicState, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Int(2); },
       .check = [](T& ds) { EXPECT_EQ(ds.iState, 2); }},
      {.name = "191 null by the owner", .code = kQVReqIntrinsicState, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = true, .result = 1, .mask = 0, .setup = spoiled,
       .check = [](T& ds) { EXPECT_EQ(ds.iState, 0); }},
      {.name = "191 by another agent", .code = kQVReqIntrinsicState, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0, .buffer = [this] { return Int(2); }},
      {.name = "192 read", .code = kQVReqIntrinsicCalib, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = spoiled,
       .buffer = [this] { return static_cast<void*>(New<SQVIntrinsicCalib>()); },
       .check = [this](T&) { EXPECT_EQ(Last<SQVIntrinsicCalib>()->camera[8], 1.0); }},
      {.name = "192 null by the owner zeroes it", .code = kQVReqIntrinsicCalib, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = true, .result = 1, .mask = 0, .setup = spoiled,
       .check = [](T& ds) { EXPECT_TRUE(IsZero(ds.intrinsic)); }},
      {.name = "192 by another agent", .code = kQVReqIntrinsicCalib, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 0, .mask = 0, .setup = spoiled},
      {.name = "45 is not answered", .code = kQVReqFrameIndex, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = -1, .mask = 0, .buffer = [this] { return Int(0); }},
  };
  RunTable<T>(rows, [this](const char* name) { return Create<T>(name); });
}

TEST_F(QVDS_CalibStepsTest, RequestTableOfTheExportHelperSet) {
  using T = CQVDS_CalibCommerceTaskHlp;
  const auto spoiled = [](T& ds) {
    ds.calibRef = {4, 1};
    ds.progress = {1, 2, 3, 4};
  };
  const std::vector<QVRequestRow<T>> rows = {
      {.name = "1 read of a new set", .code = kQVReqCalibRef, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] { return static_cast<void*>(New<SQVCalibRef>()); },
       .check = [this](T&) {
         EXPECT_EQ(Last<SQVCalibRef>()->id, -1);
         EXPECT_EQ(Last<SQVCalibRef>()->kind, 7);
       }},
      {.name = "1 written by another agent", .code = kQVReqCalibRef, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] {
         SQVCalibRef* r = New<SQVCalibRef>();
         *r = {9, 2};
         return static_cast<void*>(r);
       },
       .check = [](T& ds) { EXPECT_EQ(ds.calibRef.id, 9); }},
      {.name = "1 null restores -1 and 7", .code = kQVReqCalibRef, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 1, .mask = 0, .setup = spoiled,
       .check = [](T& ds) {
         EXPECT_EQ(ds.calibRef.id, -1);
         EXPECT_EQ(ds.calibRef.kind, 7);
       }},
      {.name = "98 read of a new set", .code = kQVReqProgress, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] { return static_cast<void*>(New<SQVCalibProgress>()); },
       .check = [this](T&) {
         EXPECT_EQ(Last<SQVCalibProgress>()->range, 100);
         EXPECT_EQ(Last<SQVCalibProgress>()->step, 10);
         EXPECT_EQ(Last<SQVCalibProgress>()->value, 0);
       }},
      {.name = "98 null restores 100 and 10", .code = kQVReqProgress, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 1, .mask = 0, .setup = spoiled,
       .check = [](T& ds) {
         EXPECT_EQ(ds.progress.range, 100);
         EXPECT_EQ(ds.progress.value, 0);
         EXPECT_EQ(ds.progress.step, 10);
         EXPECT_EQ(ds.progress.position, 0);
       }},
      {.name = "45 is not answered", .code = kQVReqFrameIndex, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = -1, .mask = 0, .buffer = [this] { return Int(0); }},
  };
  RunTable<T>(rows, [this](const char* name) { return Create<T>(name); });
}

TEST_F(QVDS_CalibStepsTest, DestroyRestoresTheHelperDefaults) {
  auto ds = Create<CQVDS_CalibCommerceTaskHlp>("STEP_HLP");
  ds->calibRef = {3, 3};
  ds->progress = {5, 6, 7, 8};
  EXPECT_EQ(ds->Destroy(), 1);
  EXPECT_EQ(ds->calibRef.id, -1);
  EXPECT_EQ(ds->calibRef.kind, 7);
  EXPECT_EQ(ds->progress.range, 100);
  EXPECT_EQ(ds->progress.step, 10);
  EXPECT_EQ(ds->progress.value, 0);
}

// A read without a buffer is refused by CQVDataSet::Read (0) before the class
// runs; the class's own answer is -1.
TEST_F(QVDS_CalibStepsTest, ANullReadAnswersMinusOneAtTheClass) {
  auto threshold = Create<CQVDS_AutoThreshold>("STEP_THRESHOLD");
  auto bubble = Create<CQVDS_BubbleInspect>("STEP_BUBBLE");
  auto intrinsic = Create<CQVDS_IntrinsicPrjCalib>("STEP_INTRINSIC");
  for (uint32_t code : {kQVReqImgBufferState, kQVReqCurrentFrame, kQVReqImgFormat, kQVReqFrameIndex}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(threshold->ReadRequest(code, nullptr, owner_.Get()), -1);
    EXPECT_EQ(bubble->ReadRequest(code, nullptr, owner_.Get()), -1);
    EXPECT_EQ(threshold->Read(code, nullptr, owner_.Get()), 0);
  }
  EXPECT_EQ(bubble->ReadRequest(kQVReqBubbleResult, nullptr, owner_.Get()), -1);
  EXPECT_EQ(intrinsic->ReadRequest(kQVReqIntrinsicCalib, nullptr, owner_.Get()), -1);
}

TEST_F(QVDS_CalibStepsTest, CloseAndDestroyEmptyTheStepSets) {
  for (bool close : {true, false}) {
    SCOPED_TRACE(close ? "close" : "destroy");
    auto threshold = Create<CQVDS_AutoThreshold>("STEP_THRESHOLD");
    auto bubble = Create<CQVDS_BubbleInspect>("STEP_BUBBLE");
    auto intrinsic = Create<CQVDS_IntrinsicPrjCalib>("STEP_INTRINSIC");
    int32_t e = 0;
    for (CQVDataSet* ds : {static_cast<CQVDataSet*>(threshold.Get()), static_cast<CQVDataSet*>(bubble.Get()),
                           static_cast<CQVDataSet*>(intrinsic.Get())}) {
      ASSERT_EQ(ds->Open(&e), 1) << e;
    }
    TwoFrames(threshold->img);
    TwoFrames(bubble->img);
    bubble->bubbleResult.iState = 2;
    intrinsic->iState = 3;
    intrinsic->intrinsic.error = 0.5;
    for (CQVDataSet* ds : {static_cast<CQVDataSet*>(threshold.Get()), static_cast<CQVDataSet*>(bubble.Get()),
                           static_cast<CQVDataSet*>(intrinsic.Get())}) {
      EXPECT_EQ(close ? ds->Close(1000) : ds->Destroy(), 1);
    }
    EXPECT_EQ(threshold->img.frames.count, 0u);
    EXPECT_EQ(threshold->img.iCurrent, -1);
    EXPECT_EQ(bubble->img.frames.count, 0u);
    EXPECT_TRUE(IsZero(bubble->bubbleResult));
    EXPECT_EQ(intrinsic->iState, 0);
    EXPECT_TRUE(IsZero(intrinsic->intrinsic));
  }
}

TEST_F(QVDS_CalibStepsTest, RequestTableOfTheManualAdjustmentSet) {
  using T = CQVDS_ManualMPAdjust;
  auto rows = ImgRows<T>();
  // Unlike the other step sets, the scheduler may move through the frames.
  for (auto& row : rows) {
    if (row.code == kQVReqFrameIndex && row.dir == kQVItemWrite) row.caller = QVCaller::kOther;
  }
  const auto spoiled = [](T& ds) {
    ds.adjustState.iSelDisplay = 2;
    ds.adjustState.values[9] = 4;
    ds.cursor = {1, 3, 0.5f, 0.25f, 2, 0};
    ds.manualMP.rows = 5;
    SQVManualMPDisplay d{};
    ASSERT_NE(ds.manualMP.displays.Append(&d), nullptr);
    ds.fChanged = 0x6;
  };
  const auto param = [this] {
    SQVManualMPParam* p = New<SQVManualMPParam>();
    p->rows = 3;
    SQVManualMPDisplay d{};
    for (int i = 0; i < 2; ++i) EXPECT_NE(p->displays.Append(&d), nullptr);
    return static_cast<void*>(p);
  };
  const std::vector<QVRequestRow<T>> more = {
      {.name = "117 read", .code = kQVReqChangeMask, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0x6, .setup = spoiled, .buffer = [this] { return Int(0); },
       .check = [this](T&) { EXPECT_EQ(ints_.back(), 0x6); }},
      {.name = "117 written by another agent", .code = kQVReqChangeMask, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 0, .mask = 0x6, .setup = spoiled},
      {.name = "117 null by the owner", .code = kQVReqChangeMask, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = true, .result = 1, .mask = 0, .setup = spoiled},
      {.name = "153 written by another agent", .code = kQVReqManualAdjustState, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] {
         SQVManualAdjustState* st = New<SQVManualAdjustState>();
         st->tMode = 2;
         return static_cast<void*>(st);
       },
       .check = [](T& ds) { EXPECT_EQ(ds.adjustState.tMode, 2); }},
      {.name = "153 null resets", .code = kQVReqManualAdjustState, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 1, .mask = 0x6, .setup = spoiled,
       .check = [](T& ds) {
         EXPECT_EQ(ds.adjustState.iSelDisplay, -1);
         EXPECT_EQ(ds.adjustState.values[9], 0);
       }},
      {.name = "154 address", .code = kQVReqManualAdjustStatePtr, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Slot(); },
       .check = [this](T& ds) { EXPECT_EQ(slots_.back(), &ds.adjustState); }},
      {.name = "155 null: zeros with the second int32 -1", .code = kQVReqManualCursor, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 1, .mask = 0x6, .setup = spoiled,
       .check = [](T& ds) {
         EXPECT_EQ(ds.cursor.bVisible, 0);
         EXPECT_EQ(ds.cursor.iDisplay, -1);
         EXPECT_EQ(ds.cursor.x, 0.0f);
         EXPECT_EQ(ds.cursor.tShape, 0);
       }},
      {.name = "155 read", .code = kQVReqManualCursor, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0x6, .setup = spoiled,
       .buffer = [this] { return static_cast<void*>(New<SQVManualCursor>()); },
       .check = [this](T&) { EXPECT_EQ(Last<SQVManualCursor>()->iDisplay, 3); }},
      {.name = "156 written by another agent copies list and plain part", .code = kQVReqManualMP,
       .dir = kQVItemWrite, .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0x6,
       .setup = spoiled, .buffer = param,
       .check = [](T& ds) {
         EXPECT_EQ(ds.manualMP.rows, 3);
         EXPECT_EQ(ds.manualMP.displays.count, 2);
       }},
      {.name = "156 null resets the plain part and keeps the list", .code = kQVReqManualMP, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 1, .mask = 0x6, .setup = spoiled,
       .check = [](T& ds) {
         EXPECT_EQ(ds.manualMP.rows, SQVManualMPParam().rows);
         EXPECT_EQ(ds.manualMP.displays.count, 1);
       }},
      {.name = "156 read", .code = kQVReqManualMP, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0x6, .setup = spoiled,
       .buffer = [this] { return static_cast<void*>(New<SQVManualMPParam>()); },
       .check = [this](T&) {
         EXPECT_EQ(Last<SQVManualMPParam>()->rows, 5);
         EXPECT_EQ(Last<SQVManualMPParam>()->displays.count, 1);
       }},
      {.name = "157 address", .code = kQVReqManualMPPtr, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Slot(); },
       .check = [this](T& ds) { EXPECT_EQ(slots_.back(), &ds.manualMP); }},
  };
  rows.insert(rows.end(), more.begin(), more.end());
  RunTable<T>(rows, [this](const char* name) { return Create<T>(name); });
}

TEST_F(QVDS_CalibStepsTest, RequestTableOfTheManualAdjustmentBigDataSet) {
  using T = CQVDS_ManualMPAdjustBigData;
  const auto entry = [](SQVMaskImageList& list, int32_t display) {
    auto* e = new SQVMaskImageEntry;
    e->iDisplay = display;
    list.PushBack(e);
  };
  const std::vector<QVRequestRow<T>> rows = {
      {.name = "137 by the owner copies the list", .code = kQVReqMaskImageList, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [entry](T& ds) { entry(ds.maskImages, 1); },
       .buffer = [this, entry] {
         SQVMaskImageList* l = New<SQVMaskImageList>();
         entry(*l, 7);
         entry(*l, 8);
         return static_cast<void*>(l);
       },
       .check = [this](T& ds) {
         ASSERT_NE(ds.maskImages.first, nullptr);
         EXPECT_EQ(ds.maskImages.first->iDisplay, 7);
         ASSERT_NE(ds.maskImages.first->next, nullptr);
         EXPECT_EQ(ds.maskImages.first->next->iDisplay, 8);
         EXPECT_NE(ds.maskImages.first, Last<SQVMaskImageList>()->first);
       }},
      {.name = "137 null by the owner clears", .code = kQVReqMaskImageList, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = true, .result = 1, .mask = 0,
       .setup = [entry](T& ds) { entry(ds.maskImages, 1); },
       .check = [](T& ds) { EXPECT_TRUE(ds.maskImages.IsEmpty()); }},
      {.name = "137 by another agent", .code = kQVReqMaskImageList, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 0, .mask = 0, .setup = [entry](T& ds) { entry(ds.maskImages, 1); }},
      {.name = "138 address", .code = kQVReqMaskImageListPtr, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Slot(); },
       .check = [this](T& ds) { EXPECT_EQ(slots_.back(), &ds.maskImages); }},
      {.name = "117 null by the owner", .code = kQVReqChangeMask, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = true, .result = 1, .mask = 0, .setup = [](T& ds) { ds.fChanged = 2; }},
      {.name = "45 is not answered", .code = kQVReqFrameIndex, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = -1, .mask = 0, .buffer = [this] { return Int(0); }},
  };
  RunTable<T>(rows, [this](const char* name) { return Create<T>(name); });
}

TEST_F(QVDS_CalibStepsTest, RequestTableOfTheGeometryEstimationSet) {
  using T = CQVDS_EstimateGeom;
  auto rows = AddedInteractionRows<T>();
  SQVExtrapolateParam initial{};
  SQVExtrapolateParam::Init(initial);
  const auto spoiled = [](T& ds) {
    ds.extrapolateParam.tExtrapolate = 8;
    ds.estimateValue = {&ds, 77};
    ds.estimateResult.error = 1.5;
  };
  const std::vector<QVRequestRow<T>> more = {
      {.name = "210 read of a new set gives Init's record", .code = kQVReqExtrapolateParam, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] { return static_cast<void*>(New<SQVExtrapolateParam>()); },
       .check = [this, initial](T&) { EXPECT_EQ(std::memcmp(Last<SQVExtrapolateParam>(), &initial, sizeof initial), 0); }},
      {.name = "210 null by the owner: Init", .code = kQVReqExtrapolateParam, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = true, .result = 1, .mask = 0, .setup = spoiled,
       .check = [initial](T& ds) { EXPECT_EQ(std::memcmp(&ds.extrapolateParam, &initial, sizeof initial), 0); }},
      {.name = "210 by another agent", .code = kQVReqExtrapolateParam, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 0, .mask = 0, .setup = spoiled},
      {.name = "211 address", .code = kQVReqExtrapolateParamPtr, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Slot(); },
       .check = [this](T& ds) { EXPECT_EQ(slots_.back(), &ds.extrapolateParam); }},
      {.name = "213 read", .code = kQVReqEstimateValue, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = spoiled,
       .buffer = [this] { return static_cast<void*>(New<SQVEstimateValue>()); },
       .check = [this](T& ds) {
         EXPECT_EQ(Last<SQVEstimateValue>()->pointer, &ds);
         EXPECT_EQ(Last<SQVEstimateValue>()->value, 77);
       }},
      {.name = "213 null by the owner: both 0", .code = kQVReqEstimateValue, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = true, .result = 1, .mask = 0, .setup = spoiled,
       .check = [](T& ds) {
         EXPECT_EQ(ds.estimateValue.pointer, nullptr);
         EXPECT_EQ(ds.estimateValue.value, 0);
       }},
      {.name = "214 null by the owner zeroes it", .code = kQVReqEstimateResult, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = true, .result = 1, .mask = 0, .setup = spoiled,
       .check = [](T& ds) { EXPECT_TRUE(IsZero(ds.estimateResult)); }},
      {.name = "214 by another agent", .code = kQVReqEstimateResult, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 0, .mask = 0, .setup = spoiled},
  };
  rows.insert(rows.end(), more.begin(), more.end());
  RunTable<T>(rows, [this](const char* name) { return Create<T>(name); });
}

TEST_F(QVDS_CalibStepsTest, RequestTableOfTheAddedInteractionSet) {
  using T = CQVDS_AddGUIInteraction;
  auto rows = AddedInteractionRows<T>();
  const auto spoiled = [](T& ds) { ds.interaction = {1, 2, 3, {4, 5, 6, 7, 8}}; };
  const std::vector<QVRequestRow<T>> more = {
      {.name = "208 null by the owner: zeros with the third int32 -1", .code = kQVReqInteraction,
       .dir = kQVItemWrite, .caller = QVCaller::kOwner, .nullBuffer = true, .result = 1, .mask = 0,
       .setup = spoiled,
       .check = [](T& ds) {
         EXPECT_EQ(ds.interaction.iKind, 0);
         EXPECT_EQ(ds.interaction.iState, 0);
         EXPECT_EQ(ds.interaction.iTarget, -1);
         EXPECT_EQ(ds.interaction.values[4], 0);
       }},
      {.name = "208 read", .code = kQVReqInteraction, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = spoiled,
       .buffer = [this] { return static_cast<void*>(New<SQVInteractionRecord>()); },
       .check = [this](T&) { EXPECT_EQ(Last<SQVInteractionRecord>()->values[4], 8); }},
      {.name = "208 by another agent", .code = kQVReqInteraction, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 0, .mask = 0, .setup = spoiled},
      {.name = "209 address", .code = kQVReqInteractionPtr, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Slot(); },
       .check = [this](T& ds) { EXPECT_EQ(slots_.back(), &ds.interaction); }},
  };
  rows.insert(rows.end(), more.begin(), more.end());
  RunTable<T>(rows, [this](const char* name) { return Create<T>(name); });
}

TEST_F(QVDS_CalibStepsTest, RequestTableOfTheExportTaskSet) {
  using T = CQVDS_CalibCommerceTask;
  const auto spoiled = [](T& ds) {
    const uint8_t bytes[4] = {1, 2, 3, 4};
    ASSERT_EQ(ds.ctrlData.CreateInitBuffer(kQVGUICtrlCalibInfo, bytes, sizeof bytes), 1);
    SQVCalibEntryNode* n = SQVCalibEntryNode::New();
    ASSERT_NE(n, nullptr);
    n->iHead0 = 5;
    ASSERT_EQ(ds.tasks.Append(n), 1);
    ds.tasks.bValid = 1;
    ds.tasks.iReportA = 3;
    ds.exportValue.value = 9;
    const int32_t id = 4;
    ASSERT_NE(ds.exportValue.items.Append(&id), nullptr);
  };
  const auto tasks = [this] {
    SQVCalibEntryList* l = New<SQVCalibEntryList>();
    for (int32_t i = 0; i < 2; ++i) {
      SQVCalibEntryNode* n = SQVCalibEntryNode::New();
      n->iHead0 = 20 + i;
      EXPECT_EQ(l->Append(n), 1);
    }
    l->bValid = 1;
    l->iReportB = 6;
    return static_cast<void*>(l);
  };
  const std::vector<QVRequestRow<T>> rows = {
      {.name = "81 written by another agent", .code = kQVReqTaskCtrlData, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] {
         OwnedCtrlData* c = New<OwnedCtrlData>();
         EXPECT_EQ(c->CreateInitBuffer(kQVGUICtrlCalibInfo, nullptr, 0), 1);
         c->initBuffer[0] = 0x7E;
         return static_cast<void*>(c);
       },
       .check = [this](T& ds) {
         EXPECT_EQ(ds.ctrlData.type, static_cast<uint32_t>(kQVGUICtrlCalibInfo));
         ASSERT_NE(ds.ctrlData.initBuffer, nullptr);
         EXPECT_EQ(ds.ctrlData.initBuffer[0], 0x7E);
         EXPECT_NE(ds.ctrlData.initBuffer, Last<OwnedCtrlData>()->initBuffer);
       }},
      {.name = "81 null: QVDestroy", .code = kQVReqTaskCtrlData, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 1, .mask = 0, .setup = spoiled,
       .check = [](T& ds) {
         EXPECT_EQ(ds.ctrlData.initBuffer, nullptr);
         EXPECT_EQ(ds.ctrlData.type, 0u);
       }},
      {.name = "82 address", .code = kQVReqTaskCtrlDataPtr, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Slot(); },
       .check = [this](T& ds) { EXPECT_EQ(slots_.back(), &ds.ctrlData); }},
      {.name = "175 written by another agent copies words and nodes", .code = kQVReqExportTasks,
       .dir = kQVItemWrite, .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = spoiled, .buffer = tasks,
       .check = [this](T& ds) {
         ASSERT_NE(ds.tasks.first, nullptr);
         EXPECT_EQ(ds.tasks.first->iHead0, 20);
         ASSERT_NE(ds.tasks.first->next, nullptr);
         EXPECT_EQ(ds.tasks.first->next->iHead0, 21);
         EXPECT_EQ(ds.tasks.first->next->next, nullptr);
         EXPECT_EQ(ds.tasks.iReportA, 0);
         EXPECT_EQ(ds.tasks.iReportB, 6);
         EXPECT_NE(ds.tasks.first, Last<SQVCalibEntryList>()->first);
       }},
      {.name = "175 null: QVClearTaskNodeList", .code = kQVReqExportTasks, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 1, .mask = 0, .setup = spoiled,
       .check = [](T& ds) {
         EXPECT_TRUE(ds.tasks.IsEmpty());
         EXPECT_EQ(ds.tasks.bValid, 0);
         EXPECT_EQ(ds.tasks.iReportA, 0);
       }},
      {.name = "175 read", .code = kQVReqExportTasks, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = spoiled,
       .buffer = [this] { return static_cast<void*>(New<SQVCalibEntryList>()); },
       .check = [this](T&) {
         const SQVCalibEntryList* l = Last<SQVCalibEntryList>();
         ASSERT_NE(l->first, nullptr);
         EXPECT_EQ(l->first->iHead0, 5);
         EXPECT_EQ(l->bValid, 1);
         EXPECT_EQ(l->iReportA, 3);
       }},
      {.name = "176 address", .code = kQVReqExportTasksPtr, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Slot(); },
       .check = [this](T& ds) { EXPECT_EQ(slots_.back(), &ds.tasks); }},
      {.name = "193 null empties both", .code = kQVReqExportValue, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 1, .mask = 0, .setup = spoiled,
       .check = [](T& ds) {
         EXPECT_EQ(ds.exportValue.value, 0);
         EXPECT_EQ(ds.exportValue.items.count, 0u);
       }},
      {.name = "193 read", .code = kQVReqExportValue, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = spoiled,
       .buffer = [this] { return static_cast<void*>(New<SQVExportValue>()); },
       .check = [this](T&) {
         EXPECT_EQ(Last<SQVExportValue>()->value, 9);
         ASSERT_EQ(Last<SQVExportValue>()->items.count, 1u);
         EXPECT_EQ(Last<SQVExportValue>()->items[0], 4);
       }},
      {.name = "194 address", .code = kQVReqExportValuePtr, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Slot(); },
       .check = [this](T& ds) { EXPECT_EQ(slots_.back(), &ds.exportValue); }},
      {.name = "an unknown write code answers 0", .code = kQVReqFrameIndex, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 0, .mask = 0, .buffer = [this] { return Int(0); }},
      {.name = "an unknown read code still answers -1", .code = kQVReqFrameIndex, .dir = kQVItemRead,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = -1, .mask = 0, .buffer = [this] { return Int(0); }},
  };
  RunTable<T>(rows, [this](const char* name) { return Create<T>(name); });
}

TEST_F(QVDS_CalibStepsTest, CloseAndDestroyEmptyTheExportTaskSet) {
  for (bool close : {true, false}) {
    SCOPED_TRACE(close ? "close" : "destroy");
    auto ds = Create<CQVDS_CalibCommerceTask>("STEP_EXPORT");
    int32_t e = 0;
    ASSERT_EQ(ds->Open(&e), 1) << e;
    ASSERT_EQ(ds->ctrlData.CreateInitBuffer(kQVGUICtrlCalibInfo, nullptr, 0), 1);
    ASSERT_EQ(ds->tasks.Append(SQVCalibEntryNode::New()), 1);
    ds->tasks.bValid = 1;
    ds->exportValue.value = 3;
    EXPECT_EQ(close ? ds->Close(1000) : ds->Destroy(), 1);
    EXPECT_EQ(ds->ctrlData.initBuffer, nullptr);
    EXPECT_TRUE(ds->tasks.IsEmpty());
    EXPECT_EQ(ds->tasks.bValid, 0);
    EXPECT_EQ(ds->exportValue.value, 0);
  }
}

TEST_F(QVDS_CalibStepsTest, RequestTableOfTheModelMeasurementSet) {
  using T = CQVDS_3DModelMeasure;
  auto rows = ImgRows<T>();
  const auto spoiled = [](T& ds) {
    ds.measure.iState = 2;
    ASSERT_EQ(ds.measure.grid.MakeDefault(1.5f, 2, 1, 3, 3), 1);
    ds.inDevInfo.width = 640;
    const int32_t format = 4;
    ASSERT_NE(ds.inDevInfo.formats.Append(&format), nullptr);
    ds.input = {1, 2, 3, {4, 5, 6, 7, 8}};
  };
  const std::vector<QVRequestRow<T>> more = {
      {.name = "183 written by the owner copies grid and plain part", .code = kQVReqModelMeasure,
       .dir = kQVItemWrite, .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] {
         SQVModelMeasure* m = New<SQVModelMeasure>();
         m->qPoints = 12;
         EXPECT_EQ(m->grid.MakeDefault(1.0f, 2, 0, 3, 4), 1);
         return static_cast<void*>(m);
       },
       .check = [this](T& ds) {
         EXPECT_EQ(ds.measure.qPoints, 12);
         EXPECT_EQ(ds.measure.grid.points.count, 12u);
         EXPECT_NE(ds.measure.grid.points.buffer, Last<SQVModelMeasure>()->grid.points.buffer);
       }},
      {.name = "183 null by the owner resets", .code = kQVReqModelMeasure, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = true, .result = 1, .mask = 0, .setup = spoiled,
       .check = [](T& ds) {
         EXPECT_EQ(ds.measure.iState, 0);
         EXPECT_EQ(ds.measure.iDisplay, -1);
         EXPECT_EQ(ds.measure.grid.points.count, 0u);
       }},
      {.name = "183 by another agent", .code = kQVReqModelMeasure, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 0, .mask = 0, .setup = spoiled},
      {.name = "183 read", .code = kQVReqModelMeasure, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = spoiled,
       .buffer = [this] { return static_cast<void*>(New<SQVModelMeasure>()); },
       .check = [this](T&) {
         EXPECT_EQ(Last<SQVModelMeasure>()->iState, 2);
         EXPECT_EQ(Last<SQVModelMeasure>()->grid.points.count, 9u);
       }},
      {.name = "184 address", .code = kQVReqModelMeasurePtr, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Slot(); },
       .check = [this](T& ds) { EXPECT_EQ(slots_.back(), &ds.measure); }},
      {.name = "37 null by the owner resets", .code = kQVReqInDevInfo, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = true, .result = 1, .mask = 0, .setup = spoiled,
       .check = [](T& ds) {
         EXPECT_EQ(ds.inDevInfo.width, 0);
         EXPECT_EQ(ds.inDevInfo.iDevice, -1);
         EXPECT_EQ(ds.inDevInfo.formats.count, 0u);
       }},
      {.name = "37 by another agent", .code = kQVReqInDevInfo, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 0, .mask = 0, .setup = spoiled},
      {.name = "37 read", .code = kQVReqInDevInfo, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = spoiled,
       .buffer = [this] { return static_cast<void*>(New<SQVInDevInfo>()); },
       .check = [this](T&) {
         EXPECT_EQ(Last<SQVInDevInfo>()->width, 640);
         ASSERT_EQ(Last<SQVInDevInfo>()->formats.count, 1u);
         EXPECT_EQ(Last<SQVInDevInfo>()->formats[0], 4);
       }},
      {.name = "38 address", .code = kQVReqInDevInfoPtr, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Slot(); },
       .check = [this](T& ds) { EXPECT_EQ(slots_.back(), &ds.inDevInfo); }},
      {.name = "39 null by the owner: zeros with two fields -1", .code = kQVReqInputRecord, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = true, .result = 1, .mask = 0, .setup = spoiled,
       .check = [](T& ds) {
         EXPECT_EQ(ds.input.tInput, 0);
         EXPECT_EQ(ds.input.iItem, -1);
         EXPECT_EQ(ds.input.iNext, -1);
         EXPECT_EQ(ds.input.values[4], 0);
       }},
      {.name = "39 by another agent", .code = kQVReqInputRecord, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 0, .mask = 0, .setup = spoiled},
  };
  rows.insert(rows.end(), more.begin(), more.end());
  RunTable<T>(rows, [this](const char* name) { return Create<T>(name); });
}

// A grid that cannot be copied (a point count no memory holds) answers -1
// and leaves the measurement as it was.
TEST_F(QVDS_CalibStepsTest, AMeasurementThatCannotBeCopiedLeavesTheRecord) {
  auto ds = Create<CQVDS_3DModelMeasure>("STEP_MEASURE");
  ds->measure.qPoints = 9;
  ASSERT_EQ(ds->measure.grid.MakeDefault(1.5f, 2, 1, 3, 3), 1);
  SQVModelMeasure m;
  m.qPoints = 5;
  m.grid.qPtRows = 7;
  m.grid.points.count = (uint64_t{1} << 62) + 1;
  EXPECT_EQ(ds->Write(kQVReqModelMeasure, &m, owner_.Get()), -1);
  m.grid.points.count = 0;
  EXPECT_EQ(ds->measure.qPoints, 9);
  EXPECT_EQ(ds->measure.grid.qPtRows, 3u);
  EXPECT_EQ(ds->measure.grid.points.count, 9u);
}

// Close and destroy leave the records of the interaction, estimation,
// measurement and manual adjustment sets as a new data set has them.
TEST_F(QVDS_CalibStepsTest, CloseAndDestroyEmptyTheRecordSets) {
  for (bool close : {true, false}) {
    SCOPED_TRACE(close ? "close" : "destroy");
    auto estimate = Create<CQVDS_EstimateGeom>("STEP_ESTIMATE");
    auto added = Create<CQVDS_AddGUIInteraction>("STEP_ADDED");
    auto measure = Create<CQVDS_3DModelMeasure>("STEP_MEASURE");
    auto manual = Create<CQVDS_ManualMPAdjust>("STEP_MANUAL");
    auto big = Create<CQVDS_ManualMPAdjustBigData>("STEP_MANUAL_BIGDATA");
    const std::vector<CQVDataSet*> all = {estimate.Get(), added.Get(), measure.Get(), manual.Get(), big.Get()};
    int32_t e = 0;
    for (CQVDataSet* ds : all) ASSERT_EQ(ds->Open(&e), 1) << e;
    const SQVAddedInteractionPoint pt{1.0f, 1.0f, 1, 1};
    estimate->extrapolateParam.tExtrapolate = 8;
    estimate->estimateValue.value = 3;
    ASSERT_NE(estimate->addedInteraction.points.Append(&pt), nullptr);
    added->interaction.iTarget = 4;
    ASSERT_NE(added->addedInteraction.points.Append(&pt), nullptr);
    ASSERT_EQ(measure->measure.grid.MakeDefault(1.5f, 2, 1, 3, 3), 1);
    measure->input.iItem = 2;
    TwoFrames(measure->img);
    manual->cursor.iDisplay = 5;
    manual->manualMP.rows = 4;
    manual->fChanged = 1;
    TwoFrames(manual->img);
    auto* entry = new SQVMaskImageEntry;
    big->maskImages.PushBack(entry);
    for (CQVDataSet* ds : all) EXPECT_EQ(close ? ds->Close(1000) : ds->Destroy(), 1);
    SQVExtrapolateParam initial{};
    SQVExtrapolateParam::Init(initial);
    EXPECT_EQ(std::memcmp(&estimate->extrapolateParam, &initial, sizeof initial), 0);
    EXPECT_EQ(estimate->estimateValue.value, 0);
    EXPECT_EQ(estimate->addedInteraction.points.count, 0u);
    EXPECT_EQ(added->interaction.iTarget, -1);
    EXPECT_EQ(added->addedInteraction.points.count, 0u);
    EXPECT_EQ(measure->measure.grid.points.count, 0u);
    EXPECT_EQ(measure->input.iItem, -1);
    EXPECT_EQ(measure->img.frames.count, 0u);
    EXPECT_EQ(manual->cursor.iDisplay, -1);
    EXPECT_EQ(manual->manualMP.rows, SQVManualMPParam().rows);
    EXPECT_EQ(manual->fChanged, 0u);
    EXPECT_EQ(manual->img.frames.count, 0u);
    EXPECT_TRUE(big->maskImages.IsEmpty());
  }
}

}  // namespace
