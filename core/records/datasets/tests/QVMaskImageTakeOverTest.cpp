// The calibrated-mask take-over of a mask-and-image list's type-18 edits
// against the real "MANAGE_ABSRESOURCE": the stored calibration of each node
// by kind and id, one hold of the data set per record given back without
// change flags, and the bounded wait that the core's abort event ends.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/records/datasets/QVDS_AbstractResources.h"
#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/datasets/tests/QVDataSetTableSupport.h"
#include "core/records/params/QVMaskImageList.h"
#include "core/runtime/sync/QVCoreAbort.h"
#include "platform/text/FixedText.h"

namespace pt = platform::text;

namespace {

class QVMaskImageTakeOverTest : public QVDataSetTableTest {
 protected:
  void SetUp() override {
    QVDataSetTableTest::SetUp();
    ds_ = Create<CQVDS_AbstractResources>(kQVAbstractResourceDataSetName);
    // Display 5 with a calibration mask, display 6 without one, compound 12
    // and super compound 40 (whose compound id 12 must not be taken for the
    // compound).
    Stored(0, 5, -1, -1, true);
    Stored(0, 6, -1, -1, false);
    Stored(kQVExtCalibSuperCompound, -1, 12, 40, true);
    Stored(kQVExtCalibDisplayCompound, -1, 12, -1, true);
    Enter(ds_.Get(), QVState::kOpenUnheld, nullptr);
    Drain(watcher_.Get());
  }
  void TearDown() override {
    QVResetCoreAbort();
    ds_->Destroy();
    QVDataSetTableTest::TearDown();
  }

  void Stored(uint32_t flags, int32_t resID, int32_t compoundID, int32_t superID, bool calibMask) {
    auto* s = new SQVCalibSet;
    s->MethDesc.fExtCalib = static_cast<int32_t>(flags);
    s->PrjInfo.resID = resID;
    s->compoundID = compoundID;
    s->superCompoundID = superID;
    if (calibMask) {
      ASSERT_EQ(s->PrjCalibMask.Create(100 + resID + compoundID + superID, 50, 1), 1);
    }
    ds_->calibSets.PushBack(s);
  }

  SQVMaskImageNode* Node(int32_t id, int32_t kind) {
    auto* n = new SQVMaskImageNode;
    n->id = id;
    n->tEntry = kind;
    EXPECT_EQ(n->mask.Create(200, 100, 1), 1);
    n->mask.bMaskSet = 0;
    list_.Append(n);
    return n;
  }

  // A record that asks every node for the calibrated mask.
  void Record(SQVUMA_GUICtrlData& ctrl) {
    ASSERT_EQ(ctrl.CreateInitBuffer(kQVGUICtrlMaskImageList, nullptr, 0), 1);
    ASSERT_EQ(list_.ToCtrlData(&ctrl), 1);
    for (int32_t i = 0; i < list_.count; ++i) {
      const uint32_t take = kQVMaskPartCalibMask;
      std::memcpy(ctrl.workBuffer + static_cast<size_t>(i) * sizeof(SQVMaskImageCtrlEntry) + 344, &take, 4);
    }
  }

  CQVEntityRef<CQVDS_AbstractResources> ds_;
  SQVMaskImageList list_;
};

TEST_F(QVMaskImageTakeOverTest, EachNodeTakesTheMaskOfItsStoredCalibrationUnderOneHold) {
  SQVMaskImageNode* withMask = Node(5, kQVMaskKindDisplay);
  SQVMaskImageNode* withoutMask = Node(6, kQVMaskKindDisplay);
  SQVMaskImageNode* compound = Node(12, kQVMaskKindCompound);
  SQVMaskImageNode* unknown = Node(77, kQVMaskKindDisplay);
  SQVUMA_GUICtrlData ctrl{};
  Record(ctrl);

  int32_t minor = -1;
  EXPECT_EQ(list_.ApplyCtrlData(&minor, &ctrl, QVTestCore(), other_.Get(), 0, kQVCtrlOriginLocalFrontend), 1);
  EXPECT_EQ(minor, 0);
  EXPECT_EQ(withMask->mask.ViewW, 100 + 5 - 1 - 1) << "the stored PrjCalibMask";
  EXPECT_EQ(withMask->mask.MaskBmp.fmt.Height, 128);
  EXPECT_EQ(withoutMask->mask.ViewW, 200) << "reset, keeping its view size";
  EXPECT_EQ(withoutMask->mask.ViewH, 100);
  EXPECT_EQ(withoutMask->mask.MaskBmp.frames.count, 0u);
  EXPECT_EQ(compound->mask.ViewW, 100 + 12 - 1 - 1) << "the display compound, not the super compound";
  for (const SQVMaskImageNode* n : {withMask, withoutMask, compound}) {
    EXPECT_EQ(n->mask.bMaskSet, 1);
    EXPECT_EQ(n->mask.fMaskChanged & kQVMaskChangedBitmap, kQVMaskChangedBitmap);
    EXPECT_EQ(n->fPending, kQVMaskPartMask);
  }
  EXPECT_EQ(unknown->mask.ViewW, 200);
  EXPECT_EQ(unknown->mask.MaskBmp.fmt.Height, 128);
  EXPECT_EQ(unknown->fPending, 0u);

  // The hold is given back, and no subscriber was told of a change.
  EXPECT_EQ(ds_->dataLock.Holders(), 0);
  EXPECT_EQ(Drain(watcher_.Get()).count(55), 0u);
  QVDestroy(&ctrl);
}

TEST_F(QVMaskImageTakeOverTest, TakingTheImageAlongMarksTheMaskReceived) {
  SQVMaskImageNode* n = Node(5, kQVMaskKindDisplay);
  SQVUMA_GUICtrlData ctrl{};
  Record(ctrl);
  int32_t minor = -1;
  EXPECT_EQ(list_.ApplyCtrlData(&minor, &ctrl, QVTestCore(), other_.Get(), 1, kQVCtrlOriginRemote), 1);
  EXPECT_EQ(n->image.fmt.Width, n->mask.MaskBmp.fmt.Width);
  EXPECT_EQ(n->fReceived, kQVMaskPartMask);
  EXPECT_EQ(n->fPending, kQVMaskPartImage);
  QVDestroy(&ctrl);
}

TEST_F(QVMaskImageTakeOverTest, ABusyDataSetIsGivenUpWhenTheCoreAborts) {
  SQVMaskImageNode* n = Node(5, kQVMaskKindDisplay);
  Node(6, kQVMaskKindDisplay);
  ASSERT_EQ(ds_->Lock(owner_.Get(), 1, 1000), 1);
  SQVUMA_GUICtrlData ctrl{};
  Record(ctrl);
  QVSetCoreAbort();
  int32_t minor = -1;
  EXPECT_EQ(list_.ApplyCtrlData(&minor, &ctrl, QVTestCore(), other_.Get(), 0, kQVCtrlOriginLocalFrontend), 0);
  EXPECT_EQ(minor, 1);
  EXPECT_EQ(n->mask.ViewW, 200);
  EXPECT_EQ(n->fPending, 0u);
  QVResetCoreAbort();
  EXPECT_EQ(ds_->Unlock(owner_.Get(), nullptr, 0, 0, 0), 1);
  QVDestroy(&ctrl);
}

}  // namespace
