// The presenter, abstract display, direct renderer, calibration export and
// native-warp data sets.

#include "core/records/datasets/QVDS_Presentation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/datasets/tests/QVDataSetTableSupport.h"

namespace {

class QVDS_PresentationTest : public QVDataSetTableTest {
 protected:
  // Buffers the rows hand out, kept alive for the run.
  template <typename T>
  T* Keep() {
    auto p = std::make_shared<T>();
    keep_.push_back(p);
    return p.get();
  }
  void** Slot() { return Keep<void*>(); }
  // A control record of type 3 with an init buffer of 7s, released at the
  // end of the test.
  SQVUMA_GUICtrlData* Ctrl() {
    std::shared_ptr<SQVUMA_GUICtrlData> p(new SQVUMA_GUICtrlData{}, [](SQVUMA_GUICtrlData* c) {
      c->Assign(nullptr);
      delete c;
    });
    const uint8_t bytes[4] = {7, 7, 7, 7};
    EXPECT_EQ(p->CreateInitBuffer(3, bytes, sizeof bytes), 1);
    keep_.push_back(p);
    return p.get();
  }

  std::vector<std::shared_ptr<void>> keep_;
};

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

TEST_F(QVDS_PresentationTest, PresenterInOutTable) {
  using Row = QVRequestRow<CQVDS_PresenterInOut>;
  const auto cameras = [this] {
    auto* a = Keep<CQVArrayT<SQVCalibCameraEntry>>();
    a->Append()->value = 4;
    a->Append()->value = 5;
    return a;
  };
  const auto displays = [this] {
    auto* a = Keep<CQVArrayT<SQVCalibDisplayEntry>>();
    a->Append()->kind = 3;
    return a;
  };
  const auto oneDisplay = [](CQVDS_PresenterInOut& ds) { ds.displayList.Append()->kind = 8; };
  const auto start = [this] {
    auto* p = Keep<SQVPresentStartParam>();
    p->uidPipe = 12;
    p->resources.Append()->uid = 31;
    p->resources.Append()->uid = 32;
    p->Playlist = u"show.qvl";
    return p;
  };
  const std::vector<Row> rows = {
      {"1 null write: -1, 7", kQVReqCalibRef, kW, kOth, true, 1, 0,
       0, [](CQVDS_PresenterInOut& ds) { ds.calibRef = {3, 1}; }, nullptr,
       [](CQVDS_PresenterInOut& ds) {
         EXPECT_EQ(ds.calibRef.id, -1);
         EXPECT_EQ(ds.calibRef.kind, 7);
       }},
      {"8 write by another refused", kQVReqCameraList, kW, kOth, false, 0, 0, 0, nullptr, cameras},
      {"8 owner write copies", kQVReqCameraList, kW, kOwn, false, 1, 0, 0, nullptr, cameras,
       [](CQVDS_PresenterInOut& ds) {
         ASSERT_EQ(ds.cameraList.Count(), 2u);
         EXPECT_EQ(ds.cameraList[1].value, 5);
       }},
      {"10 read by another copies", kQVReqDisplayList, kR, kOth, false, 1, 0, 0, oneDisplay,
       [this] { return Keep<CQVArrayT<SQVCalibDisplayEntry>>(); }},
      {"10 owner null write empties", kQVReqDisplayList, kW, kOwn, true, 1, 0, 0, oneDisplay, nullptr,
       [](CQVDS_PresenterInOut& ds) { EXPECT_EQ(ds.displayList.Count(), 0u); }},
      {"22 write by another refused", kQVReqCorrectionParam, kW, kOth, false, 0, 0, 0, nullptr,
       [this] { return Keep<SQVPresentColorParam>(); }},
      {"23 write by another copies the record whole", kQVReqPresentRecord, kW, kOth, false, 1, 0, 0, nullptr, start,
       [](CQVDS_PresenterInOut& ds) {
         EXPECT_EQ(ds.presentRecord.uidPipe, 12);
         ASSERT_EQ(ds.presentRecord.resources.Count(), 2u);
         EXPECT_EQ(ds.presentRecord.resources[1].uid, 32);
         EXPECT_EQ(ds.presentRecord.Playlist, u"show.qvl");
       }},
      {"23 null write resets", kQVReqPresentRecord, kW, kOth, true, 1, 0, 0,
       [](CQVDS_PresenterInOut& ds) {
         ds.presentRecord.uidPipe = 4;
         ds.presentRecord.resources.Append();
         ds.presentRecord.Playlist = u"x";
       },
       nullptr,
       [](CQVDS_PresenterInOut& ds) {
         EXPECT_EQ(ds.presentRecord.uidPipe, -1);
         EXPECT_EQ(ds.presentRecord.resources.Count(), 0u);
         EXPECT_TRUE(ds.presentRecord.Playlist.empty());
       }},
      {"117 write by another refused", kQVReqChangeMask, kW, kOth, false, 0, 0, 0, nullptr,
       [this] { return Keep<uint32_t>(); }},
      {"126 write by another refused", kQVReqPresentSelection, kW, kOth, false, 0, 0, 0, nullptr,
       [this] { return Keep<int32_t>(); }},
      {"126 owner null write: -1", kQVReqPresentSelection, kW, kOwn, true, 1, 0, 0,
       [](CQVDS_PresenterInOut& ds) { ds.selection = 2; }, nullptr,
       [](CQVDS_PresenterInOut& ds) { EXPECT_EQ(ds.selection, -1); }},
      {"151 write by another refused", kQVReqDisplayList2, kW, kOth, false, 0, 0, 0, nullptr, displays},
      {"151 owner write copies", kQVReqDisplayList2, kW, kOwn, false, 1, 0, 0, nullptr, displays,
       [](CQVDS_PresenterInOut& ds) {
         ASSERT_EQ(ds.displayList2.Count(), 1u);
         EXPECT_EQ(ds.displayList2[0].kind, 3);
         EXPECT_EQ(ds.displayList.Count(), 0u);
       }},
      {"179 write by another", kQVReqCalibSetEntry, kW, kOth, false, 1, 0, 0, nullptr,
       [this] {
         auto* e = Keep<SQVCalibSetEntry>();
         e->compoundID = 6;
         return e;
       },
       [](CQVDS_PresenterInOut& ds) { EXPECT_EQ(ds.calibSetEntry.compoundID, 6); }},
      {"179 null write resets", kQVReqCalibSetEntry, kW, kOth, true, 1, 0, 0,
       [](CQVDS_PresenterInOut& ds) { ds.calibSetEntry.compoundID = 6; }, nullptr,
       [](CQVDS_PresenterInOut& ds) { EXPECT_EQ(ds.calibSetEntry.compoundID, -1); }},
      {"180 address", kQVReqCalibSetEntryPtr, kR, kOth, false, 1, 0, 0, nullptr, [this] { return Slot(); }},
      {"an unknown code", kQVReqCalibRef2, kR, kOwn, false, -1, 0, 0, nullptr, [this] { return Keep<SQVCalibRef>(); }},
  };
  RunTable<CQVDS_PresenterInOut>(rows, [this](const char* name) { return Create<CQVDS_PresenterInOut>(name); });
  EXPECT_TRUE(Create<CQVDS_PresenterInOut>("WELL_FORMED")->Items().IsWellFormed());
}

// The start record read out is a copy of its own: the data set's entries
// and playlist stay where they are.
TEST_F(QVDS_PresentationTest, PresenterStartRecordIsCopiedOut) {
  auto ds = Create<CQVDS_PresenterInOut>("PRESENT_COPY");
  EXPECT_EQ(ds->typeCode, kQVDSTypePresenterInOut);
  ds->presentRecord.resources.Append()->uid = 9;
  ds->presentRecord.Playlist = u"a";
  SQVPresentStartParam out;
  ASSERT_EQ(ds->Read(kQVReqPresentRecord, &out, other_.Get()), 1);
  ASSERT_EQ(out.resources.Count(), 1u);
  EXPECT_EQ(out.resources[0].uid, 9);
  EXPECT_NE(&out.resources[0], &ds->presentRecord.resources[0]);
  EXPECT_EQ(out.Playlist, u"a");
}

// Close and destroy restore every item but the calibration reference.
TEST_F(QVDS_PresentationTest, PresenterInOutRestoresOnClose) {
  auto ds = Create<CQVDS_PresenterInOut>("PRESENT_CLOSE");
  int32_t e = 0;
  ASSERT_EQ(ds->Open(&e), 1) << e;
  ds->cameraList.Append();
  ds->displayList2.Append();
  ds->presentRecord.Playlist = u"p";
  ds->selection = 3;
  ds->fChanged = 5;
  ds->calibSetEntry.compoundID = 2;
  ds->calibRef.id = 8;
  ds->correctionParam.iIndex = 77;
  EXPECT_EQ(ds->Close(1000), 1);
  EXPECT_EQ(ds->cameraList.Count(), 0u);
  EXPECT_EQ(ds->displayList2.Count(), 0u);
  EXPECT_TRUE(ds->presentRecord.Playlist.empty());
  EXPECT_EQ(ds->selection, -1);
  EXPECT_EQ(ds->fChanged, 0u);
  EXPECT_EQ(ds->calibSetEntry.compoundID, -1);
  EXPECT_EQ(ds->calibRef.id, 8);
  EXPECT_EQ(ds->correctionParam.iIndex, -1);
}

TEST_F(QVDS_PresentationTest, PresenterFilesTable) {
  using Row = QVRequestRow<CQVDS_PresenterFiles>;
  const auto oneFile = [](CQVDS_PresenterFiles& ds) { ds.contentFiles.files.Append()->path[0] = u'c'; };
  const auto mask = [this] {
    auto* m = Keep<uint32_t>();
    *m = 0x3;
    return m;
  };
  const std::vector<Row> rows = {
      // Another agent's write answers 0 whatever the code, even one the set
      // does not answer.
      {"80 write by another refused", kQVReqCtrlA, kW, kOth, false, 0, 0, 0, nullptr, [this] { return Ctrl(); }},
      {"117 write by another refused", kQVReqChangeMask, kW, kOth, false, 0, 0, 0, nullptr, mask},
      {"197 null write by another refused", kQVReqContentFilesClear, kW, kOth, true, 0, 0, 0, oneFile},
      {"an unknown code written by another: 0", kQVReqWarpGrid, kW, kOth, false, 0, 0, 0, nullptr,
       [this] { return Slot(); }},
      {"an unknown code written by the owner: -1", kQVReqWarpGrid, kW, kOwn, false, -1, 0, 0, nullptr,
       [this] { return Slot(); }},
      {"80 owner write copies the record", kQVReqCtrlA, kW, kOwn, false, 1, 0, 0, nullptr, [this] { return Ctrl(); },
       [](CQVDS_PresenterFiles& ds) {
         EXPECT_EQ(ds.contentFiles.ctrl.type, 3u);
         ASSERT_NE(ds.contentFiles.ctrl.initBuffer, nullptr);
         EXPECT_EQ(ds.contentFiles.ctrl.initBuffer[0], 7);
       }},
      {"80 read by another copies", kQVReqCtrlA, kR, kOth, false, 1, 0, 0, nullptr,
       [this] { return Keep<SQVUMA_GUICtrlData>(); }},
      {"117 owner write", kQVReqChangeMask, kW, kOwn, false, 1, 0x3, 0, nullptr, mask},
      {"117 owner null write: 0", kQVReqChangeMask, kW, kOwn, true, 1, 0, 0,
       [](CQVDS_PresenterFiles& ds) { ds.fChanged = 9; }},
      {"196 address of the list", kQVReqContentFilesPtr, kR, kOth, false, 1, 0, 0, nullptr, [this] { return Slot(); }},
      {"197 read: 1", kQVReqContentFilesClear, kR, kOth, false, 1, 0, 0, oneFile, [this] { return Slot(); },
       [](CQVDS_PresenterFiles& ds) { EXPECT_EQ(ds.contentFiles.files.Count(), 1u); }},
      {"197 owner write with a buffer keeps the list", kQVReqContentFilesClear, kW, kOwn, false, 1, 0, 0, oneFile,
       [this] { return Slot(); }, [](CQVDS_PresenterFiles& ds) { EXPECT_EQ(ds.contentFiles.files.Count(), 1u); }},
      {"197 owner null write empties the list", kQVReqContentFilesClear, kW, kOwn, true, 1, 0, 0, oneFile, nullptr,
       [](CQVDS_PresenterFiles& ds) { EXPECT_EQ(ds.contentFiles.files.Count(), 0u); }},
  };
  RunTable<CQVDS_PresenterFiles>(rows, [this](const char* name) { return Create<CQVDS_PresenterFiles>(name); });
  auto ds = Create<CQVDS_PresenterFiles>("WELL_FORMED");
  EXPECT_TRUE(ds->Items().IsWellFormed());
  EXPECT_EQ(ds->typeCode, kQVDSTypePresenterFiles);
}

// The owner's record travels whole, and a null write or destroy releases
// the data set's buffers.
TEST_F(QVDS_PresentationTest, PresenterFilesControlRecordLifecycle) {
  auto ds = Create<CQVDS_PresenterFiles>("FILES_CTRL");
  ASSERT_EQ(ds->Write(kQVReqCtrlA, Ctrl(), owner_.Get()), 1);
  SQVUMA_GUICtrlData* out = Keep<SQVUMA_GUICtrlData>();
  ASSERT_EQ(ds->Read(kQVReqCtrlA, out, other_.Get()), 1);
  EXPECT_EQ(out->type, 3u);
  ASSERT_NE(out->initBuffer, nullptr);
  EXPECT_NE(out->initBuffer, ds->contentFiles.ctrl.initBuffer);
  out->Assign(nullptr);
  EXPECT_EQ(ds->Write(kQVReqCtrlA, nullptr, owner_.Get()), 1);
  EXPECT_EQ(ds->contentFiles.ctrl.initBuffer, nullptr);
  ASSERT_EQ(ds->Write(kQVReqCtrlA, Ctrl(), owner_.Get()), 1);
  ds->contentFiles.files.Append();
  ds->fChanged = 4;
  EXPECT_EQ(ds->Destroy(), 1);
  EXPECT_EQ(ds->contentFiles.ctrl.initBuffer, nullptr);
  EXPECT_EQ(ds->contentFiles.files.Count(), 0u);
  EXPECT_EQ(ds->fChanged, 0u);
}

TEST_F(QVDS_PresentationTest, AbstractDisplayTable) {
  using Row = QVRequestRow<CQVDS_AbstractDisplay>;
  int object = 0;
  const auto view = [this] {
    auto* v = Keep<SQVDisplayView>();
    v->iKind = 2;
    v->fValues[2] = 4.0f;
    return v;
  };
  const std::vector<Row> rows = {
      {"113 read by another: 0x1, flag word and third int32 zero (shared hold: 0)", kQVReqDisplayContentUse, kR, kOth, false, 1, 0x1,
       0, [](CQVDS_AbstractDisplay& ds) { Marked(ds.content); }, [this] { return Slot(); },
       [](CQVDS_AbstractDisplay& ds) {
         EXPECT_EQ(ds.content.fState, 0u);
         EXPECT_EQ(ds.content.reserved, 0u);
         EXPECT_EQ(ds.content.fStateEx, 5u);
         EXPECT_EQ(ds.content.tKind, kQVContentOwnImage);
       },
       2, 0},
      {"113 owner read clears 0x1, content kept", kQVReqDisplayContentUse, kR, kOwn, false, 1, 0x10, 0,
       [](CQVDS_AbstractDisplay& ds) {
         Marked(ds.content);
         ds.fChanged = 0x11;
       },
       [this] { return Slot(); }, [](CQVDS_AbstractDisplay& ds) { EXPECT_EQ(ds.content.fState, 7u); }},
      {"117 write by another", kQVReqChangeMask, kW, kOth, false, 1, 0x6, 0, nullptr,
       [this] {
         auto* m = Keep<uint32_t>();
         *m = 0x6;
         return m;
       }},
      {"117 null write by another: 0", kQVReqChangeMask, kW, kOth, true, 1, 0, 0,
       [](CQVDS_AbstractDisplay& ds) { ds.fChanged = 0x11; }},
      {"138 read by another sets 0x4", kQVReqMaskImageListPtr, kR, kOth, false, 1, 0x4, 0, nullptr,
       [this] { return Slot(); }},
      {"141 write by another sets 0x10", kQVReqViewRecord, kW, kOth, false, 1, 0x10, 0, nullptr, view,
       [](CQVDS_AbstractDisplay& ds) {
         EXPECT_EQ(ds.viewRecord.iKind, 2);
         EXPECT_FLOAT_EQ(ds.viewRecord.fValues[2], 4.0f);
       }},
      {"141 owner null write: defaults, no bit", kQVReqViewRecord, kW, kOwn, true, 1, 0, 0,
       [](CQVDS_AbstractDisplay& ds) { ds.viewRecord.iKind = 3; }, nullptr,
       [](CQVDS_AbstractDisplay& ds) {
         EXPECT_EQ(ds.viewRecord.iKind, 0);
         EXPECT_FLOAT_EQ(ds.viewRecord.fValues[0], 0.5f);
         EXPECT_FLOAT_EQ(ds.viewRecord.fValues[1], 0.5f);
         EXPECT_FLOAT_EQ(ds.viewRecord.fValues[2], 1.0f);
       }},
      {"141 owner read clears 0x10", kQVReqViewRecord, kR, kOwn, false, 1, 0x1, 0,
       [](CQVDS_AbstractDisplay& ds) { ds.fChanged = 0x11; }, view},
      {"141 read by another keeps 0x10", kQVReqViewRecord, kR, kOth, false, 1, 0x10, 0,
       [](CQVDS_AbstractDisplay& ds) { ds.fChanged = 0x10; }, view},
      {"142 read by another sets 0x10", kQVReqViewRecordUse, kR, kOth, false, 1, 0x10, 0, nullptr,
       [this] { return Slot(); }},
      {"142 owner read clears 0x10", kQVReqViewRecordUse, kR, kOwn, false, 1, 0, 0,
       [](CQVDS_AbstractDisplay& ds) { ds.fChanged = 0x10; }, [this] { return Slot(); }},
      {"143 plain address", kQVReqViewRecordPtr, kR, kOth, false, 1, 0, 0, nullptr, [this] { return Slot(); }},
      {"219 write by another refused", kQVReqDeltaAttached, kW, kOth, false, 0, 0, 0, nullptr,
       [this] { return Slot(); }},
      {"219 owner write takes the first pointer", kQVReqDeltaAttached, kW, kOwn, false, 1, 0, 0, nullptr,
       [&] {
         void** s = Slot();
         *s = &object;
         return s;
       },
       [&](CQVDS_AbstractDisplay& ds) { EXPECT_EQ(ds.attached, &object); }},
      {"121 by another refused", kQVReqForgetAgent, kW, kOth, false, 0, 0, 0, nullptr,
       [this] { return static_cast<void*>(watcher_.Get()); }},
      {"226 not answered", kQVReqAttached, kR, kOwn, false, -1, 0, 0, nullptr, [this] { return Slot(); }},
  };
  RunTable<CQVDS_AbstractDisplay>(rows, [this](const char* name) { return Create<CQVDS_AbstractDisplay>(name); });
  auto ds = Create<CQVDS_AbstractDisplay>("WELL_FORMED");
  EXPECT_TRUE(ds->Items().IsWellFormed());
  EXPECT_EQ(ds->typeCode, kQVDSTypeAbstractDisplay);
}

// The view record's addresses are the data set's own; destroy restores the
// empty items and forgets the attached object without touching it.
TEST_F(QVDS_PresentationTest, AbstractDisplayPointersAndDestroy) {
  auto ds = Create<CQVDS_AbstractDisplay>("ABSTRACT_DESTROY");
  for (uint32_t code : {kQVReqViewRecordUse, kQVReqViewRecordPtr}) {
    void* slot = nullptr;
    EXPECT_EQ(ds->Read(code, &slot, owner_.Get()), 1);
    EXPECT_EQ(slot, &ds->viewRecord);
  }
  auto object = std::make_unique<int>(5);
  void* pointer = object.get();
  ASSERT_EQ(ds->Write(kQVReqDeltaAttached, &pointer, owner_.Get()), 1);
  Marked(ds->content);
  ds->viewRecord.iKind = 4;
  ds->frameInfo.iFirst = 6;
  ds->fChanged = 0x811;
  EXPECT_EQ(ds->Destroy(), 1);
  EXPECT_EQ(ds->attached, nullptr);
  EXPECT_EQ(*object, 5);
  EXPECT_EQ(ds->content.tKind, 0);
  EXPECT_EQ(ds->viewRecord.iKind, 0);
  EXPECT_EQ(ds->frameInfo.iFirst, -1);
  EXPECT_EQ(ds->frameInfo.qValue, 0u);
  EXPECT_EQ(ds->fChanged, 0u);
}

TEST_F(QVDS_PresentationTest, AbstractDisplayInfoTable) {
  using Row = QVRequestRow<CQVDS_AbstractDisplayInfo>;
  const auto sets = [this] {
    auto* a = Keep<CQVArrayT<SQVCalibSetEntry>>();
    a->Append()->compoundID = 4;
    return a;
  };
  const auto value = [this] {
    auto* v = Keep<int64_t>();
    *v = 0x123456789;
    return v;
  };
  const auto oneSet = [](CQVDS_AbstractDisplayInfo& ds) { ds.calibSets.Append()->compoundID = 2; };
  const std::vector<Row> rows = {
      {"219 write by another refused", kQVReqDisplayInfoValue, kW, kOth, false, 0, 0, 0, nullptr, value},
      {"219 owner write", kQVReqDisplayInfoValue, kW, kOwn, false, 1, 0, 0, nullptr, value,
       [](CQVDS_AbstractDisplayInfo& ds) { EXPECT_EQ(ds.infoValue, 0x123456789); }},
      {"219 owner null write: 0", kQVReqDisplayInfoValue, kW, kOwn, true, 1, 0, 0,
       [](CQVDS_AbstractDisplayInfo& ds) { ds.infoValue = 3; }, nullptr,
       [](CQVDS_AbstractDisplayInfo& ds) { EXPECT_EQ(ds.infoValue, 0); }},
      {"219 read by another", kQVReqDisplayInfoValue, kR, kOth, false, 1, 0, 0, nullptr, value},
      {"220 write by another refused", kQVReqCalibSets, kW, kOth, false, 0, 0, 0, nullptr, sets},
      {"220 owner write copies", kQVReqCalibSets, kW, kOwn, false, 1, 0, 0, oneSet, sets,
       [](CQVDS_AbstractDisplayInfo& ds) {
         ASSERT_EQ(ds.calibSets.Count(), 1u);
         EXPECT_EQ(ds.calibSets[0].compoundID, 4);
       }},
      {"220 owner null write empties", kQVReqCalibSets, kW, kOwn, true, 1, 0, 0, oneSet, nullptr,
       [](CQVDS_AbstractDisplayInfo& ds) { EXPECT_EQ(ds.calibSets.Count(), 0u); }},
      {"220 read by another copies", kQVReqCalibSets, kR, kOth, false, 1, 0, 0, oneSet,
       [this] { return Keep<CQVArrayT<SQVCalibSetEntry>>(); }},
      {"221 address", kQVReqCalibSetsPtr, kR, kOth, false, 1, 0, 0, nullptr, [this] { return Slot(); }},
      {"121 by another refused", kQVReqForgetAgent, kW, kOth, false, 0, 0, 0, nullptr,
       [this] { return static_cast<void*>(watcher_.Get()); }},
      {"121 owner removes the agent's subscriptions", kQVReqForgetAgent, kW, kOwn, false, 1, 0, 0, nullptr,
       [this] { return static_cast<void*>(other_.Get()); }},
      {"121 owner without an agent: 0", kQVReqForgetAgent, kW, kOwn, true, 0, 0, 0},
      {"117 not answered", kQVReqChangeMask, kR, kOwn, false, -1, 0, 0, nullptr, [this] { return Keep<uint32_t>(); }},
  };
  RunTable<CQVDS_AbstractDisplayInfo>(rows,
                                      [this](const char* name) { return Create<CQVDS_AbstractDisplayInfo>(name); });
  auto ds = Create<CQVDS_AbstractDisplayInfo>("WELL_FORMED");
  EXPECT_TRUE(ds->Items().IsWellFormed());
  EXPECT_EQ(ds->typeCode, kQVDSTypeAbstractDisplayInfo);
}

// The copy read out is the caller's own; 121 takes the watcher's
// subscription away; destroy releases the list.
TEST_F(QVDS_PresentationTest, AbstractDisplayInfoCopiesAndForgets) {
  auto ds = Create<CQVDS_AbstractDisplayInfo>("INFO_FORGET");
  ds->calibSets.Append()->compoundID = 7;
  CQVArrayT<SQVCalibSetEntry> out;
  ASSERT_EQ(ds->Read(kQVReqCalibSets, &out, other_.Get()), 1);
  ASSERT_EQ(out.Count(), 1u);
  EXPECT_EQ(out[0].compoundID, 7);
  EXPECT_NE(&out[0], &ds->calibSets[0]);
  void* slot = nullptr;
  ASSERT_EQ(ds->Read(kQVReqCalibSetsPtr, &slot, other_.Get()), 1);
  EXPECT_EQ(slot, &ds->calibSets);
  Enter(ds.Get(), QVState::kOpenExclusive, owner_.Get());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(ds->subscriptions.count, 1u);
  EXPECT_EQ(ds->Write(kQVReqForgetAgent, watcher_.Get(), owner_.Get()), 1);
  EXPECT_EQ(ds->subscriptions.count, 0u);
  EXPECT_EQ(ds->UnlockChanged(owner_.Get(), nullptr, 0, 0, 0), 1);
  ds->infoValue = 9;
  EXPECT_EQ(ds->Close(1000), 1);
  EXPECT_EQ(ds->Destroy(), 1);
  EXPECT_EQ(ds->calibSets.Count(), 0u);
  EXPECT_EQ(ds->infoValue, 0);
}

TEST_F(QVDS_PresentationTest, DirectRendererRestoresItsItemsOnNullWritesAndDestroy) {
  auto ds = Create<CQVDS_DirectRenderer>("RENDER");
  EXPECT_EQ(ds->typeCode, kQVDSTypeDirectRenderer);
  ASSERT_TRUE(ds->Items().IsWellFormed());
  SQVCalibRef ref{4, 2};
  EXPECT_EQ(ds->Write(kQVReqCalibRef2, &ref, other_.Get()), 1);
  EXPECT_EQ(ds->calibRef2.id, 4);
  EXPECT_EQ(ds->Write(kQVReqCalibRef2, nullptr, other_.Get()), 1);
  EXPECT_EQ(ds->calibRef2.id, -1);
  EXPECT_EQ(ds->calibRef2.kind, 7);
  int32_t any = 0;
  EXPECT_EQ(ds->Read(kQVReqChangeMask, &any, owner_.Get()), -1);
  ds->calibRef.id = 9;
  EXPECT_EQ(ds->Destroy(), 1);
  EXPECT_EQ(ds->calibRef.id, -1);
}

TEST_F(QVDS_PresentationTest, CalibCommerceCopiesItsControlRecord) {
  auto ds = Create<CQVDS_CalibCommerce>("EXPORT");
  EXPECT_EQ(ds->typeCode, kQVDSTypeCalibCommerce);
  ASSERT_TRUE(ds->Items().IsWellFormed());
  EXPECT_EQ(ds->progress.range, 100);
  EXPECT_EQ(ds->progress.step, 10);
  SQVUMA_GUICtrlData in{};
  const uint8_t bytes[4] = {7, 7, 7, 7};
  ASSERT_EQ(in.CreateInitBuffer(3, bytes, sizeof bytes), 1);
  EXPECT_EQ(ds->Write(kQVReqCtrlB, &in, other_.Get()), 1);
  SQVUMA_GUICtrlData out{};
  EXPECT_EQ(ds->Read(kQVReqCtrlB, &out, other_.Get()), 1);
  EXPECT_EQ(out.type, 3u);
  ASSERT_NE(out.initBuffer, nullptr);
  EXPECT_EQ(out.initBuffer[0], 7);
  EXPECT_NE(out.initBuffer, ds->ctrl.initBuffer);
  void* slot = nullptr;
  EXPECT_EQ(ds->Read(kQVReqCtrlBRef, &slot, other_.Get()), 1);
  EXPECT_EQ(slot, static_cast<void*>(&ds->ctrl));
  EXPECT_EQ(ds->Write(kQVReqCtrlB, nullptr, other_.Get()), 1);
  EXPECT_EQ(ds->ctrl.initBuffer, nullptr);
  EXPECT_EQ(ds->ctrl.type, 0u);
  in.Assign(nullptr);
  out.Assign(nullptr);
}

TEST_F(QVDS_PresentationTest, NativeWarpControlValueIsWrittenByTheOwnerOnly) {
  auto ds = Create<CQVDS_NWUseSA_Ctrl>("NWUSE");
  EXPECT_EQ(ds->typeCode, kQVDSTypeNWUseSACtrl);
  uint32_t v = 5;
  EXPECT_EQ(ds->Write(kQVReqChangeMask, &v, other_.Get()), 0);
  EXPECT_EQ(ds->Write(kQVReqChangeMask, &v, owner_.Get()), 1);
  uint32_t out = 0;
  EXPECT_EQ(ds->Read(kQVReqChangeMask, &out, other_.Get()), 1);
  EXPECT_EQ(out, 5u);
  EXPECT_EQ(ds->Write(kQVReqChangeMask, nullptr, owner_.Get()), 1);
  EXPECT_EQ(ds->fChanged, 0u);
  EXPECT_EQ(ds->Read(kQVReqCalibRef, &out, owner_.Get()), -1);
}

TEST_F(QVDS_PresentationTest, NativeWarpInfoIsCopiedWholeByAnyAgent) {
  auto ds = Create<CQVDS_NWUseSA_Info>("NWUSE_INFO");
  EXPECT_EQ(ds->typeCode, kQVDSTypeNWUseSAInfo);
  ASSERT_TRUE(ds->Items().IsWellFormed());
  SQVNativeWarpInfo in;
  in.head[15] = 6;
  in.list.Append()->values[2] = 8;
  EXPECT_EQ(ds->Write(kQVReqNativeWarpInfo, &in, other_.Get()), 1);
  SQVNativeWarpInfo out;
  EXPECT_EQ(ds->Read(kQVReqNativeWarpInfo, &out, other_.Get()), 1);
  EXPECT_EQ(out.head[15], 6);
  ASSERT_EQ(out.list.Count(), 1u);
  EXPECT_EQ(out.list[0].values[2], 8);
  void* slot = nullptr;
  EXPECT_EQ(ds->Read(kQVReqNativeWarpInfoPtr, &slot, other_.Get()), 1);
  EXPECT_EQ(slot, static_cast<void*>(&ds->info));
  EXPECT_EQ(ds->Write(kQVReqNativeWarpInfo, nullptr, other_.Get()), 1);
  EXPECT_EQ(ds->info.head[15], 0);
  EXPECT_EQ(ds->info.list.Count(), 0u);
  uint32_t mask = 3;
  EXPECT_EQ(ds->Write(kQVReqChangeMask, &mask, other_.Get()), 0);
}

}  // namespace
