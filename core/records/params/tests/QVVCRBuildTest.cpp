#include "core/records/params/QVVCRBuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/runtime/base/QVErrorCodes.h"
#include "platform/text/FixedText.h"
#include "platform/xml/Document.h"

using platform::text::CopyText;
using platform::text::TextOf;

namespace {

SQVVCRRawData Desktop(const char16_t* id, int32_t w, int32_t h, uint32_t rows, uint32_t cols,
                      const char* core = "") {
  SQVVCRRawData r;
  CopyText(r.hwID, std::u16string_view(id));
  r.desktW = w;
  r.desktH = h;
  r.gridR = rows;
  r.gridC = cols;
  CopyText(r.core, std::string_view(core));
  return r;
}

SQVVCRRawData Output(const char16_t* id, const char16_t* parent, uint32_t row, uint32_t col, float l, float t,
                     float r, float b) {
  SQVVCRRawData o;
  CopyText(o.hwID, std::u16string_view(id));
  CopyText(o.parentHWID, std::u16string_view(parent));
  o.gridR = row;
  o.gridC = col;
  o.cntL = l;
  o.cntT = t;
  o.cntR = r;
  o.cntB = b;
  return o;
}

// One desktop display of 3840 x 1080 split into 1 x 2 outputs whose content
// rectangles overlap by 0.125 of the content width.
void TwoOutputs(CQVArrayT<SQVVCRRawData>& raw) {
  SQVVCRRawData desk = Desktop(u"DESK", 3840, 1080, 1, 2);
  SQVVCRRawData a = Output(u"out-a", u"DESK", 0, 0, 0.0f, 0.0f, 0.5625f, 1.0f);
  SQVVCRRawData b = Output(u"out-b", u"DESK", 0, 1, 0.4375f, 0.0f, 1.0f, 1.0f);
  raw.Append(&desk);
  raw.Append(&a);
  raw.Append(&b);
}

struct Rect {
  int32_t left, top, width, height;
};


void ExpectRect(const SQVVCRElement& e, Rect want, const char* what) {
  EXPECT_EQ(e.left, want.left) << what;
  EXPECT_EQ(e.top, want.top) << what;
  EXPECT_EQ(e.width, want.width) << what;
  EXPECT_EQ(e.height, want.height) << what;
}

const SQVVCRDisplay* DisplayOf(const SQVVCRDef& def, const char16_t* id) {
  for (const SQVVCRDisplay& d : def.Display) {
    if (TextOf(d.el.hwID) == std::u16string_view(id)) return &d;
  }
  return nullptr;
}

}  // namespace

TEST(QVVCRBuildTest, KeptSizeWithoutGridPlacement) {
  CQVArrayT<SQVVCRRawData> raw;
  TwoOutputs(raw);
  SQVVCRDef def;
  def.defRootW = 777;
  def.defRootH = 555;
  int32_t error = -5;
  ASSERT_EQ(def.BuildFromRawData(0, raw, 1, 2048, 1024, &error), 1);
  EXPECT_EQ(error, 0);
  ASSERT_EQ(def.Group.count, 3u);
  ASSERT_EQ(def.Display.count, 2u);
  ExpectRect(def.Group[0].el, {0, 0, 2048, 1024}, "root");
  EXPECT_EQ(def.Group[0].id, 0);
  EXPECT_EQ(def.Group[0].el.idParent, 0);
  EXPECT_EQ(def.shiftX, 0);
  EXPECT_EQ(def.shiftY, 0);
  EXPECT_EQ(def.defRootW, 777);  // kept
  EXPECT_EQ(def.defRootH, 555);
  EXPECT_EQ(def.Group[2].el.tEl, kQVVCRDisplayGroup);
  EXPECT_EQ(def.Group[2].el.fParam, 0u);
  ExpectRect(def.Display[0].el, {0, 0, 1152, 1024}, "display 1");
  ExpectRect(def.Display[1].el, {896, 0, 1152, 1024}, "display 2");
  for (const SQVVCRDisplay& d : def.Display) {
    EXPECT_EQ(d.leftO + d.rightO + d.topO + d.bottomO, 0);
    EXPECT_EQ(d.leftPO + d.rightPO + d.topPO + d.bottomPO, 0);
    EXPECT_EQ(d.el.idParent, def.Group[2].id);
  }
  ASSERT_EQ(def.RawData.count, 3u);
  EXPECT_EQ(std::memcmp(def.RawData.buffer, raw.buffer, 3 * sizeof(SQVVCRRawData)), 0);
}

TEST(QVVCRBuildTest, GridPlacementAtTheNativeSize) {
  CQVArrayT<SQVVCRRawData> raw;
  TwoOutputs(raw);
  SQVVCRDef def;
  int32_t error = -5;
  ASSERT_EQ(def.BuildFromRawData(kQVVCRGridPlacement, raw, 0, 0, 0, &error), 1);
  EXPECT_EQ(error, 0);
  ASSERT_EQ(def.Group.count, 3u);
  // Content 3413 x 1080; the odd outer width becomes 3414.
  ExpectRect(def.Group[0].el, {0, 0, 3414, 1080}, "root");
  EXPECT_EQ(def.defRootW, 3414);
  EXPECT_EQ(def.defRootH, 1080);
  const SQVVCRGroup& desk = def.Group[2];
  EXPECT_EQ(desk.el.fParam, kQVVCRGridPlacement);
  EXPECT_EQ(desk.qRow, 1);
  EXPECT_EQ(desk.qCol, 2);
  EXPECT_EQ(desk.el.pureW, 3413);
  EXPECT_EQ(desk.el.width, 3414);
  const SQVVCRDisplay* a = DisplayOf(def, u"out-a");
  const SQVVCRDisplay* b = DisplayOf(def, u"out-b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ExpectRect(a->el, {0, 0, 1920, 1080}, "display 1");
  ExpectRect(b->el, {1493, 0, 1920, 1080}, "display 2");
  EXPECT_EQ(a->rightO, 427);
  EXPECT_EQ(a->rightPO, 427);
  EXPECT_EQ(a->leftO, 0);
  EXPECT_EQ(b->leftO, 427);
  EXPECT_EQ(b->leftPO, 427);
  EXPECT_EQ(b->rightO, 0);
  EXPECT_EQ(b->el.iCol, 1);
  // Content and outer coincide here: no margins.
  EXPECT_EQ(b->leftPOS + b->rightPOS + b->topPOS + b->bottomPOS, 0);

  // The same written and read back.
  std::string text;
  ASSERT_EQ(def.WriteXml(text), 1);
  platform::xml::Document doc;
  ASSERT_TRUE(doc.LoadXml(text).Ok());
  SQVVCRDef back;
  ASSERT_EQ(back.ReadXml(doc.Root()), 1);
  ASSERT_EQ(back.Display.count, 2u);
  EXPECT_EQ(std::memcmp(back.Display.buffer, def.Display.buffer, 2 * sizeof(SQVVCRDisplay)), 0);
  EXPECT_EQ(std::memcmp(back.Group.buffer, def.Group.buffer, 3 * sizeof(SQVVCRGroup)), 0);
}

TEST(QVVCRBuildTest, OutputsOutOfOrderGetNoGridPlacement) {
  CQVArrayT<SQVVCRRawData> raw;
  SQVVCRRawData desk = Desktop(u"DESK", 3840, 1080, 1, 2);
  // Column 0 shows the right half, column 1 the left half.
  SQVVCRRawData a = Output(u"out-a", u"DESK", 0, 0, 0.4375f, 0.0f, 1.0f, 1.0f);
  SQVVCRRawData b = Output(u"out-b", u"DESK", 0, 1, 0.0f, 0.0f, 0.5625f, 1.0f);
  raw.Append(&desk);
  raw.Append(&a);
  raw.Append(&b);
  SQVVCRDef def;
  ASSERT_EQ(def.BuildFromRawData(kQVVCRGridPlacement | kQVVCRFixedContent, raw, 1, 2048, 1024, nullptr), 1);
  EXPECT_EQ(def.fCntSpaceMode, kQVVCRGridPlacement | kQVVCRFixedContent);
  EXPECT_EQ(def.Group[2].el.fParam, kQVVCRFixedContent);  // 9 & 5
  ExpectRect(DisplayOf(def, u"out-a")->el, {896, 0, 1152, 1024}, "display 1");
  ExpectRect(DisplayOf(def, u"out-b")->el, {0, 0, 1152, 1024}, "display 2");
  EXPECT_EQ(DisplayOf(def, u"out-a")->leftO, 0);
  EXPECT_EQ(DisplayOf(def, u"out-b")->leftPO, 0);
}

TEST(QVVCRBuildTest, FailuresLeaveAnEmptyDefinition) {
  struct Case {
    const char* what;
    std::vector<SQVVCRRawData> raw;
    uint32_t mode;
    int32_t keep, w, h;
    int32_t error;
  } cases[] = {
      {"no desktop display", {Output(u"o", u"DESK", 0, 0, 0, 0, 1, 1)}, 0, 1, 100, 100, kQVErrObjectNotFound},
      {"no raw data at all", {}, 0, 1, 100, 100, kQVErrObjectNotFound},
      {"zero columns",
       {Desktop(u"DESK", 1920, 1080, 1, 0), Output(u"o", u"DESK", 0, 0, 0, 0, 1, 1)},
       0, 1, 100, 100, kQVErrCreateResource},
      {"zero rows", {Desktop(u"DESK", 1920, 1080, 0, 3)}, 0, 1, 100, 100, kQVErrCreateResource},
      {"more outputs than a desktop display can have",
       {Desktop(u"DESK", 1920, 1080, 65536, 65536), Output(u"o", u"DESK", 0, 0, 0, 0, 1, 1)},
       0, 1, 100, 100, kQVErrCreateResource},
      {"an output without id",
       {Desktop(u"DESK", 1920, 1080, 1, 1), Output(u"", u"DESK", 0, 0, 0, 0, 1, 1)},
       0, 1, 100, 100, kQVErrInitObject},
      {"no size and nothing native",
       {Desktop(u"DESK", 1920, 1080, 1, 1), Output(u"o", u"DESK", 0, 0, 0, 0, 1, 1)},
       0, 0, 0, 0, kQVErrCalculation},
      {"a kept size that is not usable and nothing native",
       {Desktop(u"DESK", 1920, 1080, 1, 1), Output(u"o", u"DESK", 0, 0, 0, 0, 1, 1)},
       0, 1, 0, 100, kQVErrCalculation},
      {"a desktop display without outputs",
       {Desktop(u"DESK", 1920, 1080, 1, 1), Desktop(u"EMPTY", 1920, 1080, 1, 1),
        Output(u"o", u"DESK", 0, 0, 0, 0, 1, 1)},
       0, 1, 100, 100, kQVErrCalculation},
      {"a native extent too small",
       {Desktop(u"DESK", 1920, 1080, 1, 1), Output(u"o", u"DESK", 0, 0, 0.5f, 0, 0.5f, 1)},
       kQVVCRGridPlacement, 0, 0, 0, kQVErrCalculation},
  };
  for (const Case& c : cases) {
    CQVArrayT<SQVVCRRawData> raw;
    for (const SQVVCRRawData& r : c.raw) raw.Append(&r);
    SQVVCRDef def;
    CQVArrayT<SQVVCRRawData> seed;
    TwoOutputs(seed);
    ASSERT_EQ(def.BuildFromRawData(0, seed, 1, 100, 100, nullptr), 1);
    int32_t error = 0;
    EXPECT_EQ(def.BuildFromRawData(c.mode | kQVVCRFixedContent, raw, c.keep, c.w, c.h, &error), -1) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(def.Group.count + def.Display.count + def.RawData.count, 0u) << c.what;
    EXPECT_EQ(def.fCntSpaceMode, 0u) << c.what;
    EXPECT_EQ(def.iNextId, -1) << c.what;
  }
}

TEST(QVVCRBuildTest, EntriesThatCannotBePlacedAreLeftOut) {
  CQVArrayT<SQVVCRRawData> raw;
  TwoOutputs(raw);
  const SQVVCRRawData extra[] = {
      Output(u"orphan", u"NOBODY", 0, 0, 0, 0, 1, 1),
      Output(u"beyond-row", u"DESK", 1, 0, 0, 0, 1, 1),
      Output(u"beyond-col", u"DESK", 0, 2, 0, 0, 1, 1),
      Output(u"nan", u"DESK", 0, 0, std::numeric_limits<float>::quiet_NaN(), 0, 1, 1),
      Output(u"inf", u"DESK", 0, 1, 0, 0, std::numeric_limits<float>::infinity(), 1),
  };
  for (const SQVVCRRawData& r : extra) raw.Append(&r);
  SQVVCRDef def;
  ASSERT_EQ(def.BuildFromRawData(0, raw, 1, 2048, 1024, nullptr), 1);
  ASSERT_EQ(def.Display.count, 2u);
  ExpectRect(DisplayOf(def, u"out-a")->el, {0, 0, 1152, 1024}, "display 1");
  ExpectRect(DisplayOf(def, u"out-b")->el, {896, 0, 1152, 1024}, "display 2");
  EXPECT_EQ(def.RawData.count, raw.count);  // the raw data is kept whole

  // A later output at the same place replaces the earlier one.
  SQVVCRRawData again = Output(u"out-c", u"DESK", 0, 1, 0.5f, 0, 1, 1);
  raw.Append(&again);
  ASSERT_EQ(def.BuildFromRawData(0, raw, 1, 2048, 1024, nullptr), 1);
  ASSERT_EQ(def.Display.count, 2u);
  EXPECT_EQ(DisplayOf(def, u"out-b"), nullptr);
  ExpectRect(DisplayOf(def, u"out-c")->el, {1024, 0, 1024, 1024}, "replaced");
}

TEST(QVVCRBuildTest, TwoCoresGiveTwoCoreGroups) {
  CQVArrayT<SQVVCRRawData> raw;
  const SQVVCRRawData entries[] = {
      Desktop(u"A1", 1920, 1080, 1, 1, "10.0.0.1"), Desktop(u"B1", 1920, 1080, 1, 1, "10.0.0.2"),
      Desktop(u"A2", 1920, 1080, 1, 1, "10.0.0.1"), Output(u"a1", u"A1", 0, 0, 0.0f, 0, 0.375f, 1),
      Output(u"b1", u"B1", 0, 0, 0.3125f, 0, 0.6875f, 1), Output(u"a2", u"A2", 0, 0, 0.625f, 0, 1.0f, 1),
  };
  for (const SQVVCRRawData& r : entries) raw.Append(&r);
  SQVVCRDef def;
  ASSERT_EQ(def.BuildFromRawData(0, raw, 1, 3200, 1000, nullptr), 1);
  // root, core 10.0.0.1 with A1 and A2, core 10.0.0.2 with B1.
  ASSERT_EQ(def.Group.count, 6u);
  const char16_t* ids[] = {u"", u"10.0.0.1", u"A1", u"A2", u"10.0.0.2", u"B1"};
  const int32_t kinds[] = {0, 1, 2, 2, 1, 2};
  const int32_t parents[] = {0, 0, 1, 1, 0, 4};
  for (uint64_t i = 0; i < 6; ++i) {
    EXPECT_EQ(TextOf(def.Group[i].el.hwID), std::u16string_view(ids[i])) << i;
    EXPECT_EQ(def.Group[i].el.tEl, kinds[i]) << i;
    EXPECT_EQ(def.Group[i].id, static_cast<int32_t>(i)) << i;
    EXPECT_EQ(def.Group[i].el.idParent, parents[i]) << i;
  }
  EXPECT_EQ(def.iNextId, 5);
  // The first core spans both of its desktop displays; theirs are relative
  // to it.
  ExpectRect(def.Group[1].el, {0, 0, 3200, 1000}, "core 1");
  ExpectRect(def.Group[3].el, {2000, 0, 1200, 1000}, "A2");
  ExpectRect(def.Group[4].el, {1000, 0, 1200, 1000}, "core 2");
  ExpectRect(def.Group[5].el, {0, 0, 1200, 1000}, "B1");
  int32_t x = 0, y = 0, w = 0, h = 0, ow = 0, oh = 0;
  def.GetElementRect(DisplayOf(def, u"a2")->el, &x, &y, &w, &h, &ow, &oh);
  EXPECT_EQ(x, 2000);
  EXPECT_EQ(ow, 3200);
}

TEST(QVVCRBuildTest, NativeSizeOfSingleOutputsAndContentLeftOfTheOrigin) {
  // A single 1920 x 1080 output showing a 0.5 x 1 band: its native content
  // size is 3840 x 1080. A second desktop display's output reaches left of
  // the content space: the root grows and the content moves by shiftX.
  CQVArrayT<SQVVCRRawData> raw;
  const SQVVCRRawData entries[] = {
      Desktop(u"A", 1920, 1080, 1, 1), Output(u"a", u"A", 0, 0, 0.5f, 0, 1.0f, 1),
      Desktop(u"B", 1920, 1080, 1, 1), Output(u"b", u"B", 0, 0, -0.25f, 0, 0.5f, 1),
  };
  for (const SQVVCRRawData& r : entries) raw.Append(&r);
  SQVVCRDef def;
  int32_t error = 0;
  ASSERT_EQ(def.BuildFromRawData(kQVVCRNativeSingle, raw, 0, 0, 0, &error), 1) << error;
  // a proposes 3840, b 2560 x 1080 (0.75 of the width on 1920 pixels):
  // the smaller is taken.
  EXPECT_EQ(def.Group[3].el.fParam, kQVVCRNativeSingle);
  // b reaches 640 pixels left of the content; a's content [1280, 2560) is
  // widened to its 1920 pixels around its centre, [960, 2880), which widens
  // its group.
  EXPECT_EQ(def.shiftX, 640);
  EXPECT_EQ(def.shiftY, 0);
  ExpectRect(def.Group[0].el, {0, 0, 3520, 1080}, "root");
  EXPECT_EQ(def.defRootW, 3520);
  ExpectRect(def.Group[2].el, {1600, 0, 1920, 1080}, "A");
  EXPECT_EQ(def.Group[2].el.pureL, 1920);
  EXPECT_EQ(def.Group[2].el.pureW, 1280);
  const SQVVCRDisplay* a = DisplayOf(def, u"a");
  ExpectRect(a->el, {0, 0, 1920, 1080}, "a");
  EXPECT_EQ(a->el.pureL, 0);
  EXPECT_EQ(a->el.pureW, 1280);
  ExpectRect(DisplayOf(def, u"b")->el, {0, 0, 1920, 1080}, "b");
}

TEST(QVVCRBuildTest, ExtremeRawValuesStayInRange) {
  // An extent just above the limit proposes a size beyond int32: clamped.
  CQVArrayT<SQVVCRRawData> raw;
  SQVVCRRawData desk = Desktop(u"DESK", 2147483647, 2147483647, 1, 1);
  SQVVCRRawData out = Output(u"o", u"DESK", 0, 0, 0.5f, 0.5f, 0.5000003f, 0.5000003f);
  raw.Append(&desk);
  raw.Append(&out);
  SQVVCRDef def;
  int32_t error = 0;
  ASSERT_EQ(def.BuildFromRawData(kQVVCRNativeSingle, raw, 0, 0, 0, &error), 1) << error;
  EXPECT_GT(def.Group[0].el.width, 0);
  EXPECT_GT(def.Group[0].el.height, 0);
  // Fractions far outside the content space with the largest kept size.
  raw.count = 1;
  SQVVCRRawData far = Output(u"far", u"DESK", 0, 0, -3.0e38f, -1.0e10f, 3.0e38f, 1.0e10f);
  raw.Append(&far);
  ASSERT_EQ(def.BuildFromRawData(kQVVCRNativeSingle | kQVVCREvenEdges, raw, 1, 2147483647, 2147483647, &error),
            1);
  EXPECT_EQ(def.Display.count, 1u);
}

TEST(QVVCRBuildTest, RebuildsFromItsOwnRawData) {
  CQVArrayT<SQVVCRRawData> raw;
  TwoOutputs(raw);
  SQVVCRDef def;
  ASSERT_EQ(def.BuildFromRawData(0, raw, 1, 2048, 1024, nullptr), 1);
  ASSERT_EQ(def.BuildFromRawData(kQVVCRGridPlacement, def.RawData, 0, 0, 0, nullptr), 1);
  EXPECT_EQ(def.Group[0].el.width, 3414);
  EXPECT_EQ(def.RawData.count, 3u);
}

namespace {

// Random raw data: 1 to 3 cores with 1 or 2 desktop displays each, grids up
// to 4 x 4; the content space is cut into one band per desktop display and
// each band into the grid's cells, neighbours overlapping; now and then a
// cell stays empty.
void RandomRaw(std::mt19937& rng, CQVArrayT<SQVVCRRawData>& raw, std::set<std::u16string>& outputs) {
  auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  raw.count = 0;
  outputs.clear();
  const int cores = pick(1, 3);
  std::vector<std::pair<int, int>> desks;
  for (int c = 0; c < cores; ++c) {
    for (int k = pick(1, 2); k > 0; --k) desks.emplace_back(c, static_cast<int>(desks.size()));
  }
  std::shuffle(desks.begin(), desks.end(), rng);
  const double band = 1.0 / static_cast<double>(desks.size());
  for (size_t n = 0; n < desks.size(); ++n) {
    const uint32_t rows = static_cast<uint32_t>(pick(1, 4));
    const uint32_t cols = static_cast<uint32_t>(pick(1, 4));
    const std::u16string deskId = u"D" + std::u16string(1, char16_t(u'0' + n));
    const std::string core = "core-" + std::to_string(desks[n].first);
    SQVVCRRawData desk = Desktop(deskId.c_str(), pick(640, 4096), pick(480, 2160), rows, cols, core.c_str());
    raw.Append(&desk);
    // Cut points of the band and of the height.
    auto cuts = [&](uint32_t parts, double from, double to) {
      std::vector<double> at{from};
      for (uint32_t i = 1; i < parts; ++i) at.push_back(uniform(from, to));
      at.push_back(to);
      std::sort(at.begin(), at.end());
      return at;
    };
    const double x0 = static_cast<double>(desks[n].second) * band;
    const std::vector<double> xs = cuts(cols, x0, x0 + band);
    const std::vector<double> ys = cuts(rows, 0.0, 1.0);
    const double overlap = uniform(0.0, 0.05);
    bool any = false;
    for (uint32_t r = 0; r < rows; ++r) {
      for (uint32_t c = 0; c < cols; ++c) {
        const bool last = r + 1 == rows && c + 1 == cols;
        if (pick(0, 9) == 0 && !(last && !any)) continue;
        any = true;
        const std::u16string id = deskId + u"-" + char16_t(u'0' + r) + char16_t(u'0' + c);
        SQVVCRRawData o = Output(id.c_str(), deskId.c_str(), r, c, static_cast<float>(xs[c] - overlap),
                                 static_cast<float>(ys[r] - overlap), static_cast<float>(xs[c + 1] + overlap),
                                 static_cast<float>(ys[r + 1] + overlap));
        raw.Append(&o);
        outputs.insert(id);
      }
    }
  }
  std::shuffle(raw.begin(), raw.end(), rng);
}

}  // namespace

TEST(QVVCRBuildTest, RandomRawDataBuildsValidTrees) {
  std::mt19937 rng(4120);
  CQVArrayT<SQVVCRRawData> raw;
  std::set<std::u16string> outputs;
  int built = 0;
  for (int round = 0; round < 500; ++round) {
    RandomRaw(rng, raw, outputs);
    const uint32_t mode = static_cast<uint32_t>(std::uniform_int_distribution<int>(0, 31)(rng));
    const int32_t keep = std::uniform_int_distribution<int>(0, 1)(rng);
    SQVVCRDef def;
    int32_t error = -1;
    const int32_t result = def.BuildFromRawData(mode, raw, keep, 1920, 1080, &error);
    const std::string what = "round " + std::to_string(round) + " mode " + std::to_string(mode);
    if (result != 1) {
      EXPECT_EQ(result, -1) << what;
      const std::set<int32_t> codes{kQVErrObjectNotFound, kQVErrCreateResource, kQVErrCreateDynamicList,
                                    kQVErrInitObject, kQVErrCalculation};
      EXPECT_TRUE(codes.count(error) == 1) << what << " error " << error;
      EXPECT_EQ(def.Group.count + def.Display.count, 0u) << what;
      continue;
    }
    ++built;
    EXPECT_EQ(error, 0) << what;
    EXPECT_EQ(def.Display.count, outputs.size()) << what;
    // Tree rules of a definition.
    ASSERT_GE(def.Group.count, 3u) << what;
    EXPECT_EQ(def.Group[0].el.tEl, kQVVCRRoot) << what;
    EXPECT_EQ(def.Group[0].el.idParent, 0) << what;
    for (uint64_t i = 0; i < def.Group.count; ++i) {
      const SQVVCRGroup& g = def.Group[i];
      EXPECT_EQ(g.id, static_cast<int32_t>(i)) << what;
      EXPECT_GE(g.el.width, 0) << what;
      EXPECT_GE(g.el.height, 0) << what;
      if (i == 0) continue;
      const SQVVCRGroup* parent = def.FindGroup(g.el.idParent);
      ASSERT_NE(parent, nullptr) << what;
      EXPECT_EQ(parent->el.tEl, g.el.tEl - 1) << what;
      // Inside the parent.
      EXPECT_GE(g.el.left, 0) << what;
      EXPECT_GE(g.el.top, 0) << what;
      EXPECT_LE(g.el.left + g.el.width, parent->el.width) << what;
      EXPECT_LE(g.el.top + g.el.height, parent->el.height) << what;
    }
    for (const SQVVCRDisplay& d : def.Display) {
      EXPECT_EQ(outputs.count(std::u16string(TextOf(d.el.hwID))), 1u) << what;
      const SQVVCRGroup* parent = def.FindGroup(d.el.idParent);
      ASSERT_NE(parent, nullptr) << what;
      EXPECT_EQ(parent->el.tEl, kQVVCRDisplayGroup) << what;
      EXPECT_LT(d.el.iRow, parent->qRow) << what;
      EXPECT_LT(d.el.iCol, parent->qCol) << what;
      // Every display inside its display group.
      EXPECT_GE(d.el.left, 0) << what;
      EXPECT_GE(d.el.top, 0) << what;
      EXPECT_GE(d.el.width, 0) << what;
      EXPECT_GE(d.el.height, 0) << what;
      EXPECT_LE(d.el.left + d.el.width, parent->el.width) << what;
      EXPECT_LE(d.el.top + d.el.height, parent->el.height) << what;
    }
    // It is a definition the file takes and gives back.
    std::string text;
    ASSERT_EQ(def.WriteXml(text), 1);
    platform::xml::Document doc;
    ASSERT_TRUE(doc.LoadXml(text).Ok());
    SQVVCRDef back;
    ASSERT_EQ(back.ReadXml(doc.Root()), 1) << what;
    EXPECT_EQ(back.Display.count, def.Display.count) << what;
    EXPECT_EQ(back.Group.count, def.Group.count) << what;
  }
  EXPECT_GT(built, 400);
}
