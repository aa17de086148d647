// The GUI service's data set: request table, the wake-up events (set on
// every layout write and once more on close or destroy), and copies of the
// layout and display array.

#include "core/records/datasets/QVDS_GUIService.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/datasets/tests/QVDataSetTableSupport.h"

namespace pk = platform::kernel;

namespace {

bool IsSet(const pk::EventHandle& e) { return pk::WaitOne(*e, 0) == pk::kWaitObject0; }

class QVDS_GUIServiceTest : public QVDataSetTableTest {
 protected:
  CQVEntityRef<CQVDS_GUIService> Make(const char* name = "SA_GUIService_1") {
    return Create<CQVDS_GUIService>(name);
  }
  SQVWakeEventRequest* Wake(int32_t reg, pk::EventHandle e) {
    wakes_.push_back(SQVWakeEventRequest{reg, std::move(e)});
    return &wakes_.back();
  }
  SQVGUIDesktopLayout* Layout(int displays) {
    layouts_.push_back(std::make_unique<SQVGUIDesktopLayout>());
    SQVGUIDesktopLayout* l = layouts_.back().get();
    l->values[0] = 1920;
    for (int i = 0; i < displays; ++i) {
      SQVDesktopDisplayEntry* d = l->displays.Append();
      *d = SQVDesktopDisplayEntry{};
      d->iIndex = i;
    }
    return l;
  }

  pk::EventHandle event_ = pk::CreateEvent(true, false);
  std::deque<SQVWakeEventRequest> wakes_;
  std::deque<std::unique_ptr<SQVGUIDesktopLayout>> layouts_;
  std::deque<SQVGUIDisplayValue> displayValues_;
  std::deque<SQVGUIServiceState> states_;
  std::vector<void*> slots_ = std::vector<void*>(64, nullptr);
};

using Row = QVRequestRow<CQVDS_GUIService>;

TEST_F(QVDS_GUIServiceTest, RequestTable) {
  auto registered = [this](CQVDS_GUIService& ds) {
    event_->Reset();
    ASSERT_EQ(ds.Write(kQVReqWakeEvent, Wake(1, event_), owner_.Get()), 1);
  };
  size_t slot = 0;
  auto pointerSlot = [this, &slot] { return static_cast<void*>(&slots_[slot++ % slots_.size()]); };
  const std::vector<Row> rows = {
      {.name = "24 write copies the layout and sets the events", .code = kQVReqDesktop, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = registered,
       .buffer = [this] { return static_cast<void*>(Layout(2)); },
       .check = [this](CQVDS_GUIService& ds) {
         EXPECT_EQ(ds.desktop.displays.count, 2u);
         EXPECT_EQ(ds.desktop.values[0], 1920);
         EXPECT_TRUE(IsSet(event_));
       }},
      {.name = "24 null empties the layout and sets the events", .code = kQVReqDesktop, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = true, .result = 1, .mask = 0,
       .setup = [&](CQVDS_GUIService& ds) {
         registered(ds);
         ASSERT_EQ(ds.Write(kQVReqDesktop, Layout(1), owner_.Get()), 1);
         event_->Reset();
       },
       .check = [this](CQVDS_GUIService& ds) {
         EXPECT_EQ(ds.desktop.iFirst, 4);
         EXPECT_EQ(ds.desktop.iSecond, 4);
         EXPECT_EQ(ds.desktop.values[0], 0);
         EXPECT_EQ(ds.desktop.displays.count, 0u);
         EXPECT_TRUE(IsSet(event_));
       }},
      {.name = "24 read", .code = kQVReqDesktop, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [&](CQVDS_GUIService& ds) { ASSERT_EQ(ds.Write(kQVReqDesktop, Layout(3), owner_.Get()), 1); },
       .buffer = [this] { return static_cast<void*>(Layout(0)); },
       .check = [this](CQVDS_GUIService& ds) {
         EXPECT_EQ(layouts_.back()->displays.count, 3u);
         EXPECT_NE(layouts_.back()->displays.buffer, ds.desktop.displays.buffer);
       }},
      {.name = "25 address of the layout", .code = kQVReqDesktopPtr, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .buffer = pointerSlot,
       .check = [this, &slot](CQVDS_GUIService& ds) { EXPECT_EQ(slots_[(slot - 1) % slots_.size()], &ds.desktop); }},
      {.name = "27 write", .code = kQVReqDisplayValue, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] {
         displayValues_.emplace_back();
         displayValues_.back().iDisplayValue = 99;
         *displayValues_.back().displays.Append() = SQVDesktopDisplayEntry{};
         return static_cast<void*>(&displayValues_.back());
       },
       .check = [](CQVDS_GUIService& ds) {
         EXPECT_EQ(ds.display.iDisplayValue, 99);
         EXPECT_EQ(ds.display.displays.count, 1u);
       }},
      {.name = "27 null clears both", .code = kQVReqDisplayValue, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 1, .mask = 0,
       .setup = [](CQVDS_GUIService& ds) {
         ds.display.iDisplayValue = 5;
         *ds.display.displays.Append() = SQVDesktopDisplayEntry{};
       },
       .check = [](CQVDS_GUIService& ds) {
         EXPECT_EQ(ds.display.iDisplayValue, 0);
         EXPECT_EQ(ds.display.displays.count, 0u);
       }},
      {.name = "27 read", .code = kQVReqDisplayValue, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [](CQVDS_GUIService& ds) { ds.display.iDisplayValue = 5; },
       .buffer = [this] {
         displayValues_.emplace_back();
         return static_cast<void*>(&displayValues_.back());
       },
       .check = [this](CQVDS_GUIService&) { EXPECT_EQ(displayValues_.back().iDisplayValue, 5); }},
      {.name = "28 address", .code = kQVReqDisplayValuePtr, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = pointerSlot,
       .check = [this, &slot](CQVDS_GUIService& ds) { EXPECT_EQ(slots_[(slot - 1) % slots_.size()], &ds.display); }},
      {.name = "29 write", .code = kQVReqServiceState, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] {
         states_.push_back(SQVGUIServiceState{});
         states_.back().iState = 3;
         return static_cast<void*>(&states_.back());
       },
       .check = [](CQVDS_GUIService& ds) { EXPECT_EQ(ds.state.iState, 3); }},
      {.name = "29 null empties", .code = kQVReqServiceState, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 1, .mask = 0, .setup = [](CQVDS_GUIService& ds) { ds.state.iState = 3; },
       .check = [](CQVDS_GUIService& ds) { EXPECT_EQ(ds.state.iState, -1); }},
      {.name = "227 registers", .code = kQVReqWakeEvent, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] { return static_cast<void*>(Wake(1, event_)); },
       .check = [](CQVDS_GUIService& ds) { EXPECT_EQ(ds.EventCount(), 1u); }},
      {.name = "227 registers once", .code = kQVReqWakeEvent, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0, .setup = registered,
       .buffer = [this] { return static_cast<void*>(Wake(1, event_)); }},
      {.name = "227 no event", .code = kQVReqWakeEvent, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0, .buffer = [this] { return static_cast<void*>(Wake(1, nullptr)); }},
      {.name = "227 unregisters", .code = kQVReqWakeEvent, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = registered,
       .buffer = [this] { return static_cast<void*>(Wake(0, event_)); },
       .check = [](CQVDS_GUIService& ds) { EXPECT_EQ(ds.EventCount(), 0u); }},
      {.name = "227 unregisters an unknown event", .code = kQVReqWakeEvent, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0, .setup = registered,
       .buffer = [this] { return static_cast<void*>(Wake(0, pk::CreateEvent(true, false))); }},
      {.name = "227 null", .code = kQVReqWakeEvent, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 0, .mask = 0},
      {.name = "117 owner", .code = kQVReqChangeMask, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = 1, .mask = 0x20,
       .buffer = [] {
         static uint32_t bits = 0x20;
         return static_cast<void*>(&bits);
       }},
      {.name = "unknown code", .code = kQVReqDisplayTopology, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false,
       .result = -1, .mask = 0, .buffer = pointerSlot},
  };
  RunTable<CQVDS_GUIService>(rows, [this](const char* name) { return Make(name); });
}

// An agent waiting for a new layout is woken by every write of it, and once
// more when the data set closes, after which its event is forgotten.
TEST_F(QVDS_GUIServiceTest, EventsAreSetOnLayoutWritesAndOnceMoreOnClose) {
  auto ds = Make();
  auto second = pk::CreateEvent(false, false);
  SQVWakeEventRequest a{1, event_};
  SQVWakeEventRequest b{1, second};
  ASSERT_EQ(ds->Write(kQVReqWakeEvent, &a, other_.Get()), 1);
  ASSERT_EQ(ds->Write(kQVReqWakeEvent, &b, watcher_.Get()), 1);
  EXPECT_FALSE(IsSet(event_));
  ASSERT_EQ(ds->Write(kQVReqDesktop, Layout(1), owner_.Get()), 1);
  EXPECT_TRUE(IsSet(event_));
  EXPECT_TRUE(IsSet(second));  // auto-reset: taken by this wait
  event_->Reset();
  // Other items do not wake anybody.
  SQVGUIServiceState s;
  ASSERT_EQ(ds->Write(kQVReqServiceState, &s, owner_.Get()), 1);
  EXPECT_FALSE(IsSet(event_));

  Enter(ds.Get(), QVState::kOpenUnheld, nullptr);  // open, the watcher subscribed
  ASSERT_EQ(ds->Close(1000), 1);
  EXPECT_TRUE(IsSet(event_));
  EXPECT_TRUE(IsSet(second));
  const auto atWatcher = Drain(watcher_.Get());
  EXPECT_EQ(atWatcher.count(59) ? atWatcher.at(59) : 0, 1) << "the subscriber is told of the close";
  EXPECT_EQ(ds->EventCount(), 0u);
  EXPECT_EQ(ds->desktop.displays.count, 0u);
  // Forgotten: a later layout write (after reopening) wakes nobody.
  int32_t e = 0;
  ASSERT_EQ(ds->Open(&e), 1);
  event_->Reset();
  ASSERT_EQ(ds->Lock(owner_.Get(), 1, 1000), 1);
  ASSERT_EQ(ds->Write(kQVReqDesktop, Layout(1), owner_.Get()), 1);
  ASSERT_EQ(ds->Unlock(owner_.Get(), nullptr, 0, 0, 0), 1);
  EXPECT_FALSE(IsSet(event_));
}

TEST_F(QVDS_GUIServiceTest, DestroySetsTheEventsOnce) {
  auto ds = Make();
  SQVWakeEventRequest a{1, event_};
  ASSERT_EQ(ds->Write(kQVReqWakeEvent, &a, other_.Get()), 1);
  EXPECT_EQ(ds->Destroy(), 1);
  EXPECT_TRUE(IsSet(event_));
  EXPECT_EQ(ds->EventCount(), 0u);
}

TEST_F(QVDS_GUIServiceTest, TableIsWellFormed) { EXPECT_TRUE(Make()->Items().IsWellFormed()); }

}  // namespace
