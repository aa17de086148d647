// The data set of a multi-projector calibration run: its request table, the
// image-buffer quadruples, the copy rules and the empty state of every item
// (after a null write and after close and destroy).

#include "core/records/datasets/QVDS_MultiCalib.h"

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

// Code of member k (0 state, 1 frame, 2 format, 3 index) of buffer i.
constexpr uint32_t ImgCode(uint32_t i, uint32_t k) { return kQVReqImgQuadruples + 4 * i + k; }

SQVImgFormat Format(int32_t width, int32_t height, int32_t frames) {
  SQVImgFormat f;
  EXPECT_EQ(f.Init(width, height, kQVImgGray, "img", frames, 0, 0, 0), 1);
  return f;
}

// Buffer i with two frames, the first current.
void TwoFrames(CQVDS_MultiCalib& ds, int i) {
  const SQVImgFormat f = Format(4, 2, 2);
  ASSERT_EQ(ds.images[i].Create(&f, 1), 1);
  ASSERT_EQ(ds.images[i].frames.count, 2u);
  ds.images[i].iCurrent = 0;
}

template <typename T>
bool SameBytes(const T& a, const T& b) {
  return std::memcmp(static_cast<const void*>(&a), static_cast<const void*>(&b), sizeof(T)) == 0;
}

template <typename T>
T Filled(uint8_t byte) {
  T v;
  std::memset(static_cast<void*>(&v), byte, sizeof v);
  return v;
}

class QVDS_MultiCalibTest : public QVDataSetTableTest {
 protected:
  CQVEntityRef<CQVDS_MultiCalib> Make(const char* name = "MULTICALIB") { return Create<CQVDS_MultiCalib>(name); }

  template <typename T>
  T* Keep(std::unique_ptr<T> p) {
    T* raw = p.get();
    kept_.push_back(std::shared_ptr<void>(std::move(p)));
    return raw;
  }
  template <typename T>
  void* New() {
    return static_cast<void*>(Keep(std::make_unique<T>()));
  }
  void* Int(int32_t v) {
    ints_.push_back(v);
    return &ints_.back();
  }

  std::deque<std::shared_ptr<void>> kept_;
  std::deque<int32_t> ints_;
  SQVImgFrame* ownFrame_ = nullptr;
};

using Row = QVRequestRow<CQVDS_MultiCalib>;

TEST_F(QVDS_MultiCalibTest, TableIsWellFormedAndAnswersEveryQuadruple) {
  auto ds = Make();
  ASSERT_TRUE(ds->Items().IsWellFormed());
  EXPECT_EQ(ds->typeCode, kQVDSTypeMultiCalib);
  for (uint32_t i = 0; i < kQVMultiCalibImageCount; ++i) {
    EXPECT_NE(ds->Items().Find(ImgCode(i, 0), kQVItemRead), nullptr) << i;
    EXPECT_EQ(ds->Items().Find(ImgCode(i, 0), kQVItemWrite), nullptr) << i;
    for (uint32_t k = 1; k < 4; ++k) {
      EXPECT_NE(ds->Items().Find(ImgCode(i, k), kQVItemRead), nullptr) << i << "/" << k;
      EXPECT_NE(ds->Items().Find(ImgCode(i, k), kQVItemWrite), nullptr) << i << "/" << k;
    }
  }
  EXPECT_EQ(ImgCode(7, 3), 77u);
}

TEST_F(QVDS_MultiCalibTest, RequestTable) {
  const auto emptyFrames = [](CQVDS_MultiCalib& ds) { ASSERT_EQ(ds.images[1].frames.count, 0u); };
  const std::vector<Row> rows = {
      // Image-buffer quadruples.
      {.name = "49 without frames gives -1", .code = ImgCode(0, 3), .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Int(5); },
       .check = [this](CQVDS_MultiCalib&) { EXPECT_EQ(ints_.back(), -1); }},
      {.name = "53 null selects the next frame", .code = ImgCode(1, 3), .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 1, .mask = 0,
       .setup = [](CQVDS_MultiCalib& ds) { TwoFrames(ds, 1); },
       .check = [](CQVDS_MultiCalib& ds) { EXPECT_EQ(ds.images[1].iCurrent, 1); }},
      {.name = "53 null past the last frame", .code = ImgCode(1, 3), .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 0, .mask = 0,
       .setup = [](CQVDS_MultiCalib& ds) {
         TwoFrames(ds, 1);
         ds.images[1].iCurrent = 1;
       }},
      {.name = "53 a negative index selects none", .code = ImgCode(1, 3), .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [](CQVDS_MultiCalib& ds) { TwoFrames(ds, 1); }, .buffer = [this] { return Int(-4); },
       .check = [](CQVDS_MultiCalib& ds) { EXPECT_EQ(ds.images[1].iCurrent, -1); }},
      {.name = "52 by another agent creates the buffer", .code = ImgCode(1, 2), .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = emptyFrames,
       .buffer = [this] { return static_cast<void*>(Keep(std::make_unique<SQVImgFormat>(Format(8, 4, 3)))); },
       .check = [](CQVDS_MultiCalib& ds) {
         EXPECT_EQ(ds.images[1].frames.count, 3u);
         EXPECT_EQ(ds.images[1].fmt.Width, 8);
       }},
      {.name = "52 null releases the frames", .code = ImgCode(1, 2), .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 1, .mask = 0,
       .setup = [](CQVDS_MultiCalib& ds) { TwoFrames(ds, 1); },
       .check = [](CQVDS_MultiCalib& ds) { EXPECT_EQ(ds.images[1].frames.count, 0u); }},
      {.name = "56 by another agent", .code = ImgCode(2, 2), .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0,
       .buffer = [this] { return static_cast<void*>(Keep(std::make_unique<SQVImgFormat>(Format(8, 4, 1)))); }},
      {.name = "72 by another agent", .code = ImgCode(6, 2), .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0,
       .buffer = [this] { return static_cast<void*>(Keep(std::make_unique<SQVImgFormat>(Format(8, 4, 1)))); }},
      {.name = "76 by another agent", .code = ImgCode(7, 2), .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 0, .mask = 0},
      {.name = "76 by the owner", .code = ImgCode(7, 2), .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] { return static_cast<void*>(Keep(std::make_unique<SQVImgFormat>(Format(8, 4, 1)))); },
       .check = [](CQVDS_MultiCalib& ds) { EXPECT_EQ(ds.images[7].frames.count, 1u); }},
      {.name = "46 state", .code = ImgCode(0, 0), .dir = kQVItemRead, .caller = QVCaller::kOther, .nullBuffer = false,
       .result = 1, .mask = 0, .setup = [](CQVDS_MultiCalib& ds) { TwoFrames(ds, 0); },
       .buffer = [this] { return New<SQVImgBufferState>(); }},
      {.name = "51 current frame", .code = ImgCode(1, 1), .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = [](CQVDS_MultiCalib& ds) { TwoFrames(ds, 1); },
       .buffer = [this] { return Slot(); },
       .check = [this](CQVDS_MultiCalib& ds) { EXPECT_EQ(slots_.back(), ds.images[1].GetFrame(0)); }},
      {.name = "51 write without a current frame", .code = ImgCode(1, 1), .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = -1, .mask = 0,
       .setup = [](CQVDS_MultiCalib& ds) {
         TwoFrames(ds, 1);
         ds.images[1].iCurrent = 2;  // beyond the frames
       },
       .buffer = [this] { return New<SQVImgFrame>(); }},
      {.name = "59 the own current frame", .code = ImgCode(3, 1), .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [this](CQVDS_MultiCalib& ds) {
         TwoFrames(ds, 3);
         ownFrame_ = ds.images[3].CurrentFrame();
       },
       .buffer = [this] { return static_cast<void*>(ownFrame_); }},
      {.name = "59 null", .code = ImgCode(3, 1), .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = -1, .mask = 0, .setup = [](CQVDS_MultiCalib& ds) { TwoFrames(ds, 3); }},
      {.name = "59 a frame of the same size is copied", .code = ImgCode(3, 1), .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [this](CQVDS_MultiCalib& ds) {
         TwoFrames(ds, 3);
         SQVImgBuffer& source = *Keep(std::make_unique<SQVImgBuffer>());
         const SQVImgFormat f = Format(4, 2, 1);
         ASSERT_EQ(source.Create(&f, 1), 1);
         std::memset(source.GetFrame(0)->pData, 0x5A, source.GetFrame(0)->qBytes);
         ownFrame_ = source.GetFrame(0);
       },
       .buffer = [this] { return static_cast<void*>(ownFrame_); },
       .check = [](CQVDS_MultiCalib& ds) { EXPECT_EQ(ds.images[3].GetFrame(0)->pData[7], 0x5A); }},
      // Owner-only device summary.
      {.name = "205 by another agent", .code = kQVReqDeviceSummary, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0, .buffer = [this] { return New<SQVDisplaySummary>(); }},
      {.name = "205 read", .code = kQVReqDeviceSummary, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return New<SQVDisplaySummary>(); },
       .check = [this](CQVDS_MultiCalib&) {
         const auto* s = static_cast<const SQVDisplaySummary*>(kept_.back().get());
         EXPECT_EQ(s->iResource, -1);
         EXPECT_EQ(s->tKind, 5);
         EXPECT_EQ(s->iIndex, -1);
       }},
      {.name = "205 by the owner", .code = kQVReqDeviceSummary, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] {
         auto s = std::make_unique<SQVDisplaySummary>();
         s->iResource = 4;
         return static_cast<void*>(Keep(std::move(s)));
       },
       .check = [](CQVDS_MultiCalib& ds) { EXPECT_EQ(ds.deviceSummary.iResource, 4); }},
      // Codes this data set does not answer.
      {.name = "117 read", .code = kQVReqChangeMask, .dir = kQVItemRead, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = -1, .mask = 0, .buffer = [this] { return Int(0); }},
      {.name = "117 write", .code = kQVReqChangeMask, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = true, .result = -1, .mask = 0},
      {.name = "3 read", .code = kQVReqProgressLog, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = -1, .mask = 0, .buffer = [this] { return Slot(); }},
      // Pointer reads hand out the data set's own records.
      {.name = "9 address", .code = kQVReqCameraListPtr, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Slot(); },
       .check = [this](CQVDS_MultiCalib& ds) { EXPECT_EQ(slots_.back(), &ds.cameraList); }},
      {.name = "11 address", .code = kQVReqDisplayListPtr, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Slot(); },
       .check = [this](CQVDS_MultiCalib& ds) { EXPECT_EQ(slots_.back(), &ds.displayList); }},
      {.name = "138 address", .code = kQVReqMaskImageListPtr, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Slot(); },
       .check = [this](CQVDS_MultiCalib& ds) { EXPECT_EQ(slots_.back(), &ds.maskImages); }},
      {.name = "157 address", .code = kQVReqManualMPPtr, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Slot(); },
       .check = [this](CQVDS_MultiCalib& ds) { EXPECT_EQ(slots_.back(), &ds.manualMP); }},
      {.name = "156 write copies list and plain part", .code = kQVReqManualMP, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] {
         auto p = std::make_unique<SQVManualMPParam>();
         p->InitForCount(5);
         p->displays.Append()->id = 44;
         return static_cast<void*>(Keep(std::move(p)));
       },
       .check = [](CQVDS_MultiCalib& ds) {
         ASSERT_EQ(ds.manualMP.displays.count, 1u);
         EXPECT_EQ(ds.manualMP.displays.buffer[0].id, 44);
         SQVManualMPParam five;
         five.InitForCount(5);
         EXPECT_EQ(ds.manualMP.rows, five.rows);
       }},
      {.name = "156 read", .code = kQVReqManualMP, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [](CQVDS_MultiCalib& ds) { ds.manualMP.displays.Append()->id = 3; },
       .buffer = [this] { return New<SQVManualMPParam>(); },
       .check = [this](CQVDS_MultiCalib&) {
         const auto* p = static_cast<const SQVManualMPParam*>(kept_.back().get());
         ASSERT_EQ(p->displays.count, 1u);
         EXPECT_EQ(p->displays.buffer[0].id, 3);
       }},
      {.name = "207 address", .code = kQVReqExtrapolationPtr, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Slot(); },
       .check = [this](CQVDS_MultiCalib& ds) { EXPECT_EQ(slots_.back(), &ds.extrapolation); }},
      {.name = "206 write copies bubbles, parameters and header", .code = kQVReqExtrapolation,
       .dir = kQVItemWrite, .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] {
         auto set = std::make_unique<SQVExtrapolateParamSet>();
         set->header.bFilled = 1;
         set->header.qRow = 3;
         set->bubbles.Append();
         set->bubbles.Append();
         set->param.bFilled = 1;
         return static_cast<void*>(Keep(std::move(set)));
       },
       .check = [](CQVDS_MultiCalib& ds) {
         EXPECT_EQ(ds.extrapolation.header.qRow, 3);
         EXPECT_EQ(ds.extrapolation.bubbles.count, 2u);
         EXPECT_EQ(ds.extrapolation.param.bFilled, 1);
       }},
      {.name = "206 read", .code = kQVReqExtrapolation, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [](CQVDS_MultiCalib& ds) {
         ds.extrapolation.header.camW = 640;
         ds.extrapolation.bubbles.Append();
       },
       .buffer = [this] { return New<SQVExtrapolateParamSet>(); },
       .check = [this](CQVDS_MultiCalib&) {
         const auto* set = static_cast<const SQVExtrapolateParamSet*>(kept_.back().get());
         EXPECT_EQ(set->header.camW, 640);
         EXPECT_EQ(set->bubbles.count, 1u);
       }},
      {.name = "212 address", .code = kQVReqExtrapolateResultPtr, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Slot(); },
       .check = [this](CQVDS_MultiCalib& ds) {
         EXPECT_EQ(slots_.back(), &ds.resultBlock);
         EXPECT_EQ(ds.resultBlock.qPlainSize, 880u);
       }},
      // Copy rules of the arrays.
      {.name = "8 write and read back", .code = kQVReqCameraList, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] {
         auto a = std::make_unique<CQVArrayT<SQVCalibCameraEntry>>();
         a->Append()->value = 12;
         return static_cast<void*>(Keep(std::move(a)));
       },
       .check = [](CQVDS_MultiCalib& ds) {
         ASSERT_EQ(ds.cameraList.count, 1u);
         EXPECT_EQ(ds.cameraList.buffer[0].value, 12);
       }},
      {.name = "8 read copies out", .code = kQVReqCameraList, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [](CQVDS_MultiCalib& ds) { ds.cameraList.Append()->kind = 2; },
       .buffer = [this] { return New<CQVArrayT<SQVCalibCameraEntry>>(); },
       .check = [this](CQVDS_MultiCalib& ds) {
         const auto* out = static_cast<const CQVArrayT<SQVCalibCameraEntry>*>(kept_.back().get());
         ASSERT_EQ(out->count, 1u);
         EXPECT_EQ(out->buffer[0].kind, 2);
         EXPECT_NE(out->buffer, ds.cameraList.buffer);
       }},
      {.name = "8 read into another element size", .code = kQVReqCameraList, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = -1, .mask = 0,
       .buffer = [this] { return New<CQVArrayT<int32_t>>(); }},
      {.name = "10 write of another element size", .code = kQVReqDisplayList, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = -1, .mask = 0,
       .buffer = [this] { return New<CQVArrayT<SQVCalibCameraEntry>>(); }},
      {.name = "20 read into another element size", .code = kQVReqPairList, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0,
       .buffer = [this] { return New<CQVArrayT<int32_t>>(); }},
      {.name = "20 write of another element size", .code = kQVReqPairList, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = -1, .mask = 0,
       .buffer = [this] { return New<CQVArrayT<int32_t>>(); }},
      {.name = "177 write", .code = kQVReqIdList, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] {
         auto a = std::make_unique<CQVArrayT<int32_t>>();
         *a->Append() = 3;
         *a->Append() = 4;
         return static_cast<void*>(Keep(std::move(a)));
       },
       .check = [](CQVDS_MultiCalib& ds) { EXPECT_EQ(ds.idList.count, 2u); }},
      // Records.
      {.name = "1 write", .code = kQVReqCalibRef, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] { return static_cast<void*>(Keep(std::make_unique<SQVCalibRef>(SQVCalibRef{4, 2}))); },
       .check = [](CQVDS_MultiCalib& ds) {
         EXPECT_EQ(ds.calibRef.id, 4);
         EXPECT_EQ(ds.calibRef2.id, -1);
       }},
      {.name = "135 reads the plain part only", .code = kQVReqScaleParam, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] { return New<SQVCalibScalePlain>(); },
       .check = [this](CQVDS_MultiCalib&) {
         EXPECT_EQ(static_cast<const SQVCalibScalePlain*>(kept_.back().get())->scale[1], 1.0);
       }},
  };
  RunTable<CQVDS_MultiCalib>(rows, [this](const char* name) { return Make(name); });
}

// Every item with a way to spoil it and its empty state. The same table
// checks the null writes and what close and destroy leave.
struct ItemDefault {
  const char* name;
  uint32_t code;  // 0: no null write (read-only item)
  std::function<void(CQVDS_MultiCalib&)> spoil;
  std::function<void(const CQVDS_MultiCalib&)> expectEmpty;
};

template <typename T>
void ExpectBytes(const T& have, const T& want, const char* what) {
  EXPECT_TRUE(SameBytes(have, want)) << what;
}

std::vector<ItemDefault> ItemDefaults() {
  SQVCalibStatus status;
  InitStatusRecord(&status);
  SQVPresentColorParam colour;
  SQVPresentColorParam::Init(colour);
  SQVCalibOptions options;
  options.SetDefaults();
  SQVGeomCorrParam geom;
  SQVGeomCorrParam::Init(geom);
  SQVExtrapolateParam extrapolate;
  SQVExtrapolateParam::Init(extrapolate);

  std::vector<ItemDefault> items = {
      {"calibRef", kQVReqCalibRef, [](auto& ds) { ds.calibRef = {3, 3}; },
       [](const auto& ds) { ExpectBytes(ds.calibRef, SQVCalibRef{-1, 7}, "calibRef"); }},
      {"calibRef2", kQVReqCalibRef2, [](auto& ds) { ds.calibRef2 = {3, 3}; },
       [](const auto& ds) { ExpectBytes(ds.calibRef2, SQVCalibRef{-1, 7}, "calibRef2"); }},
      {"cameraList", kQVReqCameraList, [](auto& ds) { ds.cameraList.Append(); },
       [](const auto& ds) { EXPECT_EQ(ds.cameraList.count, 0u); }},
      {"displayList", kQVReqDisplayList, [](auto& ds) { ds.displayList.Append(); },
       [](const auto& ds) { EXPECT_EQ(ds.displayList.count, 0u); }},
      {"pairList", kQVReqPairList, [](auto& ds) { ds.pairList.Append(); },
       [](const auto& ds) { EXPECT_EQ(ds.pairList.count, 0u); }},
      {"correctionParam", kQVReqCorrectionParam, [](auto& ds) { ds.correctionParam.iIndex = 9; },
       [colour](const auto& ds) { ExpectBytes(ds.correctionParam, colour, "correctionParam"); }},
      {"refValue", kQVReqRefValue, [](auto& ds) { ds.refValue.value = 9; },
       [](const auto& ds) { ExpectBytes(ds.refValue, SQVCalibRefValue{}, "refValue"); }},
      {"optionsA", kQVReqOptionsA, [](auto& ds) { ds.optionsA = Filled<SQVCalibOptionsA>(1); },
       [](const auto& ds) {
         const float want[12] = {0, 0, 0, 1.0f, 0, 0, 0.5f, 1.0f, 0, 0, 1.0f, 0};
         for (int i = 0; i < 12; ++i) {
           uint32_t bits = 0;
           std::memcpy(&bits, reinterpret_cast<const uint8_t*>(&ds.optionsA) + 4 * i, 4);
           uint32_t wantBits = 0;
           std::memcpy(&wantBits, &want[i], 4);
           EXPECT_EQ(bits, wantBits) << "optionsA word " << i;
         }
       }},
      {"optionsB", kQVReqOptionsB, [](auto& ds) { ds.optionsB = Filled<SQVCalibOptionsB>(1); },
       [](const auto& ds) {
         for (int32_t w : ds.optionsB.words) EXPECT_EQ(w, 0);
         EXPECT_EQ(ds.optionsB.factor, 1.0f);
         EXPECT_EQ(ds.optionsB.count, 1);
         EXPECT_EQ(ds.optionsB.factor2, 1.0f);
       }},
      {"optionsC", kQVReqOptionsC, [](auto& ds) { ds.optionsC.words[3] = 1; },
       [](const auto& ds) { ExpectBytes(ds.optionsC, SQVCalibOptionWords{}, "optionsC"); }},
      {"agentParam", kQVReqCalibAgentParam, [](auto& ds) { ds.agentParam.tCorrGeom = 5; },
       [options](const auto& ds) { ExpectBytes(ds.agentParam, options, "agentParam"); }},
      {"optionsD", kQVReqOptionsD, [](auto& ds) { ds.optionsD.words[0] = 1; },
       [](const auto& ds) { ExpectBytes(ds.optionsD, SQVCalibOptionWords{}, "optionsD"); }},
      {"levelParam", kQVReqLevelParam, [](auto& ds) { ds.levelParam.value = 1; },
       [](const auto& ds) {
         EXPECT_EQ(ds.levelParam.level, 7.0f / 255.0f);
         EXPECT_EQ(ds.levelParam.value, 2500);
         EXPECT_EQ(ds.levelParam.value2, 35000);
       }},
      {"geomCorrParam", kQVReqGeomCorrParam, [](auto& ds) { ds.geomCorrParam = Filled<SQVGeomCorrParam>(1); },
       [geom](const auto& ds) { ExpectBytes(ds.geomCorrParam, geom, "geomCorrParam"); }},
      {"optionsE", kQVReqOptionsE, [](auto& ds) { ds.optionsE.words[15] = 1; },
       [](const auto& ds) { ExpectBytes(ds.optionsE, SQVCalibOptionWords{}, "optionsE"); }},
      {"progress", kQVReqProgress, [](auto& ds) { ds.progress = {1, 2, 3, 4}; },
       [](const auto& ds) {
         EXPECT_EQ(ds.progress.range, 100);
         EXPECT_EQ(ds.progress.value, 0);
         EXPECT_EQ(ds.progress.step, 10);
         EXPECT_EQ(ds.progress.position, 0);
       }},
      {"warpGrid", kQVReqWarpGrid,
       [](auto& ds) { ASSERT_EQ(ds.warpGrid.MakeDefault(1.5f, 2, 1, 3, 3), 1); },
       [](const auto& ds) {
         EXPECT_EQ(ds.warpGrid.points.count, 0u);
         ExpectBytes(static_cast<const SQVWarpGridPlain&>(ds.warpGrid), SQVWarpGridPlain{}, "warpGrid");
       }},
      {"warpGrid2", kQVReqWarpGrid2,
       [](auto& ds) { ASSERT_EQ(ds.warpGrid2.MakeDefault(1.5f, 1, 0, 0, 0), 1); },
       [](const auto& ds) {
         EXPECT_EQ(ds.warpGrid2.points.count, 0u);
         ExpectBytes(static_cast<const SQVWarpGridPlain&>(ds.warpGrid2), SQVWarpGridPlain{}, "warpGrid2");
       }},
      {"scaleParam", kQVReqScaleParam, [](auto& ds) { ds.scaleParam.plain.values[2] = 1; },
       [](const auto& ds) {
         ExpectBytes(ds.scaleParam.plain, SQVCalibScalePlain{}, "scaleParam");
         EXPECT_EQ(ds.scaleParam.plain.scale[0], 1.0);
       }},
      {"manualMP", kQVReqManualMP,
       [](auto& ds) {
         ds.manualMP.InitForCount(9);
         ds.manualMP.displays.Append();
       },
       [](const auto& ds) {
         SQVManualMPParam fresh;
         EXPECT_EQ(ds.manualMP.displays.count, 0u);
         ExpectBytes(static_cast<const SQVManualMPParamPlain&>(ds.manualMP),
                     static_cast<const SQVManualMPParamPlain&>(fresh), "manualMP");
       }},
      {"maskImages", kQVReqMaskImageList, [](auto& ds) { ds.maskImages.PushBack(new SQVMaskImageEntry); },
       [](const auto& ds) { EXPECT_TRUE(ds.maskImages.IsEmpty()); }},
      {"extrapolation", kQVReqExtrapolation,
       [](auto& ds) {
         ds.extrapolation.header.bFilled = 1;
         ds.extrapolation.bubbles.Append();
         ds.extrapolation.param = Filled<SQVExtrapolateParam>(1);
       },
       [extrapolate](const auto& ds) {
         EXPECT_EQ(ds.extrapolation.bubbles.count, 0u);
         ExpectBytes(ds.extrapolation.header, SQVExtrapolateParamSetHeader{}, "extrapolation header");
         ExpectBytes(ds.extrapolation.param, extrapolate, "extrapolation param");
       }},
      {"idList", kQVReqIdList, [](auto& ds) { ds.idList.Append(); },
       [](const auto& ds) { EXPECT_EQ(ds.idList.count, 0u); }},
      {"status", kQVReqCalibStatus, [](auto& ds) { ds.status.code = 3; },
       [status](const auto& ds) { ExpectBytes(ds.status, status, "status"); }},
      {"deviceSummary", kQVReqDeviceSummary, [](auto& ds) { ds.deviceSummary.posX = 3; },
       [](const auto& ds) { ExpectBytes(ds.deviceSummary, SQVDisplaySummary{}, "deviceSummary"); }},
      {"resultBlock", 0, [](auto& ds) { ds.resultBlock.param = Filled<SQVExtrapolateParam>(1); },
       [extrapolate](const auto& ds) {
         ExpectBytes(ds.resultBlock.param, extrapolate, "resultBlock");
         EXPECT_EQ(ds.resultBlock.qPlainSize, 880u);
       }},
  };
  for (uint32_t i = 0; i < kQVMultiCalibImageCount; ++i) {
    items.push_back({"images", ImgCode(i, 2), [i](auto& ds) { TwoFrames(ds, static_cast<int>(i)); },
                     [i](const auto& ds) {
                       EXPECT_EQ(ds.images[i].frames.count, 0u) << "images " << i;
                       EXPECT_EQ(ds.images[i].iCurrent, -1) << "images " << i;
                     }});
  }
  return items;
}

TEST_F(QVDS_MultiCalibTest, AFreshDataSetHoldsEveryEmptyItem) {
  auto ds = Make();
  for (const ItemDefault& item : ItemDefaults()) {
    SCOPED_TRACE(item.name);
    item.expectEmpty(*ds);
  }
}

TEST_F(QVDS_MultiCalibTest, ANullWriteRestoresEachItemsEmptyState) {
  for (const ItemDefault& item : ItemDefaults()) {
    if (item.code == 0) continue;
    SCOPED_TRACE(item.name);
    auto ds = Make((std::string("NULL_") + item.name + std::to_string(item.code)).c_str());
    item.spoil(*ds);
    EXPECT_EQ(ds->Write(item.code, nullptr, owner_.Get()), 1);
    item.expectEmpty(*ds);
  }
}

TEST_F(QVDS_MultiCalibTest, CloseAndDestroyRestoreEveryItem) {
  const auto items = ItemDefaults();
  for (bool close : {true, false}) {
    SCOPED_TRACE(close ? "close" : "destroy");
    auto ds = Make(close ? "CLOSED" : "DESTROYED");
    int32_t e = 0;
    ASSERT_EQ(ds->Open(&e), 1) << e;
    for (const ItemDefault& item : items) item.spoil(*ds);
    EXPECT_EQ(close ? ds->Close(1000) : ds->Destroy(), 1);
    for (const ItemDefault& item : items) {
      SCOPED_TRACE(item.name);
      item.expectEmpty(*ds);
    }
  }
}

// The base refuses a read without a buffer with 0 before the class runs; the
// class's own answer, reached directly, is -1 for every code it reads.
TEST_F(QVDS_MultiCalibTest, AReadWithoutABufferIsRefusedByTheBaseAndFailsInTheClass) {
  auto ds = Make();
  for (size_t i = 0; i < ds->Items().count; ++i) {
    const SQVDataSetItem& row = ds->Items().rows[i];
    if ((row.dir & kQVItemRead) == 0) continue;
    SCOPED_TRACE(row.code);
    EXPECT_EQ(ds->Read(row.code, nullptr, other_.Get()), 0);
    EXPECT_EQ(ds->ReadRequest(row.code, nullptr, other_.Get()), -1);
  }
}

TEST_F(QVDS_MultiCalibTest, AFailedCopyLeavesTheItemAsItWas) {
  auto ds = Make();
  ASSERT_EQ(ds->warpGrid.MakeDefault(1.5f, 2, 1, 3, 3), 1);
  *ds->idList.Append() = 7;
  // Headers whose element count no memory can hold: growing fails before
  // anything is allocated.
  CQVArrayT<int32_t> huge;
  huge.count = (uint64_t{1} << 62) + 1;
  EXPECT_EQ(ds->Write(kQVReqIdList, &huge, other_.Get()), -1);
  ASSERT_EQ(ds->idList.count, 1u);
  EXPECT_EQ(ds->idList.buffer[0], 7);

  SQVWarpGrid grid;
  grid.tPtTopo = kQVPtTopoRegular;
  grid.points.count = huge.count;
  EXPECT_EQ(ds->Write(kQVReqWarpGrid, &grid, other_.Get()), -1);
  EXPECT_EQ(ds->warpGrid.points.count, 9u);
  EXPECT_EQ(ds->warpGrid.qPtRows, 3u);

  ds->manualMP.InitForCount(4);
  SQVManualMPParam manual;
  manual.InitForCount(9);
  manual.displays.count = (uint64_t{1} << 60) + 1;
  EXPECT_EQ(ds->Write(kQVReqManualMP, &manual, other_.Get()), -1);
  SQVManualMPParam four;
  four.InitForCount(4);
  EXPECT_EQ(ds->manualMP.rows, four.rows);
  EXPECT_EQ(ds->manualMP.displays.count, 0u);

  // The bubble mesh set is emptied instead: never half copied.
  ds->extrapolation.header.bFilled = 1;
  ds->extrapolation.bubbles.Append();
  SQVExtrapolateParamSet set;
  set.header.bFilled = 1;
  set.header.qRow = 5;
  set.bubbles.count = (uint64_t{1} << 62) + 1;
  EXPECT_EQ(ds->Write(kQVReqExtrapolation, &set, other_.Get()), -1);
  EXPECT_EQ(ds->extrapolation.bubbles.count, 0u);
  EXPECT_EQ(ds->extrapolation.header.bFilled, 0);
  EXPECT_EQ(ds->extrapolation.header.qRow, 0);

  huge.count = 0;
  grid.points.count = 0;
  manual.displays.count = 0;
  set.bubbles.count = 0;

  // A successful copy takes header and points.
  SQVWarpGrid small;
  ASSERT_EQ(small.MakeDefault(1.0f, 1, 0, 0, 0), 1);
  EXPECT_EQ(ds->Write(kQVReqWarpGrid2, &small, other_.Get()), 1);
  EXPECT_EQ(ds->warpGrid2.points.count, small.points.count);
  SQVWarpGrid out;
  EXPECT_EQ(ds->Read(kQVReqWarpGrid2, &out, other_.Get()), 1);
  EXPECT_EQ(out.points.count, small.points.count);
  EXPECT_EQ(out.tPtTopo, small.tPtTopo);
}

}  // namespace
