#pragma once
// Request tables for the data-set classes. A row names one request (code,
// direction, caller owner or other, null or valid buffer) and what it must
// do on a data set set up for it: the result, the change mask afterwards and
// the requests it posts. Each row runs in four states of the data set:
//   created         no lock needed: the row's result;
//   open-exclusive  the caller holds the lock exclusively: the row's result;
//   open-shared     the caller holds it shared: reads as the row says (or
//                   resultShared), writes refused (0);
//   open-unheld     nobody holds it: refused (0).
// A refusal leaves the change mask as it was. In the open states the caller
// ends its hold as the exported functions do (change flags after a
// successful write), so a subscribed watcher is told by request 55 exactly
// then. The agents have no threads: what is posted to them stays queued and
// is counted (55, 56, 57, 59, 83, 91).

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/records/datasets/QVDataSetItems.h"
#include "core/runtime/agents/QVInterOb.h"
#include "core/runtime/agents/tests/QVAgentTestSupport.h"
#include "core/runtime/entities/QVAgentTypes.h"

enum class QVCaller { kOwner, kOther };
enum class QVState { kCreated, kOpenExclusive, kOpenShared, kOpenUnheld };

inline const char* QVStateName(QVState s) {
  switch (s) {
    case QVState::kCreated:
      return "created";
    case QVState::kOpenExclusive:
      return "open-exclusive";
    case QVState::kOpenShared:
      return "open-shared";
    case QVState::kOpenUnheld:
      return "open-unheld";
  }
  return "?";
}

// Requests counted in the agents' queues.
inline constexpr int32_t kQVCountedCodes[] = {55, 56, 57, 59, 83, 91};

template <class TDataSet>
struct QVRequestRow {
  const char* name;
  uint32_t code;
  uint8_t dir;  // kQVItemRead or kQVItemWrite
  QVCaller caller;
  bool nullBuffer;
  int result;
  // The change mask after a successful request (a request not done leaves
  // the mask of the setup).
  uint32_t mask;
  // Requests 56 queued at the owner by the request.
  int doorbells = 0;
  // Brings the fresh (created) data set into the row's starting point.
  std::function<void(TDataSet&)> setup = nullptr;
  // The buffer of the request (when not null); called once per run.
  std::function<void*()> buffer = nullptr;
  // Further checks after a successful request.
  std::function<void(TDataSet&)> check = nullptr;
  // Answers that differ in a state (2: as result): under the caller's
  // exclusive hold (a current writer is recorded), and for reads under a
  // shared hold.
  int resultExclusive = 2;
  int resultShared = 2;
};

class QVDataSetTableTest : public QVAgentTest {
 protected:
  void SetUp() override {
    QVAgentTest::SetUp();
    owner_ = Agent("Owner");
    other_ = Agent("Other");
    watcher_ = Agent("Watcher");
  }

  // An open agent without a thread: what is posted to it stays queued. It
  // carries a scheduler agent's type code.
  CQVEntityRef<QVTestActiveAgent> Agent(const char* name) {
    return Make(QVNewEntity<QVTestActiveAgent>(kQVTypeRoundCaveCalib), name, /*start=*/false);
  }

  // Creates a data set of the class with a create parameter the caller
  // fills (name, id, core and owner are set here).
  template <class TDataSet, class TParam = CQVDataSetCreateParam>
  CQVEntityRef<TDataSet> Create(const char* name, const std::function<void(TParam&)>& fill = nullptr) {
    auto ds = QVNewEntity<TDataSet>();
    TParam p;
    p.core = QVTestCore();
    QVNextInstanceNumber(p.core, &p.id, 0);
    p.SetName(name);
    p.pOwner = owner_.Get();
    if (fill) fill(p);
    EXPECT_EQ(ds->Create(&p), 1) << name << " error " << p.error;
    return ds;
  }

  // Opens and registers the data set, subscribes the watcher (armed), and
  // takes the caller's hold as the state says.
  void Enter(CQVDataSet* ds, QVState state, CQVAgent* caller) {
    if (state == QVState::kCreated) return;
    int32_t e = 0;
    ASSERT_EQ(ds->Open(&e), 1) << e;
    ASSERT_EQ(QVDataSetRegistry(QVTestCore())->Register(ds, &e, 30'000), 1) << e;
    SQVSubscribeOptions o;
    o.fChangeMask = 0xF;
    CQVIO_Subscribe* s = nullptr;
    ASSERT_EQ(watcher_->subscriptions.Subscribe(ds, &o, 0, &e, &s), 1) << e;
    ASSERT_EQ(s->Open(&e), 1) << e;
    ASSERT_EQ(s->Arm(), 1);
    if (state == QVState::kOpenExclusive || state == QVState::kOpenShared) {
      ASSERT_EQ(ds->Lock(caller, state == QVState::kOpenExclusive ? 1 : 0, 1000), 1);
    }
  }

  // Ends the hold: change flags after a successful write, else none.
  void Leave(CQVDataSet* ds, QVState state, CQVAgent* caller, bool changed) {
    if (state == QVState::kOpenExclusive || state == QVState::kOpenShared) {
      EXPECT_EQ(ds->UnlockChanged(caller, nullptr, changed ? 1 : 0, 0, 0), 1);
    }
  }

  // Takes every queued request of the agent and counts the watched codes.
  static std::map<int32_t, int> Drain(CQVAgent* agent) {
    std::map<int32_t, int> counts;
    int32_t code = 0;
    void* pointer = nullptr;
    while (agent->PopRequest(&code, &pointer, nullptr) == 1) {
      for (int32_t c : kQVCountedCodes) {
        if (c == code) ++counts[code];
      }
    }
    return counts;
  }

  CQVAgent* CallerOf(QVCaller c) const { return c == QVCaller::kOwner ? owner_.Get() : other_.Get(); }

  // Runs every row in every state on fresh data sets from make.
  template <class TDataSet>
  void RunTable(const std::vector<QVRequestRow<TDataSet>>& rows,
                const std::function<CQVEntityRef<TDataSet>(const char* name)>& make) {
    int n = 0;
    for (const auto& row : rows) {
      for (QVState state :
           {QVState::kCreated, QVState::kOpenExclusive, QVState::kOpenShared, QVState::kOpenUnheld}) {
        SCOPED_TRACE(std::string(row.name) + " / " + QVStateName(state));
        const std::string name = "TABLE_" + std::to_string(n++);
        CQVEntityRef<TDataSet> ds = make(name.c_str());
        ASSERT_TRUE(ds);
        if (row.setup) row.setup(*ds);
        Drain(owner_.Get());
        Drain(other_.Get());
        const uint32_t before = ds->fChanged;
        CQVAgent* caller = CallerOf(row.caller);
        Enter(ds.Get(), state, caller);
        if (HasFatalFailure()) return;

        int expected = row.result;
        if (state == QVState::kOpenExclusive && row.resultExclusive != 2) {
          expected = row.resultExclusive;
        } else if (state == QVState::kOpenUnheld) {
          expected = 0;
        } else if (state == QVState::kOpenShared) {
          expected = row.dir == kQVItemWrite ? 0 : (row.resultShared != 2 ? row.resultShared : row.result);
        }
        void* buffer = row.nullBuffer || !row.buffer ? nullptr : row.buffer();
        const int r = row.dir == kQVItemRead ? ds->Read(row.code, buffer, caller)
                                             : ds->Write(row.code, buffer, caller);
        EXPECT_EQ(r, expected);
        if (r == 1) {
          EXPECT_EQ(ds->fChanged, row.mask) << "change mask";
          if (row.check) row.check(*ds);
        } else {
          EXPECT_EQ(ds->fChanged, before) << "a request that was not done changed the mask";
        }
        const bool changed = r == 1 && row.dir == kQVItemWrite;
        Leave(ds.Get(), state, caller, changed);

        const auto atOwner = Drain(owner_.Get());
        const auto atOther = Drain(other_.Get());
        const auto atWatcher = Drain(watcher_.Get());
        EXPECT_EQ(atOwner.count(56) ? atOwner.at(56) : 0, r == 1 ? row.doorbells : 0) << "requests 56 at the owner";
        const bool open = state != QVState::kCreated && state != QVState::kOpenUnheld;
        EXPECT_EQ(atWatcher.count(55) ? atWatcher.at(55) : 0, open && changed ? 1 : 0) << "requests 55";
        for (int32_t c : {57, 59, 83, 91}) {
          EXPECT_EQ(atOwner.count(c) + atOther.count(c) + atWatcher.count(c), 0u) << "request " << c;
        }
        EXPECT_EQ(atOther.count(56), 0u);
        // The watcher's hand-over hold goes back before the data set goes.
        int32_t e = 0;
        watcher_->subscriptions.DisarmAll(&e);
      }
    }
    EXPECT_EQ(static_cast<size_t>(n), rows.size() * 4) << "every row ran in every state";
  }

  // A pointer slot for a pointer request, kept for the whole test (a deque
  // keeps earlier slots in place); it starts non-null, so a request that
  // does not fill it shows.
  void* Slot() {
    slots_.push_back(reinterpret_cast<void*>(0x1));
    return &slots_.back();
  }

  CQVEntityRef<QVTestActiveAgent> owner_;
  CQVEntityRef<QVTestActiveAgent> other_;
  CQVEntityRef<QVTestActiveAgent> watcher_;
  std::deque<void*> slots_;
};
