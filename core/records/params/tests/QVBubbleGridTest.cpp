// Bubble grids to bubble mesh sets and back, and the inspection images.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVExtrapolateParamSet.h"

namespace {

constexpr size_t kCell = 52;

struct Cell {
  uint32_t state = 0;
  int32_t unused = 0;
  float words[11] = {};  // words 2 .. 12
};
static_assert(sizeof(Cell) == kCell);

float& Word(Cell& c, int word) { return c.words[word - 2]; }

// A filled cell whose values all derive from its position.
Cell Bubble(int r, int c) {
  Cell cell;
  cell.state = 1 | 0x10;              // other state bits do not matter
  Word(cell, 2) = 100.0f * c + 0.5f;  // display centre
  Word(cell, 3) = 100.0f * r + 0.25f;
  Word(cell, 4) = 6.0f + c;  // half axes
  Word(cell, 7) = 4.0f + r;
  Word(cell, 5) = 50.0f * c + 1.5f;  // camera centre
  Word(cell, 6) = 50.0f * r + 2.5f;
  Word(cell, 8) = 3.9f;  // display radii
  Word(cell, 10) = 3.2f;
  Word(cell, 11) = 15.0f * r;  // angle
  return cell;
}

// A bubble grid of width x height cells, frame 0 holding the given cells.
void MakeGrid(SQVImgBuffer& grid, int32_t width, int32_t height,
              const std::vector<std::pair<int, int>>& filled, uint32_t type = kQVImgVCPoint) {
  SQVImgFormat format;
  ASSERT_EQ(format.Init(width, height, type, nullptr, 0, 0, 0, 0), 1);
  ASSERT_EQ(grid.Create(&format, 1), 1);
  if (type != kQVImgVCPoint) return;
  for (const auto& [r, c] : filled) {
    const Cell cell = Bubble(r, c);
    std::memcpy(grid.GetFrame(0)->pData + (static_cast<size_t>(r) * width + c) * kCell, &cell, kCell);
  }
}

Cell CellAt(const SQVImgBuffer& grid, int32_t frame, int r, int c) {
  Cell cell;
  std::memcpy(&cell, grid.GetFrame(frame)->pData + (static_cast<size_t>(r) * grid.fmt.Width + c) * kCell,
              kCell);
  return cell;
}

bool IsZeroCell(const Cell& c) {
  static const Cell kZero{};
  return std::memcmp(&c, &kZero, kCell) == 0;
}

SQVExtrapolateParam InitParam() {
  SQVExtrapolateParam p;
  SQVExtrapolateParam::Init(p);
  return p;
}

// The grid of four columns and three rows with bubbles at (1, 1) and (2, 3).
void BuildExample(SQVExtrapolateParamSet& set) {
  SQVImgBuffer grid;
  MakeGrid(grid, 4, 3, {{2, 3}, {1, 1}});
  ASSERT_EQ(set.BuildFromBubbleGrid(&grid, 1920, 1080, 640, 480, nullptr), 1);
}

TEST(QVBubbleGridTest, GridBuildsBubblesInRowMajorOrder) {
  SQVExtrapolateParamSet set;
  SQVImgBuffer grid;
  MakeGrid(grid, 4, 3, {{2, 3}, {1, 1}});
  SQVExtrapolateParam given = InitParam();
  given.bFilled = 1;
  given.tExtrapolate = 2;
  ASSERT_EQ(set.BuildFromBubbleGrid(&grid, 1920, 1080, 640, 480, &given), 1);

  EXPECT_EQ(set.header.bFilled, 1);
  EXPECT_EQ(set.header.qRow, 4);
  EXPECT_EQ(set.header.qCol, 5);
  EXPECT_EQ(set.header.dispW, 1920);
  EXPECT_EQ(set.header.camH, 480);
  EXPECT_EQ(std::memcmp(&set.param, &given, sizeof given), 0);
  ASSERT_EQ(set.bubbles.count, 2u);
  const int expected[2][2] = {{1, 1}, {2, 3}};
  for (int i = 0; i < 2; ++i) {
    const SQVSingleBubble& b = set.bubbles[i];
    const int r = expected[i][0];
    const int c = expected[i][1];
    Cell cell = Bubble(r, c);
    EXPECT_EQ(b.iGridRow, r);
    EXPECT_EQ(b.iGridCol, c);
    EXPECT_EQ(b.dispCx, Word(cell, 2));
    EXPECT_EQ(b.dispCy, Word(cell, 3));
    EXPECT_EQ(b.camCx, Word(cell, 5));
    EXPECT_EQ(b.camCy, Word(cell, 6));
    EXPECT_EQ(b.dispRadA, Word(cell, 8));
    EXPECT_EQ(b.dispRadB, Word(cell, 10));
    EXPECT_EQ(b.camAxisW, 2.0f * Word(cell, 4));
    EXPECT_EQ(b.camAxisH, 2.0f * Word(cell, 7));
    EXPECT_EQ(b.camAngle, Word(cell, 11));
  }

  // Without parameters the set takes the initial ones.
  ASSERT_EQ(set.BuildFromBubbleGrid(&grid, 1, 1, 1, 1, nullptr), 1);
  const SQVExtrapolateParam initial = InitParam();
  EXPECT_EQ(std::memcmp(&set.param, &initial, sizeof initial), 0);
}

TEST(QVBubbleGridTest, UnusableGridBuildsNothingAndLeavesAnEmptySet) {
  struct Case {
    const char* what;
    int32_t width, height;
    uint32_t type;
    std::vector<std::pair<int, int>> cells;
    int32_t dispW;
  };
  const Case cases[] = {
      {"width 1", 1, 3, kQVImgVCPoint, {{1, 0}}, 100},       {"height 1", 4, 1, kQVImgVCPoint, {{0, 1}}, 100},
      {"another type", 4, 3, kQVImgFloatBGRA, {}, 100},      {"no valid cell", 4, 3, kQVImgVCPoint, {}, 100},
      {"display width 0", 4, 3, kQVImgVCPoint, {{1, 1}}, 0},
  };
  for (const Case& c : cases) {
    SQVImgBuffer grid;
    MakeGrid(grid, c.width, c.height, c.cells, c.type);
    SQVExtrapolateParamSet set;
    BuildExample(set);
    EXPECT_EQ(set.BuildFromBubbleGrid(&grid, c.dispW, 100, 100, 100, nullptr), 0) << c.what;
    EXPECT_EQ(set.header.bFilled, 0) << c.what;
    EXPECT_EQ(set.header.qRow, 0) << c.what;
    EXPECT_EQ(set.bubbles.count, 0u) << c.what;
  }
  SQVExtrapolateParamSet set;
  EXPECT_EQ(set.BuildFromBubbleGrid(nullptr, 1, 1, 1, 1, nullptr), 0);
  SQVImgBuffer noFrames;
  EXPECT_EQ(set.BuildFromBubbleGrid(&noFrames, 1, 1, 1, 1, nullptr), 0);
}

TEST(QVBubbleGridTest, SetRebuildsTheGridItCameFrom) {
  SQVExtrapolateParamSet set;
  BuildExample(set);
  SQVImgBuffer grid;
  ASSERT_EQ(set.ToBubbleGrid(&grid), 1);
  EXPECT_EQ(grid.fmt.Width, 4);
  EXPECT_EQ(grid.fmt.Height, 3);
  EXPECT_EQ(grid.fmt.tImage, kQVImgVCPoint);
  ASSERT_EQ(grid.frames.count, 2u);
  EXPECT_EQ(grid.GetFrame(0)->tFill, 1);
  EXPECT_EQ(grid.GetFrame(1)->tFill, 1);
  EXPECT_EQ(std::memcmp(grid.GetFrame(0)->pData, grid.GetFrame(1)->pData, grid.GetFrame(0)->qBytes), 0);

  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      const Cell cell = CellAt(grid, 0, r, c);
      if ((r == 1 && c == 1) || (r == 2 && c == 3)) {
        Cell expected = Bubble(r, c);
        expected.state = 1;  // rebuilt cells carry bit 0 only
        Word(expected, 9) = Word(expected, 4) * Word(expected, 7);
        EXPECT_EQ(std::memcmp(&cell, &expected, kCell), 0) << r << "," << c;
      } else {
        EXPECT_TRUE(IsZeroCell(cell)) << r << "," << c;
      }
    }
  }

  // And the rebuilt grid builds the same set again.
  SQVExtrapolateParamSet again;
  ASSERT_EQ(again.BuildFromBubbleGrid(&grid, 1920, 1080, 640, 480, nullptr), 1);
  ASSERT_EQ(again.bubbles.count, set.bubbles.count);
  EXPECT_EQ(std::memcmp(again.bubbles.buffer, set.bubbles.buffer, set.bubbles.count * 44), 0);
  EXPECT_EQ(std::memcmp(&again.header, &set.header, sizeof set.header), 0);
}

TEST(QVBubbleGridTest, BorderAndOutsideBubblesAreDropped) {
  SQVExtrapolateParamSet set;
  BuildExample(set);
  const SQVSingleBubble kept = set.bubbles[1];
  set.bubbles.count = 0;
  const std::pair<int, int> dropped[] = {{0, 2}, {1, 0}, {3, 1}, {1, 4}, {-1, 2}, {2, -5}};
  for (const auto& [r, c] : dropped) {
    SQVSingleBubble b = kept;
    b.iGridRow = r;
    b.iGridCol = c;
    set.bubbles.Append(&b);
  }
  SQVImgBuffer grid;
  EXPECT_EQ(set.ToBubbleGrid(&grid), 0);  // nothing placed; the cleared grid stays
  ASSERT_EQ(grid.frames.count, 2u);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(IsZeroCell(CellAt(grid, 0, r, c)));
  }

  set.bubbles.Append(&kept);
  ASSERT_EQ(set.ToBubbleGrid(&grid), 1);
  EXPECT_FALSE(IsZeroCell(CellAt(grid, 0, 2, 3)));
}

TEST(QVBubbleGridTest, SetWithoutAUsableGridEmptiesTheBuffer) {
  SQVExtrapolateParamSet set;
  BuildExample(set);
  EXPECT_EQ(set.ToBubbleGrid(nullptr), 0);

  SQVExtrapolateParamSet narrow;
  narrow.CopyFrom(set);
  narrow.header.qCol = 2;  // one column
  SQVExtrapolateParamSet empty;
  for (const SQVExtrapolateParamSet* s : {&narrow, &empty}) {
    SQVImgBuffer grid;
    ASSERT_EQ(set.ToBubbleGrid(&grid), 1);
    EXPECT_EQ(s->ToBubbleGrid(&grid), 0);
    EXPECT_EQ(grid.frames.count, 0u);
    EXPECT_EQ(grid.fmt.Width, 0);
    EXPECT_EQ(grid.iCurrent, -1);
  }

  // A stored set asking for a grid larger than a frame can be.
  SQVExtrapolateParamSet huge;
  huge.CopyFrom(set);
  huge.header.qRow = 2000000;
  huge.header.qCol = 2000000;
  SQVImgBuffer grid;
  EXPECT_EQ(huge.ToBubbleGrid(&grid), -1);
  EXPECT_EQ(grid.frames.count, 0u);
}

TEST(QVBubbleGridTest, LabelPrintsARowOrColumnZeroAsABlank) {
  struct Case {
    int32_t row, col;
    const char* label;
  };
  const Case cases[] = {{0, 5, " ,5"}, {12, 0, "12, "}, {0, 0, " , "}, {3, 4, "3,4"}, {-1, 17, "-1,17"}};
  for (const Case& c : cases) EXPECT_EQ(QVBubbleLabel(c.row, c.col), c.label);
}

// ---------------------------------------------------------------------------
// Inspection images

struct Bgr {
  uint8_t b, g, r;
  bool operator==(const Bgr&) const = default;
};
constexpr Bgr kBlack{0, 0, 0};
constexpr Bgr kGrey{200, 200, 200};
constexpr Bgr kBlue{200, 10, 10};

Bgr PixelAt(const SQVImgBuffer& image, int32_t frame, int x, int y) {
  const uint8_t* p = image.GetFrame(frame)->pData + static_cast<size_t>(y) * image.fmt.BytPerLn + x * 3;
  return {p[0], p[1], p[2]};
}

SQVSingleBubble DrawnBubble(int32_t row, int32_t col, float x, float y) {
  SQVSingleBubble b;
  b.iGridRow = row;
  b.iGridCol = col;
  b.camCx = x;
  b.camCy = y;
  b.dispCx = x;
  b.dispCy = y;
  b.camAxisW = 21.0f;  // half axes 10 and 4
  b.camAxisH = 8.9f;
  b.camAngle = 0.0f;
  b.dispRadA = 3.9f;
  b.dispRadB = 3.2f;
  return b;
}

void MakeDrawable(SQVExtrapolateParamSet& set, const std::vector<SQVSingleBubble>& bubbles) {
  set.Clear();
  for (const auto& b : bubbles) set.bubbles.Append(&b);
  set.header = {1, 5, 5, 120, 90, 100, 80, 0};
}

// Frame 2 holds only label pixels, all in the box right of and around the
// label origin (centre + (2, 2)); returns how many there are.
int LabelPixels(const SQVImgBuffer& image, int cx, int cy) {
  int count = 0;
  for (int y = 0; y < image.fmt.Height; ++y) {
    for (int x = 0; x < image.fmt.Width; ++x) {
      const Bgr p = PixelAt(image, 2, x, y);
      if (p == kBlack) continue;
      EXPECT_EQ(p, kBlue) << x << "," << y;
      EXPECT_GE(x, cx + 2) << x << "," << y;
      EXPECT_LE(x, cx + 40) << x << "," << y;
      EXPECT_GE(y, cy + 2 - 12) << x << "," << y;
      EXPECT_LE(y, cy + 2 + 4) << x << "," << y;
      ++count;
    }
  }
  return count;
}

TEST(QVBubbleGridTest, CameraViewDrawsEllipsesDotsAndLabels) {
  SQVExtrapolateParamSet set;
  MakeDrawable(set, {DrawnBubble(1, 2, 40.7f, 30.2f)});
  SQVImgBuffer image;
  ASSERT_EQ(set.DrawCameraView(&image), 1);
  EXPECT_EQ(image.fmt.Width, 100);
  EXPECT_EQ(image.fmt.Height, 80);
  EXPECT_EQ(image.fmt.tImage, kQVImgBGR);
  ASSERT_EQ(image.frames.count, 3u);
  const int32_t numbers[3] = {10, 11, 12};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(image.GetFrame(i)->tFill, 1);
    EXPECT_EQ(image.GetFrame(i)->iFrameNo, numbers[i]);
  }
  // The centre (truncated) carries the dot, the ellipse of half axes 10 and
  // 4 lies around it.
  EXPECT_EQ(PixelAt(image, 0, 40, 30), kBlue);
  EXPECT_EQ(PixelAt(image, 0, 47, 30), kGrey);
  EXPECT_EQ(PixelAt(image, 0, 40, 33), kGrey);
  EXPECT_EQ(PixelAt(image, 0, 52, 30), kBlack);
  EXPECT_EQ(PixelAt(image, 0, 40, 36), kBlack);
  EXPECT_EQ(std::memcmp(image.GetFrame(0)->pData, image.GetFrame(1)->pData, image.GetFrame(0)->qBytes), 0);
  EXPECT_GT(LabelPixels(image, 40, 30), 0);
}

TEST(QVBubbleGridTest, DisplayViewDrawsCirclesOfTheSmallerRadius) {
  SQVExtrapolateParamSet set;
  SQVSingleBubble small = DrawnBubble(2, 2, 80.0f, 60.0f);
  small.dispRadA = 2.7f;
  small.dispRadB = 2.2f;
  MakeDrawable(set, {DrawnBubble(1, 1, 30.0f, 30.0f), small});
  SQVImgBuffer image;
  ASSERT_EQ(set.DrawDisplayView(&image), 1);
  EXPECT_EQ(image.fmt.Width, 120);
  EXPECT_EQ(image.fmt.Height, 90);
  // (3.9, 3.2) gives radius 3, (2.7, 2.2) radius 2.
  EXPECT_EQ(PixelAt(image, 0, 30, 30), kBlue);
  EXPECT_EQ(PixelAt(image, 0, 33, 30), kGrey);
  EXPECT_EQ(PixelAt(image, 0, 34, 30), kBlack);
  EXPECT_EQ(PixelAt(image, 0, 30, 27), kGrey);
  EXPECT_EQ(PixelAt(image, 0, 82, 60), kGrey);
  EXPECT_EQ(PixelAt(image, 0, 83, 60), kBlack);
  EXPECT_EQ(PixelAt(image, 0, 80, 58), kGrey);
  EXPECT_EQ(PixelAt(image, 0, 80, 57), kBlack);
}

TEST(QVBubbleGridTest, RowZeroLabelLeavesABlankBeforeTheComma) {
  // " ,5": nothing is drawn within the blank's advance, where "3,5" draws
  // its row digit.
  SQVExtrapolateParamSet zero;
  SQVExtrapolateParamSet three;
  MakeDrawable(zero, {DrawnBubble(0, 5, 20.0f, 40.0f)});
  MakeDrawable(three, {DrawnBubble(3, 5, 20.0f, 40.0f)});
  SQVImgBuffer a;
  SQVImgBuffer b;
  ASSERT_EQ(zero.DrawCameraView(&a), 1);
  ASSERT_EQ(three.DrawCameraView(&b), 1);
  EXPECT_GT(LabelPixels(a, 20, 40), 0);
  EXPECT_GT(LabelPixels(b, 20, 40), 0);
  int baseline = 0;
  const int blank = cv::getTextSize(" ", cv::FONT_HERSHEY_PLAIN, 0.5, 1, &baseline).width;
  ASSERT_GT(blank, 0);
  auto inBlank = [blank](const SQVImgBuffer& image) {
    int n = 0;
    for (int y = 0; y < image.fmt.Height; ++y) {
      for (int x = 22; x < 22 + blank; ++x) n += PixelAt(image, 2, x, y) == kBlue ? 1 : 0;
    }
    return n;
  };
  EXPECT_EQ(inBlank(a), 0);
  EXPECT_GT(inBlank(b), 0);
}

TEST(QVBubbleGridTest, NothingToDrawOrAnOversizedImageEmptiesTheBuffer) {
  SQVExtrapolateParamSet drawable;
  MakeDrawable(drawable, {DrawnBubble(1, 1, 10.0f, 10.0f)});
  EXPECT_EQ(drawable.DrawCameraView(nullptr), 0);
  EXPECT_EQ(drawable.DrawDisplayView(nullptr), 0);

  struct Case {
    const char* what;
    void (*change)(SQVExtrapolateParamSet&);
    int camera;
    int display;
  };
  const Case cases[] = {
      {"not filled", [](auto& s) { s.header.bFilled = 0; }, 0, 0},
      {"no bubbles", [](auto& s) { s.bubbles.count = 0; }, 0, 0},
      {"camera width 0", [](auto& s) { s.header.camW = 0; }, 0, 1},
      {"display height -3", [](auto& s) { s.header.dispH = -3; }, 1, 0},
      {"camera side above 16384", [](auto& s) { s.header.camW = 16385; }, -1, 1},
      {"display side above 16384", [](auto& s) { s.header.dispH = 2000000000; }, 1, -1},
  };
  for (const Case& c : cases) {
    SQVExtrapolateParamSet set;
    set.CopyFrom(drawable);
    c.change(set);
    SQVImgBuffer camera;
    SQVImgBuffer display;
    ASSERT_EQ(drawable.DrawCameraView(&camera), 1);
    ASSERT_EQ(drawable.DrawDisplayView(&display), 1);
    EXPECT_EQ(set.DrawCameraView(&camera), c.camera) << c.what;
    EXPECT_EQ(set.DrawDisplayView(&display), c.display) << c.what;
    for (const SQVImgBuffer* image : {&camera, &display}) {
      if (image->frames.count != 0) continue;
      EXPECT_EQ(image->fmt.Width, 0) << c.what;
      EXPECT_EQ(image->iCurrent, -1) << c.what;
    }
    EXPECT_EQ(camera.frames.count, c.camera == 1 ? 3u : 0u) << c.what;
    EXPECT_EQ(display.frames.count, c.display == 1 ? 3u : 0u) << c.what;
  }
}

TEST(QVBubbleGridTest, BubblesWithoutUsableValuesAreLeftOutOfTheDrawing) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  SQVSingleBubble far = DrawnBubble(1, 1, 3e9f, -3e9f);
  SQVSingleBubble nan = DrawnBubble(1, 2, kNaN, 10.0f);
  SQVSingleBubble hugeShape = DrawnBubble(1, 3, 50.0f, 40.0f);
  hugeShape.camAxisW = 1e12f;
  hugeShape.camAngle = 1e30f;
  hugeShape.dispRadA = kInf;
  SQVSingleBubble negative = DrawnBubble(2, 1, 70.0f, 20.0f);
  negative.camAxisW = -30.0f;
  negative.dispRadB = -4.0f;
  SQVSingleBubble spinning = DrawnBubble(2, 2, 20.0f, 60.0f);
  spinning.camAngle = 1e30f;  // reduced, not stepped one turn at a time
  SQVExtrapolateParamSet set;
  MakeDrawable(set, {far, nan, hugeShape, negative, spinning});
  SQVImgBuffer camera;
  SQVImgBuffer display;
  ASSERT_EQ(set.DrawCameraView(&camera), 1);
  ASSERT_EQ(set.DrawDisplayView(&display), 1);
  // Their centres still carry the dot where the centre is usable.
  EXPECT_EQ(PixelAt(camera, 0, 50, 40), kBlue);
  EXPECT_EQ(PixelAt(camera, 0, 53, 40), kBlack);  // no ellipse of the huge axis
  EXPECT_EQ(PixelAt(camera, 0, 70, 20), kBlue);
  EXPECT_EQ(PixelAt(display, 0, 70, 20), kBlue);
  EXPECT_EQ(PixelAt(display, 0, 72, 20), kBlack);  // no circle of a negative radius
  EXPECT_EQ(PixelAt(camera, 0, 20, 60), kBlue);
  EXPECT_EQ(PixelAt(camera, 0, 23, 60), kGrey);
}

}  // namespace
