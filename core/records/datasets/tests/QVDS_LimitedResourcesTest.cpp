// "MANAGE_RESOURCE": request table, permanent numbering of devices across
// list writes, registrations and queries, every operation answered alike by
// reads and writes (registrations under shared holds), forgetting an agent,
// and the log lines of refused registrations.

#include "core/records/datasets/QVDS_LimitedResources.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/datasets/tests/QVDataSetTableSupport.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/entities/QVAgentTypes.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/text/FixedText.h"

namespace pt = platform::text;

namespace {

SQVDisplayResource* NewDisplay(const char16_t* name, int32_t kind) {
  auto* d = new SQVDisplayResource;
  pt::CopyText(d->desc.strDisplayName, std::u16string_view(name));
  d->desc.tDeviceClass = kind;
  return d;
}

SQVCameraResource* NewCamera(const char16_t* path, uint8_t modeMarker) {
  auto* c = new SQVCameraResource;
  pt::CopyText(c->desc.wszPath, std::u16string_view(path));
  pt::CopyText(c->desc.wszName, std::u16string_view(u"Camera"));
  SQVCameraModeRecord* m = c->modes.Append();
  *m = SQVCameraModeRecord{};
  m->modeTable[0] = modeMarker;
  return c;
}

class QVDS_LimitedResourcesTest : public QVDataSetTableTest {
 protected:
  CQVEntityRef<CQVDS_LimitedResources> Make(const char* name = "MANAGE_RESOURCE") {
    return Create<CQVDS_LimitedResources>(name);
  }

  // The owner's list writes.
  int WriteDisplays(CQVDS_LimitedResources& ds, std::initializer_list<std::pair<const char16_t*, int32_t>> list) {
    SQVDisplayResourceList given;
    for (auto [name, kind] : list) given.PushBack(NewDisplay(name, kind));
    const int r = ds.Write(kQVReqDisplayResources, &given, owner_.Get());
    EXPECT_EQ(given.count, 0) << "the list is taken over";
    return r;
  }
  int WriteCameras(CQVDS_LimitedResources& ds, std::initializer_list<const char16_t*> paths) {
    SQVCameraResourceList given;
    uint8_t marker = 1;
    for (const char16_t* p : paths) given.PushBack(NewCamera(p, marker++));
    return ds.Write(kQVReqCameraResources, &given, owner_.Get());
  }
  // Displays 0 "D1" (kind 2), 1 "D2" (kind 3), 2 "D3" (kind 1); cameras 3
  // "cam/a", 4 "cam/b".
  void Fill(CQVDS_LimitedResources& ds) {
    ASSERT_EQ(WriteDisplays(ds, {{u"D1", 2}, {u"D2", 3}, {u"D3", 1}}), 1);
    ASSERT_EQ(WriteCameras(ds, {u"cam/a", u"cam/b"}), 1);
  }
  // Registers a device (18 or 19) for an agent through the write path.
  int Register(CQVDS_LimitedResources& ds, uint32_t code, int32_t resource, CQVAgent* agent) {
    SQVResourceQuery q;
    q.tOp = kQVResOpRegister;
    q.iResource = resource;
    q.agent = agent;
    SQVDisplayResourceData displayData;
    displayData.regParam.values[0] = 17;
    auto cameraData = std::make_unique<SQVCameraResourceData>();
    cameraData->modeRecord.modeTable[0] = 42;
    q.data =
        code == kQVReqDisplayResource ? static_cast<void*>(&displayData) : static_cast<void*>(cameraData.get());
    return ds.Write(code, &q, agent);
  }

  SQVResourceQuery* Query(int32_t op, int32_t resource, CQVAgent* agent = nullptr, int32_t bQuery = 0,
                          void* data = nullptr) {
    queries_.push_back(SQVResourceQuery{});
    SQVResourceQuery& q = queries_.back();
    q.tOp = op;
    q.iResource = resource;
    q.agent = agent;
    q.bQuery = bQuery;
    q.data = data;
    return &q;
  }
  SQVDisplayResourceData* DisplayData() {
    displayData_.push_back(std::make_unique<SQVDisplayResourceData>());
    return displayData_.back().get();
  }
  SQVCameraResourceData* CameraData() {
    cameraData_.push_back(std::make_unique<SQVCameraResourceData>());
    return cameraData_.back().get();
  }
  template <typename T>
  T* Keep(std::unique_ptr<T> p) {
    T* raw = p.get();
    kept_.push_back(std::shared_ptr<T>(std::move(p)));
    return raw;
  }

  std::deque<SQVResourceQuery> queries_;
  std::deque<std::unique_ptr<SQVDisplayResourceData>> displayData_;
  std::deque<std::unique_ptr<SQVCameraResourceData>> cameraData_;
  std::vector<std::shared_ptr<void>> kept_;
};

using Row = QVRequestRow<CQVDS_LimitedResources>;

TEST_F(QVDS_LimitedResourcesTest, RequestTable) {
  auto fill = [this](CQVDS_LimitedResources& ds) { Fill(ds); };
  auto heldByWatcher = [this](CQVDS_LimitedResources& ds) {
    Fill(ds);
    ASSERT_EQ(Register(ds, kQVReqDisplayResource, 1, watcher_.Get()), 1);
    ASSERT_EQ(Register(ds, kQVReqCameraResource, 3, watcher_.Get()), 1);
  };
  auto int32 = [this](int32_t v) { return static_cast<void*>(Keep(std::make_unique<int32_t>(v))); };
  const std::vector<Row> rows = {
      {.name = "5 read", .code = kQVReqResourcePolicy, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [=] { return int32(0); },
       .check = [this](CQVDS_LimitedResources&) {
         EXPECT_EQ(*std::static_pointer_cast<int32_t>(kept_.back()), 4);
       }},
      {.name = "5 written by another agent", .code = kQVReqResourcePolicy, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0, .buffer = [=] { return int32(7); }},
      {.name = "5 written by the owner", .code = kQVReqResourcePolicy, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [=] { return int32(7); },
       .check = [](CQVDS_LimitedResources& ds) { EXPECT_EQ(ds.iPolicy, 7); }},
      {.name = "5 null restores 4", .code = kQVReqResourcePolicy, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner,
       .nullBuffer = true, .result = 1, .mask = 0, .setup = [](CQVDS_LimitedResources& ds) { ds.iPolicy = 9; },
       .check = [](CQVDS_LimitedResources& ds) { EXPECT_EQ(ds.iPolicy, 4); }},
      {.name = "16 read: present displays", .code = kQVReqDisplayResources, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = heldByWatcher,
       .buffer = [this] { return static_cast<void*>(Keep(std::make_unique<CQVArrayT<SQVDisplaySummary>>())); },
       .check = [this](CQVDS_LimitedResources&) {
         auto out = std::static_pointer_cast<CQVArrayT<SQVDisplaySummary>>(kept_.back());
         ASSERT_EQ(out->count, 3u);
         EXPECT_EQ((*out)[1].iResource, 1);
         EXPECT_EQ((*out)[1].bRegistered, 1);
         EXPECT_EQ((*out)[1].iIndex, 1) << "kinds 2 to 4 carry their number";
         EXPECT_EQ((*out)[2].iIndex, -1);
         EXPECT_EQ(pt::TextOf((*out)[0].wszName), u"D1");
       }},
      {.name = "16 written by another agent", .code = kQVReqDisplayResources, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 0, .mask = 0, .setup = fill},
      {.name = "17 read: present cameras", .code = kQVReqCameraResources, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = heldByWatcher,
       .buffer = [this] { return static_cast<void*>(Keep(std::make_unique<CQVArrayT<SQVCameraSummary>>())); },
       .check = [this](CQVDS_LimitedResources&) {
         auto out = std::static_pointer_cast<CQVArrayT<SQVCameraSummary>>(kept_.back());
         ASSERT_EQ(out->count, 2u);
         EXPECT_EQ((*out)[0].iResource, 3);
         EXPECT_EQ((*out)[0].bRegistered, 1);
         EXPECT_EQ((*out)[1].bRegistered, 0);
         EXPECT_EQ((*out)[0].bCamera, 1);
         EXPECT_EQ(pt::TextOf((*out)[1].wszPath), u"cam/b");
       }},
      // 18: displays.
      {.name = "18 query of a free display", .code = kQVReqDisplayResource, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = fill,
       .buffer = [this] { return static_cast<void*>(Query(kQVResOpQuery, 0, other_.Get(), 1)); },
       .check = [this](CQVDS_LimitedResources&) {
         EXPECT_EQ(queries_.back().iAgentId, -1);
         EXPECT_EQ(queries_.back().agent, nullptr);
       }},
      {.name = "18 query of a held display, holder wanted", .code = kQVReqDisplayResource, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0, .setup = heldByWatcher,
       .buffer = [this] { return static_cast<void*>(Query(kQVResOpQuery, 1, nullptr, 1)); },
       .check = nullptr},
      {.name = "18 query of a held display, holder not wanted", .code = kQVReqDisplayResource,
       .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = -1, .mask = 0, .setup = heldByWatcher,
       .buffer = [this] { return static_cast<void*>(Query(kQVResOpQuery, 1, nullptr, 0)); }},
      {.name = "18 query of an unknown number", .code = kQVReqDisplayResource, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0, .setup = fill,
       .buffer = [this] { return static_cast<void*>(Query(kQVResOpQuery, 9, nullptr, 1)); }},
      {.name = "18 register through a read", .code = kQVReqDisplayResource, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = fill,
       .buffer = [this] { return static_cast<void*>(Query(kQVResOpRegister, 0, other_.Get(), 0, DisplayData())); },
       .check = [this](CQVDS_LimitedResources& ds) {
         EXPECT_EQ(ds.FindDisplay(0)->reg.agent, other_.Get());
       }},
      {.name = "18 set the shared record through a read", .code = kQVReqDisplayResource,
       .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = fill,
       .buffer = [this] {
         SQVDisplayResourceData* d = DisplayData();
         d->shared.values[1] = 6;
         return static_cast<void*>(Query(kQVResOpSetShared, 0, nullptr, 0, d));
       },
       .check = [](CQVDS_LimitedResources& ds) { EXPECT_EQ(ds.FindDisplay(0)->shared.values[1], 6); }},
      {.name = "18 read the entry", .code = kQVReqDisplayResource, .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = heldByWatcher,
       .buffer = [this] {
         SQVDisplayResourceData* d = DisplayData();
         d->reg.value0 = 77;
         return static_cast<void*>(Query(kQVResOpRead, 1, nullptr, 0, d));
       },
       .check = [this](CQVDS_LimitedResources&) {
         const SQVDisplayResourceData& d = *displayData_.back();
         EXPECT_EQ(pt::TextOf(d.desc.strDisplayName), u"D2");
         EXPECT_EQ(d.regParam.values[0], 17);
         EXPECT_EQ(d.reg.agent, watcher_.Get());
         EXPECT_EQ(d.reg.value0, 77u) << "the two 64-bit values are not copied";
       }},
      {.name = "18 read the entry without data", .code = kQVReqDisplayResource, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = -1, .mask = 0, .setup = fill,
       .buffer = [this] { return static_cast<void*>(Query(kQVResOpRead, 1)); }},
      {.name = "18 register a free display", .code = kQVReqDisplayResource, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = fill,
       .buffer = [this] {
         SQVDisplayResourceData* d = DisplayData();
         d->regParam.values[3] = 5;
         return static_cast<void*>(Query(kQVResOpRegister, 2, nullptr, 0, d));
       },
       .check = [this](CQVDS_LimitedResources& ds) {
         const SQVResourceRegistration& reg = ds.FindDisplay(2)->reg;
         EXPECT_EQ(reg.bRegistered, 1u);
         EXPECT_EQ(reg.agent, other_.Get()) << "without an agent in the request, the caller";
         EXPECT_EQ(reg.iAgentId, other_->id);
         EXPECT_EQ(reg.iAgentType, other_->typeCode);
         EXPECT_EQ(pt::TextOf(reg.agentName), "Other");
         EXPECT_EQ(reg.iValue, -1);
         EXPECT_EQ(ds.FindDisplay(2)->regParam.values[3], 5);
       }},
      {.name = "18 register a display held by another agent", .code = kQVReqDisplayResource,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = -1, .mask = 0, .setup = heldByWatcher,
       .buffer = [this] { return static_cast<void*>(Query(kQVResOpRegister, 1, other_.Get(), 0, DisplayData())); }},
      {.name = "18 register again by the holder updates its parameters", .code = kQVReqDisplayResource,
       .dir = kQVItemWrite, .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = heldByWatcher,
       .buffer = [this] {
         SQVDisplayResourceData* d = DisplayData();
         d->regParam.values[0] = 99;
         return static_cast<void*>(Query(kQVResOpRegister, 1, watcher_.Get(), 0, d));
       },
       .check = [](CQVDS_LimitedResources& ds) { EXPECT_EQ(ds.FindDisplay(1)->regParam.values[0], 99); }},
      {.name = "18 register without data", .code = kQVReqDisplayResource, .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false, .result = -1, .mask = 0, .setup = fill,
       .buffer = [this] { return static_cast<void*>(Query(kQVResOpRegister, 0, other_.Get())); }},
      {.name = "18 unregister by the holder", .code = kQVReqDisplayResource, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = heldByWatcher,
       .buffer = [this] { return static_cast<void*>(Query(kQVResOpUnregister, 1, watcher_.Get())); },
       .check = [](CQVDS_LimitedResources& ds) {
         const SQVResourceRegistration& reg = ds.FindDisplay(1)->reg;
         EXPECT_TRUE(reg.IsFree());
         EXPECT_EQ(reg.iAgentId, -1);
         EXPECT_EQ(reg.iAgentType, kQVTypeNone);
         EXPECT_EQ(reg.iAgentKind, 3);
       }},
      {.name = "18 unregister by another agent", .code = kQVReqDisplayResource, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = -1, .mask = 0, .setup = heldByWatcher,
       .buffer = [this] { return static_cast<void*>(Query(kQVResOpUnregister, 1, other_.Get())); }},
      {.name = "18 unregister a free display", .code = kQVReqDisplayResource, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = fill,
       .buffer = [this] { return static_cast<void*>(Query(kQVResOpUnregister, 0, other_.Get())); }},
      {.name = "18 shared record of a free display", .code = kQVReqDisplayResource, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = fill,
       .buffer = [this] {
         SQVDisplayResourceData* d = DisplayData();
         d->shared.values[2] = 8;
         return static_cast<void*>(Query(kQVResOpSetShared, 0, nullptr, 0, d));
       },
       .check = [](CQVDS_LimitedResources& ds) { EXPECT_EQ(ds.FindDisplay(0)->shared.values[2], 8); }},
      {.name = "18 shared record of a held display by its holder's id", .code = kQVReqDisplayResource,
       .dir = kQVItemWrite, .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = heldByWatcher,
       .buffer = [this] {
         SQVResourceQuery* q = Query(kQVResOpSetShared, 1, nullptr, 0, DisplayData());
         q->iAgentId = watcher_->id;
         return static_cast<void*>(q);
       }},
      {.name = "18 shared record of a held display by another id", .code = kQVReqDisplayResource,
       .dir = kQVItemWrite, .caller = QVCaller::kOther, .nullBuffer = false, .result = -1, .mask = 0,
       .setup = heldByWatcher,
       .buffer = [this] {
         SQVResourceQuery* q = Query(kQVResOpSetShared, 1, nullptr, 0, DisplayData());
         q->iAgentId = other_->id;
         return static_cast<void*>(q);
       }},
      {.name = "18 read the shared record", .code = kQVReqDisplayResource, .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [&](CQVDS_LimitedResources& ds) {
         Fill(ds);
         ds.FindDisplay(2)->shared.values[0] = 31;
       },
       .buffer = [this] { return static_cast<void*>(Query(kQVResOpReadShared, 2, nullptr, 0, DisplayData())); },
       .check = [this](CQVDS_LimitedResources&) { EXPECT_EQ(displayData_.back()->shared.values[0], 31); }},
      {.name = "18 rename", .code = kQVReqDisplayResource, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = fill,
       .buffer = [this] {
         SQVDisplayResourceData* d = DisplayData();
         d->fFlags = kQVResUpdateName;
         pt::CopyText(d->desc.strDisplayName, std::u16string_view(u"Renamed"));
         return static_cast<void*>(Query(kQVResOpUpdate, 0, nullptr, 0, d));
       },
       .check = [](CQVDS_LimitedResources& ds) { EXPECT_EQ(pt::TextOf(ds.FindDisplay(0)->desc.strDisplayName), u"Renamed"); }},
      {.name = "18 rename without data", .code = kQVReqDisplayResource, .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0, .setup = fill,
       .buffer = [this] { return static_cast<void*>(Query(kQVResOpUpdate, 0)); }},
      {.name = "18 an operation displays do not have", .code = kQVReqDisplayResource, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = -1, .mask = 0, .setup = fill,
       .buffer = [this] { return static_cast<void*>(Query(kQVResOpWriteCaptureMode, 0, nullptr, 0, DisplayData())); }},
      {.name = "18 written on an unknown number", .code = kQVReqDisplayResource, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0, .setup = fill,
       .buffer = [this] { return static_cast<void*>(Query(kQVResOpRegister, 3, other_.Get(), 0, DisplayData())); }},
      {.name = "18 written without a request", .code = kQVReqDisplayResource, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = -1, .mask = 0, .setup = fill},
      // 19: cameras.
      {.name = "19 register a free camera", .code = kQVReqCameraResource, .dir = kQVItemWrite,
       .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = fill,
       .buffer = [this] {
         SQVCameraResourceData* d = CameraData();
         d->modeRecord.modeTable[5] = 6;
         return static_cast<void*>(Query(kQVResOpRegister, 4, other_.Get(), 0, d));
       },
       .check = [this](CQVDS_LimitedResources& ds) {
         EXPECT_EQ(ds.FindCamera(4)->reg.agent, other_.Get());
         EXPECT_EQ(ds.FindCamera(4)->modeRecord.modeTable[5], 6);
       }},
      {.name = "19 register a camera held by another agent", .code = kQVReqCameraResource,
       .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = -1, .mask = 0, .setup = heldByWatcher,
       .buffer = [this] { return static_cast<void*>(Query(kQVResOpRegister, 3, other_.Get(), 0, CameraData())); }},
      {.name = "19 register through a read", .code = kQVReqCameraResource, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = fill,
       .buffer = [this] {
         return static_cast<void*>(Query(kQVResOpRegister, 4, other_.Get(), 0, CameraData()));
       },
       .check = [this](CQVDS_LimitedResources& ds) { EXPECT_EQ(ds.FindCamera(4)->reg.agent, other_.Get()); }},
      {.name = "19 query of a held camera", .code = kQVReqCameraResource, .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0, .setup = heldByWatcher,
       .buffer = [this] { return static_cast<void*>(Query(kQVResOpQuery, 3, nullptr, 1)); },
       .check = nullptr},
      {.name = "19 read the entry", .code = kQVReqCameraResource, .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = heldByWatcher,
       .buffer = [this] { return static_cast<void*>(Query(kQVResOpRead, 4, nullptr, 0, CameraData())); },
       .check = [this](CQVDS_LimitedResources&) {
         const SQVCameraResourceData& d = *cameraData_.back();
         ASSERT_EQ(d.modes.count, 1u);
         EXPECT_EQ(d.modes[0].modeTable[0], 2);
         EXPECT_EQ(pt::TextOf(d.desc.wszPath), u"cam/b");
         EXPECT_TRUE(d.reg.IsFree());
       }},
      {.name = "19 unregister by the holder takes the record given", .code = kQVReqCameraResource,
       .dir = kQVItemWrite, .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = heldByWatcher,
       .buffer = [this] {
         SQVCameraResourceData* d = CameraData();
         d->modeRecord.modeTable[1] = 3;
         return static_cast<void*>(Query(kQVResOpUnregister, 3, watcher_.Get(), 0, d));
       },
       .check = [](CQVDS_LimitedResources& ds) {
         EXPECT_TRUE(ds.FindCamera(3)->reg.IsFree());
         EXPECT_EQ(ds.FindCamera(3)->modeRecord.modeTable[1], 3);
       }},
      {.name = "19 capture-mode record by the holder", .code = kQVReqCameraResource, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = heldByWatcher,
       .buffer = [this] {
         SQVCameraResourceData* d = CameraData();
         d->modeRecord.bKeepModeTable = 1;
         d->modeRecord.iDeviceIndex = 12;
         d->modeRecord.modeTable[0] = 99;
         d->modeRecord.trailing[0] = 4;
         return static_cast<void*>(Query(kQVResOpWriteCaptureMode, 3, watcher_.Get(), 0, d));
       },
       .check = [](CQVDS_LimitedResources& ds) {
         const SQVCameraModeRecord& m = ds.FindCamera(3)->modeRecord;
         EXPECT_EQ(m.iDeviceIndex, 12);
         EXPECT_EQ(m.trailing[0], 4);
         EXPECT_EQ(m.modeTable[0], 42) << "a record with its second word set keeps the stored mode table";
       }},
      {.name = "19 capture-mode record by another agent", .code = kQVReqCameraResource, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 0, .mask = 0, .setup = heldByWatcher,
       .buffer = [this] { return static_cast<void*>(Query(kQVResOpWriteCaptureMode, 3, other_.Get(), 0, CameraData())); }},
      {.name = "19 update name and mode table", .code = kQVReqCameraResource, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0, .setup = fill,
       .buffer = [this] {
         SQVCameraResourceData* d = CameraData();
         d->fFlags = kQVResUpdateName | kQVResUpdateModeTable;
         pt::CopyText(d->desc.wszName, std::u16string_view(u"Cam B"));
         d->modeRecord.modeTable[7] = 70;
         return static_cast<void*>(Query(kQVResOpUpdate, 4, nullptr, 0, d));
       },
       .check = [](CQVDS_LimitedResources& ds) {
         EXPECT_EQ(pt::TextOf(ds.FindCamera(4)->desc.wszName), u"Cam B");
         EXPECT_EQ(ds.FindCamera(4)->modeRecord.modeTable[7], 70);
         EXPECT_EQ(pt::TextOf(ds.FindCamera(4)->desc.wszPath), u"cam/b");
       }},
      {.name = "19 an operation cameras do not have", .code = kQVReqCameraResource, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = -1, .mask = 0, .setup = fill,
       .buffer = [this] { return static_cast<void*>(Query(kQVResOpSetShared, 3, nullptr, 0, CameraData())); }},
      {.name = "19 a display number", .code = kQVReqCameraResource, .dir = kQVItemRead,
       .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0, .setup = fill,
       .buffer = [this] { return static_cast<void*>(Query(kQVResOpQuery, 0, nullptr, 1)); }},
      // 121.
      {.name = "121 by any agent clears what the agent holds", .code = kQVReqForgetAgent, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [&](CQVDS_LimitedResources& ds) {
         heldByWatcher(ds);
         ds.FindDisplay(1)->shared.values[0] = 5;
       },
       .buffer = [this] { return static_cast<void*>(watcher_.Get()); },
       .check = [](CQVDS_LimitedResources& ds) {
         EXPECT_TRUE(ds.FindDisplay(1)->reg.IsFree());
         EXPECT_EQ(ds.FindDisplay(1)->regParam.values[0], 0);
         EXPECT_EQ(ds.FindDisplay(1)->shared.values[0], 0);
         EXPECT_TRUE(ds.FindCamera(3)->reg.IsFree());
       }},
      {.name = "121 for an agent that holds nothing", .code = kQVReqForgetAgent, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 0, .mask = 0, .setup = heldByWatcher,
       .buffer = [this] { return static_cast<void*>(other_.Get()); }},
      {.name = "117 is not answered", .code = kQVReqChangeMask, .dir = kQVItemRead, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = -1, .mask = 0, .buffer = [=] { return int32(0); }},
  };
  RunTable<CQVDS_LimitedResources>(rows, [this](const char* name) { return Make(name); });
}

// A resource keeps the number of its name: a registered display that leaves
// the list stays (not present) until it is unregistered, a free one goes,
// and a name that comes back gets its old number.
TEST_F(QVDS_LimitedResourcesTest, NumbersStayWithTheirNamesAcrossDisappearAndReappear) {
  auto ds = Make();
  ASSERT_EQ(WriteDisplays(*ds, {{u"A", 2}, {u"B", 2}}), 1);
  ASSERT_EQ(Register(*ds, kQVReqDisplayResource, 0, other_.Get()), 1);

  ASSERT_EQ(WriteDisplays(*ds, {{u"B", 4}}), 1);
  SQVDisplayResource* a = ds->FindDisplay(0);
  ASSERT_NE(a, nullptr) << "registered: kept";
  EXPECT_EQ(a->bPresent, 0);
  EXPECT_EQ(ds->FindDisplay(1)->desc.tDeviceClass, 4) << "a known display takes the new description";
  SQVResourceQuery q;
  q.tOp = kQVResOpQuery;
  q.iResource = 0;
  q.bQuery = 1;
  EXPECT_EQ(ds->Read(kQVReqDisplayResource, &q, owner_.Get()), -1) << "not present";
  CQVArrayT<SQVDisplaySummary> summaries;
  ASSERT_EQ(ds->Read(kQVReqDisplayResources, &summaries, owner_.Get()), 1);
  ASSERT_EQ(summaries.count, 1u);
  EXPECT_EQ(summaries[0].iResource, 1);

  SQVResourceQuery un;
  un.tOp = kQVResOpUnregister;
  un.iResource = 0;
  un.agent = other_.Get();
  ASSERT_EQ(ds->Write(kQVReqDisplayResource, &un, other_.Get()), 1);
  ASSERT_EQ(WriteDisplays(*ds, {{u"C", 2}}), 1);
  EXPECT_EQ(ds->FindDisplay(0), nullptr) << "neither present nor registered: gone";
  EXPECT_EQ(ds->FindDisplay(1), nullptr);
  ASSERT_NE(ds->FindDisplay(2), nullptr);

  ASSERT_EQ(WriteDisplays(*ds, {{u"B", 2}, {u"A", 2}, {u"C", 2}}), 1);
  EXPECT_EQ(pt::TextOf(ds->FindDisplay(0)->desc.strDisplayName), u"A");
  EXPECT_EQ(pt::TextOf(ds->FindDisplay(1)->desc.strDisplayName), u"B");
  EXPECT_EQ(pt::TextOf(ds->FindDisplay(2)->desc.strDisplayName), u"C");
  EXPECT_EQ(ds->FindDisplay(0)->desc.iDisplayIndex, 0);
  EXPECT_EQ(ds->names.count, 3u);
  // Cameras share the number table.
  ASSERT_EQ(WriteCameras(*ds, {u"cam"}), 1);
  EXPECT_NE(ds->FindCamera(3), nullptr);
}

TEST_F(QVDS_LimitedResourcesTest, QueryReturnsTheHolderOnlyWhenItIsWanted) {
  auto ds = Make();
  Fill(*ds);
  ASSERT_EQ(Register(*ds, kQVReqDisplayResource, 2, watcher_.Get()), 1);
  struct Case {
    int32_t bQuery;
    int result;
    int32_t id;
    CQVAgent* agent;
  };
  const Case cases[] = {{0, -1, -5, other_.Get()}, {1, 0, watcher_->id, watcher_.Get()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bQuery);
    SQVResourceQuery q;
    q.tOp = kQVResOpQuery;
    q.iResource = 2;
    q.bQuery = c.bQuery;
    q.iAgentId = -5;
    q.agent = other_.Get();
    EXPECT_EQ(ds->Read(kQVReqDisplayResource, &q, other_.Get()), c.result);
    EXPECT_EQ(q.iAgentId, c.id);
    EXPECT_EQ(q.agent, c.agent);
  }
}

// Reads answer the changing operations as writes do, so agents holding the
// data set shared register, change and give back devices through reads; a
// display held by one of them is refused to the other as under the
// exclusive hold. Writes still need the exclusive hold.
TEST_F(QVDS_LimitedResourcesTest, ChangingOperationsThroughReadsAreAnsweredUnderSharedHolds) {
  auto ds = Make();
  Fill(*ds);
  int32_t e = 0;
  ASSERT_EQ(ds->Open(&e), 1);
  ASSERT_EQ(ds->Lock(other_.Get(), 0, 1000), 1);
  ASSERT_EQ(ds->Lock(watcher_.Get(), 0, 1000), 1);
  auto read = [&](uint32_t code, int32_t op, int32_t resource, CQVAgent* agent, void* data) {
    SQVResourceQuery q;
    q.tOp = op;
    q.iResource = resource;
    q.agent = agent;
    q.iAgentId = agent->id;
    q.data = data;
    return ds->Read(code, &q, agent);
  };
  CQVAgent* const other = other_.Get();
  CQVAgent* const watcher = watcher_.Get();
  SQVDisplayResourceData display;
  display.regParam.values[0] = 21;
  display.shared.values[0] = 9;
  display.fFlags = kQVResUpdateName;
  pt::CopyText(display.desc.strDisplayName, std::u16string_view(u"Renamed"));
  auto camera = std::make_unique<SQVCameraResourceData>();
  camera->modeRecord.modeTable[2] = 13;

  struct Step {
    const char* name;
    uint32_t code;
    int32_t op;
    int32_t resource;
    CQVAgent* agent;
    int result;
  };
  const Step steps[] = {
      {"display registered by one reader", kQVReqDisplayResource, kQVResOpRegister, 0, other, 1},
      {"and refused to the other", kQVReqDisplayResource, kQVResOpRegister, 0, watcher, -1},
      {"unregister by the other refused", kQVReqDisplayResource, kQVResOpUnregister, 0, watcher, -1},
      {"shared record by the holder", kQVReqDisplayResource, kQVResOpSetShared, 0, other, 1},
      {"shared record by the other refused", kQVReqDisplayResource, kQVResOpSetShared, 0, watcher, -1},
      {"rename", kQVReqDisplayResource, kQVResOpUpdate, 0, watcher, 1},
      {"camera registered by the other", kQVReqCameraResource, kQVResOpRegister, 3, watcher, 1},
      {"capture-mode record by its holder", kQVReqCameraResource, kQVResOpWriteCaptureMode, 3, watcher, 1},
      {"capture-mode record by the other refused", kQVReqCameraResource, kQVResOpWriteCaptureMode, 3, other,
       0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    void* data =
        s.code == kQVReqDisplayResource ? static_cast<void*>(&display) : static_cast<void*>(camera.get());
    EXPECT_EQ(read(s.code, s.op, s.resource, s.agent, data), s.result);
  }
  const SQVDisplayResource* d = ds->FindDisplay(0);
  EXPECT_EQ(d->reg.agent, other);
  EXPECT_EQ(d->regParam.values[0], 21);
  EXPECT_EQ(d->shared.values[0], 9);
  EXPECT_EQ(pt::TextOf(d->desc.strDisplayName), u"Renamed");
  EXPECT_EQ(ds->FindCamera(3)->reg.agent, watcher);
  EXPECT_EQ(ds->FindCamera(3)->modeRecord.modeTable[2], 13);

  SQVResourceQuery un;
  un.tOp = kQVResOpUnregister;
  un.iResource = 0;
  un.agent = other;
  EXPECT_EQ(ds->Write(kQVReqDisplayResource, &un, other), 0) << "a shared hold does not write";
  EXPECT_FALSE(ds->FindDisplay(0)->reg.IsFree());
  EXPECT_EQ(ds->Read(kQVReqDisplayResource, &un, other), 1);
  EXPECT_TRUE(ds->FindDisplay(0)->reg.IsFree());
  ASSERT_EQ(ds->Unlock(other_.Get(), nullptr, 0, 0, 0), 1);
  ASSERT_EQ(ds->Unlock(watcher_.Get(), nullptr, 0, 0, 0), 1);
}

// Registrations through reads are served one at a time: of several agents
// holding the data set shared and registering the same display at once,
// exactly one gets it.
TEST_F(QVDS_LimitedResourcesTest, ConcurrentRegistrationsUnderSharedHoldsGiveTheDisplayToExactlyOneAgent) {
  auto ds = Make();
  Fill(*ds);
  int32_t e = 0;
  ASSERT_EQ(ds->Open(&e), 1);
  constexpr int kAgents = 4;
  std::vector<CQVEntityRef<QVTestActiveAgent>> agents;
  for (int i = 0; i < kAgents; ++i) agents.push_back(Agent(("Display" + std::to_string(i)).c_str()));
  std::atomic<int> registered{0};
  std::atomic<int> refused{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kAgents; ++i) {
    threads.emplace_back([&, agent = agents[i].Get()] {
      if (ds->Lock(agent, 0, 30'000) != 1) {
        failures.fetch_add(1);
        return;
      }
      SQVDisplayResourceData data;
      data.regParam.values[0] = agent->id;
      SQVResourceQuery q;
      q.tOp = kQVResOpRegister;
      q.iResource = 1;
      q.agent = agent;
      q.data = &data;
      const int r = ds->Read(kQVReqDisplayResource, &q, agent);
      if (r == 1) {
        registered.fetch_add(1);
      } else if (r == -1) {
        refused.fetch_add(1);
      } else {
        failures.fetch_add(1);
      }
      ds->Unlock(agent, nullptr, 0, 0, 0);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(registered.load(), 1);
  EXPECT_EQ(refused.load(), kAgents - 1);
  const SQVDisplayResource* d = ds->FindDisplay(1);
  EXPECT_EQ(d->regParam.values[0], d->reg.iAgentId) << "the parameters are the holder's";
}

// Registrations race only through the exclusive hold: of several agents
// registering the same display at once, exactly one gets it, while readers
// query beside them.
TEST_F(QVDS_LimitedResourcesTest, ConcurrentRegistrationsGiveTheDisplayToExactlyOneAgent) {
  auto ds = Make();
  Fill(*ds);
  int32_t e = 0;
  ASSERT_EQ(ds->Open(&e), 1);
  constexpr int kAgents = 4;
  std::vector<CQVEntityRef<QVTestActiveAgent>> agents;
  for (int i = 0; i < kAgents; ++i) agents.push_back(Agent(("Display" + std::to_string(i)).c_str()));
  std::atomic<int> registered{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kAgents; ++i) {
    threads.emplace_back([&, agent = agents[i].Get()] {
      for (int k = 0; k < 50; ++k) {
        SQVResourceQuery q;
        q.tOp = kQVResOpQuery;
        q.iResource = 1;
        q.bQuery = 1;
        if (ds->Lock(agent, 0, 30'000) != 1) {
          failures.fetch_add(1);
          return;
        }
        const int r = ds->Read(kQVReqDisplayResource, &q, agent);
        if (r != 0 && r != 1) failures.fetch_add(1);
        ds->Unlock(agent, nullptr, 0, 0, 0);
      }
      if (ds->Lock(agent, 1, 30'000) != 1) {
        failures.fetch_add(1);
        return;
      }
      if (Register(*ds, kQVReqDisplayResource, 1, agent) == 1) registered.fetch_add(1);
      ds->Unlock(agent, nullptr, 0, 0, 0);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(registered.load(), 1);
}

// The refusals of register and unregister are logged, with the holder's
// address, only above log level 5.
class QVDS_LimitedResourcesLogTest : public QVDS_LimitedResourcesTest {
 protected:
  void SetUp() override {
    QVDS_LimitedResourcesTest::SetUp();
    logPath_ = folder_.Path() / "Nuvexa.log";
    ASSERT_EQ(QVGetLogFile().SetPath(logPath_.c_str(), 5000), 1);
  }
  void TearDown() override {
    QVSetLogLevel(0);
    EXPECT_EQ(QVGetLogFile().SetPath("", 5000), 1);
    QVDS_LimitedResourcesTest::TearDown();
  }
  std::string Log() const { return platform::testsupport::ReadBytes(logPath_); }
  platform::testsupport::ScopedTempFolder folder_;
  std::filesystem::path logPath_;
};

TEST_F(QVDS_LimitedResourcesLogTest, RefusedRegistrationsAreLoggedWithTheHolderAboveLevelFive) {
  auto ds = Make();
  Fill(*ds);
  ASSERT_EQ(Register(*ds, kQVReqDisplayResource, 1, watcher_.Get()), 1);
  char holder[32];
  std::snprintf(holder, sizeof holder, "(0x%016llx)",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(watcher_.Get())));

  QVSetLogLevel(5);
  EXPECT_EQ(Register(*ds, kQVReqDisplayResource, 1, other_.Get()), -1);
  EXPECT_EQ(Log(), "") << "not above level 5";

  QVSetLogLevel(6);
  EXPECT_EQ(Register(*ds, kQVReqDisplayResource, 1, other_.Get()), -1);
  SQVResourceQuery un;
  un.tOp = kQVResOpUnregister;
  un.iResource = 1;
  un.agent = other_.Get();
  EXPECT_EQ(ds->Write(kQVReqDisplayResource, &un, other_.Get()), -1);
  ds->FindDisplay(2)->bPresent = 0;
  EXPECT_EQ(Register(*ds, kQVReqDisplayResource, 2, other_.Get()), -1);
  // Cameras refuse without a line.
  ASSERT_EQ(Register(*ds, kQVReqCameraResource, 3, watcher_.Get()), 1);
  EXPECT_EQ(Register(*ds, kQVReqCameraResource, 3, other_.Get()), -1);

  const std::string log = Log();
  EXPECT_NE(log.find(std::string("ERROR: TYP_QV_LIMITRES_PARAM_REGISTER display is registered to another agent ") +
                     holder),
            std::string::npos)
      << log;
  EXPECT_NE(
      log.find(std::string("TYP_QV_LIMITRES_PARAM_UNREGISTER display is registered to another agent ") + holder),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("TYP_QV_LIMITRES_PARAM_REGISTER display not available"), std::string::npos) << log;
  size_t lines = 0;
  for (char c : log) lines += c == '\n' ? 1 : 0;
  EXPECT_EQ(lines, 3u);
}

TEST_F(QVDS_LimitedResourcesTest, TableIsWellFormed) { EXPECT_TRUE(Make()->Items().IsWellFormed()); }

}  // namespace
