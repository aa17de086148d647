// The declarative item base: each row shape, the caller and null rules, the
// change marks, unknown codes, table checks, and requests that change the
// data set while several readers hold it shared.

#include "core/records/datasets/QVDataSetItems.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/datasets/tests/QVDataSetTableSupport.h"

namespace {

struct ProbeRecord {
  int32_t a = 7;
  int32_t b = -1;
};

// The probe's own request codes: free numbers of the numbering, one per row
// shape, and one that no row answers.
enum : uint32_t {
  kProbeRecord = 10,
  kProbeOwnerValue = 11,
  kProbeStrictValue = 12,
  kProbeAddress = 13,
  kProbeCounted = 14,
  kProbeRefusal = 15,
  kProbeOwnerRead = 16,
  kProbeUnknown = 99,
};

// A class with one row of every shape.
class CQVDS_Probe final : public CQVItemDataSet {
 public:
  CQVDS_Probe() : CQVItemDataSet(60, Table()) {}

  ProbeRecord record;         // kProbeRecord: read / write, null: defaults
  int32_t ownerValue = 3;     // kProbeOwnerValue: owner-only write, null refused
  int64_t strictValue = 0;    // kProbeStrictValue: write, null fails
  int32_t addressed = 0;      // kProbeAddress: address
  int32_t counter = 0;        // kProbeCounted: read counts (a read that changes the data set)
  int32_t customWrites = 0;   // kProbeCounted: write, sees null
  bool sawNull = false;
  std::vector<uint32_t> changedByOther;

  using CQVItemDataSet::MarkWritten;

 private:
  static const SQVDataSetItemTable& Table() {
    static constexpr ProbeRecord kDefaults{};
    using C = CQVDS_Probe;
    static const SQVDataSetItem rows[] = {
        QVItemValue<&C::record>(kProbeRecord, kQVItemReadWrite,
            &kDefaults).MarkOnWrite(0x1).MarkOnOtherWrite(0x100),
        QVItemValue<&C::ownerValue>(kProbeOwnerValue,
            kQVItemReadWrite).OwnerWrite().NullWrite(EQVItemNull::kRefuse),
        QVItemValue<&C::strictValue>(kProbeStrictValue,
            kQVItemWrite).NullWrite(EQVItemNull::kFail).ClearOnRead(0x4),
        QVItemAddress<&C::addressed>(kProbeAddress),
        QVItemReader<&C::CountRead>(kProbeCounted).ClearOnRead(0x2).ClearOnOwnerRead(0x100),
        QVItemWriter<&C::CustomWrite>(kProbeCounted).MarkOnOtherWrite(0x200),
        QVItemAnswer(kProbeRefusal, kQVItemWrite, 0),
        QVItemAnswer(kQVReqForgetAgent, kQVItemWrite, 1),
        QVItemValue<&C::counter>(kProbeOwnerRead, kQVItemRead).OwnerRead(),
        QVItemChangeMask(),
    };
    static const SQVDataSetItemTable table(rows);
    return table;
  }

  int CountRead(void* buffer, CQVAgent*) {
    *static_cast<int32_t*>(buffer) = ++counter;
    return 1;
  }
  int CustomWrite(void* buffer, CQVAgent*) {
    sawNull = buffer == nullptr;
    ++customWrites;
    return buffer != nullptr && *static_cast<int32_t*>(buffer) < 0 ? -1 : 1;
  }
  void OnChangedByOther(uint32_t bits) override { changedByOther.push_back(bits); }
};

class QVDataSetItemsTest : public QVDataSetTableTest {
 protected:
  CQVEntityRef<CQVDS_Probe> Probe(const char* name = "PROBE") { return Create<CQVDS_Probe>(name); }
};

TEST_F(QVDataSetItemsTest, ValueRowsCopyOutAndInAndANullWriteRestoresTheDefaults) {
  auto ds = Probe();
  ProbeRecord r{1, 2};
  EXPECT_EQ(ds->Write(kProbeRecord, &r, owner_.Get()), 1);
  ProbeRecord out{};
  EXPECT_EQ(ds->Read(kProbeRecord, &out, other_.Get()), 1);
  EXPECT_EQ(out.a, 1);
  EXPECT_EQ(out.b, 2);
  EXPECT_EQ(ds->Write(kProbeRecord, nullptr, owner_.Get()), 1);
  EXPECT_EQ(ds->record.a, 7);
  EXPECT_EQ(ds->record.b, -1);
  // Without defaults a null write zeroes: the change mask.
  ds->fChanged = 0xFF;
  EXPECT_EQ(ds->Write(kQVReqChangeMask, nullptr, owner_.Get()), 1);
  EXPECT_EQ(ds->fChanged, 0u);
}

TEST_F(QVDataSetItemsTest, RequestTableOfTheShapes) {
  static ProbeRecord record{5, 6};
  static int32_t value = 9;
  static int64_t wide = 12;
  static void* slot = nullptr;
  static int32_t readSink = 0;
  auto sinkBuffer = [] { return static_cast<void*>(&readSink); };
  auto recordBuffer = [] { return static_cast<void*>(&record); };
  auto valueBuffer = [] { return static_cast<void*>(&value); };
  const std::vector<QVRequestRow<CQVDS_Probe>> rows = {
      {"copy in by the owner marks always-bits only", kProbeRecord, kQVItemWrite, QVCaller::kOwner, false, 1,
       0x1, 0,
       nullptr, recordBuffer, [](CQVDS_Probe& ds) { EXPECT_EQ(ds.record.a, 5); }},
      {"copy in by another also marks its bits", kProbeRecord, kQVItemWrite, QVCaller::kOther, false, 1,
       0x101, 0, nullptr,
       recordBuffer, [](CQVDS_Probe& ds) { EXPECT_EQ(ds.changedByOther, std::vector<uint32_t>{0x100}); }},
      {"null write restores defaults", kProbeRecord, kQVItemWrite, QVCaller::kOther, true, 1, 0x101, 0,
       [](CQVDS_Probe& ds) { ds.record = {1, 1}; }, nullptr,
       [](CQVDS_Probe& ds) { EXPECT_EQ(ds.record.a, 7); }},
      {"a read needs a buffer", kProbeRecord, kQVItemRead, QVCaller::kOther, true, 0, 0},
      {"owner-only write by another is refused", kProbeOwnerValue, kQVItemWrite, QVCaller::kOther, false, 0,
       0, 0, nullptr,
       valueBuffer},
      {"owner-only write by the owner", kProbeOwnerValue, kQVItemWrite, QVCaller::kOwner, false, 1, 0, 0,
       nullptr, valueBuffer,
       [](CQVDS_Probe& ds) { EXPECT_EQ(ds.ownerValue, 9); }},
      {"null refused", kProbeOwnerValue, kQVItemWrite, QVCaller::kOwner, true, 0, 0},
      {"null fails", kProbeStrictValue, kQVItemWrite, QVCaller::kOwner, true, -1, 0},
      {"write-only row does not read", kProbeStrictValue, kQVItemRead, QVCaller::kOwner, false, -1, 0, 0,
       nullptr,
       [] { return static_cast<void*>(&wide); }},
      {"address", kProbeAddress, kQVItemRead, QVCaller::kOther, false, 1, 0, 0, nullptr,
       [] { return static_cast<void*>(&slot); },
       [](CQVDS_Probe& ds) { EXPECT_EQ(slot, &ds.addressed); }},
      {"custom read clears its bits, the owner's read more", kProbeCounted, kQVItemRead, QVCaller::kOwner,
       false, 1, 0x8,
       0, [](CQVDS_Probe& ds) { ds.fChanged = 0x10A; }, sinkBuffer},
      {"another's custom read clears only its own bits", kProbeCounted, kQVItemRead, QVCaller::kOther, false,
       1, 0x108, 0,
       [](CQVDS_Probe& ds) { ds.fChanged = 0x10A; }, sinkBuffer},
      {"custom write sees the null buffer", kProbeCounted, kQVItemWrite, QVCaller::kOwner, true, 1, 0, 0,
       nullptr, nullptr,
       [](CQVDS_Probe& ds) { EXPECT_TRUE(ds.sawNull); }},
      {"a failed custom write marks nothing", kProbeCounted, kQVItemWrite, QVCaller::kOther, false, -1, 0, 0,
       nullptr,
       [] {
         static int32_t negative = -5;
         return static_cast<void*>(&negative);
       }},
      {"fixed refusal", kProbeRefusal, kQVItemWrite, QVCaller::kOwner, false, 0, 0, 0, nullptr, valueBuffer},
      {"forget an agent kept nowhere", kQVReqForgetAgent, kQVItemWrite, QVCaller::kOwner, false, 1, 0, 0,
       nullptr, [this] { return static_cast<void*>(other_.Get()); }},
      {"owner-only read by another", kProbeOwnerRead, kQVItemRead, QVCaller::kOther, false, 0, 0, 0, nullptr,
       sinkBuffer},
      {"unknown code with a valid buffer", kProbeUnknown, kQVItemRead, QVCaller::kOwner, false, -1, 0, 0,
       nullptr,
       sinkBuffer},
      {"unknown code written", kProbeUnknown, kQVItemWrite, QVCaller::kOwner, false, -1, 0, 0, nullptr,
       valueBuffer},
      {"change mask written by another", kQVReqChangeMask, kQVItemWrite, QVCaller::kOther, false, 0, 0x3, 0,
       [](CQVDS_Probe& ds) { ds.fChanged = 0x3; }, valueBuffer},
      {"change mask written by the owner", kQVReqChangeMask, kQVItemWrite, QVCaller::kOwner, false, 1, 9, 0,
       [](CQVDS_Probe& ds) { ds.fChanged = 0x3; }, valueBuffer},
  };
  RunTable<CQVDS_Probe>(rows, [this](const char* name) { return Probe(name); });
}

TEST_F(QVDataSetItemsTest, MarkWrittenTellsTheClassOnlyAboutOthers) {
  auto ds = Probe();
  ds->MarkWritten(owner_.Get(), 0x1, 0x2);
  EXPECT_EQ(ds->fChanged, 0x1u);
  EXPECT_TRUE(ds->changedByOther.empty());
  ds->MarkWritten(other_.Get(), 0x4, 0x8);
  EXPECT_EQ(ds->fChanged, 0xDu);
  EXPECT_EQ(ds->changedByOther, std::vector<uint32_t>{0x8});
  ds->MarkWritten(other_.Get(), 0x10, 0);
  EXPECT_EQ(ds->changedByOther.size(), 1u) << "no bits, no call";
}

TEST_F(QVDataSetItemsTest, TableCheckFindsDuplicatesCodesOutOfRangeAndMissingHandlers) {
  static int32_t field = 0;
  (void)field;
  const SQVDataSetItem good[] = {QVItemAnswer(kQVReqFirst, kQVItemRead, 1), QVItemAnswer(kQVReqFirst,
      kQVItemWrite, 1),
                                 QVItemAnswer(kQVReqLast, kQVItemReadWrite, 1)};
  EXPECT_TRUE(SQVDataSetItemTable(good).IsWellFormed());
  const SQVDataSetItem twice[] = {QVItemAnswer(kProbeRecord, kQVItemReadWrite, 1), QVItemAnswer(kProbeRecord,
      kQVItemWrite, 0)};
  EXPECT_FALSE(SQVDataSetItemTable(twice).IsWellFormed());
  const SQVDataSetItem outside[] = {QVItemAnswer(kQVReqLast + 1, kQVItemRead, 1)};
  EXPECT_FALSE(SQVDataSetItemTable(outside).IsWellFormed());
  const SQVDataSetItem zero[] = {QVItemAnswer(kQVReqFirst - 1, kQVItemRead, 1)};
  EXPECT_FALSE(SQVDataSetItemTable(zero).IsWellFormed());
  SQVDataSetItem custom = QVItemAnswer(kProbeCounted, kQVItemRead, 1);
  custom.shape = EQVItemShape::kCustom;
  const SQVDataSetItem missing[] = {custom};
  EXPECT_FALSE(SQVDataSetItemTable(missing).IsWellFormed());
  EXPECT_TRUE(Probe()->Items().IsWellFormed());
  // The first row for a code and direction serves it.
  EXPECT_EQ(SQVDataSetItemTable(good).Find(kQVReqFirst, kQVItemWrite), &good[1]);
  EXPECT_EQ(SQVDataSetItemTable(good).Find(kQVReqLast, kQVItemWrite), &good[2]);
  EXPECT_EQ(SQVDataSetItemTable(good).Find(kProbeRecord, kQVItemRead), nullptr);
}

// Reads that change the data set (here: a counter) run under shared holds of
// several readers at once; each request is served whole, one at a time.
TEST_F(QVDataSetItemsTest, ReadsThatChangeTheDataSetAreServedOneAtATimeUnderSharedHolds) {
  auto ds = Probe();
  int32_t e = 0;
  ASSERT_EQ(ds->Open(&e), 1);
  constexpr int kThreads = 4;
  constexpr int kReads = 500;
  std::vector<CQVEntityRef<QVTestActiveAgent>> readers;
  for (int i = 0; i < kThreads; ++i) readers.push_back(Agent(("Reader" + std::to_string(i)).c_str()));
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, agent = readers[i].Get()] {
      if (ds->Lock(agent, 0, 30'000) != 1) {
        failures.fetch_add(1);
        return;
      }
      for (int k = 0; k < kReads; ++k) {
        int32_t v = 0;
        if (ds->Read(kProbeCounted, &v, agent) != 1 || v <= 0) failures.fetch_add(1);
      }
      if (ds->Unlock(agent, nullptr, 0, 0, 0) != 1) failures.fetch_add(1);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(ds->counter, kThreads * kReads);
}

// A record with its own copy rules: an array inside, and a copy that fails
// between arrays of different element sizes.
struct ArrayRecord {
  int32_t tag = 0;
  CQVArrayT<int32_t> values;
  int CopyFrom(const ArrayRecord& other) noexcept {
    if (values.CopyFrom(other.values) != 1) return 0;
    tag = other.tag;
    return 1;
  }
  void Reset() noexcept {
    tag = 0;
    values.Clear();
  }
};

class CQVDS_RecordProbe final : public CQVItemDataSet {
 public:
  CQVDS_RecordProbe() : CQVItemDataSet(60, Table()) {}
  ArrayRecord record;
  int32_t state = 0;

 private:
  static const SQVDataSetItemTable& Table() {
    using C = CQVDS_RecordProbe;
    static const SQVDataSetItem rows[] = {
        QVItemRecordCopy<&C::record, &ArrayRecord::Reset>(kProbeRecord, kQVItemReadWrite).MarkOnWrite(0x1),
        QVItemReader<&C::ReadState>(kProbeCounted).ReadsNull(),
    };
    static const SQVDataSetItemTable table(rows);
    return table;
  }
  int ReadState(void* buffer, CQVAgent*) {
    if (buffer == nullptr) return state != 0 ? 1 : 0;
    *static_cast<int32_t*>(buffer) = state;
    return 1;
  }
};

TEST_F(QVDataSetItemsTest, RecordRowsCopyThroughTheRecordsOwnRules) {
  auto ds = Create<CQVDS_RecordProbe>("RECORDS");
  EXPECT_TRUE(ds->Items().IsWellFormed());
  ArrayRecord in;
  in.tag = 4;
  const int32_t v = 11;
  ASSERT_NE(in.values.Append(&v), nullptr);
  EXPECT_EQ(ds->Write(kProbeRecord, &in, other_.Get()), 1);
  EXPECT_EQ(ds->fChanged, 0x1u);
  ASSERT_EQ(ds->record.values.count, 1u);
  EXPECT_NE(ds->record.values.buffer, in.values.buffer) << "a copy, not the caller's memory";
  ArrayRecord out;
  EXPECT_EQ(ds->Read(kProbeRecord, &out, other_.Get()), 1);
  EXPECT_EQ(out.tag, 4);
  EXPECT_EQ(out.values[0], 11);
  // A failed copy answers -1 and marks nothing.
  ds->fChanged = 0;
  out.values.elementSize = 8;
  EXPECT_EQ(ds->Read(kProbeRecord, &out, other_.Get()), -1);
  in.values.elementSize = 8;
  EXPECT_EQ(ds->Write(kProbeRecord, &in, other_.Get()), -1);
  EXPECT_EQ(ds->fChanged, 0u);
  EXPECT_EQ(ds->record.tag, 4);
  out.values.elementSize = in.values.elementSize = sizeof(int32_t);
  // A null write resets.
  EXPECT_EQ(ds->Write(kProbeRecord, nullptr, other_.Get()), 1);
  EXPECT_EQ(ds->record.tag, 0);
  EXPECT_EQ(ds->record.values.count, 0u);
}

TEST_F(QVDataSetItemsTest, ARowThatReadsNullHandsTheMissingBufferToItsHandler) {
  auto ds = Create<CQVDS_RecordProbe>("NULLREADS");
  EXPECT_EQ(ds->ReadRequest(kProbeCounted, nullptr, other_.Get()), 0);
  ds->state = 3;
  EXPECT_EQ(ds->ReadRequest(kProbeCounted, nullptr, other_.Get()), 1);
  // The base Read still refuses a missing buffer first; other rows keep -1.
  EXPECT_EQ(ds->Read(kProbeCounted, nullptr, other_.Get()), 0);
  EXPECT_EQ(ds->ReadRequest(kProbeRecord, nullptr, other_.Get()), -1);
  // Only custom read rows may take a missing buffer.
  const SQVDataSetItem answer[] = {QVItemAnswer(kProbeRefusal, kQVItemRead, 1).ReadsNull()};
  EXPECT_FALSE(SQVDataSetItemTable(answer).IsWellFormed());
  const SQVDataSetItem writer[] = {QVItemRecordCopy<&CQVDS_RecordProbe::record, &ArrayRecord::Reset>(kProbeRecord, kQVItemWrite).ReadsNull()};
  EXPECT_FALSE(SQVDataSetItemTable(writer).IsWellFormed());
}

}  // namespace
