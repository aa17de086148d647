// The direct renderer, calibration export and native-warp control data sets.

#include "core/records/datasets/QVDS_Presentation.h"

#include <gtest/gtest.h>

#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/datasets/tests/QVDataSetTableSupport.h"

namespace {

class QVDS_PresentationTest : public QVDataSetTableTest {};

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
