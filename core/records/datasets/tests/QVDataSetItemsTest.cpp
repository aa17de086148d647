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

// A class with one row of every shape.
class CQVDS_Probe final : public CQVItemDataSet {
 public:
  CQVDS_Probe() : CQVItemDataSet(60, Table()) {}

  ProbeRecord record;         // 10: read / write, null: defaults
  int32_t ownerValue = 3;     // 11: owner-only write, null refused
  int64_t strictValue = 0;    // 12: write, null fails
  int32_t addressed = 0;      // 13: address
  int32_t counter = 0;        // 14: read counts (a read that changes the data set)
  int32_t customWrites = 0;   // 14: write, sees null
  bool sawNull = false;
  std::vector<uint32_t> changedByOther;

  using CQVItemDataSet::MarkWritten;

 private:
  static const SQVDataSetItemTable& Table() {
    static constexpr ProbeRecord kDefaults{};
    using C = CQVDS_Probe;
    static const SQVDataSetItem rows[] = {
        QVItemValue<&C::record>(10, kQVItemReadWrite, &kDefaults).MarkOnWrite(0x1).MarkOnOtherWrite(0x100),
        QVItemValue<&C::ownerValue>(11, kQVItemReadWrite).OwnerWrite().NullWrite(EQVItemNull::kRefuse),
        QVItemValue<&C::strictValue>(12, kQVItemWrite).NullWrite(EQVItemNull::kFail).ClearOnRead(0x4),
        QVItemAddress<&C::addressed>(13),
        QVItemReader<&C::CountRead>(14).ClearOnRead(0x2).ClearOnOwnerRead(0x100),
        QVItemWriter<&C::CustomWrite>(14).MarkOnOtherWrite(0x200),
        QVItemAnswer(15, kQVItemWrite, 0),
        QVItemAnswer(kQVReqForgetAgent, kQVItemWrite, 1),
        QVItemValue<&C::counter>(16, kQVItemRead).OwnerRead(),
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
  EXPECT_EQ(ds->Write(10, &r, owner_.Get()), 1);
  ProbeRecord out{};
  EXPECT_EQ(ds->Read(10, &out, other_.Get()), 1);
  EXPECT_EQ(out.a, 1);
  EXPECT_EQ(out.b, 2);
  EXPECT_EQ(ds->Write(10, nullptr, owner_.Get()), 1);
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
      {"copy in by the owner marks always-bits only", 10, kQVItemWrite, QVCaller::kOwner, false, 1, 0x1, 0,
       nullptr, recordBuffer, [](CQVDS_Probe& ds) { EXPECT_EQ(ds.record.a, 5); }},
      {"copy in by another also marks its bits", 10, kQVItemWrite, QVCaller::kOther, false, 1, 0x101, 0, nullptr,
       recordBuffer, [](CQVDS_Probe& ds) { EXPECT_EQ(ds.changedByOther, std::vector<uint32_t>{0x100}); }},
      {"null write restores defaults", 10, kQVItemWrite, QVCaller::kOther, true, 1, 0x101, 0,
       [](CQVDS_Probe& ds) { ds.record = {1, 1}; }, nullptr,
       [](CQVDS_Probe& ds) { EXPECT_EQ(ds.record.a, 7); }},
      {"a read needs a buffer", 10, kQVItemRead, QVCaller::kOther, true, 0, 0},
      {"owner-only write by another is refused", 11, kQVItemWrite, QVCaller::kOther, false, 0, 0, 0, nullptr,
       valueBuffer},
      {"owner-only write by the owner", 11, kQVItemWrite, QVCaller::kOwner, false, 1, 0, 0, nullptr, valueBuffer,
       [](CQVDS_Probe& ds) { EXPECT_EQ(ds.ownerValue, 9); }},
      {"null refused", 11, kQVItemWrite, QVCaller::kOwner, true, 0, 0},
      {"null fails", 12, kQVItemWrite, QVCaller::kOwner, true, -1, 0},
      {"write-only row does not read", 12, kQVItemRead, QVCaller::kOwner, false, -1, 0, 0, nullptr,
       [] { return static_cast<void*>(&wide); }},
      {"address", 13, kQVItemRead, QVCaller::kOther, false, 1, 0, 0, nullptr,
       [] { return static_cast<void*>(&slot); },
       [](CQVDS_Probe& ds) { EXPECT_EQ(slot, &ds.addressed); }},
      {"custom read clears its bits, the owner's read more", 14, kQVItemRead, QVCaller::kOwner, false, 1, 0x8,
       0, [](CQVDS_Probe& ds) { ds.fChanged = 0x10A; }, sinkBuffer},
      {"another's custom read clears only its own bits", 14, kQVItemRead, QVCaller::kOther, false, 1, 0x108, 0,
       [](CQVDS_Probe& ds) { ds.fChanged = 0x10A; }, sinkBuffer},
      {"custom write sees the null buffer", 14, kQVItemWrite, QVCaller::kOwner, true, 1, 0, 0, nullptr, nullptr,
       [](CQVDS_Probe& ds) { EXPECT_TRUE(ds.sawNull); }},
      {"a failed custom write marks nothing", 14, kQVItemWrite, QVCaller::kOther, false, -1, 0, 0, nullptr,
       [] {
         static int32_t negative = -5;
         return static_cast<void*>(&negative);
       }},
      {"fixed refusal", 15, kQVItemWrite, QVCaller::kOwner, false, 0, 0, 0, nullptr, valueBuffer},
      {"forget an agent kept nowhere", kQVReqForgetAgent, kQVItemWrite, QVCaller::kOwner, false, 1, 0, 0,
       nullptr, [this] { return static_cast<void*>(other_.Get()); }},
      {"owner-only read by another", 16, kQVItemRead, QVCaller::kOther, false, 0, 0, 0, nullptr, sinkBuffer},
      {"unknown code with a valid buffer", 99, kQVItemRead, QVCaller::kOwner, false, -1, 0, 0, nullptr,
       sinkBuffer},
      {"unknown code written", 99, kQVItemWrite, QVCaller::kOwner, false, -1, 0, 0, nullptr, valueBuffer},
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
  const SQVDataSetItem good[] = {QVItemAnswer(1, kQVItemRead, 1), QVItemAnswer(1, kQVItemWrite, 1),
                                 QVItemAnswer(227, kQVItemReadWrite, 1)};
  EXPECT_TRUE(SQVDataSetItemTable(good).IsWellFormed());
  const SQVDataSetItem twice[] = {QVItemAnswer(5, kQVItemReadWrite, 1), QVItemAnswer(5, kQVItemWrite, 0)};
  EXPECT_FALSE(SQVDataSetItemTable(twice).IsWellFormed());
  const SQVDataSetItem outside[] = {QVItemAnswer(228, kQVItemRead, 1)};
  EXPECT_FALSE(SQVDataSetItemTable(outside).IsWellFormed());
  const SQVDataSetItem zero[] = {QVItemAnswer(0, kQVItemRead, 1)};
  EXPECT_FALSE(SQVDataSetItemTable(zero).IsWellFormed());
  SQVDataSetItem custom = QVItemAnswer(7, kQVItemRead, 1);
  custom.shape = EQVItemShape::kCustom;
  const SQVDataSetItem missing[] = {custom};
  EXPECT_FALSE(SQVDataSetItemTable(missing).IsWellFormed());
  EXPECT_TRUE(Probe()->Items().IsWellFormed());
  // The first row for a code and direction serves it.
  EXPECT_EQ(SQVDataSetItemTable(good).Find(1, kQVItemWrite), &good[1]);
  EXPECT_EQ(SQVDataSetItemTable(good).Find(227, kQVItemWrite), &good[2]);
  EXPECT_EQ(SQVDataSetItemTable(good).Find(2, kQVItemRead), nullptr);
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
        if (ds->Read(14, &v, agent) != 1 || v <= 0) failures.fetch_add(1);
      }
      if (ds->Unlock(agent, nullptr, 0, 0, 0) != 1) failures.fetch_add(1);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(ds->counter, kThreads * kReads);
}

}  // namespace
