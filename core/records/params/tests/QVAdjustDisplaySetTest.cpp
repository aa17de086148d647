#include "core/records/params/QVAdjustDisplaySet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/records/image/QVImgFormat.h"
#include "core/records/params/QVCalibSetUpdate.h"

namespace {

template <size_t N>
void SetName(char16_t (&field)[N], const std::u16string& text) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1) * sizeof(char16_t));
}

SQVCoreRef Core(int32_t id, const char* name) {
  SQVCoreRef core;
  core.id = id;
  core.tKind = id < 0 ? kQVCoreRefLocal : kQVCoreRefRemote;
  std::strncpy(core.name, name, sizeof core.name - 1);
  return core;
}

// A partial-content calibration of a 1920 x 1200 projector.
std::unique_ptr<SQVCalibSetUpdate> PartialContent(float left, float top, float right, float bottom,
                                                  const std::u16string& desc = u"Projector 2") {
  auto u = std::make_unique<SQVCalibSetUpdate>();
  u->entry.PrjInfo.rDimW = 1920;
  u->entry.PrjInfo.rDimH = 1200;
  SetName(u->entry.PrjInfo.descStr, desc);
  u->entry.PartCntInfo.bAvailable = 1;
  const float pos[4] = {left, top, right, bottom};
  std::memcpy(u->entry.PartCntInfo.vRelPartCntPos, pos, sizeof pos);
  EXPECT_EQ(u->warpGrid.MakeDefault(1.6f, kQVPtTopoRegular, 0, 3, 3), 1);
  u->warpGrid.bAsGUIDefault = 1;
  return u;
}

// A point-map calibration: image2 a rows x cols point image.
std::unique_ptr<SQVCalibSetUpdate> PointMap(int32_t cols, int32_t rows, uint32_t type = kQVImgVCPoint,
                                            int32_t content = kQVPointImageInterpolate2) {
  auto u = std::make_unique<SQVCalibSetUpdate>();
  u->entry.PrjInfo.rDimW = 1280;
  u->entry.PrjInfo.rDimH = 800;
  SetName(u->entry.PrjInfo.descStr, u"Left");
  EXPECT_EQ(u->image2.Prepare(cols, rows, type, 1, 1), 1);
  u->image2.fmt.tContent = content;
  if (type == kQVImgVCPoint) {
    auto* points = reinterpret_cast<SQVVCPoint*>(u->image2.frames[0]->pData);
    for (int32_t i = 0; i < cols * rows; ++i) {
      points[i] = SQVVCPoint{};
      points[i].Position.X = static_cast<float>(i);
    }
  }
  return u;
}

TEST(AdjustDisplaySet, CornerPointsOfAPartialContentDisplay) {
  SQVAdjustDisplaySet set;
  set.bPartCnt = 1;
  auto u = PartialContent(0.25f, 0.0f, 0.75f, 1.0f);
  ASSERT_EQ(set.AddCalibration(u.get(), 1.5f, Core(-1, "")), 1);
  ASSERT_EQ(set.displayGrids.count, 1);
  const SQVWarpGrid& g = *set.displayGrids.first;
  ASSERT_EQ(g.points.count, 4u);
  EXPECT_EQ(g.qPtRows, 2u);
  EXPECT_EQ(g.qPtCols, 2u);
  EXPECT_EQ(g.tPtTopo, kQVPtTopoRegular);
  EXPECT_EQ(g.viewRatio, 1.5f);
  EXPECT_EQ(g.prjRatio, 1.6f);
  const struct {
    int32_t fPos;
    float x, y, u, v;
  } expected[4] = {{6, -0.25f, 0.5f, 0, 0}, {10, 0.25f, 0.5f, 1, 0}, {20, -0.25f, -0.5f, 0, 1}, {24, 0.25f, -0.5f, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    const SQVVCPoint& p = g.points.buffer[i];
    EXPECT_EQ(p.fPos, expected[i].fPos);
    EXPECT_EQ(p.fUse, 0);
    EXPECT_EQ(p.Position.X, expected[i].x);
    EXPECT_EQ(p.Position.Y, expected[i].y);
    EXPECT_EQ(p.Position.Z, 0.0f);
    EXPECT_EQ(p.Texture.X, expected[i].u);
    EXPECT_EQ(p.Texture.Y, expected[i].v);
    EXPECT_EQ(p.Texture.Z, 1.0f);
    EXPECT_EQ(p.TangenteX.distance, 1.0f);
    EXPECT_EQ(p.TangenteY.degree, 0.0f);
  }
  // The calibration's own grid and its handles travel beside it.
  ASSERT_EQ(set.sourceGrids.count, 1);
  EXPECT_EQ(set.sourceGrids.first->points.count, 9u);
  EXPECT_EQ(set.sourceGrids.first->bAsGUIDefault, 0);
  ASSERT_EQ(set.handleSets.count, 1);
  const SQVHandleSet& h = *set.handleSets.first;
  EXPECT_EQ(h.width, 1920);
  EXPECT_EQ(h.height, 1200);
  ASSERT_EQ(h.handles.count, 9u);
  // The top-left point of the default grid sits at (-0.5, 0.5).
  EXPECT_EQ(h.handles.buffer[0].centreX, 0);
  EXPECT_EQ(h.handles.buffer[0].boxLeft, -50);
  EXPECT_EQ(h.handles.buffer[0].boxWidth, 101);
  EXPECT_EQ(h.handles.buffer[8].centreX, 1920);
  EXPECT_EQ(h.handles.buffer[8].centreY, 1200);
  EXPECT_EQ(set.prjInfos.count, 1u);
  EXPECT_EQ(set.coreRefs.count, 1u);
  EXPECT_EQ(set.coreRefs.buffer[0].tKind, kQVCoreRefLocal);

  // Without the partial-content position nothing is added.
  u->entry.PartCntInfo.bAvailable = 0;
  EXPECT_EQ(set.AddCalibration(u.get(), 1.5f, Core(-1, "")), -1);
  EXPECT_EQ(set.displayGrids.count, 1);
  EXPECT_EQ(set.AddCalibration(nullptr, 1.5f, Core(-1, "")), 0);
}

TEST(AdjustDisplaySet, DisplayNames) {
  struct Case {
    const char* what;
    const char* core;
    std::u16string desc;
    std::string name;
  };
  // 40 three-byte characters: 120 bytes, cut to 23 whole ones (69 bytes).
  const std::u16string longDesc(40, u'\u20AC');
  std::string cutDesc;
  for (int i = 0; i < 23; ++i) cutDesc += "\xE2\x82\xAC";
  const Case cases[] = {
      {"remote core by address", "192.168.1.17", u"Projector 2", ".17  [Projector 2]"},
      {"local core", "", u"Projector 2", "Projector 2"},
      {"core name without a dot", "render-node", u"Projector 2", "Projector 2"},
      {"long description, local", "", longDesc, cutDesc},
      {"long description, remote", "10.0.0.5", longDesc, ".5  [" + std::string(cutDesc, 0, 63) + "]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SQVAdjustDisplaySet set;
    set.bPartCnt = 1;
    auto u = PartialContent(0, 0, 1, 1, c.desc);
    ASSERT_EQ(set.AddCalibration(u.get(), 1.0f, Core(c.core[0] != 0 ? 3 : -1, c.core)), 1);
    ASSERT_EQ(set.displayNames.count, 1u);
    const char* name = set.displayNames.buffer[0].text;
    if (c.what == std::string("long description, remote")) {
      // The formatted text is cut at a character boundary within 71 bytes.
      const std::string got(name);
      EXPECT_LE(got.size(), 71u);
      EXPECT_EQ(got.rfind(".5  [", 0), 0u);
      EXPECT_EQ((got.size() - 5) % 3, 0u);
    } else {
      EXPECT_EQ(std::string(name), c.name);
    }
  }
}

TEST(AdjustDisplaySet, PointMapCalibrations) {
  SQVAdjustDisplaySet set;
  auto u = PointMap(4, 3);
  ASSERT_EQ(set.AddCalibration(u.get(), 0.0f, Core(2, "host.example")), 1);
  const SQVWarpGrid& g = *set.displayGrids.first;
  EXPECT_EQ(g.qPtRows, 3u);
  EXPECT_EQ(g.qPtCols, 4u);
  ASSERT_EQ(g.points.count, 12u);
  EXPECT_EQ(g.points.buffer[11].Position.X, 11.0f);
  EXPECT_EQ(g.tPtInterpolate, 2);
  EXPECT_EQ(g.viewRatio, 1.0f);  // an aspect of 0 leaves the default
  EXPECT_EQ(g.prjRatio, 1.6f);
  EXPECT_EQ(set.sourceGrids.count, 0);
  EXPECT_EQ(set.handleSets.count, 0);
  EXPECT_EQ(std::string(set.displayNames.buffer[0].text), ".example  [Left]");

  struct Bad {
    const char* what;
    std::unique_ptr<SQVCalibSetUpdate> update;
  };
  Bad bad[] = {{"not a point image", PointMap(4, 3, kQVImgFloatGray)}, {"frame too small", PointMap(4, 3)}};
  bad[1].update->image2.frames[0]->qBytes = 11 * kQVVCPointSize;
  for (Bad& b : bad) {
    SCOPED_TRACE(b.what);
    EXPECT_EQ(set.AddCalibration(b.update.get(), 1.0f, Core(-1, "")), -1);
    EXPECT_EQ(set.displayGrids.count, 1);
    EXPECT_EQ(set.prjInfos.count, 1u);
    EXPECT_EQ(set.displayNames.count, 1u);
    EXPECT_EQ(set.coreRefs.count, 1u);
  }
  bad[1].update->image2.frames[0]->qBytes = 12 * kQVVCPointSize;
}

TEST(AdjustDisplaySet, CopyAssignResetAndClear) {
  SQVAdjustDisplaySet set;
  set.bInit = 1;
  set.bPartCnt = 1;
  set.camW = 640;
  set.camH = 480;
  ASSERT_EQ(set.commonGrid.MakeDefault(1.0f, kQVPtTopoRegular, 0, 2, 2), 1);
  for (int i = 0; i < 3; ++i) {
    auto u = PartialContent(0.1f * static_cast<float>(i), 0, 1, 1);
    ASSERT_EQ(set.AddCalibration(u.get(), 1.0f, Core(i, "a.b")), 1);
  }

  SQVAdjustDisplaySet copy;
  auto seed = PartialContent(0, 0, 1, 1);
  copy.bPartCnt = 1;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(copy.AddCalibration(seed.get(), 1.0f, Core(-1, "")), 1);
  ASSERT_EQ(copy.Assign(&set), 1);
  EXPECT_EQ(copy.bInit, 1);
  EXPECT_EQ(copy.camW, 640);
  EXPECT_EQ(copy.commonGrid.points.count, 4u);
  EXPECT_EQ(copy.displayGrids.count, 3);
  EXPECT_EQ(copy.displayGrids.last->points.buffer[0].Position.X, set.displayGrids.last->points.buffer[0].Position.X);
  EXPECT_EQ(copy.sourceGrids.count, 3);
  EXPECT_EQ(copy.handleSets.count, 3);
  EXPECT_EQ(copy.handleSets.first->handles.count, 9u);
  EXPECT_EQ(copy.prjInfos.count, 3u);
  EXPECT_EQ(copy.coreRefs.count, 3u);
  EXPECT_EQ(copy.coreRefs.buffer[2].id, 2);
  EXPECT_EQ(std::string(copy.displayNames.buffer[1].text), ".b  [Projector 2]");

  copy.Clear();
  EXPECT_EQ(copy.bInit, 0);
  EXPECT_EQ(copy.displayGrids.count, 0);
  EXPECT_EQ(copy.prjInfos.count, 0u);
  EXPECT_NE(copy.prjInfos.buffer, nullptr);  // the arrays keep their memory
  EXPECT_NE(copy.commonGrid.points.buffer, nullptr);

  ASSERT_EQ(copy.Assign(nullptr), 1);
  EXPECT_EQ(copy.bPartCnt, 0);
  EXPECT_EQ(copy.camH, 0);
  for (int32_t count : {copy.displayGrids.count, copy.sourceGrids.count, copy.handleSets.count}) EXPECT_EQ(count, 0);
  for (uint64_t count : {copy.prjInfos.count, copy.coreRefs.count, copy.displayNames.count}) EXPECT_EQ(count, 0u);
  EXPECT_EQ(copy.prjInfos.buffer, nullptr);
  EXPECT_EQ(copy.commonGrid.points.buffer, nullptr);
  EXPECT_EQ(copy.commonGrid.tPtTopo, kQVPtTopoNone);
  EXPECT_EQ(copy.displayGrids.first, nullptr);
}

TEST(AdjustDisplaySet, PointHandles) {
  SQVWarpGrid grid;
  ASSERT_EQ(grid.MakeDefault(1.0f, kQVPtTopoCornersCentre, 0, 0, 0), 1);
  ASSERT_EQ(grid.points.count, 5u);
  grid.points.buffer[1].fUse = kQVVCValid;
  SQVHandleSet set;
  ASSERT_EQ(BuildPointHandles(&set, grid, 200, 100, 1), 1);
  EXPECT_EQ(set.handles.count, 4u);
  int selected = 0;
  for (const SQVPointHandle& h : set.handles) {
    EXPECT_EQ(h.boxLeft, h.centreX - 50);
    EXPECT_EQ(h.boxTop, h.centreY - 50);
    EXPECT_EQ(h.boxHeight, 101);
    selected += h.bSelected;
  }
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(BuildPointHandles(&set, grid, 0, 100, 1), 0);
  EXPECT_EQ(BuildPointHandles(nullptr, grid, 200, 100, 1), 0);
  SQVWarpGrid small;
  EXPECT_EQ(BuildPointHandles(&set, small, 200, 100, 1), 0);
  EXPECT_EQ(set.handles.count, 4u);
}

}  // namespace
