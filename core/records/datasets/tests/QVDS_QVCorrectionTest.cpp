// The data sets of the projector correction agents: the request table both
// correction data sets share (run on each), the change bits of the grid and
// the calibration reference, copies that cannot be completed, the empty state
// after null writes, close and destroy, a presenter and the agent working on
// one data set from two threads, and the big-data set.

#include "core/records/datasets/QVDS_QVCorrection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/records/datasets/QVImgBufferRequests.h"
#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/datasets/tests/QVDataSetTableSupport.h"

namespace {

SQVImgFormat Format(int32_t width, int32_t height, int32_t frames) {
  SQVImgFormat f;
  EXPECT_EQ(f.Init(width, height, kQVImgGray, "img", frames, 0, 0, 0), 1);
  return f;
}

// The image buffer with two frames of 4 x 2, the first current and filled
// with 0x5A.
void TwoFrames(CQVDS_QVCorrectionBase& ds) {
  const SQVImgFormat f = Format(4, 2, 2);
  ASSERT_EQ(ds.img.Create(&f, 1), 1);
  ASSERT_EQ(ds.img.frames.count, 2u);
  ds.img.iCurrent = 0;
  std::memset(ds.img.GetFrame(0)->pData, 0x5A, ds.img.GetFrame(0)->qBytes);
}

void RegularGrid(SQVWarpGrid& grid, uint32_t rows, uint32_t cols) {
  ASSERT_EQ(grid.MakeDefault(1.5f, 2, 1, rows, cols), 1);
  ASSERT_EQ(grid.points.count, uint64_t{rows} * cols);
}

SQVMaskImageEntry* Entry(SQVMaskImageList& list, int32_t index, char16_t first) {
  auto* e = new SQVMaskImageEntry;
  e->iDisplay = index;
  e->name[0] = first;
  list.PushBack(e);
  return e;
}

// A record of a display with an id and a contour-set point count that the
// copy must carry.
SQVBlacklevelAdjust* View(SQVBlacklevelDisplayList& list, int32_t id, int32_t display) {
  SQVBlacklevelAdjust* r = SQVBlacklevelAdjust::New();
  EXPECT_NE(r, nullptr);
  r->iViewId = id;
  r->iDisplay = display;
  r->dispW = 1920;
  r->strDispName[0] = u'P';
  list.Append(r);
  return r;
}

template <typename T>
bool SameBytes(const T& a, const T& b) {
  return std::memcmp(static_cast<const void*>(&a), static_cast<const void*>(&b), sizeof(T)) == 0;
}

SQVCorrParam CorrDefaults() {
  SQVCorrParam p;
  return SQVCorrParam::Init(p);
}

SQVBlendParam BlendDefaults() {
  SQVBlendParam p;
  p.SetDefaults();
  return p;
}

class QVDS_QVCorrectionTest : public QVDataSetTableTest {
 protected:
  template <class TDataSet>
  CQVEntityRef<TDataSet> Make(const char* name) {
    return Create<TDataSet>(name);
  }

  template <typename T>
  T* Keep(std::unique_ptr<T> p) {
    T* raw = p.get();
    kept_.push_back(std::shared_ptr<void>(std::move(p)));
    return raw;
  }
  template <typename T>
  T* New() {
    return Keep(std::make_unique<T>());
  }
  template <typename T>
  T* Last() const {
    return static_cast<T*>(kept_.back().get());
  }
  void* Int(uint32_t v) {
    ints_.push_back(v);
    return &ints_.back();
  }

  // The rows both correction data sets answer alike.
  std::vector<QVRequestRow<CQVDS_QVCorrectionBase>> CorrectionRows();

  std::deque<std::shared_ptr<void>> kept_;
  std::deque<uint32_t> ints_;
};

std::vector<QVRequestRow<CQVDS_QVCorrectionBase>> QVDS_QVCorrectionTest::CorrectionRows() {
  using T = CQVDS_QVCorrectionBase;
  const auto grid = [this](uint32_t rows, uint32_t cols) {
    SQVWarpGrid* g = New<SQVWarpGrid>();
    RegularGrid(*g, rows, cols);
    return static_cast<void*>(g);
  };
  const auto format = [this](int32_t w, int32_t h, int32_t frames) {
    return static_cast<void*>(Keep(std::make_unique<SQVImgFormat>(Format(w, h, frames))));
  };
  const auto ref = [this](int32_t id, int32_t kind) {
    return static_cast<void*>(Keep(std::make_unique<SQVCalibRef>(SQVCalibRef{id, kind})));
  };
  std::vector<QVRequestRow<T>> rows = {
      // The warp grid: bit 1 set by other writers, cleared by the owner's read.
      {.name = "99 by another agent sets bit 1", .code = kQVReqWarpGrid, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = kQVCorrChangedWarpGrid,
       .buffer = [grid] { return grid(3, 4); },
       .check = [](T& ds) {
         EXPECT_EQ(ds.warpGrid.qPtRows, 3u);
         EXPECT_EQ(ds.warpGrid.qPtCols, 4u);
         EXPECT_EQ(ds.warpGrid.points.count, 12u);
       }},
      {.name = "99 by the owner marks nothing", .code = kQVReqWarpGrid, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [grid] { return grid(2, 2); },
       .check = [](T& ds) { EXPECT_EQ(ds.warpGrid.points.count, 4u); }},
      {.name = "99 null by another agent clears the grid", .code = kQVReqWarpGrid, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 1, .mask = kQVCorrChangedWarpGrid,
       .setup = [](T& ds) { RegularGrid(ds.warpGrid, 3, 3); },
       .check = [](T& ds) {
         EXPECT_EQ(ds.warpGrid.points.count, 0u);
         EXPECT_EQ(ds.warpGrid.tPtTopo, kQVPtTopoNone);
         EXPECT_EQ(ds.warpGrid.viewRatio, 1.0f);
       }},
      {.name = "99 the owner's read copies the grid and clears bit 1", .code = kQVReqWarpGrid, .dir = kQVItemRead,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = kQVCorrChangedCalibRef,
       .setup = [](T& ds) {
         RegularGrid(ds.warpGrid, 3, 3);
         ds.fChanged = kQVCorrChangedWarpGrid | kQVCorrChangedCalibRef;
       },
       .buffer = [this] { return static_cast<void*>(New<SQVWarpGrid>()); },
       .check = [this](T& ds) {
         const auto* out = Last<SQVWarpGrid>();
         EXPECT_EQ(out->points.count, 9u);
         EXPECT_NE(out->points.buffer, ds.warpGrid.points.buffer);
         EXPECT_EQ(out->viewRatio, 1.5f);
       }},
      {.name = "99 another agent's read keeps bit 1", .code = kQVReqWarpGrid, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = kQVCorrChangedWarpGrid,
       .setup = [](T& ds) { ds.fChanged = kQVCorrChangedWarpGrid; },
       .buffer = [this] { return static_cast<void*>(New<SQVWarpGrid>()); }},
      // The calibration reference: bit 2.
      {.name = "1 by another agent sets bit 2", .code = kQVReqCalibRef, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = kQVCorrChangedCalibRef,
       .buffer = [ref] { return ref(4, 2); },
       .check = [](T& ds) {
         EXPECT_EQ(ds.calibRef.id, 4);
         EXPECT_EQ(ds.calibRef.kind, 2);
       }},
      {.name = "1 by the owner marks nothing", .code = kQVReqCalibRef, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0, .buffer = [ref] { return ref(4, 2); }},
      {.name = "1 null restores -1 and 7", .code = kQVReqCalibRef, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 1, .mask = kQVCorrChangedCalibRef,
       .setup = [](T& ds) { ds.calibRef = {5, 1}; },
       .check = [](T& ds) {
         EXPECT_EQ(ds.calibRef.id, -1);
         EXPECT_EQ(ds.calibRef.kind, 7);
       }},
      {.name = "1 the owner's read clears bit 2", .code = kQVReqCalibRef, .dir = kQVItemRead,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = kQVCorrChangedWarpGrid,
       .setup = [](T& ds) {
         ds.calibRef = {5, 1};
         ds.fChanged = kQVCorrChangedWarpGrid | kQVCorrChangedCalibRef;
       },
       .buffer = [ref] { return ref(0, 0); },
       .check = [this](T&) { EXPECT_EQ(Last<SQVCalibRef>()->id, 5); }},
      {.name = "1 another agent's read keeps bit 2", .code = kQVReqCalibRef, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = kQVCorrChangedCalibRef,
       .setup = [](T& ds) { ds.fChanged = kQVCorrChangedCalibRef; }, .buffer = [ref] { return ref(0, 0); }},
      // Correction parameters: the owner writes.
      {.name = "22 by another agent", .code = kQVReqCorrectionParam, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0,
       .buffer = [this] { return static_cast<void*>(Keep(std::make_unique<SQVCorrParam>(CorrDefaults()))); }},
      {.name = "22 null by another agent", .code = kQVReqCorrectionParam, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 0, .mask = 0},
      {.name = "22 by the owner", .code = kQVReqCorrectionParam, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] {
         auto p = std::make_unique<SQVCorrParam>(CorrDefaults());
         p->iIndex = 3;
         p->vValue[21] = 0.25f;
         return static_cast<void*>(Keep(std::move(p)));
       },
       .check = [](T& ds) {
         EXPECT_EQ(ds.correctionParam.iIndex, 3);
         EXPECT_EQ(ds.correctionParam.vValue[21], 0.25f);
       }},
      {.name = "22 read", .code = kQVReqCorrectionParam, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] { return static_cast<void*>(New<SQVCorrParam>()); },
       .check = [this](T&) { EXPECT_TRUE(SameBytes(*Last<SQVCorrParam>(), CorrDefaults())); }},
      {.name = "136 by another agent", .code = kQVReqBlendParam, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0, .buffer = [this] { return static_cast<void*>(New<SQVBlendParam>()); }},
      {.name = "136 null by the owner restores the curves", .code = kQVReqBlendParam, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = true, .result = 1, .mask = 0,
       .setup = [](T& ds) { ds.blendParam = SQVBlendParam{}; },
       .check = [](T& ds) { EXPECT_TRUE(SameBytes(ds.blendParam, BlendDefaults())); }},
      {.name = "136 read", .code = kQVReqBlendParam, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [](T& ds) { ds.blendParam.tManipulate = kQVBlendSpline; },
       .buffer = [this] { return static_cast<void*>(New<SQVBlendParam>()); },
       .check = [this](T&) { EXPECT_EQ(Last<SQVBlendParam>()->tManipulate, kQVBlendSpline); }},
      // The image buffer: 35, 42 and 44 only; writes belong to the owner.
      {.name = "35 state", .code = kQVReqImgBufferState, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = [](T& ds) { TwoFrames(ds); },
       .buffer = [this] { return static_cast<void*>(New<SQVImgBufferState>()); },
       .check = [this](T&) { EXPECT_EQ(Last<SQVImgBufferState>()->tDesired, 2); }},
      {.name = "42 read: the current frame", .code = kQVReqCurrentFrame, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [](T& ds) {
         TwoFrames(ds);
         ds.img.iCurrent = 1;
       },
       .buffer = [this] { return Slot(); },
       .check = [this](T& ds) { EXPECT_EQ(slots_.back(), ds.img.GetFrame(1)); }},
      {.name = "42 by another agent", .code = kQVReqCurrentFrame, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 0, .mask = 0, .setup = [](T& ds) { TwoFrames(ds); },
       .check = [](T& ds) { EXPECT_EQ(ds.img.GetFrame(0)->pData[0], 0x5A); }},
      {.name = "42 null clears the current frame", .code = kQVReqCurrentFrame, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = true, .result = 1, .mask = 0, .setup = [](T& ds) { TwoFrames(ds); },
       .check = [](T& ds) {
         const SQVImgFrame* f = ds.img.GetFrame(0);
         for (uint64_t i = 0; i < f->qBytes; ++i) ASSERT_EQ(f->pData[i], 0) << i;
       }},
      {.name = "42 a frame of another size is refused", .code = kQVReqCurrentFrame, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 0, .mask = 0,
       .setup = [](T& ds) { TwoFrames(ds); },
       .buffer = [this] {
         SQVImgBuffer* source = New<SQVImgBuffer>();
         const SQVImgFormat f = Format(8, 2, 1);
         EXPECT_EQ(source->Create(&f, 1), 1);
         return static_cast<void*>(source->GetFrame(0));
       }},
      {.name = "42 a frame of the same size is copied", .code = kQVReqCurrentFrame, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [](T& ds) { TwoFrames(ds); },
       .buffer = [this] {
         SQVImgBuffer* source = New<SQVImgBuffer>();
         const SQVImgFormat f = Format(4, 2, 1);
         EXPECT_EQ(source->Create(&f, 1), 1);
         std::memset(source->GetFrame(0)->pData, 0x21, source->GetFrame(0)->qBytes);
         return static_cast<void*>(source->GetFrame(0));
       },
       .check = [](T& ds) { EXPECT_EQ(ds.img.GetFrame(0)->pData[7], 0x21); }},
      {.name = "44 by another agent", .code = kQVReqImgFormat, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0, .buffer = [format] { return format(8, 4, 3); }},
      {.name = "44 by the owner creates the buffer", .code = kQVReqImgFormat, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [](T& ds) { TwoFrames(ds); }, .buffer = [format] { return format(4, 2, 3); },
       .check = [](T& ds) {
         ASSERT_EQ(ds.img.frames.count, 3u);
         // Frames that keep their size are cleared too.
         EXPECT_EQ(ds.img.GetFrame(0)->pData[0], 0);
       }},
      {.name = "44 read", .code = kQVReqImgFormat, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .setup = [](T& ds) { TwoFrames(ds); },
       .buffer = [this] { return static_cast<void*>(New<SQVImgFormat>()); },
       .check = [this](T&) { EXPECT_EQ(Last<SQVImgFormat>()->Width, 4); }},
      // The mask-and-image list.
      {.name = "137 by another agent", .code = kQVReqMaskImageList, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 0, .mask = 0,
       .setup = [](T& ds) { Entry(ds.maskImages, 1, u'a'); },
       .check = [](T& ds) { EXPECT_FALSE(ds.maskImages.IsEmpty()); }},
      {.name = "137 by the owner copies the list", .code = kQVReqMaskImageList, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] {
         SQVMaskImageList* list = New<SQVMaskImageList>();
         Entry(*list, 4, u'm');
         Entry(*list, 5, u'n');
         return static_cast<void*>(list);
       },
       .check = [](T& ds) {
         ASSERT_NE(ds.maskImages.first, nullptr);
         EXPECT_EQ(ds.maskImages.first->iDisplay, 4);
         ASSERT_NE(ds.maskImages.first->next, nullptr);
         EXPECT_EQ(ds.maskImages.first->next->name[0], u'n');
       }},
      {.name = "138 address", .code = kQVReqMaskImageListPtr, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Slot(); },
       .check = [this](T& ds) { EXPECT_EQ(slots_.back(), &ds.maskImages); }},
      // The projector mask: any caller.
      {.name = "171 by another agent copies the mask", .code = kQVReqPrjMask, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] {
         SQVPrjMask* m = New<SQVPrjMask>();
         EXPECT_EQ(m->Create(256, 128, 1), 1);
         m->paramGamma = 0.75f;
         EXPECT_EQ(m->SetMaskDefFromText("def", 3), 1);
         return static_cast<void*>(m);
       },
       .check = [this](T& ds) {
         EXPECT_EQ(ds.prjMask.ViewW, 256);
         EXPECT_EQ(ds.prjMask.paramGamma, 0.75f);
         EXPECT_EQ(ds.prjMask.HasBitmap(), 1);
         EXPECT_NE(ds.prjMask.MaskBmp.GetFrame(0), Last<SQVPrjMask>()->MaskBmp.GetFrame(0));
         EXPECT_EQ(ds.prjMask.MaskDef.count, Last<SQVPrjMask>()->MaskDef.count);
       }},
      {.name = "171 null resets the mask", .code = kQVReqPrjMask, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 1, .mask = 0,
       .setup = [](T& ds) { ASSERT_EQ(ds.prjMask.Create(64, 32, 1), 1); },
       .check = [](T& ds) {
         EXPECT_EQ(ds.prjMask.HasBitmap(), 0);
         EXPECT_EQ(ds.prjMask.ViewW, 0);
       }},
      {.name = "171 read copies the mask out", .code = kQVReqPrjMask, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [](T& ds) { ASSERT_EQ(ds.prjMask.Create(64, 32, 1), 1); },
       .buffer = [this] { return static_cast<void*>(New<SQVPrjMask>()); },
       .check = [this](T& ds) {
         EXPECT_EQ(Last<SQVPrjMask>()->ViewH, 32);
         EXPECT_EQ(Last<SQVPrjMask>()->HasBitmap(), 1);
         EXPECT_NE(Last<SQVPrjMask>()->MaskBmp.GetFrame(0), ds.prjMask.MaskBmp.GetFrame(0));
       }},
      {.name = "172 address", .code = kQVReqPrjMaskPtr, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Slot(); },
       .check = [this](T& ds) { EXPECT_EQ(slots_.back(), &ds.prjMask); }},
      // The black-level adjustment set: the owner writes it, any agent reads
      // its address.
      {.name = "225 by another agent", .code = kQVReqBlacklevelSet, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0,
       .buffer = [this] { return static_cast<void*>(New<SQVBlacklevelAdjustSet>()); }},
      {.name = "225 by the owner copies both lists and the plain part", .code = kQVReqBlacklevelSet,
       .dir = kQVItemWrite, .caller = QVCaller::kOwner, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] {
         SQVBlacklevelAdjustSet* set = New<SQVBlacklevelAdjustSet>();
         View(set->views, 0, 1);
         View(set->views, 1, 2)->contourSet.adjustGain = 0.5f;
         View(set->snapshot, 1, 2);
         set->tLastCommand = kQVBlkCmdSelectRecord;
         set->iSelView = 1;
         set->mouseX = 0.25f;
         set->mouseY = 0.75f;
         set->iLastViewId = 1;
         *set->qViewDataBytes.Append() = 99;
         return static_cast<void*>(set);
       },
       .check = [this](T& ds) {
         const SQVBlacklevelAdjustSet& set = ds.blacklevelSet;
         ASSERT_EQ(set.views.count, 2);
         EXPECT_EQ(set.snapshot.count, 1);
         EXPECT_NE(set.views.pFirst, Last<SQVBlacklevelAdjustSet>()->views.pFirst);
         EXPECT_EQ(set.views.pFirst->iDisplay, 1);
         EXPECT_EQ(set.views.pLast->iViewId, 1);
         EXPECT_EQ(set.views.pLast->dispW, 1920);
         EXPECT_EQ(set.views.pLast->contourSet.adjustGain, 0.5f);
         EXPECT_EQ(set.tLastCommand, kQVBlkCmdSelectRecord);
         EXPECT_EQ(set.iSelView, 1);
         EXPECT_EQ(set.mouseX, 0.25f);
         EXPECT_EQ(set.mouseY, 0.75f);
         EXPECT_EQ(set.iLastViewId, 1);
         // The publishing scratch stays the data set's own.
         EXPECT_EQ(set.qViewDataBytes.count, 0u);
       }},
      {.name = "225 null empties the set", .code = kQVReqBlacklevelSet, .dir = kQVItemWrite,
       .caller = QVCaller::kOwner, .nullBuffer = true, .result = 1, .mask = 0,
       .setup = [](T& ds) {
         View(ds.blacklevelSet.views, 0, 1);
         View(ds.blacklevelSet.snapshot, 0, 1);
         ds.blacklevelSet.iSelView = 0;
         ds.blacklevelSet.iLastViewId = 0;
       },
       .check = [](T& ds) {
         EXPECT_EQ(ds.blacklevelSet.views.count, 0);
         EXPECT_EQ(ds.blacklevelSet.snapshot.count, 0);
         EXPECT_EQ(ds.blacklevelSet.iSelView, -1);
         EXPECT_EQ(ds.blacklevelSet.iLastViewId, -1);
       }},
      {.name = "225 read", .code = kQVReqBlacklevelSet, .dir = kQVItemRead, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = -1, .mask = 0,
       .buffer = [this] { return static_cast<void*>(New<SQVBlacklevelAdjustSet>()); }},
      {.name = "226 address", .code = kQVReqBlacklevelSetPtr, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Slot(); },
       .check = [this](T& ds) { EXPECT_EQ(slots_.back(), &ds.blacklevelSet); }},
      // The change mask.
      {.name = "117 read", .code = kQVReqChangeMask, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 3, .setup = [](T& ds) { ds.fChanged = 3; },
       .buffer = [this] { return Int(0); }, .check = [this](T&) { EXPECT_EQ(ints_.back(), 3u); }},
      {.name = "117 by another agent", .code = kQVReqChangeMask, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 0, .mask = 0, .buffer = [this] { return Int(1); }},
      {.name = "117 by the owner", .code = kQVReqChangeMask, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = 1, .mask = 2, .setup = [](T& ds) { ds.fChanged = 1; },
       .buffer = [this] { return Int(2); }},
      // Codes these data sets do not answer, also with a valid buffer.
      {.name = "41 read", .code = kQVReqImgBuffer, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = -1, .mask = 0, .buffer = [this] { return Slot(); }},
      {.name = "45 read", .code = kQVReqFrameIndex, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = -1, .mask = 0, .buffer = [this] { return Int(0); }},
      {.name = "2 write", .code = kQVReqCalibRef2, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = -1, .mask = 0, .buffer = [ref] { return ref(1, 1); }},
      {.name = "121 write", .code = kQVReqForgetAgent, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = true, .result = -1, .mask = 0},
      {.name = "139 read", .code = kQVReqMaskImageListCopy, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = -1, .mask = 0,
       .buffer = [this] { return static_cast<void*>(New<SQVMaskImageList>()); }},
  };
  return rows;
}

TEST_F(QVDS_QVCorrectionTest, TablesAreWellFormedWithTheirTypeCodes) {
  auto corr = Make<CQVDS_QVCorrection>("CORR");
  auto net = Make<CQVDS_QVNetCorrection>("NETCORR");
  auto big = Make<CQVDS_QVCorrBigData>((std::string("CORR") + kQVBigDataSuffix).c_str());
  EXPECT_TRUE(corr->Items().IsWellFormed());
  EXPECT_TRUE(big->Items().IsWellFormed());
  EXPECT_EQ(corr->typeCode, kQVDSTypeQVCorrection);
  EXPECT_EQ(net->typeCode, kQVDSTypeQVNetCorrection);
  EXPECT_EQ(big->typeCode, kQVDSTypeQVCorrBigData);
  // One request handling for both.
  EXPECT_EQ(&corr->Items(), &net->Items());
  EXPECT_STREQ(big->name, "CORR_BIGDATA");
}

TEST_F(QVDS_QVCorrectionTest, RequestTableOfTheCorrectionDataSet) {
  RunTable<CQVDS_QVCorrectionBase>(CorrectionRows(), [this](const char* name) {
    return CQVEntityRef<CQVDS_QVCorrectionBase>(Make<CQVDS_QVCorrection>(name));
  });
}

TEST_F(QVDS_QVCorrectionTest, RequestTableOfTheNetworkCorrectionDataSet) {
  RunTable<CQVDS_QVCorrectionBase>(CorrectionRows(), [this](const char* name) {
    return CQVEntityRef<CQVDS_QVCorrectionBase>(Make<CQVDS_QVNetCorrection>(name));
  });
}

// The presenter writes a grid and a calibration reference; the correction
// agent learns of both from the change mask and takes them.
TEST_F(QVDS_QVCorrectionTest, TheOwnerTakesWhatAnotherAgentWrote) {
  auto ds = Make<CQVDS_QVCorrection>("CORR");
  SQVWarpGrid grid;
  RegularGrid(grid, 4, 5);
  SQVCalibRef ref{12, 3};
  ASSERT_EQ(ds->Write(kQVReqWarpGrid, &grid, other_.Get()), 1);
  ASSERT_EQ(ds->Write(kQVReqCalibRef, &ref, other_.Get()), 1);
  uint32_t mask = 0;
  ASSERT_EQ(ds->Read(kQVReqChangeMask, &mask, owner_.Get()), 1);
  EXPECT_EQ(mask, kQVCorrChangedWarpGrid | kQVCorrChangedCalibRef);

  // Another reader leaves the bits to the owner.
  SQVWarpGrid seen;
  ASSERT_EQ(ds->Read(kQVReqWarpGrid, &seen, other_.Get()), 1);
  EXPECT_EQ(ds->fChanged, kQVCorrChangedWarpGrid | kQVCorrChangedCalibRef);

  SQVWarpGrid taken;
  ASSERT_EQ(ds->Read(kQVReqWarpGrid, &taken, owner_.Get()), 1);
  EXPECT_EQ(taken.points.count, 20u);
  EXPECT_EQ(std::memcmp(taken.points.buffer, grid.points.buffer, 20 * sizeof(SQVVCPoint)), 0);
  EXPECT_EQ(ds->fChanged, kQVCorrChangedCalibRef);
  SQVCalibRef takenRef;
  ASSERT_EQ(ds->Read(kQVReqCalibRef, &takenRef, owner_.Get()), 1);
  EXPECT_EQ(takenRef.id, 12);
  EXPECT_EQ(ds->fChanged, 0u);

  // The owner's own writes are not news to it.
  ASSERT_EQ(ds->Write(kQVReqWarpGrid, &grid, owner_.Get()), 1);
  ASSERT_EQ(ds->Write(kQVReqCalibRef, nullptr, owner_.Get()), 1);
  EXPECT_EQ(ds->fChanged, 0u);
}

// A copy that cannot be completed (element counts no memory can hold) answers
// -1 and leaves no record half copied.
TEST_F(QVDS_QVCorrectionTest, ACopyThatFailsLeavesNoHalfCopiedRecord) {
  constexpr uint64_t kHuge = (uint64_t{1} << 62) + 1;
  auto ds = Make<CQVDS_QVCorrection>("CORR");

  // The grid keeps what it had and no change is marked.
  RegularGrid(ds->warpGrid, 3, 3);
  SQVWarpGrid grid;
  grid.tPtTopo = kQVPtTopoRegular;
  grid.qPtRows = 7;
  grid.points.count = kHuge;
  EXPECT_EQ(ds->Write(kQVReqWarpGrid, &grid, other_.Get()), -1);
  grid.points.count = 0;
  EXPECT_EQ(ds->warpGrid.points.count, 9u);
  EXPECT_EQ(ds->warpGrid.qPtRows, 3u);
  EXPECT_EQ(ds->fChanged, 0u);

  // A projector mask written in: reset rather than a plain part without its
  // definition.
  ASSERT_EQ(ds->prjMask.Create(64, 32, 1), 1);
  SQVPrjMask mask;
  ASSERT_EQ(mask.Create(128, 64, 1), 1);
  mask.MaskDef.count = kHuge;
  EXPECT_EQ(ds->Write(kQVReqPrjMask, &mask, other_.Get()), -1);
  mask.MaskDef.count = 0;
  EXPECT_EQ(ds->prjMask.ViewW, 0);
  EXPECT_EQ(ds->prjMask.HasBitmap(), 0);

  // A projector mask read out: the caller's record is reset.
  ASSERT_EQ(ds->prjMask.Create(64, 32, 1), 1);
  ds->prjMask.MaskDef.count = kHuge;
  SQVPrjMask out;
  ASSERT_EQ(out.Create(16, 8, 1), 1);
  EXPECT_EQ(ds->Read(kQVReqPrjMask, &out, other_.Get()), -1);
  ds->prjMask.MaskDef.count = 0;
  EXPECT_EQ(out.ViewW, 0);
  EXPECT_EQ(out.HasBitmap(), 0);
  EXPECT_EQ(ds->prjMask.ViewW, 64);

  // The black-level set: emptied, not half copied.
  View(ds->blacklevelSet.views, 0, 1);
  ds->blacklevelSet.iSelView = 0;
  SQVBlacklevelAdjustSet set;
  View(set.views, 0, 1);
  SQVBlacklevelAdjust* broken = View(set.views, 1, 2);
  broken->contourSet.contours.points.count = kHuge;
  set.iSelView = 1;
  EXPECT_EQ(ds->Write(kQVReqBlacklevelSet, &set, owner_.Get()), -1);
  broken->contourSet.contours.points.count = 0;
  EXPECT_EQ(ds->blacklevelSet.views.count, 0);
  EXPECT_EQ(ds->blacklevelSet.iSelView, -1);
}

// Every item with a way to spoil it and its empty state: the state of a new
// data set, after a null write where the item has one, after close and after
// destroy.
struct ItemDefault {
  const char* name;
  uint32_t code;  // null write by the owner
  std::function<void(CQVDS_QVCorrectionBase&)> spoil;
  std::function<void(const CQVDS_QVCorrectionBase&)> expectEmpty;
};

std::vector<ItemDefault> ItemDefaults() {
  return {
      {"fChanged", kQVReqChangeMask, [](auto& ds) { ds.fChanged = 3; },
       [](const auto& ds) { EXPECT_EQ(ds.fChanged, 0u); }},
      {"warpGrid", kQVReqWarpGrid, [](auto& ds) { RegularGrid(ds.warpGrid, 3, 3); },
       [](const auto& ds) {
         EXPECT_EQ(ds.warpGrid.points.count, 0u);
         EXPECT_TRUE(SameBytes(static_cast<const SQVWarpGridPlain&>(ds.warpGrid), SQVWarpGridPlain{}));
         EXPECT_EQ(ds.warpGrid.tPtTopo, kQVPtTopoNone);
       }},
      {"correctionParam", kQVReqCorrectionParam, [](auto& ds) { ds.correctionParam.iIndex = 9; },
       [](const auto& ds) { EXPECT_TRUE(SameBytes(ds.correctionParam, CorrDefaults())); }},
      {"blendParam", kQVReqBlendParam, [](auto& ds) { ds.blendParam.vStdParam[2][3] = 9.0f; },
       [](const auto& ds) { EXPECT_TRUE(SameBytes(ds.blendParam, BlendDefaults())); }},
      {"maskImages", kQVReqMaskImageList, [](auto& ds) { Entry(ds.maskImages, 1, u'x'); },
       [](const auto& ds) { EXPECT_TRUE(ds.maskImages.IsEmpty()); }},
      {"calibRef", kQVReqCalibRef, [](auto& ds) { ds.calibRef = {3, 3}; },
       [](const auto& ds) {
         EXPECT_EQ(ds.calibRef.id, -1);
         EXPECT_EQ(ds.calibRef.kind, 7);
       }},
      {"img", kQVReqImgFormat, [](auto& ds) { TwoFrames(ds); },
       [](const auto& ds) {
         EXPECT_EQ(ds.img.frames.count, 0u);
         EXPECT_EQ(ds.img.iCurrent, -1);
       }},
      {"prjMask", kQVReqPrjMask, [](auto& ds) { ASSERT_EQ(ds.prjMask.Create(64, 32, 1), 1); },
       [](const auto& ds) {
         EXPECT_EQ(ds.prjMask.HasBitmap(), 0);
         EXPECT_EQ(ds.prjMask.MaskDef.count, 0u);
         EXPECT_TRUE(SameBytes(static_cast<const SQVPrjMaskPlain&>(ds.prjMask), SQVPrjMaskPlain{}));
       }},
      {"blacklevelSet", kQVReqBlacklevelSet,
       [](auto& ds) {
         View(ds.blacklevelSet.views, 0, 1);
         View(ds.blacklevelSet.snapshot, 0, 1);
         ds.blacklevelSet.iSelView = 0;
         ds.blacklevelSet.mouseX = 0.5f;
         ds.blacklevelSet.iLastViewId = 0;
       },
       [](const auto& ds) {
         EXPECT_EQ(ds.blacklevelSet.views.count, 0);
         EXPECT_EQ(ds.blacklevelSet.snapshot.count, 0);
         EXPECT_TRUE(SameBytes(static_cast<const SQVBlacklevelAdjustSetPlain&>(ds.blacklevelSet),
                               SQVBlacklevelAdjustSetPlain{}));
         EXPECT_EQ(ds.blacklevelSet.iSelView, -1);
         EXPECT_EQ(ds.blacklevelSet.mouseX, -1.0f);
         EXPECT_EQ(ds.blacklevelSet.mouseY, -1.0f);
         EXPECT_EQ(ds.blacklevelSet.iLastViewId, -1);
       }},
  };
}

TEST_F(QVDS_QVCorrectionTest, EveryItemStartsEmptyAndANullWriteEmptiesIt) {
  for (const ItemDefault& item : ItemDefaults()) {
    SCOPED_TRACE(item.name);
    auto ds = Make<CQVDS_QVCorrection>((std::string("NULL_") + item.name).c_str());
    item.expectEmpty(*ds);
    item.spoil(*ds);
    EXPECT_EQ(ds->Write(item.code, nullptr, owner_.Get()), 1);
    item.expectEmpty(*ds);
  }
}

TEST_F(QVDS_QVCorrectionTest, CloseAndDestroyRestoreEveryDefault) {
  const auto items = ItemDefaults();
  for (bool net : {false, true}) {
    for (bool close : {true, false}) {
      SCOPED_TRACE(std::string(net ? "network " : "") + (close ? "close" : "destroy"));
      CQVEntityRef<CQVDS_QVCorrectionBase> ds;
      if (net) {
        ds = Make<CQVDS_QVNetCorrection>("CORR");
      } else {
        ds = Make<CQVDS_QVCorrection>("CORR");
      }
      int32_t e = 0;
      ASSERT_EQ(ds->Open(&e), 1) << e;
      for (const ItemDefault& item : items) item.spoil(*ds);
      EXPECT_EQ(close ? ds->Close(1000) : ds->Destroy(), 1);
      for (const ItemDefault& item : items) {
        SCOPED_TRACE(item.name);
        item.expectEmpty(*ds);
      }
    }
  }
}

// The presenter writes grids under its exclusive hold while the correction
// agent reads them under shared holds, on two threads: every grid the agent
// reads is one that was written, whole, and the change bit tells it whether
// there is a new one.
TEST_F(QVDS_QVCorrectionTest, APresenterAndTheOwnerWorkOnOneDataSetFromTwoThreads) {
  auto ds = Make<CQVDS_QVCorrection>("CORR");
  int32_t e = 0;
  ASSERT_EQ(ds->Open(&e), 1) << e;
  constexpr int kRounds = 200;
  std::atomic<bool> writerDone{false};
  std::thread presenter([&] {
    for (int i = 0; i < kRounds; ++i) {
      SQVWarpGrid grid;
      const uint32_t rows = 2 + static_cast<uint32_t>(i % 4);
      if (grid.MakeDefault(1.0f + static_cast<float>(i), 2, 0, rows, rows + 1) != 1) break;
      if (ds->Lock(other_.Get(), 1, 5000) != 1) break;
      const int r = ds->Write(kQVReqWarpGrid, &grid, other_.Get());
      ds->UnlockChanged(other_.Get(), nullptr, r == 1 ? 1 : 0, 0, 0);
      if (r != 1) break;
    }
    writerDone = true;
  });
  int taken = 0;
  int reads = 0;
  bool pending = true;
  while (pending) {
    // The last grid may still be waiting once the writer is done.
    pending = !writerDone.load();
    ASSERT_EQ(ds->Lock(owner_.Get(), 0, 5000), 1);
    const bool changed = (ds->fChanged & kQVCorrChangedWarpGrid) != 0;
    SQVWarpGrid grid;
    const int r = changed ? ds->Read(kQVReqWarpGrid, &grid, owner_.Get()) : 1;
    const bool cleared = (ds->fChanged & kQVCorrChangedWarpGrid) == 0;
    ds->UnlockChanged(owner_.Get(), nullptr, 0, 0, 0);
    ASSERT_EQ(r, 1);
    ++reads;
    if (!changed) continue;
    ++taken;
    EXPECT_TRUE(cleared);
    ASSERT_TRUE(grid.IsRegularConsistent());
    EXPECT_EQ(grid.qPtCols, grid.qPtRows + 1);
    const int round = static_cast<int>(grid.viewRatio - 1.0f);
    EXPECT_EQ(grid.qPtRows, 2u + static_cast<uint32_t>(round % 4)) << "round " << round;
  }
  presenter.join();
  EXPECT_GE(taken, 1);
  EXPECT_GE(reads, taken);
  SQVWarpGrid last;
  ASSERT_EQ(ds->Read(kQVReqWarpGrid, &last, owner_.Get()), 0) << "an open data set needs a hold";
  ASSERT_EQ(ds->Lock(owner_.Get(), 0, 5000), 1);
  ASSERT_EQ(ds->Read(kQVReqWarpGrid, &last, owner_.Get()), 1);
  ds->UnlockChanged(owner_.Get(), nullptr, 0, 0, 0);
  EXPECT_EQ(last.viewRatio, static_cast<float>(kRounds));
  EXPECT_EQ(ds->fChanged, 0u);
}

// ---------------------------------------------------------------------------
// The big-data set

TEST_F(QVDS_QVCorrectionTest, RequestTableOfTheBigDataSet) {
  using Row = QVRequestRow<CQVDS_QVCorrBigData>;
  const auto list = [this](int count) {
    SQVMaskImageList* l = New<SQVMaskImageList>();
    for (int i = 0; i < count; ++i) Entry(*l, 10 + i, static_cast<char16_t>(u'a' + i));
    return static_cast<void*>(l);
  };
  const std::vector<Row> rows = {
      {.name = "139 by another agent copies the list", .code = kQVReqMaskImageListCopy, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [](CQVDS_QVCorrBigData& ds) { Entry(ds.maskImages, 1, u'z'); },
       .buffer = [list] { return list(3); },
       .check = [this](CQVDS_QVCorrBigData& ds) {
         const SQVMaskImageEntry* e = ds.maskImages.first;
         for (int i = 0; i < 3; ++i, e = e->next) {
           ASSERT_NE(e, nullptr);
           EXPECT_EQ(e->iDisplay, 10 + i);
         }
         EXPECT_EQ(e, nullptr);
         EXPECT_NE(ds.maskImages.first, Last<SQVMaskImageList>()->first);
       }},
      {.name = "139 null clears the list", .code = kQVReqMaskImageListCopy, .dir = kQVItemWrite,
       .caller = QVCaller::kOther, .nullBuffer = true, .result = 1, .mask = 0,
       .setup = [](CQVDS_QVCorrBigData& ds) { Entry(ds.maskImages, 1, u'z'); },
       .check = [](CQVDS_QVCorrBigData& ds) { EXPECT_TRUE(ds.maskImages.IsEmpty()); }},
      {.name = "139 read makes the caller's list a copy", .code = kQVReqMaskImageListCopy, .dir = kQVItemRead,
       .caller = QVCaller::kOther, .nullBuffer = false, .result = 1, .mask = 0,
       .setup = [](CQVDS_QVCorrBigData& ds) { Entry(ds.maskImages, 7, u'q'); }, .buffer = [list] { return list(2); },
       .check = [this](CQVDS_QVCorrBigData& ds) {
         const SQVMaskImageList* out = Last<SQVMaskImageList>();
         ASSERT_NE(out->first, nullptr);
         EXPECT_EQ(out->first->iDisplay, 7);
         EXPECT_EQ(out->first->name[0], u'q');
         EXPECT_EQ(out->first->next, nullptr);
         EXPECT_NE(out->first, ds.maskImages.first);
       }},
      {.name = "140 address", .code = kQVReqMaskImageListCopyPtr, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Slot(); },
       .check = [this](CQVDS_QVCorrBigData& ds) { EXPECT_EQ(slots_.back(), &ds.maskImages); }},
      {.name = "117 by another agent", .code = kQVReqChangeMask, .dir = kQVItemWrite, .caller = QVCaller::kOther,
       .nullBuffer = true, .result = 0, .mask = 0, .setup = [](CQVDS_QVCorrBigData& ds) { ds.fChanged = 4; }},
      {.name = "117 null by the owner", .code = kQVReqChangeMask, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = true, .result = 1, .mask = 0, .setup = [](CQVDS_QVCorrBigData& ds) { ds.fChanged = 4; }},
      {.name = "117 read", .code = kQVReqChangeMask, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = 1, .mask = 0, .buffer = [this] { return Int(9); },
       .check = [this](CQVDS_QVCorrBigData&) { EXPECT_EQ(ints_.back(), 0u); }},
      {.name = "137 write", .code = kQVReqMaskImageList, .dir = kQVItemWrite, .caller = QVCaller::kOwner,
       .nullBuffer = false, .result = -1, .mask = 0, .buffer = [list] { return list(1); }},
      {.name = "138 read", .code = kQVReqMaskImageListPtr, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = -1, .mask = 0, .buffer = [this] { return Slot(); }},
      {.name = "99 read", .code = kQVReqWarpGrid, .dir = kQVItemRead, .caller = QVCaller::kOther,
       .nullBuffer = false, .result = -1, .mask = 0, .buffer = [this] { return static_cast<void*>(New<SQVWarpGrid>()); }},
  };
  RunTable<CQVDS_QVCorrBigData>(rows, [this](const char* name) { return Make<CQVDS_QVCorrBigData>(name); });
}

TEST_F(QVDS_QVCorrectionTest, CloseAndDestroyEmptyTheBigDataSet) {
  for (bool close : {true, false}) {
    SCOPED_TRACE(close ? "close" : "destroy");
    auto ds = Make<CQVDS_QVCorrBigData>("CORR_BIGDATA");
    int32_t e = 0;
    ASSERT_EQ(ds->Open(&e), 1) << e;
    Entry(ds->maskImages, 1, u'a');
    Entry(ds->maskImages, 2, u'b');
    ds->fChanged = 5;
    EXPECT_EQ(close ? ds->Close(1000) : ds->Destroy(), 1);
    EXPECT_TRUE(ds->maskImages.IsEmpty());
    EXPECT_EQ(ds->fChanged, 0u);
  }
}

}  // namespace
