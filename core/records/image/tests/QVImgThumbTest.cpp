#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstring>
#include <random>
#include <vector>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgOps.h"
#include "core/records/image/QVImgOpenCV.h"

namespace {

SQVImgFormat Format(int32_t w, int32_t h, uint32_t type, int32_t desired = 0, uint32_t orientate = 0) {
  SQVImgFormat f;
  EXPECT_EQ(f.Init(w, h, type, nullptr, desired, 0, orientate, 0), 1);
  return f;
}

// Every byte of a frame from its position, so that a sampled pixel tells
// where it came from.
void Paint(SQVImgFrame* frame, uint32_t seed) {
  for (uint32_t i = 0; i < frame->qBytes; ++i) frame->pData[i] = static_cast<uint8_t>((i * 131u + seed) >> 2);
}

std::vector<uint8_t> Bytes(const SQVImgFrame* frame) { return {frame->pData, frame->pData + frame->qBytes}; }

TEST(QVImgThumbTest, ThumbnailSizeDividesBothSidesByOneFactor) {
  struct Case {
    int32_t w, h, maxW, maxH;
    int32_t outW, outH;
  };
  const Case cases[] = {
      {1920, 1080, 0, 0, 640, 360},   // f = 1080 / 300
      {1080, 1920, 0, 0, 540, 960},   // portrait: f = 1080 / 400
      {1280, 720, 0, 0, 640, 360},    // f = 2
      {640, 480, 0, 0, 640, 480},     // f = 1
      {500, 500, 0, 0, 500, 500},     // f = 1
      {1920, 1080, 200, 100, 192, 108},
      {1920, 1080, -5, -5, 640, 360},  // negative limits are the defaults
  };
  for (const Case& c : cases) {
    int32_t w = -1, h = -1;
    ASSERT_EQ(QVThumbnailSize(&w, &h, c.w, c.h, c.maxW, c.maxH), 1) << c.w << "x" << c.h;
    EXPECT_EQ(w, c.outW) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.outH) << c.w << "x" << c.h;
  }
  int32_t w = 0, h = 0;
  EXPECT_EQ(QVThumbnailSize(&w, &h, 0, 100, 0, 0), 0);
  EXPECT_EQ(QVThumbnailSize(&w, &h, 100, -1, 0, 0), 0);
  EXPECT_EQ(QVThumbnailSize(nullptr, &h, 100, 100, 0, 0), 0);
}

TEST(QVImgThumbTest, ReduceToThumbnailSamplesEveryFrameAndKeepsFillStates) {
  SQVImgFormat f;
  ASSERT_EQ(f.Init(1920, 1080, kQVImgBGR, "camera", 4, 333667, 1, 0), 1);
  SQVImgBuffer b;
  ASSERT_EQ(b.Create(&f, 1), 1);
  const int32_t fills[4] = {1, 0, 1, 1};
  std::vector<std::vector<uint8_t>> before;
  for (int i = 0; i < 4; ++i) {
    SQVImgFrame* frame = b.frames[i];
    Paint(frame, 17u * i);
    frame->tFill = fills[i];
    frame->iFrameNo = 40 + i;
    frame->tmStamp = 1234;
    before.push_back(Bytes(frame));
  }
  // An empty slot stays empty.
  SQVImgFrame::Delete(b.frames[2]);
  b.frames[2] = nullptr;

  ASSERT_EQ(b.ReduceToThumbnail(0, 0), 1);
  EXPECT_EQ(b.fmt.Width, 640);
  EXPECT_EQ(b.fmt.Height, 360);
  EXPECT_EQ(b.fmt.BytPerLn, 1920);
  EXPECT_EQ(b.fmt.tDesired, 4);
  EXPECT_EQ(b.fmt.tOrientate, 1u);
  EXPECT_EQ(b.fmt.TmPerBm, 333667);
  EXPECT_STREQ(b.fmt.Name, "camera");
  ASSERT_EQ(b.frames.count, 4u);
  EXPECT_EQ(b.frames[2], nullptr);
  for (int i : {0, 1, 3}) {
    const SQVImgFrame* frame = b.frames[i];
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->qBytes, 1920u * 360u);
    EXPECT_EQ(frame->qRows, 360u);
    EXPECT_EQ(frame->tFill, fills[i]);
    EXPECT_EQ(frame->iFrameNo, 0);
    EXPECT_EQ(frame->tmStamp, 0u);
    for (int y = 0; y < 360; y += 7) {
      for (int x = 0; x < 640; x += 5) {
        for (int c = 0; c < 3; ++c) {
          ASSERT_EQ(frame->ppRows[y][3 * x + c], before[i][(3 * y) * 5760 + 3 * (3 * x) + c])
              << "frame " << i << " at " << x << "," << y;
        }
      }
    }
  }
  EXPECT_EQ(b.IsValid(), 1);
}

TEST(QVImgThumbTest, ReduceToThumbnailLeavesWhatItCannotReduce) {
  struct Case {
    int32_t w, h;
    uint32_t type;
    int expected;
  };
  // Limits of 10 x 10: 40 x 30 images reduce by 3.
  const Case cases[] = {
      {12, 9, kQVImgBGR, 0},         // factor 0
      {19, 19, kQVImgBGR, 0},        // factor 1
      {40, 30, kQVImgGeneric, 0},    // record types are never reduced
      {40, 30, kQVImgVCPoint, 0},
      {40, 30, kQVImgTile, 0},
      {40, 30, kQVImgI16Gray, -1},   // no pixel size to sample with
  };
  for (const Case& c : cases) {
    SQVImgBuffer b;
    const SQVImgFormat f = Format(c.w, c.h, c.type, 2);
    ASSERT_EQ(b.Create(&f, 1), 1);
    Paint(b.frames[1], 3);
    SQVImgFrame* first = b.frames[0];
    const std::vector<uint8_t> pixels = Bytes(b.frames[1]);
    EXPECT_EQ(b.ReduceToThumbnail(10, 10), c.expected) << "type " << c.type;
    EXPECT_EQ(b.fmt.Width, c.w);
    EXPECT_EQ(b.frames[0], first);
    EXPECT_EQ(Bytes(b.frames[1]), pixels);
  }
  SQVImgBuffer small;
  const SQVImgFormat f = Format(500, 400, kQVImgBGR);
  ASSERT_EQ(small.Create(&f, 1), 1);
  EXPECT_EQ(small.ReduceToThumbnail(0, 0), 0);
  EXPECT_EQ(small.fmt.Width, 500);
  SQVImgBuffer empty;
  EXPECT_EQ(empty.ReduceToThumbnail(0, 0), 0);
}

TEST(QVImgThumbTest, SubsampleTakesEveryFthPixelOfEveryFthRow) {
  SQVImgBuffer src;
  const SQVImgFormat sf = Format(1001, 1000, kQVImgGray);
  ASSERT_EQ(src.Create(&sf, 1), 1);
  Paint(src.frames[0], 9);
  // The last column is never sampled with factor 2.
  for (int y = 0; y < 1000; ++y) src.frames[0]->ppRows[y][1000] = 0xEE;
  for (int y = 0; y < 1000; ++y) {
    for (int x = 0; x < 1000; ++x) {
      if (src.frames[0]->ppRows[y][x] == 0xEE) src.frames[0]->ppRows[y][x] = 0;
    }
  }
  const SQVImgFormat df = Format(500, 500, kQVImgGray);
  std::vector<uint8_t> dst(static_cast<size_t>(df.BytPerBm), 0x11);
  ASSERT_EQ(QVSubsampleImgData(dst.data(), &df, &sf, src.frames[0]), 1);
  for (int y = 0; y < 500; ++y) {
    for (int x = 0; x < 500; ++x) {
      ASSERT_EQ(dst[static_cast<size_t>(y) * 500 + x], src.frames[0]->ppRows[2 * y][2 * x]) << x << "," << y;
    }
  }

  // Float BGR with factor 3 and a row that does not divide.
  SQVImgBuffer maps;
  const SQVImgFormat mf = Format(31, 20, kQVImgFloatBGR);
  ASSERT_EQ(maps.Create(&mf, 1), 1);
  Paint(maps.frames[0], 1);
  const SQVImgFormat small = Format(10, 6, kQVImgFloatBGR);
  std::vector<uint8_t> out(static_cast<size_t>(small.BytPerBm));
  ASSERT_EQ(QVSubsampleImgData(out.data(), &small, &mf, maps.frames[0]), 1);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 10; ++x) {
      ASSERT_EQ(std::memcmp(&out[static_cast<size_t>(y) * 120 + 12 * x], maps.frames[0]->ppRows[3 * y] + 36 * x, 12),
                0);
    }
  }
}

TEST(QVImgThumbTest, SubsampleRefusesUnequalFactorsAndShortDestinations) {
  SQVImgBuffer src;
  const SQVImgFormat sf = Format(1000, 1000, kQVImgGray);
  ASSERT_EQ(src.Create(&sf, 1), 1);
  Paint(src.frames[0], 5);
  struct Case {
    int32_t w, h;
    uint32_t type;
    uint32_t orientate;
  };
  const Case cases[] = {
      {500, 300, kQVImgGray, 0},   // factors 2 and 3
      {400, 400, kQVImgGray, 0},   // factor 2 gives 500 x 500: more than the destination holds
      {700, 1000, kQVImgGray, 0},  // factor 1 with a narrower destination
      {500, 500, kQVImgGray, 1},   // other orientation
      {500, 500, kQVImgBGR, 0},    // grey into BGR has no sampling rule
      {2000, 2000, kQVImgGray, 0}, // factor 0
  };
  for (const Case& c : cases) {
    const SQVImgFormat df = Format(c.w, c.h, c.type, 0, c.orientate);
    std::vector<uint8_t> dst(static_cast<size_t>(df.BytPerBm), 0x5A);
    EXPECT_EQ(QVSubsampleImgData(dst.data(), &df, &sf, src.frames[0]), 0) << c.w << "x" << c.h;
    for (uint8_t v : dst) ASSERT_EQ(v, 0x5A) << "destination untouched for " << c.w << "x" << c.h;
  }
  const SQVImgFormat df = Format(500, 500, kQVImgGray);
  std::vector<uint8_t> dst(static_cast<size_t>(df.BytPerBm));
  EXPECT_EQ(QVSubsampleImgData(nullptr, &df, &sf, src.frames[0]), 0);
  EXPECT_EQ(QVSubsampleImgData(dst.data(), &df, &sf, nullptr), 0);
  SQVImgFrame bare;
  EXPECT_EQ(QVSubsampleImgData(dst.data(), &df, &sf, &bare), 0);
}

TEST(QVImgThumbTest, SubsamplePacksBgrIntoSixteenBitRgb) {
  struct Case {
    uint32_t src;
    uint32_t dst;
    uint16_t word;
  };
  // Blue 0xFF, green 0x80, red 0x10.
  const Case cases[] = {
      {kQVImgBGR, kQVImgRgb565, (0x10 >> 3) << 11 | (0x80 >> 2) << 5 | 0xFF >> 3},
      {kQVImgBGRA, kQVImgRgb555, (0x10 >> 3) << 10 | (0x80 >> 3) << 5 | 0xFF >> 3},
  };
  for (const Case& c : cases) {
    SQVImgBuffer src;
    const SQVImgFormat sf = Format(9, 4, c.src);
    ASSERT_EQ(src.Create(&sf, 1), 1);
    const uint32_t px = c.src == kQVImgBGR ? 3 : 4;
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 9; ++x) {
        uint8_t* p = src.frames[0]->ppRows[y] + px * x;
        // Only the sampled pixels carry the colour.
        const bool sampled = x % 2 == 0 && y % 2 == 0;
        p[0] = sampled ? 0xFF : 0;
        p[1] = sampled ? 0x80 : 0;
        p[2] = sampled ? 0x10 : 0;
      }
    }
    const SQVImgFormat df = Format(4, 2, c.dst);
    std::vector<uint8_t> dst(static_cast<size_t>(df.BytPerBm));
    ASSERT_EQ(QVSubsampleImgData(dst.data(), &df, &sf, src.frames[0]), 1);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 4; ++x) {
        const uint8_t* p = &dst[static_cast<size_t>(y) * df.BytPerLn + 2 * x];
        EXPECT_EQ(static_cast<uint16_t>(p[0] | p[1] << 8), c.word) << "type " << c.dst;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Map rotation

// A map with distinct coordinates and validities.
void FillMap(SQVImgFrame* frame, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const uint32_t n = frame->qBytes / 4;
  for (uint32_t i = 0; i < n; ++i) {
    const float v = unit(rng);
    std::memcpy(frame->pData + 4 * i, &v, 4);
  }
}

cv::Mat MapMat(const SQVImgFormat& f, SQVImgFrame* frame) {
  cv::Mat m;
  EXPECT_EQ(QVImgFormatToMat(m, f, frame->pData), 1);
  return m;
}

TEST(QVImgThumbTest, RotateMapTurnsPictureAndCoordinatesAsOpenCVTurnsThePicture) {
  struct Case {
    int32_t mode;
    int32_t flag;
    int rotate;  // cv::RotateFlags
    // Destination (x, y) from source (x, y): 0 (y, X - x), 1 (Y - y, x), 2 (X - x, Y - y).
    int values;
  };
  const Case cases[] = {
      {1, 0, cv::ROTATE_90_COUNTERCLOCKWISE, 0}, {1, 1, cv::ROTATE_90_COUNTERCLOCKWISE, 1},
      {2, 0, cv::ROTATE_180, 2},                 {2, 1, cv::ROTATE_180, 2},
      {3, 0, cv::ROTATE_90_CLOCKWISE, 1},        {3, 1, cv::ROTATE_90_CLOCKWISE, 0},
  };
  const float xr = 1.5f, yr = 0.75f;
  // Odd sizes larger than a tile of the turn.
  const SQVImgFormat f = Format(45, 37, kQVImgFloatBGR);
  for (const Case& c : cases) {
    SQVImgBuffer b;
    ASSERT_EQ(b.Create(&f, 1), 1);
    FillMap(b.frames[0], 11);
    cv::Mat expected;
    cv::rotate(MapMat(f, b.frames[0]), expected, c.rotate);
    for (int y = 0; y < expected.rows; ++y) {
      for (int x = 0; x < expected.cols; ++x) {
        cv::Vec3f& p = expected.at<cv::Vec3f>(y, x);
        const float sx = p[0], sy = p[1];
        if (c.values == 0) p = {sy, xr - sx, p[2]};
        if (c.values == 1) p = {yr - sy, sx, p[2]};
        if (c.values == 2) p = {xr - sx, yr - sy, p[2]};
      }
    }
    ASSERT_EQ(b.RotateMap(c.mode, xr, yr, c.flag), 1) << "mode " << c.mode << " flag " << c.flag;
    ASSERT_EQ(b.fmt.Width, expected.cols);
    ASSERT_EQ(b.fmt.Height, expected.rows);
    EXPECT_EQ(b.fmt.BytPerBm, expected.cols * expected.rows * 12);
    const cv::Mat got = MapMat(b.fmt, b.frames[0]);
    EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0.0) << "mode " << c.mode << " flag " << c.flag;
  }
}

TEST(QVImgThumbTest, RotateMapFirstPixelsOfTheSmallMap) {
  // A 4 x 2 map whose pixel (x, y) holds (x / 4, y / 2, 1 + x + 4y).
  const SQVImgFormat f = Format(4, 2, kQVImgFloatBGR);
  auto make = [&](SQVImgBuffer& b) {
    ASSERT_EQ(b.Create(&f, 1), 1);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 4; ++x) {
        const float p[3] = {x / 4.0f, y / 2.0f, 1.0f + x + 4 * y};
        std::memcpy(b.frames[0]->ppRows[y] + 12 * x, p, 12);
      }
    }
  };
  auto first = [](const SQVImgBuffer& b) {
    float p[3];
    std::memcpy(p, b.frames[0]->pData, 12);
    return std::vector<float>(p, p + 3);
  };
  SQVImgBuffer one;
  make(one);
  ASSERT_EQ(one.RotateMap(1, 1.0f, 1.0f, 0), 1);
  EXPECT_EQ(one.fmt.Width, 2);
  EXPECT_EQ(one.fmt.Height, 4);
  // Source pixel (3, 0): (y, 1 - x, v).
  EXPECT_EQ(first(one), (std::vector<float>{0.0f, 1.0f - 0.75f, 4.0f}));

  SQVImgBuffer two;
  make(two);
  ASSERT_EQ(two.RotateMap(2, 1.0f, 1.0f, 0), 1);
  EXPECT_EQ(two.fmt.Width, 4);
  // The last source pixel (3, 1): (1 - x, 1 - y, v).
  EXPECT_EQ(first(two), (std::vector<float>{1.0f - 0.75f, 0.5f, 8.0f}));

  SQVImgBuffer zero;
  make(zero);
  const std::vector<uint8_t> before = Bytes(zero.frames[0]);
  EXPECT_EQ(zero.RotateMap(0, 1.0f, 1.0f, 0), 1);
  EXPECT_EQ(zero.fmt.Width, 4);
  EXPECT_EQ(Bytes(zero.frames[0]), before);
}

TEST(QVImgThumbTest, RotateMapTurnsEveryFrameItHoldsAndKeepsTheirState) {
  for (int32_t desired : {0, 1, 3}) {
    SQVImgBuffer b;
    const SQVImgFormat f = Format(6, 4, kQVImgFloatBGR, desired);
    ASSERT_EQ(b.Create(&f, 1), 1);
    std::vector<std::vector<uint8_t>> before;
    for (uint64_t i = 0; i < b.frames.count; ++i) {
      FillMap(b.frames[i], static_cast<uint32_t>(i + 1));
      b.frames[i]->tFill = 1;
      b.frames[i]->iFrameNo = static_cast<int32_t>(10 + i);
      before.push_back(Bytes(b.frames[i]));
    }
    b.iCurrent = 0;
    // Two half turns give the picture back.
    ASSERT_EQ(b.RotateMap(2, 1.0f, 1.0f, 0), 1) << "tDesired " << desired;
    ASSERT_EQ(b.RotateMap(2, 1.0f, 1.0f, 0), 1);
    EXPECT_EQ(b.fmt.tDesired, desired);
    EXPECT_EQ(b.iCurrent, 0);
    for (uint64_t i = 0; i < b.frames.count; ++i) {
      const SQVImgFrame* frame = b.frames[i];
      EXPECT_EQ(frame->tFill, 1);
      EXPECT_EQ(frame->iFrameNo, static_cast<int32_t>(10 + i));
      // 1 - (1 - v) is v again for these samples only within rounding.
      for (uint32_t k = 0; k < frame->qBytes / 4; ++k) {
        float got, was;
        std::memcpy(&got, frame->pData + 4 * k, 4);
        std::memcpy(&was, before[i].data() + 4 * k, 4);
        ASSERT_NEAR(got, was, 1e-6f) << "tDesired " << desired << " frame " << i;
      }
    }
  }
}

TEST(QVImgThumbTest, RotateMapRefusesWhatItCannotTurn) {
  struct Case {
    uint32_t type;
    int32_t mode;
    int32_t flag;
    int expected;
  };
  const Case cases[] = {
      {kQVImgFloatGray, 1, 0, 0},  // not a map
      {kQVImgFloatBGR, 1, 2, 0},   // a flag without a rule
      {kQVImgFloatBGR, 2, -1, 0},
      {kQVImgFloatBGR, 4, 0, 1},   // no rotation: unchanged
  };
  for (const Case& c : cases) {
    SQVImgBuffer b;
    const SQVImgFormat f = Format(5, 3, c.type);
    ASSERT_EQ(b.Create(&f, 1), 1);
    FillMap(b.frames[0], 2);
    const std::vector<uint8_t> before = Bytes(b.frames[0]);
    EXPECT_EQ(b.RotateMap(c.mode, 1.0f, 1.0f, c.flag), c.expected) << "type " << c.type << " flag " << c.flag;
    EXPECT_EQ(b.fmt.Width, 5);
    EXPECT_EQ(Bytes(b.frames[0]), before);
  }
  SQVImgBuffer invalid;
  EXPECT_EQ(invalid.RotateMap(1, 1.0f, 1.0f, 0), 0);

  // An empty slot is a frame that cannot be turned: the map stays.
  SQVImgBuffer holes;
  const SQVImgFormat f = Format(5, 3, kQVImgFloatBGR, 2);
  ASSERT_EQ(holes.Create(&f, 1), 1);
  SQVImgFrame::Delete(holes.frames[1]);
  holes.frames[1] = nullptr;
  SQVImgFrame* kept = holes.frames[0];
  EXPECT_EQ(holes.RotateMap(1, 1.0f, 1.0f, 0), 0);
  EXPECT_EQ(holes.frames[0], kept);
  EXPECT_EQ(holes.fmt.Width, 5);
}

TEST(QVImgThumbTest, RotateMapFrameChecksItsFrames) {
  SQVImgBuffer b;
  const SQVImgFormat f = Format(5, 3, kQVImgFloatBGR, 2);
  ASSERT_EQ(b.Create(&f, 1), 1);
  FillMap(b.frames[0], 4);
  SQVImgFrame small;
  ASSERT_EQ(small.Alloc(12 * 14, 3, 1), 1);
  EXPECT_EQ(QVRotateMapFrame(&small, b.frames[0], 1, 1.0f, 1.0f, 0), 0) << "destination one pixel short";
  small.Release();
  EXPECT_EQ(QVRotateMapFrame(b.frames[0], b.frames[0], 2, 1.0f, 1.0f, 0), 0) << "onto itself";
  SQVImgFrame bare;
  EXPECT_EQ(QVRotateMapFrame(b.frames[1], &bare, 1, 1.0f, 1.0f, 0), 0);
  // A key without a rule writes nothing and reports done.
  const std::vector<uint8_t> before = Bytes(b.frames[1]);
  EXPECT_EQ(QVRotateMapFrame(b.frames[1], b.frames[0], 4, 1.0f, 1.0f, 0), 1);
  EXPECT_EQ(QVRotateMapFrame(b.frames[1], b.frames[0], 1, 1.0f, 1.0f, 2), 1);
  EXPECT_EQ(Bytes(b.frames[1]), before);
}

// ---------------------------------------------------------------------------
// Small functions

TEST(QVImgThumbTest, FitAspectRectCentresTheLargestFittingRectangle) {
  struct Case {
    SQVImgRect in;
    int32_t num, den;
    SQVImgRect out;
  };
  const Case cases[] = {
      {{0, 0, 1920, 1200}, 16, 9, {0, 60, 1920, 1080}},
      {{0, 0, 1920, 1200}, 4, 3, {160, 0, 1600, 1200}},
      {{10, 20, 1920, 1200}, 1, 1, {370, 20, 1200, 1200}},
      {{0, 0, 1920, 1200}, 9, 16, {622, 0, 675, 1200}},
      // Narrower than tall at r < 1: the full width, height cut.
      {{0, 0, 10, 1000}, 1, 2, {0, 490, 10, 20}},
  };
  for (const Case& c : cases) {
    SQVImgRect r = c.in;
    ASSERT_EQ(QVFitAspectRect(&r, c.num, c.den), 1) << c.num << ":" << c.den;
    EXPECT_EQ(r.left, c.out.left) << c.num << ":" << c.den;
    EXPECT_EQ(r.top, c.out.top) << c.num << ":" << c.den;
    EXPECT_EQ(r.width, c.out.width) << c.num << ":" << c.den;
    EXPECT_EQ(r.height, c.out.height) << c.num << ":" << c.den;
  }
  for (const SQVImgRect bad : {SQVImgRect{0, 0, 0, 10}, SQVImgRect{0, 0, 10, -1}}) {
    SQVImgRect r = bad;
    EXPECT_EQ(QVFitAspectRect(&r, 16, 9), 0);
    EXPECT_EQ(r.width, bad.width);
  }
  SQVImgRect r{0, 0, 100, 100};
  EXPECT_EQ(QVFitAspectRect(&r, 0, 9), 0);
  EXPECT_EQ(QVFitAspectRect(&r, 16, -9), 0);
  EXPECT_EQ(QVFitAspectRect(nullptr, 16, 9), 0);
  EXPECT_EQ(r.width, 100);
}

TEST(QVImgThumbTest, ReorderFramesMovesListedFramesToTheFront) {
  auto make = [](SQVImgBuffer& b) {
    const SQVImgFormat f = Format(4, 2, kQVImgGray, 3);
    ASSERT_EQ(b.Create(&f, 1), 1);
    for (int i = 0; i < 3; ++i) b.frames[i]->iFrameNo = 5 + i;
  };
  auto order = [](const SQVImgBuffer& b) {
    std::vector<int32_t> numbers;
    for (const SQVImgFrame* frame : b.frames) numbers.push_back(frame->iFrameNo);
    return numbers;
  };
  SQVImgBuffer b;
  make(b);
  SQVImgFrame* seven = b.frames[2];
  const int32_t list[] = {7, 5};
  ASSERT_EQ(b.ReorderFrames(list, 2), 1);
  EXPECT_EQ(order(b), (std::vector<int32_t>{7, 5, 6}));
  EXPECT_EQ(b.frames[0], seven);

  struct Refused {
    std::vector<int32_t> list;
    int32_t count;
  };
  const Refused refused[] = {{{7, 9}, 2}, {{5, 6, 7, 5}, 4}, {{5}, 0}};
  for (const Refused& r : refused) {
    SQVImgBuffer c;
    make(c);
    EXPECT_EQ(c.ReorderFrames(r.list.data(), r.count), 0);
    EXPECT_EQ(order(c), (std::vector<int32_t>{5, 6, 7}));
  }
  EXPECT_EQ(b.ReorderFrames(nullptr, 1), 0);
}

TEST(QVImgThumbTest, Round4RoundsHalvesAwayFromZero) {
  const double cases[][2] = {{0.03125, 0.0313}, {-0.03125, -0.0313}, {1.99995, 2.0},     {1.23454, 1.2345},
                             {-2.00005, -2.0001}, {0.0, 0.0},          {123456.0, 123456.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(QVRound4(c[0]), c[1]) << c[0];
}

}  // namespace
