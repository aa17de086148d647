// The GUI data set: its request table, the interaction gate, the owner's
// doorbell, the two change masks, installing records and its life cycle.

#include "core/records/datasets/QVDS_GUIData.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/datasets/tests/QVDataSetTableSupport.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/params/QVDSPParams.h"

namespace {

constexpr uint32_t kTypeA = kQVGUICtrlSevenInts;  // record 0
constexpr uint32_t kTypeB = kQVGUICtrlManualMP;     // record 1

// Control records the test owns (freed at the end, whatever the data set
// took).
struct OwnedRecord {
  SQVUMA_GUICtrlData d{};
  // Type 0: an empty record (a destination that takes any type).
  explicit OwnedRecord(uint32_t type, uint8_t fill = 0) {
    if (type == 0) return;
    std::vector<uint8_t> bytes(QVGetCtrlInitSize(type), fill);
    EXPECT_EQ(d.CreateInitBuffer(type, bytes.data(), bytes.size()), 1);
  }
  ~OwnedRecord() { QVDestroy(&d); }
};

struct OwnedRecordArray {
  CQVArrayT<SQVUMA_GUICtrlData> a;
  explicit OwnedRecordArray(std::initializer_list<uint32_t> types) {
    for (uint32_t t : types) {
      SQVUMA_GUICtrlData* slot = a.Append();
      *slot = SQVUMA_GUICtrlData{};
      EXPECT_EQ(slot->CreateInitBuffer(t, nullptr, 0), 1);
    }
  }
  ~OwnedRecordArray() {
    for (auto& r : a) QVDestroy(&r);
  }
};

class QVDS_GUIDataTest : public QVDataSetTableTest {
 protected:
  void TearDown() override {
    records_.clear();
    arrays_.clear();
    QVDataSetTableTest::TearDown();
  }

  CQVEntityRef<CQVDS_GUIData> Make(const char* name = "Owner_GUIDATA_1") {
    return Create<CQVDS_GUIData, CQVDSP_GUIData>(name, [](CQVDSP_GUIData& p) {
      p.hWnd = 0x1234;
      p.tInteraction = 7;
    });
  }

  // Records 0 (type A) and 1 (type B) installed by the owner, the
  // interaction open, the owner asking to be rung.
  void Open(CQVDS_GUIData& ds, int32_t notifyOwner = 1) {
    OwnedRecordArray records{kTypeA, kTypeB};
    ASSERT_EQ(ds.Write(kQVReqCtrlRecords, &records.a, owner_.Get()), 1);
    SQVGUIDataDesc desc;
    desc.bNotifyOwner = notifyOwner;
    ASSERT_EQ(ds.Write(kQVReqGUIDataDesc, &desc, owner_.Get()), 1);
  }

  SQVUMA_GUICtrlData* Record(uint32_t type, uint8_t fill = 0) {
    records_.push_back(std::make_unique<OwnedRecord>(type, fill));
    return &records_.back()->d;
  }
  // An index record for 104 (value: keep flag or notification value) or 113.
  SQVGUICtrlIndexRecord* Index(int32_t index, void* record, int32_t value = 0) {
    indexRecords_.push_back(SQVGUICtrlIndexRecord{index, 0, record, value, 0});
    return &indexRecords_.back();
  }
  template <typename T>
  T* Value(T v) {
    auto p = std::make_shared<T>(v);
    values_.push_back(p);
    return p.get();
  }

  std::deque<std::unique_ptr<OwnedRecord>> records_;
  std::deque<std::unique_ptr<OwnedRecordArray>> arrays_;
  std::deque<SQVGUICtrlIndexRecord> indexRecords_;
  std::vector<std::shared_ptr<void>> values_;
};

using Row = QVRequestRow<CQVDS_GUIData>;

TEST_F(QVDS_GUIDataTest, RequestTable) {
  auto open = [this](CQVDS_GUIData& ds) { Open(ds); };
  auto openQuiet = [this](CQVDS_GUIData& ds) { Open(ds, 0); };
  auto openMarked = [this](CQVDS_GUIData& ds) {
    Open(ds);
    ds.fChanged = 0x3;
  };
  auto typeA = [this] { return static_cast<void*>(Index(0, Record(kTypeA, 9), 42)); };
  static SQVGUIFrontendRequest frontendOut;
  const std::vector<Row> rows = {
      // 83: install.
      {.name = "83 owner installs, masks and value reset", .code = kQVReqCtrlRecords, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [&](CQVDS_GUIData& ds) {
         Open(ds);
         ds.fChanged = 0x5;
         ds.fChangedByOthers = 0x4;
         ds.tNotify = 3;
       },
       .buffer = [this] {
         arrays_.push_back(std::make_unique<OwnedRecordArray>(std::initializer_list<uint32_t>{kTypeB, kTypeB, kTypeA}));
         return static_cast<void*>(&arrays_.back()->a);
       },
       .check = [this](CQVDS_GUIData& ds) {
         EXPECT_EQ(ds.ctrlData.count, 3u);
         EXPECT_EQ(ds.ctrlData[2].type, kTypeA);
         EXPECT_EQ(ds.tNotify, 1);
         EXPECT_EQ(ds.fChangedByOthers, 0u);
         EXPECT_EQ(ds.iNotifyValue, 0);
         EXPECT_EQ(arrays_.back()->a.count, 0u) << "the caller's records were moved in";
       }},
      {.name = "83 by another agent", .code = kQVReqCtrlRecords, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0, .setup = open,
       .buffer = [this] {
         arrays_.push_back(std::make_unique<OwnedRecordArray>(std::initializer_list<uint32_t>{kTypeA}));
         return static_cast<void*>(&arrays_.back()->a);
       }},
      {.name = "83 without the caller's array", .code = kQVReqCtrlRecords, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = true, .result = -1, .mask = 0, .setup = open},
      {.name = "83 read", .code = kQVReqCtrlRecords, .dir = kQVItemRead, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = 0, .mask = 0, .setup = open,
       .buffer = [this] { return static_cast<void*>(Value<int64_t>(0)); }},
      // 104 write.
      {.name = "104 front-end write marks both masks and rings", .code = kQVReqCtrlRecord, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0x1, .doorbells = 1, .setup = open,
       .buffer = typeA,
       .check = [](CQVDS_GUIData& ds) {
         EXPECT_EQ(ds.fChangedByOthers, 0x1u);
         EXPECT_EQ(ds.iNotifyValue, 42);
         EXPECT_EQ(ds.ctrlData[0].initBuffer[0], 9);
       }},
      {.name = "104 owner write marks nothing", .code = kQVReqCtrlRecord, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0, .setup = open, .buffer = typeA,
       .check = [](CQVDS_GUIData& ds) { EXPECT_EQ(ds.fChangedByOthers, 0u); }},
      {.name = "104 without doorbell", .code = kQVReqCtrlRecord, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0x1, .doorbells = 0, .setup = openQuiet, .buffer = typeA},
      {.name = "104 type mismatch", .code = kQVReqCtrlRecord, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0, .setup = open,
       .buffer = [this] { return static_cast<void*>(Index(0, Record(kTypeB))); }},
      {.name = "104 while the interaction moved on", .code = kQVReqCtrlRecord, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0,
       .setup = [&](CQVDS_GUIData& ds) {
         Open(ds);
         ds.tNotify = 2;
       },
       .buffer = typeA},
      {.name = "104 index outside", .code = kQVReqCtrlRecord, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = -1, .mask = 0, .setup = open,
       .buffer = [this] { return static_cast<void*>(Index(2, Record(kTypeA))); }},
      {.name = "104 without a record", .code = kQVReqCtrlRecord, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = -1, .mask = 0, .setup = open,
       .buffer = [this] { return static_cast<void*>(Index(0, nullptr)); }},
      {.name = "104 null buffer", .code = kQVReqCtrlRecord, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 0, .mask = 0, .setup = open},
      // 104 read.
      {.name = "104 read by another clears its bit", .code = kQVReqCtrlRecord, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0x2, .setup = openMarked,
       .buffer = [this] { return static_cast<void*>(Index(0, Record(0), 0)); }},
      {.name = "104 read by another with keep flag", .code = kQVReqCtrlRecord, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0x3, .setup = openMarked,
       .buffer = [this] { return static_cast<void*>(Index(0, Record(kTypeA), 1)); }},
      {.name = "104 read by the owner keeps the bit", .code = kQVReqCtrlRecord, .dir = kQVItemRead,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0x3, .setup = openMarked,
       .buffer = [this] { return static_cast<void*>(Index(1, Record(kTypeB), 0)); }},
      {.name = "104 read into another type", .code = kQVReqCtrlRecord, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0x3, .setup = openMarked,
       .buffer = [this] { return static_cast<void*>(Index(0, Record(kTypeB), 0)); }},
      {.name = "104 read outside", .code = kQVReqCtrlRecord, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = -1, .mask = 0x3, .setup = openMarked,
       .buffer = [this] { return static_cast<void*>(Index(-1, Record(0), 0)); }},
      // 107, 113.
      {.name = "107 count", .code = kQVReqCtrlCount, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = open,
       .buffer = [this] { return static_cast<void*>(Value<int32_t>(-1)); }},
      {.name = "113 owner's in-place access clears the bit", .code = kQVReqCtrlRecordPtr, .dir = kQVItemRead,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0x1, .setup = openMarked,
       .buffer = [this] { return static_cast<void*>(Index(1, nullptr)); }},
      {.name = "113 by another keeps the bit", .code = kQVReqCtrlRecordPtr, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0x3, .setup = openMarked,
       .buffer = [this] { return static_cast<void*>(Index(1, nullptr)); }},
      {.name = "113 refused to a writer once the interaction ended", .code = kQVReqCtrlRecordPtr,
       .dir = kQVItemRead, .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [&](CQVDS_GUIData& ds) {
         Open(ds);
         ds.tNotify = 4;
       },
       .buffer = [this] { return static_cast<void*>(Index(0, nullptr)); }, .resultExclusive = 0},
      {.name = "113 outside", .code = kQVReqCtrlRecordPtr, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = -1, .mask = 0, .setup = open,
       .buffer = [this] { return static_cast<void*>(Index(2, nullptr)); }},
      // 115.
      {.name = "115 written by another marks bit 10 without ringing", .code = kQVReqFrontendRequest,
       .dir = kQVItemWrite, .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0x400,
       .doorbells = 0, .setup = open,
       .buffer = [] {
         static SQVGUIFrontendRequest in;
         in.iAgentId = 17;
         in.bByOwner = 1;
         return static_cast<void*>(&in);
       },
       .check = [](CQVDS_GUIData& ds) {
         EXPECT_EQ(ds.frontend.iAgentId, 17);
         EXPECT_EQ(ds.frontend.bByOwner, 0);
         EXPECT_EQ(ds.fChangedByOthers, 0x400u);
       }},
      {.name = "115 written by the owner", .code = kQVReqFrontendRequest, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0, .setup = open,
       .buffer = [] {
         static SQVGUIFrontendRequest in;
         return static_cast<void*>(&in);
       },
       .check = [](CQVDS_GUIData& ds) { EXPECT_EQ(ds.frontend.bByOwner, 1); }},
      {.name = "115 null resets", .code = kQVReqFrontendRequest, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = true, .result = 1, .mask = 0, .setup = open,
       .check = [](CQVDS_GUIData& ds) {
         EXPECT_EQ(ds.frontend.iAgentId, -1);
         EXPECT_EQ(ds.frontend.hWnd, platform::messages::kNoWindow);
         EXPECT_EQ(ds.frontend.tInteraction, kQVGUIInteractionNone);
         EXPECT_EQ(ds.frontend.entries.count, 0u);
       }},
      {.name = "115 owner's read clears bit 10", .code = kQVReqFrontendRequest, .dir = kQVItemRead,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0x1,
       .setup = [&](CQVDS_GUIData& ds) {
         Open(ds);
         ds.fChanged = 0x401;
       },
       .buffer = [] { return static_cast<void*>(&frontendOut); },
       .check = [](CQVDS_GUIData&) {
         EXPECT_EQ(frontendOut.hWnd, 0x1234u);
         EXPECT_EQ(frontendOut.tInteraction, 7);
       }},
      {.name = "115 another's read keeps it", .code = kQVReqFrontendRequest, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0x401,
       .setup = [&](CQVDS_GUIData& ds) {
         Open(ds);
         ds.fChanged = 0x401;
       },
       .buffer = [] { return static_cast<void*>(&frontendOut); }},
      // 117, 118, 119.
      {.name = "117 read", .code = kQVReqChangeMask, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0x3, .setup = openMarked,
       .buffer = [this] { return static_cast<void*>(Value<uint32_t>(0)); }},
      {.name = "117 written by another", .code = kQVReqChangeMask, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0x3, .setup = openMarked,
       .buffer = [this] { return static_cast<void*>(Value<uint32_t>(0x80)); }},
      {.name = "117 written by the owner", .code = kQVReqChangeMask, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0x80, .setup = openMarked,
       .buffer = [this] { return static_cast<void*>(Value<uint32_t>(0x80)); }},
      {.name = "118 by another ORs into both masks and rings", .code = kQVReqChangeBits, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0x33, .doorbells = 1,
       .setup = openMarked, .buffer = [this] { return static_cast<void*>(Value<uint32_t>(0x30)); },
       .check = [](CQVDS_GUIData& ds) { EXPECT_EQ(ds.fChangedByOthers, 0x30u); }},
      {.name = "118 by the owner ORs into the mask only", .code = kQVReqChangeBits, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0x33, .setup = openMarked,
       .buffer = [this] { return static_cast<void*>(Value<uint32_t>(0x30)); },
       .check = [](CQVDS_GUIData& ds) { EXPECT_EQ(ds.fChangedByOthers, 0u); }},
      {.name = "118 without bits", .code = kQVReqChangeBits, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 0, .mask = 0x3, .setup = openMarked},
      {.name = "119 by another", .code = kQVReqChangedByOthers, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0,
       .setup = [&](CQVDS_GUIData& ds) {
         Open(ds);
         ds.fChangedByOthers = 0x6;
       },
       .buffer = [this] { return static_cast<void*>(Value<uint32_t>(0)); }},
      {.name = "119 by the owner reads and clears", .code = kQVReqChangedByOthers, .dir = kQVItemRead,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [&](CQVDS_GUIData& ds) {
         Open(ds);
         ds.fChangedByOthers = 0x6;
       },
       .buffer = [this] { return static_cast<void*>(Value<uint32_t>(0)); },
       .check = [](CQVDS_GUIData& ds) { EXPECT_EQ(ds.fChangedByOthers, 0u); }},
      // 120.
      {.name = "120 owner's read clears bit 11", .code = kQVReqNotifyState, .dir = kQVItemRead,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0x1,
       .setup = [&](CQVDS_GUIData& ds) {
         Open(ds);
         ds.fChanged = 0x801;
       },
       .buffer = [this] { return static_cast<void*>(Value<int32_t>(-1)); }},
      {.name = "120 another's read keeps it", .code = kQVReqNotifyState, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0x801,
       .setup = [&](CQVDS_GUIData& ds) {
         Open(ds);
         ds.fChanged = 0x801;
       },
       .buffer = [this] { return static_cast<void*>(Value<int32_t>(-1)); }},
      {.name = "120 front-end notification", .code = kQVReqNotifyState, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0x800, .doorbells = 1,
       .setup = [&](CQVDS_GUIData& ds) {
         Open(ds);
         ds.iNotifyValue = 9;
       },
       .buffer = [this] { return static_cast<void*>(Value<int32_t>(2)); },
       .check = [](CQVDS_GUIData& ds) {
         EXPECT_EQ(ds.tNotify, 2);
         EXPECT_EQ(ds.iNotifyValue, 0);
         EXPECT_EQ(ds.fChangedByOthers, 0x800u);
       }},
      {.name = "120 front-end notification after the interaction moved on", .code = kQVReqNotifyState,
       .dir = kQVItemWrite, .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0,
       .setup = [&](CQVDS_GUIData& ds) {
         Open(ds);
         ds.tNotify = 2;
       },
       .buffer = [this] { return static_cast<void*>(Value<int32_t>(4)); }},
      {.name = "120 the owner reopens", .code = kQVReqNotifyState, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [&](CQVDS_GUIData& ds) {
         Open(ds);
         ds.tNotify = 2;
       },
       .buffer = [this] { return static_cast<void*>(Value<int32_t>(1)); },
       .check = [](CQVDS_GUIData& ds) { EXPECT_EQ(ds.tNotify, 1); }},
      {.name = "120 null", .code = kQVReqNotifyState, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = true, .result = 1, .mask = 0, .setup = open,
       .check = [](CQVDS_GUIData& ds) { EXPECT_EQ(ds.tNotify, 0); }},
      // 169, 173.
      {.name = "169 written by another", .code = kQVReqGUIDataDesc, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0, .setup = open,
       .buffer = [] {
         static SQVGUIDataDesc d;
         return static_cast<void*>(&d);
       }},
      {.name = "169 null restores the defaults", .code = kQVReqGUIDataDesc, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = true, .result = 1, .mask = 0, .setup = open,
       .check = [](CQVDS_GUIData& ds) {
         EXPECT_EQ(ds.desc.bNotifyOwner, 0);
         EXPECT_EQ(ds.desc.tInteraction, 50);
         EXPECT_EQ(ds.desc.iDataSetId, -1);
       }},
      {.name = "169 read", .code = kQVReqGUIDataDesc, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = open,
       .buffer = [] {
         static SQVGUIDataDesc d;
         return static_cast<void*>(&d);
       }},
      {.name = "173 written by another", .code = kQVReqNotifyValue, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = open,
       .buffer = [this] { return static_cast<void*>(Value<int32_t>(33)); },
       .check = [](CQVDS_GUIData& ds) { EXPECT_EQ(ds.iNotifyValue, 33); }},
      {.name = "173 null", .code = kQVReqNotifyValue, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 1, .mask = 0, .setup = open,
       .check = [](CQVDS_GUIData& ds) { EXPECT_EQ(ds.iNotifyValue, 0); }},
      // Codes the class does not answer.
      {.name = "unknown code read", .code = kQVReqResourcePolicy, .dir = kQVItemRead,
       .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = -1, .mask = 0, .setup = open,
       .buffer = [this] { return static_cast<void*>(Value<int64_t>(0)); }},
      {.name = "unknown code written", .code = kQVReqForgetAgent, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = -1, .mask = 0, .setup = open,
       .buffer = [this] { return static_cast<void*>(Value<int64_t>(0)); }},
  };
  RunTable<CQVDS_GUIData>(rows, [this](const char* name) { return Make(name); });
  QVReleaseInteractionEntries(frontendOut.entries);
}

TEST_F(QVDS_GUIDataTest, FrontEndInputIsAcceptedOnlyAfterTheOwnerReopensTheInteraction) {
  auto ds = Make();
  Open(*ds);
  ds->tNotify = 2;
  SQVGUICtrlIndexRecord write{1, 0, Record(kTypeB, 5), 11, 0};
  EXPECT_EQ(ds->Write(kQVReqCtrlRecord, &write, other_.Get()), 0);
  EXPECT_EQ(ds->fChanged, 0u);
  EXPECT_EQ(ds->fChangedByOthers, 0u);
  int32_t open = 1;
  ASSERT_EQ(ds->Write(kQVReqNotifyState, &open, owner_.Get()), 1);
  EXPECT_EQ(ds->Write(kQVReqCtrlRecord, &write, other_.Get()), 1);
  EXPECT_EQ(ds->fChanged, 0x2u);
  EXPECT_EQ(ds->fChangedByOthers, 0x2u);
  EXPECT_EQ(ds->ctrlData[1].initBuffer[0], 5);
}

TEST_F(QVDS_GUIDataTest, TypeMismatchLeavesRecordAndMasksUnchanged) {
  auto ds = Make();
  Open(*ds);
  const uint8_t before = ds->ctrlData[0].initBuffer[0];
  SQVGUICtrlIndexRecord write{0, 0, Record(kTypeB, 77), 1, 0};
  EXPECT_EQ(ds->Write(kQVReqCtrlRecord, &write, other_.Get()), 0);
  EXPECT_EQ(ds->ctrlData[0].type, kTypeA);
  EXPECT_EQ(ds->ctrlData[0].initBuffer[0], before);
  EXPECT_EQ(ds->fChanged, 0u);
  EXPECT_EQ(ds->fChangedByOthers, 0u);
  EXPECT_EQ(ds->iNotifyValue, 0);
}

// The owner is rung once per accepted write; a ring still waiting at the
// tail of its queue is not repeated.
TEST_F(QVDS_GUIDataTest, DoorbellIsPostedPerAcceptedWriteButNotRepeatedAtTheQueueTail) {
  auto ds = Make();
  Open(*ds, 1);
  Drain(owner_.Get());
  SQVGUICtrlIndexRecord write{0, 0, Record(kTypeA), 1, 0};
  ASSERT_EQ(ds->Write(kQVReqCtrlRecord, &write, other_.Get()), 1);
  ASSERT_EQ(ds->Write(kQVReqCtrlRecord, &write, other_.Get()), 1);
  EXPECT_EQ(owner_->QueuedCount(), 1) << "the second ring found the first at the tail";
  ASSERT_EQ(owner_->PostRequest(kQVTestWork, 1000, nullptr, nullptr), 1);
  uint32_t bits = 0x10;
  ASSERT_EQ(ds->Write(kQVReqChangeBits, &bits, other_.Get()), 1);
  int32_t code = 0;
  void* pointer = nullptr;
  std::vector<std::pair<int32_t, void*>> queued;
  while (owner_->PopRequest(&code, &pointer, nullptr) == 1) queued.emplace_back(code, pointer);
  void* const idPointer = reinterpret_cast<void*>(static_cast<intptr_t>(ds->id));
  const std::vector<std::pair<int32_t, void*>> expected = {
      {kQVAgentReqGUIDataChanged, idPointer}, {kQVTestWork, nullptr}, {kQVAgentReqGUIDataChanged, idPointer}};
  EXPECT_EQ(queued, expected);
  // A refused write rings nobody; the owner's own writes neither.
  ds->tNotify = 3;
  EXPECT_EQ(ds->Write(kQVReqCtrlRecord, &write, other_.Get()), 0);
  ASSERT_EQ(ds->Write(kQVReqChangeBits, &bits, owner_.Get()), 1);
  EXPECT_EQ(owner_->QueuedCount(), 0);
}

TEST_F(QVDS_GUIDataTest, OwnerReadsTheBitsOthersSetOnceAndTheyAccumulateUntilThen) {
  auto ds = Make();
  Open(*ds, 0);
  uint32_t a = 0x1;
  uint32_t b = 0x40;
  ASSERT_EQ(ds->Write(kQVReqChangeBits, &a, other_.Get()), 1);
  ASSERT_EQ(ds->Write(kQVReqChangeBits, &b, other_.Get()), 1);
  ASSERT_EQ(ds->Write(kQVReqChangeBits, &b, owner_.Get()), 1);
  uint32_t out = 0;
  EXPECT_EQ(ds->Read(kQVReqChangedByOthers, &out, other_.Get()), 0);
  EXPECT_EQ(ds->Read(kQVReqChangedByOthers, &out, owner_.Get()), 1);
  EXPECT_EQ(out, 0x41u);
  EXPECT_EQ(ds->Read(kQVReqChangedByOthers, &out, owner_.Get()), 1);
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(ds->fChanged, 0x41u) << "the change mask is not the owner's read-and-clear";
}

TEST_F(QVDS_GUIDataTest, RecordBitsRepeatEveryThirtyTwoIndices) {
  EXPECT_EQ(CQVDS_GUIData::RecordBit(0), 0x1u);
  EXPECT_EQ(CQVDS_GUIData::RecordBit(9), 0x200u);
  EXPECT_EQ(CQVDS_GUIData::RecordBit(10), CQVDS_GUIData::kFrontendBit);
  EXPECT_EQ(CQVDS_GUIData::RecordBit(11), CQVDS_GUIData::kNotifyBit);
  EXPECT_EQ(CQVDS_GUIData::RecordBit(33), 0x2u);
}

TEST_F(QVDS_GUIDataTest, InstallingAnEmptyArrayReleasesEveryRecord) {
  auto ds = Make();
  Open(*ds);
  CQVArrayT<SQVUMA_GUICtrlData> none;
  EXPECT_EQ(ds->Write(kQVReqCtrlRecords, &none, owner_.Get()), 1);
  int32_t count = -1;
  EXPECT_EQ(ds->Read(kQVReqCtrlCount, &count, other_.Get()), 1);
  EXPECT_EQ(count, 0);
  SQVGUICtrlIndexRecord read{0, 0, Record(0), 0, 0};
  EXPECT_EQ(ds->Read(kQVReqCtrlRecord, &read, other_.Get()), -1);
}

TEST_F(QVDS_GUIDataTest, CreationTakesWindowTypeAndACopyOfTheEntries) {
  CQVDSP_GUIData p;
  p.core = QVTestCore();
  QVNextInstanceNumber(p.core, &p.id, 0);
  p.SetName("Owner_GUIDATA_2");
  p.pOwner = owner_.Get();
  p.hWnd = 0x99;
  p.tInteraction = 12;
  SQVGUIInteractionEntry* entry = p.entries.Append();
  *entry = SQVGUIInteractionEntry{};
  entry->ctrlType = kTypeA;
  entry->index = 3;
  ASSERT_EQ(entry->data.CreateInitBuffer(kTypeA, nullptr, 0), 1);
  auto ds = QVNewEntity<CQVDS_GUIData>();
  ASSERT_EQ(ds->Create(&p), 1) << p.error;
  ASSERT_EQ(ds->frontend.entries.count, 1u);
  EXPECT_EQ(ds->frontend.hWnd, 0x99u);
  EXPECT_EQ(ds->frontend.tInteraction, 12);
  EXPECT_EQ(ds->frontend.bByOwner, 0);
  EXPECT_EQ(ds->frontend.entries[0].index, 3);
  EXPECT_NE(ds->frontend.entries[0].data.initBuffer, entry->data.initBuffer) << "a copy, not shared buffers";
  QVDestroy(&entry->data);

  // Destruction restores every default.
  SQVGUIDataDesc desc;
  desc.bNotifyOwner = 1;
  ASSERT_EQ(ds->Write(kQVReqGUIDataDesc, &desc, owner_.Get()), 1);
  Open(*ds);
  EXPECT_EQ(ds->Destroy(), 1);
  EXPECT_EQ(ds->ctrlData.count, 0u);
  EXPECT_EQ(ds->frontend.entries.count, 0u);
  EXPECT_EQ(ds->frontend.iAgentId, -1);
  EXPECT_EQ(ds->frontend.tInteraction, 50);
  EXPECT_EQ(ds->tNotify, 0);
  EXPECT_EQ(ds->iNotifyValue, 5);
  EXPECT_EQ(ds->desc.bNotifyOwner, 0);
  EXPECT_EQ(ds->fChanged, 0u);
}

TEST_F(QVDS_GUIDataTest, CreationRefusesAParameterOfAnotherClass) {
  CQVDataSetCreateParam plain;
  plain.core = QVTestCore();
  QVNextInstanceNumber(plain.core, &plain.id, 0);
  plain.SetName("PLAIN_GUIDATA");
  plain.pOwner = owner_.Get();
  auto ds = QVNewEntity<CQVDS_GUIData>();
  EXPECT_EQ(ds->Create(&plain), -1);
  EXPECT_EQ(plain.error, kQVErrWrongParamContainer);
  EXPECT_EQ(ds->LifeState(), 0);
}

TEST_F(QVDS_GUIDataTest, TableIsWellFormed) { EXPECT_TRUE(Make()->Items().IsWellFormed()); }

}  // namespace
