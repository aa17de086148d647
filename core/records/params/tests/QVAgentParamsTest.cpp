// The agents' parameter records: the 3D-model treatment parameters, the
// agent status and the release of a display calibration.

#include "core/records/params/QVAgentParams.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/records/params/QVDisplayCalib.h"

namespace {

TEST(QVAgentParamsTest, ResetGivesTheBuiltInDefaultsNotTheSettingsValues) {
  SQVModelComputeParam p;
  // As if the options had come from a settings file and a run had used it.
  p.bTreatment = 1;
  p.idModel = 9;
  std::strcpy(p.filePath1, "/tmp/model.obj");
  std::strcpy(p.filePath2, "/tmp/model.mtl");
  p.bounds[0] = 3.0f;
  p.qCount = 7;
  p.fOptions = 0x3FF;
  p.options.Min = 2.0f;
  p.options.Max = 50.0f;
  p.options.bIndexedList = 0;
  p.options.maxVertexPerSubMeshQ = 5;
  p.options.maxSmallHoleContourQ = 8;
  p.options.smallHoleDetectAngle = 90;
  p.options.edgeDiff = 0.5f;
  p.options.maxIterationQ = 0;
  p.options.bFillAbsentDisplValues = 0;

  EXPECT_EQ(&p.Init(), &p);
  SQVModelComputeParam fresh;
  for (const SQVModelComputeParam* r : {&p, &fresh}) {
    EXPECT_EQ(r->bTreatment, 0);
    EXPECT_EQ(r->idModel, 0);
    EXPECT_EQ(r->filePath1[0], '\0');
    EXPECT_EQ(r->filePath2[0], '\0');
    EXPECT_EQ(r->bounds[0], -1000.0f);
    EXPECT_EQ(r->bounds[1], 1000.0f);
    EXPECT_EQ(r->bounds[2], 1000.0f);
    EXPECT_EQ(r->bounds[3], -1000.0f);
    EXPECT_EQ(r->qCount, 1);
    EXPECT_EQ(r->fOptions, 0);
    const SQVModel3DOptions& o = r->options;
    EXPECT_EQ(o.Min, 1.0f);
    EXPECT_EQ(o.Max, 1.0f);
    EXPECT_EQ(o.bIndexedList, 1);
    EXPECT_EQ(o.bUseVertexBuffer, 1);
    EXPECT_EQ(o.ConsolidateQ, 0);
    EXPECT_EQ(o.maxVertexPerSubMeshQ, 200000);
    EXPECT_EQ(o.maxSmallHoleContourQ, 20);
    EXPECT_EQ(o.smallHoleSearchSz, 1);
    EXPECT_EQ(o.smallHoleDetectAngle, 10);
    EXPECT_EQ(o.edgeDiff, 0.1f);
    EXPECT_EQ(o.maxIterationQ, 10);
    EXPECT_EQ(o.bFillAbsentDisplValues, 1);
  }
  // The whole path fields are cleared, not only their first bytes.
  for (char c : p.filePath1) ASSERT_EQ(c, '\0');
}

TEST(QVAgentParamsTest, ANewAgentStatusHasItsDefaults) {
  SQVAgentStatus status;
  std::memset(&status, 0x5A, sizeof status);
  InitStatusRecord(&status);
  EXPECT_EQ(status.id, -1);
  EXPECT_EQ(status.code, 47);
  EXPECT_EQ(status.mark, -1);
  EXPECT_EQ(status.text[0], u'\0');
  EXPECT_EQ(status.coreName[0], '\0');
  EXPECT_EQ(status.text2[0], u'\0');
  EXPECT_EQ(status.value, 0);
}

// Every owned part holds memory; the leak checker of the sanitizer build
// reports anything the release leaves behind.
TEST(QVAgentParamsTest, DeleteDisplayCalibRecordFreesEverything) {
  SQVDisplayCalib* c = SQVDisplayCalib::New();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->topology.surfAreas.SetCount(3), 1);
  SQVImgFormat f;
  ASSERT_EQ(f.Init(16, 8, kQVImgFloatBGR, "calib", 2, 0, 0, 0), 1);
  ASSERT_EQ(c->CalibBmp.Create(&f, 1), 1);
  ASSERT_EQ(c->auxBmp.Create(&f, 1), 1);
  ASSERT_EQ(c->OverlapContourSet.Setup(32, 16), 1);
  ASSERT_NE(c->OverlapContourSet.points.Append(), nullptr);
  ASSERT_NE(c->OverlapContourSet.groups.Append(), nullptr);
  SQVOverlapContourSet& black = c->BlacklevelContourSet;
  ASSERT_EQ(black.contours.Setup(32, 16), 1);
  ASSERT_NE(black.contours.points.Append(), nullptr);
  ASSERT_EQ(black.PrepareImages(), 1);
  ASSERT_GT(black.imgOthers.frames.count, 0u);
  DeleteDisplayCalibRecord(c);
  DeleteDisplayCalibRecord(nullptr);  // ignored
}

}  // namespace
