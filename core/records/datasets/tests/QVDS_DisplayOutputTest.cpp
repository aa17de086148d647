// The display-output data sets: the request table of the display set with
// its change bits, the pointer reads that count as changes, the copies other
// readers receive, and the attached object that the data set never owns.

#include "core/records/datasets/QVDS_DisplayOutput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/datasets/tests/QVDataSetTableSupport.h"

namespace {

using Row = QVRequestRow<CQVDS_DxDisplay>;
constexpr auto kR = kQVItemRead;
constexpr auto kW = kQVItemWrite;
constexpr auto kOwn = QVCaller::kOwner;
constexpr auto kOth = QVCaller::kOther;

// A content marked for the renderer: flag word 7, kind 1, third int32 9.
void Marked(SQVDisplayContent& c) {
  c.fState = 7;
  c.tKind = kQVContentOwnImage;
  c.reserved = 9;
  c.fStateEx = 5;
}

class DxDisplayTest : public QVDataSetTableTest {
 protected:
  CQVEntityRef<CQVDS_DxDisplay> Make(const char* name) { return Create<CQVDS_DxDisplay>(name); }

  // Buffers the rows hand out, kept alive for the run.
  template <typename T>
  T* Keep() {
    auto p = std::make_shared<T>();
    keep_.push_back(p);
    return p.get();
  }
  void** Slot() { return Keep<void*>(); }

  std::vector<std::shared_ptr<void>> keep_;
};

TEST_F(DxDisplayTest, RequestTable) {
  SQVDisplayContent* const out = Keep<SQVDisplayContent>();
  int object = 0;
  const std::vector<Row> rows = {
      {"15 write by another sets 0x800", kQVReqFrameInfo, kW, kOth, false, 1, kQVDispChangedFrameInfo, 0, nullptr,
       [&] {
         auto* f = Keep<SQVDisplayFrameInfo>();
         f->qValue = 44;
         f->iFirst = 3;
         return f;
       },
       [](CQVDS_DxDisplay& ds) {
         EXPECT_EQ(ds.frameInfo.qValue, 44u);
         EXPECT_EQ(ds.frameInfo.iFirst, 3);
       }},
      {"15 null write empties the record", kQVReqFrameInfo, kW, kOwn, true, 1, 0,
       0, [](CQVDS_DxDisplay& ds) { ds.frameInfo.qValue = 5, ds.frameInfo.iFirst = 2; }, nullptr,
       [](CQVDS_DxDisplay& ds) {
         EXPECT_EQ(ds.frameInfo.qValue, 0u);
         EXPECT_EQ(ds.frameInfo.iFirst, -1);
       }},
      {"15 owner read clears 0x800", kQVReqFrameInfo, kR, kOwn, false, 1, 0x1, 0,
       [](CQVDS_DxDisplay& ds) { ds.fChanged = 0x801; }, [&] { return Keep<SQVDisplayFrameInfo>(); }},
      {"30 write takes the first pointer", kQVReqFramePtr, kW, kOth, false, 1, kQVDispChangedFramePtr, 0, nullptr,
       [&] {
         void** s = Slot();
         *s = &object;
         return s;
       },
       [&](CQVDS_DxDisplay& ds) { EXPECT_EQ(ds.framePtr, &object); }},
      {"30 null write: none", kQVReqFramePtr, kW, kOwn, true, 1, 0, 0,
       [&](CQVDS_DxDisplay& ds) { ds.framePtr = &object; }, nullptr,
       [](CQVDS_DxDisplay& ds) { EXPECT_EQ(ds.framePtr, nullptr); }},
      {"102 owner null write: the output parameters' fields", kQVReqOutputRegion, kW, kOwn, true, 1, 0, 0,
       [](CQVDS_DxDisplay& ds) {
         ds.outputParam.projection[13] = -0.5f;
         ds.outputParam.projection[22] = 2.0f;
         ds.outputRegion.projection[13] = 9.0f;
       },
       nullptr,
       [](CQVDS_DxDisplay& ds) {
         EXPECT_FLOAT_EQ(ds.outputRegion.projection[13], -0.5f);
         EXPECT_FLOAT_EQ(ds.outputRegion.projection[22], 2.0f);
       }},
      {"102 write by another sets 0x4000", kQVReqOutputRegion, kW, kOth, false, 1, kQVDispChangedOutputRegion, 0,
       nullptr,
       [&] {
         auto* r = Keep<SQVDisplayOutputRegion>();
         r->projection[14] = 0.25f;
         return r;
       },
       [](CQVDS_DxDisplay& ds) { EXPECT_FLOAT_EQ(ds.outputRegion.projection[14], 0.25f); }},
      {"102 owner read clears 0x4000", kQVReqOutputRegion, kR, kOwn, false, 1, 0x1, 0,
       [](CQVDS_DxDisplay& ds) { ds.fChanged = 0x4001; }, [&] { return Keep<SQVDisplayOutputRegion>(); }},
      {"102 read by another keeps 0x4000", kQVReqOutputRegion, kR, kOth, false, 1, 0x4000, 0,
       [](CQVDS_DxDisplay& ds) { ds.fChanged = 0x4000; }, [&] { return Keep<SQVDisplayOutputRegion>(); }},
      {"115 write by another sets 0x400", kQVReqOutputParam, kW, kOth, false, 1, kQVDispChangedOutputParam, 0,
       nullptr,
       [&] {
         auto* p = Keep<SQVDx9DisplayParam>();
         InitDx9DisplayParam(*p);
         p->fontHeight = 30;
         return p;
       },
       [](CQVDS_DxDisplay& ds) { EXPECT_EQ(ds.outputParam.fontHeight, 30); }},
      {"115 null write: the defaults", kQVReqOutputParam, kW, kOwn, true, 1, 0, 0,
       [](CQVDS_DxDisplay& ds) {
         ds.outputParam.fontHeight = 3;
         ds.outputParam.adapterIndex = 2;
       },
       nullptr,
       [](CQVDS_DxDisplay& ds) {
         EXPECT_EQ(ds.outputParam.fontHeight, 22);
         EXPECT_EQ(ds.outputParam.adapterIndex, -1);
         EXPECT_EQ(ds.outputParam.fontFace[0], u'V');
       }},
      {"115 owner read clears 0x400", kQVReqOutputParam, kR, kOwn, false, 1, 0x800, 0,
       [](CQVDS_DxDisplay& ds) { ds.fChanged = 0xC00; }, [&] { return Keep<SQVDx9DisplayParam>(); }},
      {"41 kind 1: the image", kQVReqContentImage, kR, kOth, false, 1, 0, 0,
       [](CQVDS_DxDisplay& ds) { ds.content.tKind = kQVContentOwnImage; }, [&] { return Slot(); }},
      {"41 kind 2: -1", kQVReqContentImage, kR, kOth, false, -1, 0, 0,
       [](CQVDS_DxDisplay& ds) { ds.content.tKind = kQVContentExternalFrame; }, [&] { return Slot(); }},
      {"103 write by another refused", kQVReqFrameExtra, kW, kOth, false, 0, 0, 0, nullptr,
       [&] { return Keep<SQVDisplayFrameExtra>(); }},
      {"103 owner write", kQVReqFrameExtra, kW, kOwn, false, 1, 0, 0, nullptr,
       [&] {
         auto* e = Keep<SQVDisplayFrameExtra>();
         e->bytes[3] = 8;
         return e;
       },
       [](CQVDS_DxDisplay& ds) { EXPECT_EQ(ds.frameExtra.bytes[3], 8); }},
      {"104 read by another: flag word and third int32 zero", kQVReqDisplayContent, kR, kOth, false, 1, 0x1, 0,
       [](CQVDS_DxDisplay& ds) {
         Marked(ds.content);
         ds.fChanged = 0x1;
       },
       [&] { return out; },
       [&](CQVDS_DxDisplay& ds) {
         EXPECT_EQ(out->fState, 0u);
         EXPECT_EQ(out->reserved, 0u);
         EXPECT_EQ(out->tKind, kQVContentOwnImage);
         EXPECT_EQ(out->fStateEx, 5u);
         EXPECT_EQ(ds.content.fState, 7u) << "the data set's own content is untouched";
       }},
      {"104 owner read: unchanged, clears 0x1", kQVReqDisplayContent, kR, kOwn, false, 1, 0x8, 0,
       [](CQVDS_DxDisplay& ds) {
         Marked(ds.content);
         ds.fChanged = 0x9;
       },
       [&] { return out; },
       [&](CQVDS_DxDisplay&) {
         EXPECT_EQ(out->fState, 7u);
         EXPECT_EQ(out->reserved, 9u);
       }},
      {"104 write by another sets 0x1", kQVReqDisplayContent, kW, kOth, false, 1, kQVDispChangedContent, 0, nullptr,
       [&] {
         auto* c = Keep<SQVDisplayContent>();
         Marked(*c);
         return c;
       },
       [](CQVDS_DxDisplay& ds) { EXPECT_EQ(ds.content.tKind, kQVContentOwnImage); }},
      {"104 owner write leaves the mask", kQVReqDisplayContent, kW, kOwn, false, 1, 0, 0, nullptr,
       [&] { return Keep<SQVDisplayContent>(); }},
      {"105 null write by another clears content2", kQVReqDisplayContent2, kW, kOth, true, 1,
       kQVDispChangedContent2, 0, [](CQVDS_DxDisplay& ds) { Marked(ds.content2); }, nullptr,
       [](CQVDS_DxDisplay& ds) { EXPECT_EQ(ds.content2.tKind, 0); }},
      {"106 owner read clears 0x8", kQVReqDisplayContent3, kR, kOwn, false, 1, 0x2, 0,
       [](CQVDS_DxDisplay& ds) { ds.fChanged = 0xA; }, [&] { return out; }},
      {"111 read by another: 0x8, content3 only (shared hold: 0)", kQVReqDisplayContent3Use, kR, kOth, false, 1, 0x8, 0,
       [](CQVDS_DxDisplay& ds) {
         Marked(ds.content2);
         Marked(ds.content3);
       },
       [&] { return Slot(); },
       [](CQVDS_DxDisplay& ds) {
         EXPECT_EQ(ds.content3.fState, 0u);
         EXPECT_EQ(ds.content3.reserved, 0u);
         EXPECT_EQ(ds.content3.fStateEx, 5u);
         EXPECT_EQ(ds.content2.fState, 7u);
         EXPECT_EQ(ds.content2.reserved, 9u);
       },
       2, 0},
      {"109 owner read clears 0x2, content kept", kQVReqDisplayContent2Use, kR, kOwn, false, 1, 0x1, 0,
       [](CQVDS_DxDisplay& ds) {
         Marked(ds.content2);
         ds.fChanged = 0x3;
       },
       [&] { return Slot(); }, [](CQVDS_DxDisplay& ds) { EXPECT_EQ(ds.content2.fState, 7u); }},
      {"113 read by another sets 0x1 (shared hold: 0)", kQVReqDisplayContentUse, kR, kOth, false, 1, 0x1, 0,
       [](CQVDS_DxDisplay& ds) { Marked(ds.content); }, [&] { return Slot(); },
       [](CQVDS_DxDisplay& ds) { EXPECT_EQ(ds.content.fState, 0u); },
       2, 0},
      {"114 plain address by another", kQVReqDisplayContentPtr, kR, kOth, false, 1, 0, 0,
       [](CQVDS_DxDisplay& ds) { Marked(ds.content); }, [&] { return Slot(); },
       [](CQVDS_DxDisplay& ds) { EXPECT_EQ(ds.content.fState, 7u); }},
      {"117 write by another refused", kQVReqChangeMask, kW, kOth, false, 0, 0, 0, nullptr,
       [&] { return Keep<uint32_t>(); }},
      {"121 owner: 1", kQVReqForgetAgent, kW, kOwn, false, 1, 0, 0, nullptr, [&] { return Keep<int>(); }},
      {"121 another: 0", kQVReqForgetAgent, kW, kOth, false, 0, 0, 0, nullptr, [&] { return Keep<int>(); }},
      {"137 null write by another clears, sets 0x4", kQVReqMaskImageList, kW, kOth, true, 1,
       kQVDispChangedMaskImages},
      {"138 read by another sets 0x4", kQVReqMaskImageListPtr, kR, kOth, false, 1, 0x4, 0, nullptr,
       [&] { return Slot(); }},
      {"138 owner read clears 0x4", kQVReqMaskImageListPtr, kR, kOwn, false, 1, 0, 0,
       [](CQVDS_DxDisplay& ds) { ds.fChanged = 0x4; }, [&] { return Slot(); }},
      {"141 null write: defaults", kQVReqViewRecord, kW, kOth, true, 1, kQVDispChangedView, 0,
       [](CQVDS_DxDisplay& ds) { ds.viewRecord.fValues[2] = 3.0f; }, nullptr,
       [](CQVDS_DxDisplay& ds) {
         EXPECT_EQ(ds.viewRecord.iKind, 0);
         EXPECT_FLOAT_EQ(ds.viewRecord.fValues[0], 0.5f);
         EXPECT_FLOAT_EQ(ds.viewRecord.fValues[1], 0.5f);
         EXPECT_FLOAT_EQ(ds.viewRecord.fValues[2], 1.0f);
       }},
      {"142 read by another sets 0x10", kQVReqViewRecordUse, kR, kOth, false, 1, 0x10, 0, nullptr,
       [&] { return Slot(); }},
      {"143 plain address", kQVReqViewRecordPtr, kR, kOth, false, 1, 0, 0, nullptr, [&] { return Slot(); }},
      {"226 write by another stores the object, 0x20", kQVReqAttached, kW, kOth, false, 1, 0x20, 0, nullptr,
       [&] { return static_cast<void*>(&object); },
       [&](CQVDS_DxDisplay& ds) { EXPECT_EQ(ds.attached, &object); }},
      {"226 null write clears 0x20 set by another", kQVReqAttached, kW, kOwn, true, 1, 0x1, 0,
       [&](CQVDS_DxDisplay& ds) {
         ds.attached = &object;
         ds.fChanged = 0x21;
       },
       nullptr, [](CQVDS_DxDisplay& ds) { EXPECT_EQ(ds.attached, nullptr); }},
      {"226 read by another sets 0x20", kQVReqAttached, kR, kOth, false, 1, 0x20, 0,
       [&](CQVDS_DxDisplay& ds) { ds.attached = &object; }, [&] { return Slot(); }},
      {"226 owner read clears 0x20", kQVReqAttached, kR, kOwn, false, 1, 0, 0,
       [&](CQVDS_DxDisplay& ds) { ds.fChanged = 0x20; }, [&] { return Slot(); }},
      {"an unknown code", kQVReqWarpGrid, kR, kOwn, false, -1, 0, 0, nullptr, [&] { return Slot(); }},
  };
  RunTable<CQVDS_DxDisplay>(rows, [this](const char* name) { return Make(name); });
  EXPECT_TRUE(Make("WELL_FORMED")->Items().IsWellFormed());
}

// The pointer a read hands out is the data set's own record, and 41 answers
// the main content's image.
TEST_F(DxDisplayTest, PointerReadsNameTheRecords) {
  auto ds = Make("POINTERS");
  void* slot = &slot;
  ds->content.tKind = kQVContentExternalFrame;
  EXPECT_EQ(ds->ReadRequest(kQVReqContentImage, &slot, other_.Get()), -1);
  EXPECT_EQ(slot, nullptr);
  ds->content.tKind = kQVContentOwnImage;
  EXPECT_EQ(ds->ReadRequest(kQVReqContentImage, &slot, other_.Get()), 1);
  EXPECT_EQ(slot, &ds->content.image);
  const struct {
    uint32_t code;
    const void* record;
  } cases[] = {
      {kQVReqDisplayContentUse, &ds->content},   {kQVReqDisplayContentPtr, &ds->content},
      {kQVReqDisplayContent2Use, &ds->content2}, {kQVReqDisplayContent2Ptr, &ds->content2},
      {kQVReqDisplayContent3Use, &ds->content3}, {kQVReqDisplayContent3Ptr, &ds->content3},
      {kQVReqMaskImageListPtr, &ds->maskImages}, {kQVReqViewRecordUse, &ds->viewRecord},
      {kQVReqViewRecordPtr, &ds->viewRecord},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    slot = nullptr;
    EXPECT_EQ(ds->ReadRequest(c.code, &slot, owner_.Get()), 1);
    EXPECT_EQ(slot, c.record);
  }
}

// Close forgets the attached object without touching it, and restores the
// empty records.
TEST_F(DxDisplayTest, CloseForgetsTheAttachedObject) {
  auto ds = Make("CLOSE");
  auto object = std::make_unique<int>(41);
  int32_t e = 0;
  ASSERT_EQ(ds->Open(&e), 1) << e;
  ASSERT_EQ(ds->Lock(other_.Get(), 1, 1000), 1);
  ASSERT_EQ(ds->Write(kQVReqAttached, object.get(), other_.Get()), 1);
  Marked(ds->content2);
  ds->viewRecord.iKind = 3;
  ds->frameInfo.iFirst = 8;
  ds->outputParam.qBackBuffer = 3;
  ds->outputRegion.projection[0] = 1.0f;
  ASSERT_EQ(ds->UnlockChanged(other_.Get(), nullptr, 1, 0, 0), 1);
  ASSERT_EQ(ds->fChanged, kQVDispChangedAttached);
  EXPECT_EQ(ds->Close(1000), 1);
  EXPECT_EQ(ds->attached, nullptr);
  EXPECT_EQ(*object, 41);
  EXPECT_EQ(ds->fChanged, 0u);
  EXPECT_EQ(ds->content2.tKind, 0);
  EXPECT_EQ(ds->viewRecord.iKind, 0);
  EXPECT_EQ(ds->frameInfo.iFirst, -1);
  EXPECT_EQ(ds->outputParam.qBackBuffer, 1);
  EXPECT_EQ(ds->outputRegion.projection[0], 0.0f);
}

// A new display set starts from the default output parameters and an empty
// region.
TEST_F(DxDisplayTest, StartsFromTheDefaultOutputParameters) {
  auto ds = Make("DEFAULTS");
  SQVDx9DisplayParam defaults;
  InitDx9DisplayParam(defaults);
  EXPECT_EQ(std::memcmp(&ds->outputParam, &defaults, sizeof defaults), 0);
  for (float v : ds->outputRegion.projection) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(ds->fChanged, 0u);
}

// CQVDS_UCI: the bit that the owner's write sets is acknowledged only by
// another agent's read.
TEST_F(DxDisplayTest, UserControlTable) {
  using URow = QVRequestRow<CQVDS_UCI>;
  const auto record = [this] {
    auto* r = Keep<SQVUserControl>();
    r->iValues[2] = 6;
    r->qValue = 77;
    return r;
  };
  const std::vector<URow> rows = {
      {"124 owner write sets 0x1", kQVReqUserControl, kW, kOwn, false, 1, kQVUCIChanged, 0, nullptr, record,
       [](CQVDS_UCI& ds) { EXPECT_EQ(ds.userControl.qValue, 77u); }},
      {"124 null write by another: zeros, 0x1", kQVReqUserControl, kW, kOth, true, 1, kQVUCIChanged, 0,
       [](CQVDS_UCI& ds) { ds.userControl.qValue = 3; }, nullptr,
       [](CQVDS_UCI& ds) { EXPECT_EQ(ds.userControl.qValue, 0u); }},
      {"124 owner read keeps 0x1", kQVReqUserControl, kR, kOwn, false, 1, kQVUCIChanged, 0,
       [](CQVDS_UCI& ds) { ds.fChanged = kQVUCIChanged; }, record},
      {"124 read by another clears 0x1", kQVReqUserControl, kR, kOth, false, 1, 0, 0,
       [](CQVDS_UCI& ds) { ds.fChanged = kQVUCIChanged; }, record},
      {"117 write by another", kQVReqChangeMask, kW, kOth, false, 1, 0x6, 0, nullptr,
       [this] {
         auto* m = Keep<uint32_t>();
         *m = 0x6;
         return m;
       }},
      {"117 null write: 0", kQVReqChangeMask, kW, kOth, true, 1, 0, 0, [](CQVDS_UCI& ds) { ds.fChanged = 1; }},
  };
  RunTable<CQVDS_UCI>(rows, [this](const char* name) { return Create<CQVDS_UCI>(name); });
}

TEST_F(DxDisplayTest, ContentTimeTable) {
  using TRow = QVRequestRow<CQVDS_CntTimeSync>;
  const std::vector<TRow> rows = {
      {"152 write by another, no bits", kQVReqContentTime, kW, kOth, false, 1, 0, 0, nullptr,
       [this] {
         auto* t = Keep<int64_t>();
         *t = 123456789012;
         return t;
       },
       [](CQVDS_CntTimeSync& ds) { EXPECT_EQ(ds.tmContent, 123456789012); }},
      {"152 null write: 0", kQVReqContentTime, kW, kOwn, true, 1, 0, 0,
       [](CQVDS_CntTimeSync& ds) { ds.tmContent = 5; }, nullptr,
       [](CQVDS_CntTimeSync& ds) { EXPECT_EQ(ds.tmContent, 0); }},
      {"152 read", kQVReqContentTime, kR, kOth, false, 1, 0, 0, nullptr, [this] { return Keep<int64_t>(); }},
      {"121 owner: 1", kQVReqForgetAgent, kW, kOwn, false, 1, 0, 0, nullptr, [this] { return Keep<int>(); }},
      {"121 another: 0", kQVReqForgetAgent, kW, kOth, false, 0, 0, 0, nullptr, [this] { return Keep<int>(); }},
      {"117 write by another refused", kQVReqChangeMask, kW, kOth, false, 0, 0, 0, nullptr,
       [this] { return Keep<uint32_t>(); }},
  };
  RunTable<CQVDS_CntTimeSync>(rows, [this](const char* name) { return Create<CQVDS_CntTimeSync>(name); });
}

TEST_F(DxDisplayTest, DeltaDisplayTable) {
  using DRow = QVRequestRow<CQVDS_DeltaDisplay>;
  SQVDisplayContent* const out = Keep<SQVDisplayContent>();
  int object = 0;
  const std::vector<DRow> rows = {
      {"15 write by another sets 0x800", kQVReqFrameInfo, kW, kOth, false, 1, kQVDispChangedFrameInfo, 0, nullptr,
       [this] { return Keep<SQVDisplayFrameInfo>(); }},
      {"41 kind 0: -1", kQVReqContentImage, kR, kOth, false, -1, 0, 0, nullptr, [this] { return Slot(); }},
      {"104 read by another: flags zero", kQVReqDisplayContent, kR, kOth, false, 1, 0x1, 0,
       [](CQVDS_DeltaDisplay& ds) {
         Marked(ds.content);
         ds.fChanged = 0x1;
       },
       [&] { return out; },
       [&](CQVDS_DeltaDisplay&) {
         EXPECT_EQ(out->fState, 0u);
         EXPECT_EQ(out->reserved, 0u);
       }},
      {"104 write by another sets 0x1", kQVReqDisplayContent, kW, kOth, false, 1, 0x1, 0, nullptr,
       [this] { return Keep<SQVDisplayContent>(); }},
      {"113 read by another sets 0x1 (shared hold: 0)", kQVReqDisplayContentUse, kR, kOth, false, 1, 0x1, 0,
       [](CQVDS_DeltaDisplay& ds) { Marked(ds.content); }, [this] { return Slot(); },
       [](CQVDS_DeltaDisplay& ds) { EXPECT_EQ(ds.content.fState, 0u); },
       2, 0},
      {"138 owner read clears 0x4", kQVReqMaskImageListPtr, kR, kOwn, false, 1, 0x1, 0,
       [](CQVDS_DeltaDisplay& ds) { ds.fChanged = 0x5; }, [this] { return Slot(); }},
      {"121 by another refused", kQVReqForgetAgent, kW, kOth, false, 0, 0, 0, nullptr,
       [this] { return static_cast<void*>(watcher_.Get()); }},
      {"121 owner removes the agent's subscriptions", kQVReqForgetAgent, kW, kOwn, false, 1, 0, 0, nullptr,
       [this] { return static_cast<void*>(other_.Get()); }},
      {"219 write by another refused", kQVReqDeltaAttached, kW, kOth, false, 0, 0, 0, nullptr,
       [this] { return Slot(); }},
      {"219 owner write takes the first pointer", kQVReqDeltaAttached, kW, kOwn, false, 1, 0, 0, nullptr,
       [&] {
         void** s = Slot();
         *s = &object;
         return s;
       },
       [&](CQVDS_DeltaDisplay& ds) { EXPECT_EQ(ds.attached, &object); }},
      {"219 read", kQVReqDeltaAttached, kR, kOth, false, 1, 0, 0, nullptr, [this] { return Slot(); }},
  };
  RunTable<CQVDS_DeltaDisplay>(rows, [this](const char* name) { return Create<CQVDS_DeltaDisplay>(name); });
}

// 121 of the delta set takes the watcher's subscription away.
TEST_F(DxDisplayTest, DeltaDisplayForgetsASubscriber) {
  auto ds = Create<CQVDS_DeltaDisplay>("DELTA_FORGET");
  Enter(ds.Get(), QVState::kOpenExclusive, owner_.Get());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(ds->subscriptions.count, 1u);
  EXPECT_EQ(ds->Write(kQVReqForgetAgent, watcher_.Get(), owner_.Get()), 1);
  EXPECT_EQ(ds->subscriptions.count, 0u);
  EXPECT_EQ(ds->UnlockChanged(owner_.Get(), nullptr, 0, 0, 0), 1);
}

}  // namespace
