// "APP": its request table, the behaviour-request slot that a waiting
// caller's request cannot be pushed out of, the clamped entry indices and
// creation from the start record.

#include "core/records/datasets/QVDS_AppFrontend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/datasets/tests/QVDataSetTableSupport.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/sync/QVReplySlot.h"

namespace {

class QVDS_AppFrontendTest : public QVDataSetTableTest {
 protected:
  // Window 0x77, two input entries (bytes 1 and 2) and one output entry
  // (byte 3).
  CQVEntityRef<CQVDS_AppFrontend> Make(const char* name = "APP") {
    return Create<CQVDS_AppFrontend, CQVDSP_AppFrontend>(name, [](CQVDSP_AppFrontend& p) {
      uint8_t inputs[2][kQVFrontendInputDefBytes];
      std::memset(inputs[0], 1, sizeof(inputs[0]));
      std::memset(inputs[1], 2, sizeof(inputs[1]));
      uint8_t output[kQVFrontendOutputDefBytes];
      std::memset(output, 3, sizeof(output));
      EXPECT_EQ(p.SetFrontend(0x77, 2, inputs, 1, output), 1);
    });
  }

  SQVFrontendDefRequest* Def(int32_t index, void* entry) {
    defs_.push_back(SQVFrontendDefRequest{index, 0, entry});
    return &defs_.back();
  }
  uint8_t* Entry(uint8_t fill) {
    entries_.push_back(std::vector<uint8_t>(kQVFrontendOutputDefBytes, fill));
    return entries_.back().data();
  }
  SQVUMA_BehaviourRequest* Request(uint32_t kind, SQVReplySlot* completion = nullptr) {
    requests_.push_back(SQVUMA_BehaviourRequest{});
    requests_.back().tKind = kind;
    requests_.back().pCompletion = completion;
    return &requests_.back();
  }
  template <typename T>
  T* Value(T v) {
    auto p = std::make_shared<T>(v);
    values_.push_back(p);
    return p.get();
  }

  std::deque<SQVFrontendDefRequest> defs_;
  std::deque<std::vector<uint8_t>> entries_;
  std::deque<SQVUMA_BehaviourRequest> requests_;
  std::vector<std::shared_ptr<void>> values_;
  SQVReplySlot waiting_{nullptr};
};

using Row = QVRequestRow<CQVDS_AppFrontend>;

TEST_F(QVDS_AppFrontendTest, RequestTable) {
  auto stored = [this](CQVDS_AppFrontend& ds) {
    ASSERT_EQ(ds.Write(kQVReqFrontendRequest, Request(2), owner_.Get()), 1);
  };
  auto storedWaiting = [this](CQVDS_AppFrontend& ds) {
    ASSERT_EQ(ds.Write(kQVReqFrontendRequest, Request(2, &waiting_), other_.Get()), 1);
  };
  const std::vector<Row> rows = {
      {.name = "4 read", .code = kQVReqFrontendWindow, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return static_cast<void*>(Value<uint64_t>(0)); }},
      {.name = "4 written by any agent", .code = kQVReqFrontendWindow, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] { return static_cast<void*>(Value<uint64_t>(0x55)); },
       .check = [](CQVDS_AppFrontend& ds) { EXPECT_EQ(ds.hFrontendWnd, 0x55u); }},
      {.name = "4 needs a buffer", .code = kQVReqFrontendWindow, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = true, .result = 0, .mask = 0},
      {.name = "78 read of an index outside the table gives entry 0", .code = kQVReqInputDef, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] { return static_cast<void*>(Def(7, Entry(0))); },
       .check = [this](CQVDS_AppFrontend&) {
         EXPECT_EQ(defs_.back().iIndex, 0) << "the clamped index is written back";
         EXPECT_EQ(entries_.back()[0], 1);
         EXPECT_EQ(entries_.back()[kQVFrontendInputDefBytes], 0) << "only 84 bytes copied";
       }},
      {.name = "78 read", .code = kQVReqInputDef, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] { return static_cast<void*>(Def(1, Entry(0))); },
       .check = [this](CQVDS_AppFrontend&) {
         EXPECT_EQ(defs_.back().iIndex, 1);
         EXPECT_EQ(entries_.back()[83], 2);
       }},
      {.name = "78 read without destination", .code = kQVReqInputDef, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = -1, .mask = 0,
       .buffer = [this] { return static_cast<void*>(Def(1, nullptr)); }},
      {.name = "78 write", .code = kQVReqInputDef, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] { return static_cast<void*>(Def(1, Entry(9))); },
       .check = [](CQVDS_AppFrontend& ds) {
         EXPECT_EQ(ds.inputDefs[1][0], 9);
         EXPECT_EQ(ds.inputDefs[0][0], 1);
         EXPECT_EQ(ds.qInputDef, 2);
       }},
      {.name = "78 write outside the table", .code = kQVReqInputDef, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] { return static_cast<void*>(Def(-3, Entry(8))); },
       .check = [this](CQVDS_AppFrontend& ds) {
         EXPECT_EQ(defs_.back().iIndex, 0);
         EXPECT_EQ(ds.inputDefs[0][0], 8);
       }},
      {.name = "78 write without source zeroes", .code = kQVReqInputDef, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] { return static_cast<void*>(Def(1, nullptr)); },
       .check = [](CQVDS_AppFrontend& ds) {
         EXPECT_EQ(ds.inputDefs[1][0], 0);
         EXPECT_EQ(ds.qInputDef, 2);
       }},
      {.name = "78 null clears the table", .code = kQVReqInputDef, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 1, .mask = 0,
       .check = [](CQVDS_AppFrontend& ds) {
         EXPECT_EQ(ds.qInputDef, 0);
         EXPECT_EQ(ds.inputDefs[0][0], 0);
         EXPECT_EQ(ds.qOutputDef, 1) << "the other table stays";
       }},
      {.name = "79 read", .code = kQVReqOutputDef, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] { return static_cast<void*>(Def(1, Entry(0))); },
       .check = [this](CQVDS_AppFrontend&) {
         EXPECT_EQ(defs_.back().iIndex, 0) << "one output entry: index 1 is outside";
         EXPECT_EQ(entries_.back()[95], 3);
       }},
      {.name = "79 write", .code = kQVReqOutputDef, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] { return static_cast<void*>(Def(0, Entry(6))); },
       .check = [](CQVDS_AppFrontend& ds) { EXPECT_EQ(ds.outputDefs[0][95], 6); }},
      {.name = "115 stores a request", .code = kQVReqFrontendRequest, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0x400,
       .buffer = [this] { return static_cast<void*>(Request(5)); },
       .check = [](CQVDS_AppFrontend& ds) { EXPECT_EQ(ds.request.tKind, 5u); }},
      {.name = "115 replaces a request nobody waits for", .code = kQVReqFrontendRequest, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0x400, .setup = stored,
       .buffer = [this] { return static_cast<void*>(Request(6)); },
       .check = [](CQVDS_AppFrontend& ds) { EXPECT_EQ(ds.request.tKind, 6u); }},
      {.name = "115 refused while a caller waits", .code = kQVReqFrontendRequest, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 0, .mask = 0x400, .setup = storedWaiting,
       .buffer = [this] { return static_cast<void*>(Request(6)); }},
      {.name = "115 null empties", .code = kQVReqFrontendRequest, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 1, .mask = 0x400, .setup = stored,
       .check = [](CQVDS_AppFrontend& ds) {
         EXPECT_EQ(ds.request.tKind, 0u);
         EXPECT_EQ(ds.request.idAgent, -1);
         EXPECT_EQ(ds.request.idRequester, -1);
       }},
      {.name = "115 read takes the request", .code = kQVReqFrontendRequest, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = storedWaiting,
       .buffer = [this] { return static_cast<void*>(Request(0)); },
       .check = [this](CQVDS_AppFrontend& ds) {
         EXPECT_EQ(requests_.back().tKind, 2u);
         EXPECT_EQ(requests_.back().pCompletion, &waiting_);
         EXPECT_EQ(ds.request.tKind, 0u);
         EXPECT_EQ(ds.request.pCompletion, nullptr);
         EXPECT_EQ(ds.request.idAgent, -1);
       }},
      {.name = "117 read", .code = kQVReqChangeMask, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0x400, .setup = stored,
       .buffer = [this] { return static_cast<void*>(Value<uint32_t>(0)); }},
      {.name = "117 written by another", .code = kQVReqChangeMask, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 0, .mask = 0x400, .setup = stored},
      {.name = "117 cleared by the owner", .code = kQVReqChangeMask, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = true, .result = 1, .mask = 0, .setup = stored},
      {.name = "121 is not answered", .code = kQVReqForgetAgent, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = -1, .mask = 0,
       .buffer = [this] { return static_cast<void*>(other_.Get()); }},
  };
  RunTable<CQVDS_AppFrontend>(rows, [this](const char* name) { return Make(name); });
}

// A request whose sender waits is never pushed out: the next one is refused
// until the waiting one has been taken.
TEST_F(QVDS_AppFrontendTest, SecondRequestWaitsUntilTheOneWithACompletionHandleIsTaken) {
  auto ds = Make();
  ASSERT_EQ(ds->Write(kQVReqFrontendRequest, Request(2, &waiting_), other_.Get()), 1);
  EXPECT_EQ(ds->Write(kQVReqFrontendRequest, Request(3), other_.Get()), 0);
  EXPECT_EQ(ds->Write(kQVReqFrontendRequest, nullptr, other_.Get()), 0) << "not even emptied";
  SQVUMA_BehaviourRequest taken;
  ASSERT_EQ(ds->Read(kQVReqFrontendRequest, &taken, owner_.Get()), 1);
  EXPECT_EQ(taken.tKind, 2u);
  EXPECT_EQ(ds->fChanged, 0u);
  EXPECT_EQ(ds->Write(kQVReqFrontendRequest, Request(3), other_.Get()), 1);
  EXPECT_EQ(ds->fChanged, CQVDS_AppFrontend::kRequestStored);
  ASSERT_EQ(ds->Read(kQVReqFrontendRequest, &taken, owner_.Get()), 1);
  EXPECT_EQ(taken.tKind, 3u);
  // A second read finds the slot empty.
  ASSERT_EQ(ds->Read(kQVReqFrontendRequest, &taken, owner_.Get()), 1);
  EXPECT_EQ(taken.tKind, 0u);
  EXPECT_EQ(taken.idAgent, -1);
}

TEST_F(QVDS_AppFrontendTest, CreationCopiesTheEntriesByCount) {
  auto ds = Make();
  EXPECT_EQ(ds->hFrontendWnd, 0x77u);
  EXPECT_EQ(ds->qInputDef, 2);
  EXPECT_EQ(ds->inputDefs[1][83], 2);
  EXPECT_EQ(ds->inputDefs[2][0], 0);
  EXPECT_EQ(ds->qOutputDef, 1);
  EXPECT_EQ(ds->outputDefs[0][0], 3);
  EXPECT_EQ(ds->outputDefs[1][0], 0);
  EXPECT_EQ(ds->request.idAgent, -1);
  EXPECT_EQ(ds->request.idRequester, -1);
}

// The tables hold four entries: a larger (or negative) count is the
// creator's error and is refused, not copied past the tables.
TEST_F(QVDS_AppFrontendTest, CreationRefusesCountsAboveFourWithError13) {
  struct Case {
    int32_t inputs;
    int32_t outputs;
    int result;
    int32_t error;
  };
  const Case cases[] = {{4, 4, 1, kQVErrNone},
                        {5, 0, -1, kQVErrParamMismatch},
                        {0, 5, -1, kQVErrParamMismatch},
                        {-1, 0, -1, kQVErrParamMismatch},
                        {0, 0, 1, kQVErrNone}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    CQVDSP_AppFrontend p;
    p.core = QVTestCore();
    QVNextInstanceNumber(p.core, &p.id, 0);
    p.SetName(("APP_" + std::to_string(n++)).c_str());
    p.pOwner = owner_.Get();
    p.qInputDef = c.inputs;
    p.qOutputDef = c.outputs;
    auto ds = QVNewEntity<CQVDS_AppFrontend>();
    EXPECT_EQ(ds->Create(&p), c.result);
    EXPECT_EQ(p.error, c.error);
  }
}

TEST_F(QVDS_AppFrontendTest, CreationRefusesAPlainParameterWithError3) {
  CQVDataSetCreateParam p;
  p.core = QVTestCore();
  QVNextInstanceNumber(p.core, &p.id, 0);
  p.SetName("APP");
  p.pOwner = owner_.Get();
  auto ds = QVNewEntity<CQVDS_AppFrontend>();
  EXPECT_EQ(ds->Create(&p), -1);
  EXPECT_EQ(p.error, kQVErrWrongParamContainer);
}

TEST_F(QVDS_AppFrontendTest, TableIsWellFormed) { EXPECT_TRUE(Make()->Items().IsWellFormed()); }

}  // namespace
