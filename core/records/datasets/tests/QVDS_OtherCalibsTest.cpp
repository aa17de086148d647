// The data sets of the single-projector, scatter, 3D-model and round-cave
// calibration runs: which codes each answers, the owner-only format writes,
// their own items and the empty state after close.

#include "core/records/datasets/QVDS_OtherCalibs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/records/datasets/QVImgBufferRequests.h"
#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/datasets/tests/QVDataSetTableSupport.h"

namespace {

constexpr uint32_t ImgCode(uint32_t i, uint32_t k) { return kQVReqImgQuadruples + 4 * i + k; }

SQVImgFormat Format(int32_t width, int32_t height, int32_t frames) {
  SQVImgFormat f;
  EXPECT_EQ(f.Init(width, height, kQVImgGray, "img", frames, 0, 0, 0), 1);
  return f;
}

// Codes read (R) and written (W) by a class; every image quadruple member
// but the state is read and written.
struct CodeSet {
  std::set<uint32_t> read;
  std::set<uint32_t> write;
};

void AddRW(CodeSet& s, std::initializer_list<uint32_t> codes) {
  for (uint32_t c : codes) {
    s.read.insert(c);
    s.write.insert(c);
  }
}
void AddImg(CodeSet& s, uint32_t i, bool state = true) {
  if (state) s.read.insert(ImgCode(i, 0));
  AddRW(s, {ImgCode(i, 1), ImgCode(i, 2), ImgCode(i, 3)});
}
CodeSet Common() {
  CodeSet s;
  AddRW(s, {kQVReqCalibRef, kQVReqCalibRef2, kQVReqCameraList, kQVReqDisplayList, kQVReqProgress,
            kQVReqCalibStatus, kQVReqCalibAgentParam});
  s.read.insert({kQVReqCameraListPtr, kQVReqDisplayListPtr});
  return s;
}

void ExpectAnswers(const SQVDataSetItemTable& items, const CodeSet& s) {
  ASSERT_TRUE(items.IsWellFormed());
  for (uint32_t code = 0; code <= kQVReqLast + 1; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(items.Find(code, kQVItemRead) != nullptr, s.read.count(code) == 1);
    EXPECT_EQ(items.Find(code, kQVItemWrite) != nullptr, s.write.count(code) == 1);
  }
}

class QVDS_OtherCalibsTest : public QVDataSetTableTest {
 protected:
  template <typename T>
  void* Keep(std::unique_ptr<T> p) {
    void* raw = p.get();
    kept_.push_back(std::shared_ptr<void>(std::move(p)));
    return raw;
  }
  void* FormatBuffer() { return Keep(std::make_unique<SQVImgFormat>(Format(8, 4, 1))); }

  std::deque<std::shared_ptr<void>> kept_;
  std::vector<std::unique_ptr<SQVUMA_GUICtrlData>> ctrl_;
};

TEST_F(QVDS_OtherCalibsTest, EachClassAnswersItsCodesOnly) {
  {
    SCOPED_TRACE("single");
    auto ds = Create<CQVDS_SingleCalib>("SINGLE");
    EXPECT_EQ(ds->typeCode, kQVDSTypeSingleCalib);
    CodeSet s = Common();
    AddRW(s, {kQVReqPairList, kQVReqCorrectionParam, kQVReqRefValue, kQVReqOptionsA, kQVReqOptionsB,
              kQVReqGeomCorrParam, kQVReqOptionsC, kQVReqWarpGrid, kQVReqWarpGrid2, kQVReqScaleParam,
              kQVReqLevelParam});
    for (uint32_t i = 0; i < 7; ++i) AddImg(s, i);
    ExpectAnswers(ds->Items(), s);
  }
  {
    SCOPED_TRACE("scatter");
    auto ds = Create<CQVDS_ScatterCalib>("SCATTER");
    EXPECT_EQ(ds->typeCode, kQVDSTypeScatterCalib);
    CodeSet s = Common();
    AddRW(s, {kQVReqPairList, kQVReqOptionsA, kQVReqOptionsB, kQVReqOptionsC, kQVReqScatterList,
              kQVReqScatterParam});
    AddImg(s, 1);
    AddImg(s, 2);
    ExpectAnswers(ds->Items(), s);
  }
  {
    SCOPED_TRACE("3D model");
    auto ds = Create<CQVDS_3DModelCalib>("MODEL");
    EXPECT_EQ(ds->typeCode, kQVDSType3DModelCalib);
    CodeSet s = Common();
    AddRW(s, {kQVReqOptionsA, kQVReqOptionsC, kQVReqIdList, kQVReqModelRef, kQVReqModelList});
    s.read.insert(kQVReqModelListPtr);
    AddImg(s, 1);
    AddImg(s, 5);
    ExpectAnswers(ds->Items(), s);
  }
  {
    SCOPED_TRACE("round cave");
    auto ds = Create<CQVDS_RoundCaveCalib>("CAVE");
    EXPECT_EQ(ds->typeCode, kQVDSTypeRoundCaveCalib);
    CodeSet s = Common();
    AddRW(s, {kQVReqPairList, kQVReqOptionsD, kQVReqCaveParam, kQVReqCaveParam2});
    AddImg(s, 2, /*state=*/false);
    ExpectAnswers(ds->Items(), s);
  }
}

// Owner-only format writes, per class and buffer: (class, code, owner only).
TEST_F(QVDS_OtherCalibsTest, FormatWritesOfTheOwnersBuffers) {
  struct Case {
    const char* name;
    std::function<CQVEntityRef<CQVItemDataSet>()> make;
    uint32_t code;
    bool ownerOnly;
  };
  int n = 0;
  const auto single = [&] { return CQVEntityRef<CQVItemDataSet>(Create<CQVDS_SingleCalib>(("S" + std::to_string(n++)).c_str())); };
  const auto scatter = [&] { return CQVEntityRef<CQVItemDataSet>(Create<CQVDS_ScatterCalib>(("C" + std::to_string(n++)).c_str())); };
  const auto model = [&] { return CQVEntityRef<CQVItemDataSet>(Create<CQVDS_3DModelCalib>(("M" + std::to_string(n++)).c_str())); };
  const auto cave = [&] { return CQVEntityRef<CQVItemDataSet>(Create<CQVDS_RoundCaveCalib>(("R" + std::to_string(n++)).c_str())); };
  const Case cases[] = {
      {"single 48", single, ImgCode(0, 2), false},  {"single 52", single, ImgCode(1, 2), true},
      {"single 56", single, ImgCode(2, 2), true},   {"single 60", single, ImgCode(3, 2), false},
      {"single 72", single, ImgCode(6, 2), true},   {"scatter 52", scatter, ImgCode(1, 2), true},
      {"scatter 56", scatter, ImgCode(2, 2), true}, {"model 52", model, ImgCode(1, 2), false},
      {"model 68", model, ImgCode(5, 2), false},    {"cave 56", cave, ImgCode(2, 2), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ds = c.make();
    EXPECT_EQ(ds->Write(c.code, FormatBuffer(), other_.Get()), c.ownerOnly ? 0 : 1);
    EXPECT_EQ(ds->Write(c.code, FormatBuffer(), owner_.Get()), 1);
  }
}

TEST_F(QVDS_OtherCalibsTest, SingleRequestTable) {
  using Row = QVRequestRow<CQVDS_SingleCalib>;
  const std::vector<Row> rows = {
      {.name = "54 is read only", .code = ImgCode(2, 0), .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = -1, .mask = 0, .buffer = [this] { return Slot(); }},
      {.name = "56 by another agent", .code = ImgCode(2, 2), .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0, .buffer = [this] { return FormatBuffer(); }},
      {.name = "56 by the owner", .code = ImgCode(2, 2), .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return FormatBuffer(); },
       .check = [](CQVDS_SingleCalib& ds) { EXPECT_EQ(ds.images[2].frames.count, 1u); }},
      {.name = "117 is not answered", .code = kQVReqChangeMask, .dir = kQVItemRead, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = -1, .mask = 0, .buffer = [this] { return Slot(); }},
      {.name = "135 null clears the scale", .code = kQVReqScaleParam, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 1, .mask = 0,
       .setup = [](CQVDS_SingleCalib& ds) { ds.scaleParam.plain.values[0] = 7; },
       .check = [](CQVDS_SingleCalib& ds) { EXPECT_EQ(ds.scaleParam.plain.values[0], 0); }},
  };
  RunTable<CQVDS_SingleCalib>(rows, [this](const char* name) { return Create<CQVDS_SingleCalib>(name); });
}

TEST_F(QVDS_OtherCalibsTest, ScatterItems) {
  using Row = QVRequestRow<CQVDS_ScatterCalib>;
  const std::vector<Row> rows = {
      {.name = "56 by another agent", .code = ImgCode(2, 2), .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0, .buffer = [this] { return FormatBuffer(); }},
      {.name = "133 copies the list in", .code = kQVReqScatterList, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] {
         auto list = std::make_unique<CQVArrayT<SQVScatterEntry>>();
         SQVScatterEntry e;
         e.words[0] = 9;
         list->Append(&e);
         list->Append(&e);
         return Keep(std::move(list));
       },
       .check = [](CQVDS_ScatterCalib& ds) {
         ASSERT_EQ(ds.scatterList.Count(), 2u);
         EXPECT_EQ(ds.scatterList[1].words[0], 9);
       }},
      {.name = "133 null empties the list", .code = kQVReqScatterList, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = true, .result = 1, .mask = 0,
       .setup = [](CQVDS_ScatterCalib& ds) { ds.scatterList.Append(); },
       .check = [](CQVDS_ScatterCalib& ds) { EXPECT_EQ(ds.scatterList.Count(), 0u); }},
      {.name = "134 null restores the defaults", .code = kQVReqScatterParam, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 1, .mask = 0,
       .setup = [](CQVDS_ScatterCalib& ds) { ds.scatterParam.count = 0; },
       .check = [](CQVDS_ScatterCalib& ds) {
         EXPECT_EQ(ds.scatterParam.factors[0], 1.0f);
         EXPECT_EQ(ds.scatterParam.factors[1], 1000.0f);
         EXPECT_EQ(ds.scatterParam.factors[26], 1.0f);
         EXPECT_EQ(ds.scatterParam.count, 5);
         EXPECT_EQ(ds.scatterParam.count2, 4);
         EXPECT_EQ(ds.scatterParam.reserved, 0);
       }},
      {.name = "46 is not answered", .code = ImgCode(0, 0), .dir = kQVItemRead, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = -1, .mask = 0, .buffer = [this] { return Slot(); }},
  };
  RunTable<CQVDS_ScatterCalib>(rows, [this](const char* name) { return Create<CQVDS_ScatterCalib>(name); });
}

TEST_F(QVDS_OtherCalibsTest, ModelItems) {
  using Row = QVRequestRow<CQVDS_3DModelCalib>;
  const std::vector<Row> rows = {
      {.name = "96 null restores 0, 1, 4", .code = kQVReqModelRef, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 1, .mask = 0, .setup = [](CQVDS_3DModelCalib& ds) { ds.modelRef.id = 8; },
       .check = [](CQVDS_3DModelCalib& ds) {
         EXPECT_EQ(ds.modelRef.id, 0);
         EXPECT_EQ(ds.modelRef.kind, 1);
         EXPECT_EQ(ds.modelRef.count, 4);
       }},
      {.name = "181 copies the models out", .code = kQVReqModelList, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [](CQVDS_3DModelCalib& ds) { ds.modelList.entries.Append()->id = 3; },
       .buffer = [this] { return Keep(std::make_unique<SQVModelList>()); },
       .check = [this](CQVDS_3DModelCalib&) {
         const auto* out = static_cast<SQVModelList*>(kept_.back().get());
         ASSERT_EQ(out->entries.Count(), 1u);
         EXPECT_EQ(out->entries[0].id, 3);
       }},
      {.name = "181 null clears the models", .code = kQVReqModelList, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 1, .mask = 0,
       .setup = [](CQVDS_3DModelCalib& ds) { ds.modelList.entries.Append(); },
       .check = [](CQVDS_3DModelCalib& ds) { EXPECT_EQ(ds.modelList.entries.Count(), 0u); }},
      {.name = "182 gives the record's address", .code = kQVReqModelListPtr, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] { return Slot(); },
       .check = [this](CQVDS_3DModelCalib& ds) { EXPECT_EQ(slots_.back(), static_cast<void*>(&ds.modelList)); }},
      {.name = "20 is not answered", .code = kQVReqPairList, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = true, .result = -1, .mask = 0},
  };
  RunTable<CQVDS_3DModelCalib>(rows, [this](const char* name) { return Create<CQVDS_3DModelCalib>(name); });
}

TEST_F(QVDS_OtherCalibsTest, RoundCaveGivesOneRecordUnderBothCodes) {
  auto ds = Create<CQVDS_RoundCaveCalib>("CAVE");
  SQVCaveParam in;
  in.values[3] = 2.5;
  in.words[7] = 11;
  ASSERT_EQ(ds->Write(kQVReqCaveParam2, &in, other_.Get()), 1);
  SQVCaveParam a, b;
  ASSERT_EQ(ds->Read(kQVReqCaveParam, &a, other_.Get()), 1);
  ASSERT_EQ(ds->Read(kQVReqCaveParam2, &b, owner_.Get()), 1);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  EXPECT_EQ(a.values[3], 2.5);
  EXPECT_EQ(a.words[7], 11);
  // Its image buffer's state is not answered; the frame index is.
  int32_t index = 5;
  EXPECT_EQ(ds->Read(ImgCode(2, 0), &index, other_.Get()), -1);
  EXPECT_EQ(ds->Read(ImgCode(2, 3), &index, other_.Get()), 1);
  EXPECT_EQ(index, -1);
}

TEST_F(QVDS_OtherCalibsTest, CreateSetsTheProgressAndCloseRestoresEveryItem) {
  auto ds = Create<CQVDS_ScatterCalib>("SCATTER");
  EXPECT_EQ(ds->progress.range, 100);
  EXPECT_EQ(ds->progress.value, 0);
  EXPECT_EQ(ds->progress.step, 10);
  EXPECT_EQ(ds->progress.position, 0);
  int32_t e = 0;
  ASSERT_EQ(ds->Open(&e), 1) << e;
  ds->progress.value = 40;
  ds->calibRef.id = 3;
  ds->cameraList.Append();
  ds->scatterList.Append();
  ds->scatterParam.count = 1;
  const SQVImgFormat f = Format(4, 2, 2);
  ASSERT_EQ(ds->images[1].Create(&f, 1), 1);
  ASSERT_EQ(ds->Close(1000), 1);
  EXPECT_EQ(ds->progress.value, 0);
  EXPECT_EQ(ds->calibRef.id, -1);
  EXPECT_EQ(ds->calibRef.kind, 7);
  EXPECT_EQ(ds->cameraList.Count(), 0u);
  EXPECT_EQ(ds->scatterList.Count(), 0u);
  EXPECT_EQ(ds->scatterParam.count, 5);
  EXPECT_EQ(ds->images[1].frames.count, 0u);
  EXPECT_EQ(ds->images[1].iCurrent, -1);
}

TEST_F(QVDS_OtherCalibsTest, NetworkAnswersItsCodesOnly) {
  auto ds = Create<CQVDS_NetCalib>("NET");
  EXPECT_EQ(ds->typeCode, kQVDSTypeNetCalib);
  CodeSet s;
  AddRW(s, {kQVReqCalibRef, kQVReqCalibRef2, kQVReqProgress, kQVReqCalibStatus, kQVReqCurrentFrame,
            kQVReqImgFormat, kQVReqFrameIndex, kQVReqManualMP, kQVReqNetSelection, kQVReqCtrlA, kQVReqCtrlB,
            kQVReqCtrlBRef, kQVReqNetDisplays, kQVReqNetState, kQVReqNetSummary, kQVReqNetOptions,
            kQVReqCalibSetEntry});
  s.read.insert({kQVReqImgBufferState, kQVReqManualMPPtr, kQVReqMaskImageListPtr, kQVReqNetDisplaysPtr,
                 kQVReqNetSummaryPtr, kQVReqCalibSetEntryPtr});
  ExpectAnswers(ds->Items(), s);
}

TEST_F(QVDS_OtherCalibsTest, NetworkRequestTable) {
  using Row = QVRequestRow<CQVDS_NetCalib>;
  // A GUI control record with 16 leading bytes and 5 bytes of work data.
  const auto ctrlRecord = [this] {
    auto rec = std::make_unique<SQVUMA_GUICtrlData>();
    *rec = SQVUMA_GUICtrlData{};
    EXPECT_EQ(rec->CreateInitBuffer(3, nullptr, 0), 1);
    static uint8_t work[5] = {1, 2, 3, 4, 5};
    rec->workSize = 5;
    rec->workBuffer = work;
    return rec;
  };
  const auto addressOf = [this](void* record) {
    slots_.push_back(record);
    return static_cast<void*>(&slots_.back());
  };
  const std::vector<Row> rows = {
      {.name = "3 by another agent", .code = kQVReqNetSelection, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 0, .mask = 0},
      {.name = "3 by the owner takes the record's head and work data", .code = kQVReqNetSelection,
       .dir = kQVItemWrite, .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this, ctrlRecord, addressOf] {
         auto rec = ctrlRecord();
         SQVUMA_GUICtrlData* raw = rec.get();
         ctrl_.push_back(std::move(rec));
         return addressOf(raw);
       },
       .check = [this](CQVDS_NetCalib& ds) {
         EXPECT_EQ(std::memcmp(ds.netSelection.head, ctrl_.back().get(), 16), 0);
         ASSERT_EQ(ds.netSelection.list.Count(), 5u);
         EXPECT_EQ(ds.netSelection.list[4], 5);
       }},
      {.name = "3 with a null address clears", .code = kQVReqNetSelection, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [](CQVDS_NetCalib& ds) {
         ds.netSelection.head[0] = 9;
         ds.netSelection.list.Append();
       },
       .buffer = [addressOf] { return addressOf(nullptr); },
       .check = [](CQVDS_NetCalib& ds) {
         EXPECT_EQ(ds.netSelection.head[0], 0);
         EXPECT_EQ(ds.netSelection.list.Count(), 0u);
       }},
      {.name = "138 gives the address of an empty list", .code = kQVReqMaskImageListPtr, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Slot(); },
       .check = [this](CQVDS_NetCalib& ds) {
         EXPECT_EQ(slots_.back(), static_cast<void*>(&ds.maskImages));
         EXPECT_EQ(ds.maskImages.Count(), 0u);
       }},
      {.name = "137 is not answered", .code = kQVReqMaskImageList, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = true, .result = -1, .mask = 0},
      {.name = "155 null restores 0, -1", .code = kQVReqNetState, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 1, .mask = 0, .setup = [](CQVDS_NetCalib& ds) { ds.netState.index = 4; },
       .check = [](CQVDS_NetCalib& ds) {
         EXPECT_EQ(ds.netState.value, 0);
         EXPECT_EQ(ds.netState.index, -1);
       }},
      {.name = "174 null restores 3 in the last word", .code = kQVReqNetOptions, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 1, .mask = 0,
       .setup = [](CQVDS_NetCalib& ds) { ds.netOptions.blockC[4] = 0; },
       .check = [](CQVDS_NetCalib& ds) { EXPECT_EQ(ds.netOptions.blockC[4], 3); }},
      {.name = "82 takes the record at the address", .code = kQVReqCtrlBRef, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this, ctrlRecord, addressOf] {
         auto rec = ctrlRecord();
         rec->workSize = 0;
         rec->workBuffer = nullptr;
         SQVUMA_GUICtrlData* raw = rec.get();
         ctrl_.push_back(std::move(rec));
         return addressOf(raw);
       },
       .check = [](CQVDS_NetCalib& ds) {
         EXPECT_EQ(ds.ctrlB.type, 3u);
         EXPECT_NE(ds.ctrlB.initBuffer, nullptr);
       }},
      {.name = "117 is not answered", .code = kQVReqChangeMask, .dir = kQVItemRead, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = -1, .mask = 0, .buffer = [this] { return Slot(); }},
  };
  RunTable<CQVDS_NetCalib>(rows, [this](const char* name) { return Create<CQVDS_NetCalib>(name); });
  // The work data are the test's own; only the init buffers are released.
  for (auto& rec : ctrl_) {
    rec->workSize = 0;
    rec->workBuffer = nullptr;
    rec->Assign(nullptr);
  }
}

}  // namespace
