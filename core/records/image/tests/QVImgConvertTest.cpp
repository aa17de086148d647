#include "core/records/image/QVImgConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// An independent scalar reference of the conversion rules, written from the
// rules as documented: direct arithmetic per pixel, no tables, no shared code
// with the converters.

uint8_t RefTo8(float v) {
  if (std::isnan(v)) return 0;
  const float p = 255.0f * v;
  if (p >= 255.0f) return 255;
  if (p <= 0.0f) return 0;
  return static_cast<uint8_t>(std::trunc(p));
}

uint8_t RefLimitTrunc(float v) { return static_cast<uint8_t>(std::trunc(std::clamp(v, 0.0f, 255.0f))); }

void RefYuv(int y, int u, int v, uint8_t* bgr) {
  const float yp = 1.164f * static_cast<float>(y - 16);
  const float b = yp + 2.018f * static_cast<float>(u - 128);
  const float g = yp - 0.813f * static_cast<float>(v - 128) - 0.391f * static_cast<float>(u - 128);
  const float r = yp + 1.596f * static_cast<float>(v - 128);
  bgr[0] = RefLimitTrunc(b);
  bgr[1] = RefLimitTrunc(g);
  bgr[2] = RefLimitTrunc(r);
}

float GetF(const uint8_t* p, int index) {
  float v;
  std::memcpy(&v, p + 4 * index, 4);
  return v;
}
void PutF(uint8_t* p, int index, float v) { std::memcpy(p + 4 * index, &v, 4); }
void PutD(uint8_t* p, int index, double v) { std::memcpy(p + 8 * index, &v, 8); }
uint32_t BitsOf(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}

void Unpack(uint16_t p, bool is565, uint8_t* bgr) {
  bgr[0] = static_cast<uint8_t>((p & 0x1F) << 3);
  if (is565) {
    bgr[1] = static_cast<uint8_t>(((p >> 5) & 0x3F) << 2);
    bgr[2] = static_cast<uint8_t>(((p >> 11) & 0x1F) << 3);
  } else {
    bgr[1] = static_cast<uint8_t>(((p >> 5) & 0x1F) << 3);
    bgr[2] = static_cast<uint8_t>(((p >> 10) & 0x1F) << 3);
  }
}

// One destination row of w pixels from a source row, by the frame table. The
// 4:2:2 sources convert only the even part of the width. False for a pair
// the table does not list.
bool RefFrameRow(uint32_t dt, uint32_t st, uint8_t* d, const uint8_t* s, int w, int dstLn) {
  auto bgr8 = [&](int x, int px) { return s + px * x; };
  if (dt == st && (dt == 0 || dt == 1 || dt == 2 || dt == 6 || dt == 8)) {
    std::memcpy(d, s, static_cast<size_t>(dstLn));
    return true;
  }
  if (st == 13 || st == 17) {
    if (dt != 0 && dt != 1) return false;
    const int dpx = dt == 0 ? 3 : 4;
    for (int x = 0; x + 1 < w; x += 2) {
      const uint8_t* q = s + 2 * x;
      const int y0 = st == 13 ? q[1] : q[0];
      const int u = st == 13 ? q[0] : q[1];
      const int y1 = st == 13 ? q[3] : q[2];
      const int v = st == 13 ? q[2] : q[3];
      RefYuv(y0, u, v, d + dpx * x);
      RefYuv(y1, u, v, d + dpx * (x + 1));
      if (dpx == 4) d[4 * x + 3] = d[4 * x + 7] = 255;
    }
    return true;
  }
  for (int x = 0; x < w; ++x) {
    switch (dt * 100 + st) {
      case 1:  // BGR <- BGRA
        std::memcpy(d + 3 * x, bgr8(x, 4), 3);
        break;
      case 2:
        d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = s[x];
        break;
      case 6:
        for (int c = 0; c < 3; ++c) d[3 * x + c] = RefTo8(GetF(s, 3 * x + c));
        break;
      case 7:
        for (int c = 0; c < 3; ++c) d[3 * x + c] = RefTo8(GetF(s, 4 * x + c));
        break;
      case 8:
        d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = RefTo8(GetF(s, x));
        break;
      case 10:
      case 11:
        Unpack(static_cast<uint16_t>(s[2 * x] | s[2 * x + 1] << 8), st == 11, d + 3 * x);
        break;
      case 100:  // BGRA <- BGR: alpha 0
        std::memcpy(d + 4 * x, bgr8(x, 3), 3);
        d[4 * x + 3] = 0;
        break;
      case 102:
        d[4 * x] = d[4 * x + 1] = d[4 * x + 2] = s[x];
        d[4 * x + 3] = 0;
        break;
      case 108:
        d[4 * x] = d[4 * x + 1] = d[4 * x + 2] = RefTo8(GetF(s, x));
        d[4 * x + 3] = 255;
        break;
      case 110:
      case 111:
        Unpack(static_cast<uint16_t>(s[2 * x] | s[2 * x + 1] << 8), st == 11, d + 4 * x);
        d[4 * x + 3] = 255;
        break;
      case 200:
      case 201: {
        const int px = st == 0 ? 3 : 4;
        const int sum = s[px * x] + s[px * x + 1] + s[px * x + 2];
        d[x] = static_cast<uint8_t>(std::trunc(static_cast<float>(sum) / 3.0f));
        break;
      }
      case 208:
        d[x] = RefTo8(GetF(s, x));
        break;
      case 600:
      case 601: {
        const int px = st == 0 ? 3 : 4;
        for (int c = 0; c < 3; ++c) PutF(d, 3 * x + c, static_cast<float>(s[px * x + c]) / 255.0f);
        break;
      }
      case 602:
        for (int c = 0; c < 3; ++c) PutF(d, 3 * x + c, static_cast<float>(s[x]) / 255.0f);
        break;
      case 607:
        for (int c = 0; c < 3; ++c) PutF(d, 3 * x + c, GetF(s, 4 * x + c));
        break;
      case 608:
        for (int c = 0; c < 3; ++c) PutF(d, 3 * x + c, GetF(s, x));
        break;
      case 800:
      case 801: {
        const int px = st == 0 ? 3 : 4;
        const int sum = s[px * x] + s[px * x + 1] + s[px * x + 2];
        PutF(d, x, static_cast<float>(sum) / 765.0f);
        break;
      }
      case 802:
        PutF(d, x, static_cast<float>(s[x]) / 255.0f);
        break;
      case 806:
      case 807: {
        const int ch = st == 6 ? 3 : 4;
        PutF(d, x, (GetF(s, ch * x) + GetF(s, ch * x + 1) + GetF(s, ch * x + 2)) / 3.0f);
        break;
      }
      case 4900:
      case 4901: {
        const int px = st == 0 ? 3 : 4;
        const int sum = s[px * x] + s[px * x + 1] + s[px * x + 2];
        PutD(d, x, static_cast<double>(sum) / 765.0);
        break;
      }
      case 4902:
        PutD(d, x, static_cast<double>(s[x]) / 255.0);
        break;
      case 4906: {
        const float sum = GetF(s, 3 * x) + GetF(s, 3 * x + 1) + GetF(s, 3 * x + 2);
        PutD(d, x, static_cast<double>(sum) / 3.0);
        break;
      }
      case 4908:
        PutD(d, x, static_cast<double>(GetF(s, x)));
        break;
      default:
        return false;
    }
  }
  return true;
}

bool SameLayout(const SQVImgFormat& a, const SQVImgFormat& b) {
  return a.Width == b.Width && a.Height == b.Height && a.BitPerPx == b.BitPerPx && a.ChnPerPx == b.ChnPerPx &&
         a.tChannel == b.tChannel && a.tOrientate == b.tOrientate;
}

// The whole frame conversion; nullopt when refused.
std::optional<std::vector<uint8_t>> RefConvertFrame(const SQVImgFormat& D, const SQVImgFormat& S,
                                                    const std::vector<uint8_t>& src, std::vector<uint8_t> dst) {
  if (S.Width < D.Width || S.Height < D.Height) return std::nullopt;
  if (SameLayout(D, S)) {
    std::memcpy(dst.data(), src.data(), static_cast<size_t>(std::min(S.BytPerBm, D.BytPerBm)));
    return dst;
  }
  const bool flip = D.tOrientate != S.tOrientate;
  for (int r = 0; r < D.Height; ++r) {
    const int sr = flip ? S.Height - 1 - r : r;
    if (!RefFrameRow(D.tImage, S.tImage, dst.data() + r * D.BytPerLn, src.data() + sr * S.BytPerLn, D.Width,
                     D.BytPerLn)) {
      return std::nullopt;
    }
  }
  return dst;
}

// One row of the row converter's table.
bool RefRowsRow(uint32_t dt, uint32_t st, uint8_t* d, const uint8_t* s, int w, const SQVColorKey* key) {
  if (dt == 0 && st == 13) {
    for (int x = 0; x + 1 < w; x += 2) {
      RefYuv(s[2 * x + 1], s[2 * x], s[2 * x + 2], d + 3 * x);
      RefYuv(s[2 * x + 3], s[2 * x], s[2 * x + 2], d + 3 * x + 3);
    }
    return true;
  }
  for (int x = 0; x < w; ++x) {
    switch (dt * 100 + st) {
      case 6:
        for (int c = 0; c < 3; ++c) d[3 * x + c] = RefTo8(GetF(s, 3 * x + c));
        break;
      case 100:
        std::memcpy(d + 4 * x, s + 3 * x, 3);
        if (key != nullptr) {
          const bool keyed = s[3 * x] == RefTo8(key->key[0]) && s[3 * x + 1] == RefTo8(key->key[1]) &&
                             s[3 * x + 2] == RefTo8(key->key[2]);
          d[4 * x + 3] = keyed ? RefTo8(key->alpha) : 255;
        }
        break;
      case 106:
        for (int c = 0; c < 3; ++c) d[4 * x + c] = RefTo8(GetF(s, 3 * x + c));
        if (key != nullptr) {
          bool keyed = true;
          for (int c = 0; c < 3; ++c) keyed = keyed && BitsOf(GetF(s, 3 * x + c)) == BitsOf(key->key[c]);
          d[4 * x + 3] = keyed ? RefTo8(key->alpha) : 255;
        }
        break;
      case 110:
      case 111:
        Unpack(static_cast<uint16_t>(s[2 * x] | s[2 * x + 1] << 8), st == 11, d + 4 * x);
        d[4 * x + 3] = 255;
        break;
      case 200: {
        const int sum = s[3 * x] + s[3 * x + 1] + s[3 * x + 2];
        d[x] = static_cast<uint8_t>(std::trunc(static_cast<float>(sum) / 3.0f));
        break;
      }
      case 208:
        d[x] = RefTo8(GetF(s, x));
        break;
      case 607:
        for (int c = 0; c < 3; ++c) PutF(d, 3 * x + c, GetF(s, 4 * x + c));
        break;
      case 700: {
        bool keyed = key != nullptr;
        for (int c = 0; c < 3; ++c) {
          const float v = static_cast<float>(s[3 * x + c]) / 255.0f;
          PutF(d, 4 * x + c, v);
          keyed = keyed && BitsOf(v) == BitsOf(key->key[c]);
        }
        PutF(d, 4 * x + 3, keyed ? key->alpha : 1.0f);
        break;
      }
      case 701:
        for (int c = 0; c < 4; ++c) PutF(d, 4 * x + c, static_cast<float>(s[4 * x + c]) / 255.0f);
        break;
      case 706: {
        bool keyed = key != nullptr;
        for (int c = 0; c < 3; ++c) {
          PutF(d, 4 * x + c, GetF(s, 3 * x + c));
          keyed = keyed && BitsOf(GetF(s, 3 * x + c)) == BitsOf(key->key[c]);
        }
        PutF(d, 4 * x + 3, keyed ? key->alpha : 1.0f);
        break;
      }
      case 806:
      case 807: {
        const int ch = st == 6 ? 3 : 4;
        PutF(d, x, (GetF(s, ch * x) + GetF(s, ch * x + 1) + GetF(s, ch * x + 2)) / 3.0f);
        break;
      }
      case 1000:
      case 1100: {
        const int b = s[3 * x], g = s[3 * x + 1], r = s[3 * x + 2];
        const int p = dt == 11 ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
                               : ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        d[2 * x] = static_cast<uint8_t>(p & 0xFF);
        d[2 * x + 1] = static_cast<uint8_t>(p >> 8);
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Random images

const float kSpecials[] = {-0.5f,
                           0.0f,
                           0.5f,
                           1.0f,
                           1.2f,
                           -0.0f,
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           1e-8f,
                           0.999f,
                           254.5f / 255.0f,
                           1.0f / 255.0f};

bool IsFloatType(uint32_t t) { return t == 6 || t == 7 || t == 8; }

void FillRandom(std::vector<uint8_t>& bytes, uint32_t type, std::mt19937& rng) {
  if (IsFloatType(type)) {
    std::uniform_real_distribution<float> unit(-0.25f, 1.25f);
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
      const float v = rng() % 3 == 0 ? kSpecials[rng() % std::size(kSpecials)] : unit(rng);
      std::memcpy(&bytes[i], &v, 4);
    }
  } else {
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  }
}

// Equal when the bytes are equal, or both are NaN floats or doubles.
::testing::AssertionResult SameSamples(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want,
                                       uint32_t type) {
  if (got.size() != want.size()) return ::testing::AssertionFailure() << "sizes differ";
  const size_t unit = type == 49 ? 8 : IsFloatType(type) ? 4 : 1;
  for (size_t i = 0; i < got.size(); i += unit) {
    if (std::memcmp(&got[i], &want[i], std::min(unit, got.size() - i)) == 0) continue;
    if (unit == 4 && i + 4 <= got.size()) {
      float a, b;
      std::memcpy(&a, &got[i], 4);
      std::memcpy(&b, &want[i], 4);
      if (std::isnan(a) && std::isnan(b)) continue;
    }
    if (unit == 8 && i + 8 <= got.size()) {
      double a, b;
      std::memcpy(&a, &got[i], 8);
      std::memcpy(&b, &want[i], 8);
      if (std::isnan(a) && std::isnan(b)) continue;
    }
    return ::testing::AssertionFailure() << "first difference at byte " << i << ": got " << int(got[i])
                                         << ", want " << int(want[i]);
  }
  return ::testing::AssertionSuccess();
}

SQVImgFormat Format(int32_t w, int32_t h, uint32_t type, uint32_t orientate = 0) {
  SQVImgFormat f;
  EXPECT_EQ(f.Init(w, h, type, nullptr, 0, 0, orientate, 0), 1) << "type " << type;
  return f;
}

const uint32_t kTypes[] = {0, 1, 2, 6, 7, 8, 10, 11, 13, 17, 49};

TEST(QVImgConvertTest, FrameConversionMatchesTheScalarReferenceForEveryPair) {
  std::mt19937 rng(20240611);
  int converted = 0;
  for (uint32_t dt : kTypes) {
    for (uint32_t st : kTypes) {
      for (int round = 0; round < 24; ++round) {
        const int sw = 1 + static_cast<int>(rng() % 37);
        const int sh = 1 + static_cast<int>(rng() % 7);
        // Mostly the same size, sometimes a crop, now and then a source too small.
        int dw = sw, dh = sh;
        if (round % 3 == 1) {
          dw = 1 + static_cast<int>(rng() % sw);
          dh = 1 + static_cast<int>(rng() % sh);
        } else if (round % 8 == 7) {
          dw = sw + 1;
        }
        const SQVImgFormat S = Format(sw, sh, st, rng() % 2);
        const SQVImgFormat D = Format(dw, dh, dt, rng() % 2);
        SCOPED_TRACE(testing::Message() << "dst " << dt << " " << dw << "x" << dh << " o" << D.tOrientate << ", src "
                                        << st << " " << sw << "x" << sh << " o" << S.tOrientate);
        std::vector<uint8_t> src(static_cast<size_t>(S.BytPerBm));
        FillRandom(src, st, rng);
        std::vector<uint8_t> before(static_cast<size_t>(D.BytPerBm));
        for (auto& b : before) b = static_cast<uint8_t>(rng());

        SQVImgFrame frame;
        ASSERT_EQ(frame.Alloc(static_cast<uint32_t>(D.BytPerBm), static_cast<uint32_t>(D.Height), 0), 1);
        std::memcpy(frame.pData, before.data(), before.size());
        frame.tFill = 0;
        frame.iFrameNo = 99;
        const int rc = QVConvertImgData(&frame, &D, src.data(), &S);
        const auto want = RefConvertFrame(D, S, src, before);
        ASSERT_EQ(rc, want ? 1 : 0);
        const std::vector<uint8_t> got(frame.pData, frame.pData + frame.qBytes);
        if (want) {
          ++converted;
          EXPECT_TRUE(SameSamples(got, *want, dt));
          EXPECT_EQ(frame.tFill, 1);
        } else {
          EXPECT_EQ(got, before) << "a refused conversion leaves the frame untouched";
          EXPECT_EQ(frame.tFill, 0);
        }
        EXPECT_EQ(frame.iFrameNo, 99);
        frame.Release();
      }
    }
  }
  EXPECT_GT(converted, 500);
}

TEST(QVImgConvertTest, RowConversionMatchesTheScalarReferenceForEveryPair) {
  std::mt19937 rng(77);
  const uint32_t types[] = {0, 1, 2, 6, 7, 8, 10, 11, 13};
  int converted = 0;
  for (uint32_t dt : types) {
    for (uint32_t st : types) {
      if (dt == st) continue;
      for (int round = 0; round < 24; ++round) {
        uint32_t dpx = 0, spx = 0;
        ASSERT_EQ(QVRowPixelSize(dt, &dpx), 1);
        ASSERT_EQ(QVRowPixelSize(st, &spx), 1);
        const uint32_t w = 1 + rng() % 37;
        const uint32_t rows = 1 + rng() % 5;
        // Float rows stay 4-byte aligned so that samples compare as floats.
        const uint32_t dStride = w * dpx + (IsFloatType(dt) ? 4 * (rng() % 2) : rng() % 8);
        const uint32_t sStride = w * spx + rng() % 8;
        std::vector<uint8_t> src(static_cast<size_t>(sStride) * rows);
        FillRandom(src, st, rng);
        // A key taken from a real pixel, so that keyed pixels occur.
        std::optional<SQVColorKey> key;
        if (round % 2 == 1) {
          SQVColorKey k;
          const uint32_t x = rng() % w;
          for (int c = 0; c < 3; ++c) {
            if (IsFloatType(st)) {
              const uint32_t channels = spx / 4;
              k.key[c] = GetF(src.data(), static_cast<int>(channels * x + std::min<uint32_t>(c, channels - 1)));
            } else {
              k.key[c] = static_cast<float>(src[spx * x + c % spx]) / 255.0f;
            }
          }
          k.alpha = round % 4 == 1 ? 0.0f : 0.5f;
          key = k;
        }
        std::vector<uint8_t> before(static_cast<size_t>(dStride) * rows);
        for (auto& b : before) b = static_cast<uint8_t>(rng());
        std::vector<uint8_t> got = before;
        SCOPED_TRACE(testing::Message() << "dst " << dt << ", src " << st << ", width " << w << ", key " << bool(key));
        const int rc = QVConvertPixelRows(got.data(), dt, dStride, src.data(), st, sStride, w, rows,
                                          key ? &*key : nullptr);
        std::vector<uint8_t> want = before;
        bool supported = true;
        for (uint32_t r = 0; r < rows && supported; ++r) {
          supported = RefRowsRow(dt, st, want.data() + r * dStride, src.data() + r * sStride, static_cast<int>(w),
                                 key ? &*key : nullptr);
        }
        ASSERT_EQ(rc, supported ? 1 : 0);
        if (supported) ++converted;
        EXPECT_TRUE(SameSamples(got, supported ? want : before, dt));
      }
    }
  }
  EXPECT_GT(converted, 300);
}

// Truncation makes the YUV rule sensitive to the order of its float
// operations in a few hundred of the 2^24 inputs: every one is checked.
TEST(QVImgConvertTest, YuvRuleMatchesTheReferenceForEveryInput) {
  // Per V: 256 rows (U) of 128 pairs carrying Y 0..255.
  const SQVImgFormat S = Format(256, 256, 13);
  const SQVImgFormat D = Format(256, 256, 0);
  std::vector<uint8_t> src(static_cast<size_t>(S.BytPerBm));
  SQVImgFrame frame;
  ASSERT_EQ(frame.Alloc(static_cast<uint32_t>(D.BytPerBm), 256, 0), 1);
  int mismatches = 0;
  for (int v = 0; v < 256; ++v) {
    for (int u = 0; u < 256; ++u) {
      uint8_t* row = src.data() + static_cast<size_t>(u) * S.BytPerLn;
      for (int k = 0; k < 128; ++k) {
        row[4 * k] = static_cast<uint8_t>(u);
        row[4 * k + 1] = static_cast<uint8_t>(2 * k);
        row[4 * k + 2] = static_cast<uint8_t>(v);
        row[4 * k + 3] = static_cast<uint8_t>(2 * k + 1);
      }
    }
    ASSERT_EQ(QVConvertImgData(&frame, &D, src.data(), &S), 1);
    for (int u = 0; u < 256; ++u) {
      const uint8_t* out = frame.pData + static_cast<size_t>(u) * D.BytPerLn;
      for (int y = 0; y < 256; ++y) {
        uint8_t want[3];
        RefYuv(y, u, v, want);
        if (std::memcmp(out + 3 * y, want, 3) != 0 && ++mismatches <= 5) {
          ADD_FAILURE() << "Y " << y << " U " << u << " V " << v;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  frame.Release();
}

TEST(QVImgConvertTest, FloatSamplesBecomeTruncatedBytes) {
  const float in[] = {-0.5f, 0.0f, 0.5f, 1.0f, 1.2f, std::numeric_limits<float>::quiet_NaN(), -0.0f,
                      std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  const uint8_t expected[] = {0, 0, 127, 255, 255, 0, 0, 255, 0};
  constexpr uint32_t n = std::size(in);
  // Four copies (36 samples): whole vector blocks, then a last block that
  // overlaps them.
  constexpr uint32_t total = 4 * n;
  float samples[total];
  for (uint32_t i = 0; i < total; ++i) samples[i] = in[i % n];
  uint8_t out[total + 3];
  std::memset(out, 0xEE, sizeof out);
  ASSERT_EQ(QVConvertPixelRows(out, 2, total, samples, 8, 4 * total, total, 1, nullptr), 1);
  for (uint32_t i = 0; i < total; ++i) EXPECT_EQ(out[i], expected[i % n]) << "sample " << i << ": " << samples[i];
  EXPECT_EQ(out[total], 0xEE);
}

TEST(QVImgConvertTest, BgrPixelToGreyFloatAndBgra) {
  const uint8_t bgr[4] = {10, 20, 30, 0};
  uint8_t grey[4] = {};
  ASSERT_EQ(QVConvertPixelRows(grey, 2, 4, bgr, 0, 4, 1, 1, nullptr), 1);
  EXPECT_EQ(grey[0], 20);

  const SQVImgFormat S = Format(1, 1, 0);
  SQVImgFrame frame;
  const SQVImgFormat F = Format(1, 1, 8);
  ASSERT_EQ(frame.Alloc(4, 1, 1), 1);
  ASSERT_EQ(QVConvertImgData(&frame, &F, bgr, &S), 1);
  float v;
  std::memcpy(&v, frame.pData, 4);
  EXPECT_EQ(v, 60.0f / 765.0f);

  const SQVImgFormat A = Format(1, 1, 1);
  std::memset(frame.pData, 0x77, 4);
  ASSERT_EQ(QVConvertImgData(&frame, &A, bgr, &S), 1);
  EXPECT_EQ(frame.pData[0], 10);
  EXPECT_EQ(frame.pData[2], 30);
  EXPECT_EQ(frame.pData[3], 0) << "8-bit BGR gets alpha 0 in a frame conversion";
  frame.Release();
}

TEST(QVImgConvertTest, UyvyPairTruncatesEveryChannel) {
  const uint8_t uyvy[4] = {128, 16, 128, 235};
  uint8_t bgr[6] = {};
  ASSERT_EQ(QVConvertPixelRows(bgr, 0, 6, uyvy, 13, 4, 2, 1, nullptr), 1);
  const uint8_t expected[6] = {0, 0, 0, 254, 254, 254};
  EXPECT_EQ(std::memcmp(bgr, expected, 6), 0);
}

TEST(QVImgConvertTest, OddWidthYuvLeavesTheLastPixelAlone) {
  const SQVImgFormat S = Format(3, 1, 17);
  const SQVImgFormat D = Format(3, 1, 0);
  const uint8_t yuy2[8] = {100, 90, 110, 160, 50, 60, 70, 80};
  SQVImgFrame frame;
  ASSERT_EQ(frame.Alloc(static_cast<uint32_t>(D.BytPerBm), 1, 0), 1);
  std::memset(frame.pData, 0xAB, frame.qBytes);
  ASSERT_EQ(QVConvertImgData(&frame, &D, yuy2, &S), 1);
  EXPECT_EQ(frame.pData[6], 0xAB);
  EXPECT_EQ(frame.pData[7], 0xAB);
  EXPECT_EQ(frame.pData[8], 0xAB);
  EXPECT_NE(frame.pData[0], 0xAB);
  frame.Release();
}

TEST(QVImgConvertTest, CropTakesTheTopLeftAndFlipTurnsTheRowsUpright) {
  // A 1920 x 1080 grey source whose bytes tell row and column apart.
  const SQVImgFormat S = Format(1920, 1080, 2);
  std::vector<uint8_t> src(static_cast<size_t>(S.BytPerBm));
  for (int y = 0; y < 1080; ++y) {
    for (int x = 0; x < 1920; ++x) src[static_cast<size_t>(y) * S.BytPerLn + x] = static_cast<uint8_t>(x * 3 + y * 7);
  }
  const SQVImgFormat D = Format(640, 480, 8);
  SQVImgFrame frame;
  ASSERT_EQ(frame.Alloc(static_cast<uint32_t>(D.BytPerBm), 480, 0), 1);
  ASSERT_EQ(QVConvertImgData(&frame, &D, src.data(), &S), 1);
  for (int y : {0, 1, 479}) {
    for (int x : {0, 1, 639}) {
      const float v = GetF(frame.pData + static_cast<size_t>(y) * D.BytPerLn, x);
      EXPECT_EQ(v, static_cast<float>(static_cast<uint8_t>(x * 3 + y * 7)) / 255.0f) << x << "," << y;
    }
  }

  const SQVImgFormat bottomUp = Format(1920, 1080, 2, 1);
  const SQVImgFormat D2 = Format(1920, 1080, 0, 0);
  ASSERT_EQ(frame.Alloc(static_cast<uint32_t>(D2.BytPerBm), 1080, 0), 1);
  ASSERT_EQ(QVConvertImgData(&frame, &D2, src.data(), &bottomUp), 1);
  EXPECT_EQ(frame.pData[0], src[static_cast<size_t>(1079) * S.BytPerLn]) << "row 0 is the last memory row";
  EXPECT_EQ(frame.pData[static_cast<size_t>(1079) * D2.BytPerLn + 3 * 5], src[5]);

  const SQVImgFormat tooBig = Format(1921, 10, 8);
  frame.tFill = 0;
  EXPECT_EQ(QVConvertImgData(&frame, &tooBig, src.data(), &S), 0);
  EXPECT_EQ(frame.tFill, 0);
  frame.Release();
}

TEST(QVImgConvertTest, EqualLayoutsOfDifferentTypesAreCopiedAsOneBlock) {
  SQVImgFormat S = Format(4, 3, 2);
  SQVImgFormat D = S;
  D.tImage = 33;  // same size, bits, channels, channel type and orientation
  std::vector<uint8_t> src(static_cast<size_t>(S.BytPerBm));
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i + 1);
  SQVImgFrame frame;
  ASSERT_EQ(frame.Alloc(static_cast<uint32_t>(D.BytPerBm), 3, 1), 1);
  ASSERT_EQ(QVConvertImgData(&frame, &D, src.data(), &S), 1);
  EXPECT_EQ(std::memcmp(frame.pData, src.data(), src.size()), 0);
  frame.Release();
}

TEST(QVImgConvertTest, EqualLayoutCopyNeverReadsMoreThanTheSourceHolds) {
  // Same layout fields, but the destination claims a larger frame (a longer
  // stride): only the source's BytPerBm bytes may be read.
  const SQVImgFormat S = Format(5, 4, 2);
  SQVImgFormat D = S;
  D.BytPerLn = 12;
  D.PadPerLn = 7;
  D.BytPerBm = 48;
  std::vector<uint8_t> src(static_cast<size_t>(S.BytPerBm), 0x5C);
  SQVImgFrame frame;
  ASSERT_EQ(frame.Alloc(48, 4, 1), 1);
  ASSERT_EQ(QVConvertImgData(&frame, &D, src.data(), &S), 1);
  EXPECT_EQ(frame.pData[S.BytPerBm - 1], 0x5C);
  EXPECT_EQ(frame.pData[S.BytPerBm], 0) << "nothing beyond the source's frame";
  frame.Release();
}

TEST(QVImgConvertTest, InconsistentStridesAndShortFramesAreRefused) {
  const SQVImgFormat S = Format(8, 4, 0);
  std::vector<uint8_t> src(static_cast<size_t>(S.BytPerBm), 1);
  SQVImgFrame frame;
  const SQVImgFormat D = Format(8, 4, 8);
  ASSERT_EQ(frame.Alloc(static_cast<uint32_t>(D.BytPerBm), 4, 1), 1);

  SQVImgFormat shortSrc = S;
  shortSrc.BytPerLn = 8;  // a BGR row of 8 pixels needs 24 bytes
  EXPECT_EQ(QVConvertImgData(&frame, &D, src.data(), &shortSrc), 0);
  SQVImgFormat tallSrc = S;
  tallSrc.BytPerBm = S.BytPerLn * 2;  // rows beyond the frame
  EXPECT_EQ(QVConvertImgData(&frame, &D, src.data(), &tallSrc), 0);
  SQVImgFormat bigDst = D;
  bigDst.BytPerBm = D.BytPerBm + 4;  // more than the frame holds
  EXPECT_EQ(QVConvertImgData(&frame, &bigDst, src.data(), &S), 0);
  EXPECT_EQ(frame.tFill, 0);
  EXPECT_EQ(QVConvertImgData(&frame, &D, src.data(), &S), 1);
  frame.Release();
}

TEST(QVImgConvertTest, UnsupportedPairKeepsTheFillState) {
  const SQVImgFormat S = Format(4, 4, 0);
  const SQVImgFormat D = Format(4, 4, 7);
  std::vector<uint8_t> src(static_cast<size_t>(S.BytPerBm));
  SQVImgFrame frame;
  ASSERT_EQ(frame.Alloc(static_cast<uint32_t>(D.BytPerBm), 4, 1), 1);
  frame.tFill = 1;
  frame.pData[0] = 42;
  EXPECT_EQ(QVConvertImgData(&frame, &D, src.data(), &S), 0);
  EXPECT_EQ(frame.tFill, 1);
  EXPECT_EQ(frame.pData[0], 42);
  EXPECT_EQ(QVConvertImgData(nullptr, &D, src.data(), &S), 0);
  EXPECT_EQ(QVConvertImgData(&frame, &D, nullptr, &S), 0);
  frame.Release();
  EXPECT_EQ(QVConvertImgData(&frame, &D, src.data(), &S), 0) << "a frame without data";
}

TEST(QVImgConvertTest, RowCopyChecksStridesOnEveryPath) {
  std::vector<uint8_t> src(64, 9);
  std::vector<uint8_t> dst(64, 0);
  // Equal types, equal strides: stride x rows bytes, padding included.
  ASSERT_EQ(QVConvertPixelRows(dst.data(), 0, 16, src.data(), 0, 16, 5, 4, nullptr), 1);
  EXPECT_EQ(dst[63], 9);
  // A stride shorter than the pixels of a row, on the same-type and the
  // converting paths alike.
  EXPECT_EQ(QVConvertPixelRows(dst.data(), 0, 12, src.data(), 0, 12, 5, 2, nullptr), 0);
  EXPECT_EQ(QVConvertPixelRows(dst.data(), 0, 16, src.data(), 0, 12, 5, 2, nullptr), 0);
  EXPECT_EQ(QVConvertPixelRows(dst.data(), 1, 16, src.data(), 0, 16, 5, 2, nullptr), 0) << "short destination";
  EXPECT_EQ(QVConvertPixelRows(dst.data(), 1, 20, src.data(), 0, 12, 5, 2, nullptr), 0) << "short source";
  EXPECT_EQ(QVConvertPixelRows(dst.data(), 1, 20, src.data(), 0, 15, 5, 2, nullptr), 1);
  EXPECT_EQ(QVConvertPixelRows(dst.data(), 6, 48, src.data(), 7, 16, 1, 1, nullptr), 1);
  EXPECT_EQ(QVConvertPixelRows(dst.data(), 6, 48, src.data(), 7, 16, 2, 1, nullptr), 0);
  // Types without a pixel size copy only with equal strides.
  EXPECT_EQ(QVConvertPixelRows(dst.data(), 33, 8, src.data(), 33, 8, 100, 2, nullptr), 1);
  EXPECT_EQ(QVConvertPixelRows(dst.data(), 33, 8, src.data(), 33, 9, 4, 2, nullptr), 0);
  EXPECT_EQ(QVConvertPixelRows(dst.data(), 0, 0, src.data(), 0, 16, 1, 1, nullptr), 0);
  EXPECT_EQ(QVConvertPixelRows(dst.data(), 0, 16, src.data(), 0, 16, 0, 1, nullptr), 0);
  EXPECT_EQ(QVConvertPixelRows(dst.data(), 7, 64, src.data(), 2, 16, 1, 1, nullptr), 0) << "no rule";
}

TEST(QVImgConvertTest, ColourKeyComparesFloatsBitForBit) {
  const float px[9] = {0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, -0.0f, -0.0f, -0.0f};
  SQVColorKey key;  // (0, 0, 0), alpha 0
  uint8_t out[12];
  std::memset(out, 0x11, sizeof out);
  ASSERT_EQ(QVConvertPixelRows(out, 1, 12, px, 6, 36, 3, 1, &key), 1);
  EXPECT_EQ(out[3], 0) << "the key pixel";
  EXPECT_EQ(out[7], 255);
  EXPECT_EQ(out[11], 255) << "-0.0 differs from 0.0 bit for bit";
  EXPECT_EQ(out[8], 0);

  std::memset(out, 0x11, sizeof out);
  ASSERT_EQ(QVConvertPixelRows(out, 1, 12, px, 6, 36, 3, 1, nullptr), 1);
  EXPECT_EQ(out[3], 0x11) << "without a key the fourth byte keeps its content";

  float bgra[12];
  ASSERT_EQ(QVConvertPixelRows(bgra, 7, 48, px, 6, 36, 3, 1, &key), 1);
  EXPECT_EQ(bgra[3], 0.0f);
  EXPECT_EQ(bgra[7], 1.0f);
  EXPECT_EQ(bgra[11], 1.0f);
}

TEST(QVImgConvertTest, CompanionTypesAndPixelSizes) {
  struct Case {
    uint32_t type;
    uint32_t floatType;
    uint32_t byteType;
    uint32_t pixelSize;
  };
  const Case cases[] = {
      {0, 6, 0, 3},    {1, 7, 1, 4},    {2, 8, 2, 1},    {3, 51, 51, 6},  {4, 51, 51, 8},  {5, 51, 51, 2},
      {6, 6, 0, 12},   {7, 7, 1, 16},   {8, 8, 2, 4},    {10, 6, 10, 2},  {11, 6, 11, 2},  {13, 51, 51, 2},
      {17, 51, 51, 2}, {33, 51, 51, 0}, {34, 51, 51, 0}, {47, 51, 0, 0},  {48, 51, 1, 0},  {49, 51, 2, 0},
      {50, 51, 51, 0}, {51, 51, 51, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QVImgTypeToFloatType(c.type), c.floatType) << "type " << c.type;
    EXPECT_EQ(QVImgTypeTo8BitType(c.type), c.byteType) << "type " << c.type;
    uint32_t size = 99;
    EXPECT_EQ(QVRowPixelSize(c.type, &size), c.pixelSize != 0 ? 1 : 0) << "type " << c.type;
    EXPECT_EQ(size, c.pixelSize) << "type " << c.type;
  }
}

TEST(QVImgConvertTest, ConvertFramesRefusesBeforeConvertingAnything) {
  SQVImgBuffer src;
  SQVImgBuffer dst;
  SQVImgFormat fs = Format(4, 4, 0);
  fs.tDesired = 1;
  SQVImgFormat fd = Format(4, 4, 8);
  fd.tDesired = 2;
  ASSERT_EQ(src.Create(&fs, 1), 1);
  ASSERT_EQ(dst.Create(&fd, 1), 1);
  EXPECT_EQ(dst.ConvertFramesFrom(src), 0) << "fewer source frames";
  EXPECT_EQ(dst.frames[0]->tFill, 0);

  ASSERT_EQ(src.SetFrameCount(2), 1);
  src.frames[0]->pData[0] = 255;
  ASSERT_EQ(dst.ConvertFramesFrom(src), 1);
  EXPECT_EQ(dst.frames[0]->tFill, 1);
  EXPECT_EQ(GetF(dst.frames[0]->pData, 0), 255.0f / 765.0f);

  // A source slot without a frame is skipped; a destination slot without one
  // refuses.
  SQVImgFrame::Delete(src.frames[1]);
  src.frames[1] = nullptr;
  EXPECT_EQ(dst.ConvertFramesFrom(src), 0);
  SQVImgFrame::Delete(dst.frames[1]);
  dst.frames[1] = nullptr;
  EXPECT_EQ(dst.ConvertFramesFrom(src), 1);

  SQVImgBuffer other;
  SQVImgFormat fo = Format(5, 4, 8);
  ASSERT_EQ(other.Create(&fo, 1), 1);
  EXPECT_EQ(other.ConvertFramesFrom(src), 0) << "sizes differ";
}

// ---------------------------------------------------------------------------
// The vector paths against the scalar one

// Forces a path for a scope; the widest the processor offers comes back at
// its end.
class ForcedPath {
 public:
  explicit ForcedPath(QVPixelPath path) { EXPECT_EQ(QVSetPixelPath(path), path); }
  ~ForcedPath() { QVSetPixelPath(QVPixelPathSupported()); }
};

// The vector paths this processor has.
std::vector<QVPixelPath> VectorPaths() {
  std::vector<QVPixelPath> paths;
  for (QVPixelPath p : {QVPixelPath::kSsse3, QVPixelPath::kAvx2}) {
    if (p <= QVPixelPathSupported()) paths.push_back(p);
  }
  return paths;
}

const char* PathName(QVPixelPath p) {
  return p == QVPixelPath::kAvx2 ? "AVX2" : p == QVPixelPath::kSsse3 ? "SSSE3" : "scalar";
}

uint32_t PixelSize(uint32_t type) {
  if (type == 49) return 8;
  uint32_t n = 0;
  QVRowPixelSize(type, &n);
  return n;
}

// Rows of a conversion result: equal bytes, padding included. Where the
// destination's floats are sums of source floats (float and double grey
// from float colour), a NaN's sign and payload depend on which operand the
// processor propagates, which the rule does not fix and the compiler orders
// differently in the scalar reference from one build to another: two NaNs
// count as equal there.
::testing::AssertionResult SameRows(const uint8_t* got, const uint8_t* want, size_t bytes, uint32_t dt,
                                    uint32_t st, uint32_t stride, uint32_t w) {
  const bool sums = (dt == 8 && (st == 6 || st == 7)) || (dt == 49 && st == 6);
  const uint32_t unit = sums ? PixelSize(dt) : 1;
  for (size_t i = 0; i < bytes; ++i) {
    if (got[i] == want[i]) continue;
    const size_t inRow = i % stride;
    if (sums && inRow < static_cast<size_t>(w) * unit) {
      const size_t start = i - inRow % unit;
      bool bothNaN = false;
      if (unit == 4) {
        float a, b;
        std::memcpy(&a, got + start, 4);
        std::memcpy(&b, want + start, 4);
        bothNaN = std::isnan(a) && std::isnan(b);
      } else {
        double a, b;
        std::memcpy(&a, got + start, 8);
        std::memcpy(&b, want + start, 8);
        bothNaN = std::isnan(a) && std::isnan(b);
      }
      if (bothNaN) {
        i = start + unit - 1;
        continue;
      }
    }
    return ::testing::AssertionFailure()
           << "first difference at byte " << i << " (row " << i / stride << ", byte " << inRow << "): got "
           << int(got[i]) << ", scalar " << int(want[i]);
  }
  return ::testing::AssertionSuccess();
}

// Fills a source row set and, for keyed runs, makes a key of pixel 0 and
// copies that pixel to every third position, so that blocks hold keyed and
// plain pixels side by side. Even rounds key the exact quotients b / 255
// (what the float destinations compare), odd ones values whose to8 gives
// the bytes back (what the 8-bit destinations compare).
SQVColorKey PlantKey(uint8_t* first, uint32_t st, uint32_t spx, uint32_t stride, uint32_t w, uint32_t rows,
                     int round) {
  SQVColorKey key;
  // Sources of fewer than three samples repeat theirs; they have no keyed rule.
  const uint32_t samples = IsFloatType(st) ? spx / 4 : spx;
  for (uint32_t c = 0; c < 3; ++c) {
    if (IsFloatType(st)) {
      key.key[c] = GetF(first, static_cast<int>(c % samples));
    } else {
      key.key[c] = (static_cast<float>(first[c % samples]) + (round % 2 == 1 ? 0.5f : 0.0f)) / 255.0f;
    }
  }
  key.alpha = round % 4 < 2 ? 0.0f : 0.5f;
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t x = 0; x < w; x += 3) std::memcpy(first + r * stride + x * spx, first, spx);
  }
  return key;
}

// Every pair of the row converter, keyed and not, at every width from 1 to
// 64, with odd strides and odd start addresses and with rows without gaps,
// on each vector path: the same bytes as the scalar path. The blocks are
// exactly as long as the rows they hold, so that a read or write past a
// row's pixels reaches outside them (and AddressSanitizer sees it).
TEST(QVImgConvertTest, VectorRowConvertersGiveTheScalarBytesAtEveryWidth) {
  const std::vector<QVPixelPath> paths = VectorPaths();
  if (paths.empty()) GTEST_SKIP() << "this processor has no vector path";
  std::mt19937 rng(4242);
  const uint32_t types[] = {0, 1, 2, 6, 7, 8, 10, 11, 13, 17};
  int compared = 0;
  for (uint32_t dt : types) {
    for (uint32_t st : types) {
      if (dt == st) continue;
      const uint32_t dpx = PixelSize(dt), spx = PixelSize(st);
      for (int keyed = 0; keyed < 2; ++keyed) {
        for (uint32_t w = 1; w <= 64; ++w) {
          const uint32_t rows = 1 + w % 3;
          const bool gaps = w % 5 != 0;
          const uint32_t sStride = w * spx + (gaps ? 1 + 2 * (w % 4) : 0);
          const uint32_t dStride = w * dpx + (gaps ? 1 + 2 * ((w / 4) % 4) : 0);
          const uint32_t sOffset = w % 2, dOffset = 1 - w % 2;
          std::vector<uint8_t> src(sOffset + (rows - 1) * sStride + w * spx);
          FillRandom(src, st, rng);
          uint8_t* s = src.data() + sOffset;
          SQVColorKey key;
          if (keyed == 1) key = PlantKey(s, st, spx, sStride, w, rows, static_cast<int>(w));
          std::vector<uint8_t> before(dOffset + (rows - 1) * dStride + w * dpx);
          for (auto& b : before) b = static_cast<uint8_t>(rng());
          const SQVColorKey* k = keyed == 1 ? &key : nullptr;

          std::vector<uint8_t> want = before;
          int rc;
          {
            ForcedPath scalar(QVPixelPath::kScalar);
            rc = QVConvertPixelRows(want.data() + dOffset, dt, dStride, s, st, sStride, w, rows, k);
          }
          if (rc == 0) break;  // no rule for this pair
          for (QVPixelPath path : paths) {
            SCOPED_TRACE(testing::Message() << PathName(path) << ": dst " << dt << ", src " << st
                                            << ", width " << w << (keyed ? ", keyed" : ""));
            std::vector<uint8_t> got = before;
            ForcedPath forced(path);
            ASSERT_EQ(QVConvertPixelRows(got.data() + dOffset, dt, dStride, s, st, sStride, w, rows, k), 1);
            ASSERT_TRUE(SameRows(got.data() + dOffset, want.data() + dOffset, got.size() - dOffset, dt, st,
                                 dStride, w));
            ++compared;
          }
        }
      }
    }
  }
  // The table's 16 pairs, each with and without a key (three of them use it).
  EXPECT_EQ(compared, 2 * 16 * 64 * static_cast<int>(paths.size()));
}

// Every pair of the frame converter, at every width from 1 to 64, with odd
// line lengths or none, an odd source address and both row orders.
TEST(QVImgConvertTest, VectorFrameConvertersGiveTheScalarBytesAtEveryWidth) {
  const std::vector<QVPixelPath> paths = VectorPaths();
  if (paths.empty()) GTEST_SKIP() << "this processor has no vector path";
  std::mt19937 rng(9090);
  const uint32_t types[] = {0, 1, 2, 6, 7, 8, 10, 11, 13, 17, 49};
  int compared = 0;
  for (uint32_t dt : types) {
    for (uint32_t st : types) {
      if (dt == st) continue;
      for (int32_t w = 1; w <= 64; ++w) {
        const int32_t h = 1 + w % 3;
        SQVImgFormat S = Format(w, h, st, static_cast<uint32_t>(w % 2 == 1 && w % 5 != 0));
        SQVImgFormat D = Format(w, h, dt, 0);
        // Line lengths beyond the pixels by an odd count, or none (every
        // fifth width, read forwards: the rows then form one long row).
        const bool gaps = w % 5 != 0;
        S.PadPerLn = gaps ? 1 + 2 * (w % 4) : 0;
        S.BytPerLn = w * static_cast<int32_t>(PixelSize(st)) + S.PadPerLn;
        S.BytPerBm = S.BytPerLn * h;
        D.PadPerLn = gaps ? 1 + 2 * ((w / 4) % 4) : 0;
        D.BytPerLn = w * static_cast<int32_t>(PixelSize(dt)) + D.PadPerLn;
        D.BytPerBm = D.BytPerLn * h;
        std::vector<uint8_t> src(static_cast<size_t>(S.BytPerBm) + 1);
        FillRandom(src, st, rng);
        std::vector<uint8_t> before(static_cast<size_t>(D.BytPerBm));
        for (auto& b : before) b = static_cast<uint8_t>(rng());

        SQVImgFrame frame;
        ASSERT_EQ(frame.Alloc(static_cast<uint32_t>(D.BytPerBm), static_cast<uint32_t>(h), 0), 1);
        std::memcpy(frame.pData, before.data(), before.size());
        int rc;
        {
          ForcedPath scalar(QVPixelPath::kScalar);
          rc = QVConvertImgData(&frame, &D, src.data() + 1, &S);
        }
        const std::vector<uint8_t> want(frame.pData, frame.pData + frame.qBytes);
        if (rc == 0) {
          frame.Release();
          break;  // no rule for this pair
        }
        for (QVPixelPath path : paths) {
          SCOPED_TRACE(testing::Message()
                       << PathName(path) << ": dst " << dt << ", src " << st << ", width " << w);
          std::memcpy(frame.pData, before.data(), before.size());
          ForcedPath forced(path);
          ASSERT_EQ(QVConvertImgData(&frame, &D, src.data() + 1, &S), 1);
          ASSERT_TRUE(SameRows(frame.pData, want.data(), want.size(), dt, st,
                               static_cast<uint32_t>(D.BytPerLn), static_cast<uint32_t>(w)));
          ++compared;
        }
        frame.Release();
      }
    }
  }
  // The table's 34 conversions (the row copies are among the equal types).
  EXPECT_EQ(compared, 34 * 64 * static_cast<int>(paths.size()));
}

// The vector paths replace the rule's divisions by multiplications and a
// table of sums by integer arithmetic; both are exact for every byte value
// and every sum of three bytes, which this checks against the rules as
// written, on every path.
TEST(QVImgConvertTest, EveryByteAndEverySumIsExactOnEveryPath) {
  // Pixels whose sums run through 0..765 (each appears), and grey 0..255.
  constexpr uint32_t kSums = 766;
  std::vector<uint8_t> bgr(3 * kSums);
  for (uint32_t s = 0; s < kSums; ++s) {
    bgr[3 * s] = static_cast<uint8_t>(std::min(s, 255u));
    bgr[3 * s + 1] = static_cast<uint8_t>(std::min(s - bgr[3 * s], 255u));
    bgr[3 * s + 2] = static_cast<uint8_t>(s - bgr[3 * s] - bgr[3 * s + 1]);
  }
  std::vector<uint8_t> grey(256);
  for (uint32_t b = 0; b < 256; ++b) grey[b] = static_cast<uint8_t>(b);

  std::vector<QVPixelPath> paths = VectorPaths();
  paths.insert(paths.begin(), QVPixelPath::kScalar);
  for (QVPixelPath path : paths) {
    SCOPED_TRACE(PathName(path));
    ForcedPath forced(path);
    const SQVImgFormat S = Format(kSums, 1, 0);
    SQVImgFrame frame;
    ASSERT_EQ(frame.Alloc(kSums * 8, 1, 0), 1);
    const SQVImgFormat toFloat = Format(kSums, 1, 8);
    ASSERT_EQ(QVConvertImgData(&frame, &toFloat, bgr.data(), &S), 1);
    for (uint32_t s = 0; s < kSums; ++s) {
      ASSERT_EQ(BitsOf(GetF(frame.pData, static_cast<int>(s))), BitsOf(static_cast<float>(s) / 765.0f)) << s;
    }
    const SQVImgFormat toDouble = Format(kSums, 1, 49);
    ASSERT_EQ(QVConvertImgData(&frame, &toDouble, bgr.data(), &S), 1);
    for (uint32_t s = 0; s < kSums; ++s) {
      double v;
      std::memcpy(&v, frame.pData + 8 * s, 8);
      ASSERT_EQ(v, static_cast<double>(s) / 765.0) << s;
    }
    const SQVImgFormat toGrey = Format(kSums, 1, 2);
    ASSERT_EQ(QVConvertImgData(&frame, &toGrey, bgr.data(), &S), 1);
    for (uint32_t s = 0; s < kSums; ++s) {
      ASSERT_EQ(frame.pData[s], static_cast<uint8_t>(std::trunc(static_cast<float>(s) / 3.0f))) << s;
    }

    const SQVImgFormat G = Format(256, 1, 2);
    const SQVImgFormat greyToFloat = Format(256, 1, 8);
    ASSERT_EQ(QVConvertImgData(&frame, &greyToFloat, grey.data(), &G), 1);
    for (uint32_t b = 0; b < 256; ++b) {
      ASSERT_EQ(BitsOf(GetF(frame.pData, static_cast<int>(b))), BitsOf(static_cast<float>(b) / 255.0f)) << b;
    }
    const SQVImgFormat greyToDouble = Format(256, 1, 49);
    ASSERT_EQ(QVConvertImgData(&frame, &greyToDouble, grey.data(), &G), 1);
    for (uint32_t b = 0; b < 256; ++b) {
      double v;
      std::memcpy(&v, frame.pData + 8 * b, 8);
      ASSERT_EQ(v, static_cast<double>(b) / 255.0) << b;
    }
    frame.Release();
  }
}

// The YUV rule's truncation is sensitive to the order of its float
// operations: every input, both layouts and both destinations, on each
// vector path against the scalar one.
TEST(QVImgConvertTest, VectorYuvPathsGiveTheScalarBytesForEveryInput) {
  const std::vector<QVPixelPath> paths = VectorPaths();
  if (paths.empty()) GTEST_SKIP() << "this processor has no vector path";
  struct Case {
    uint32_t src, dst;
  };
  for (const Case c : {Case{13, 0}, Case{17, 1}}) {
    // Per V: 256 rows (U) of 128 pairs carrying Y 0..255.
    const SQVImgFormat S = Format(256, 256, c.src);
    const SQVImgFormat D = Format(256, 256, c.dst);
    std::vector<uint8_t> src(static_cast<size_t>(S.BytPerBm));
    SQVImgFrame scalar, vector;
    ASSERT_EQ(scalar.Alloc(static_cast<uint32_t>(D.BytPerBm), 256, 1), 1);
    ASSERT_EQ(vector.Alloc(static_cast<uint32_t>(D.BytPerBm), 256, 1), 1);
    for (int v = 0; v < 256; ++v) {
      for (int u = 0; u < 256; ++u) {
        uint8_t* row = src.data() + static_cast<size_t>(u) * S.BytPerLn;
        for (int k = 0; k < 128; ++k) {
          const uint8_t quad[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(2 * k),
                                   static_cast<uint8_t>(v), static_cast<uint8_t>(2 * k + 1)};
          // UYVY: U Y0 V Y1; YUY2: Y0 U Y1 V.
          const int order[2][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}};
          for (int b = 0; b < 4; ++b) row[4 * k + b] = quad[order[c.src == 17][b]];
        }
      }
      {
        ForcedPath forced(QVPixelPath::kScalar);
        ASSERT_EQ(QVConvertImgData(&scalar, &D, src.data(), &S), 1);
      }
      for (QVPixelPath path : paths) {
        ForcedPath forced(path);
        ASSERT_EQ(QVConvertImgData(&vector, &D, src.data(), &S), 1);
        ASSERT_EQ(std::memcmp(vector.pData, scalar.pData, scalar.qBytes), 0)
            << PathName(path) << ", source " << c.src << ", V " << v;
      }
    }
    scalar.Release();
    vector.Release();
  }
}

// Rows without gaps between them may be converted as one long row; 4:2:2
// rows of odd width may not, as each row's last pixel keeps its content.
TEST(QVImgConvertTest, GaplessYuvRowsOfOddWidthKeepEachLastPixel) {
  for (const uint32_t w : {5u, 37u}) {
    const uint32_t rows = 3;
    std::vector<uint8_t> uyvy(2 * w * rows);
    for (size_t i = 0; i < uyvy.size(); ++i) uyvy[i] = static_cast<uint8_t>(i * 13 + 50);
    std::vector<uint8_t> bgr(3 * w * rows, 0xC7);
    ASSERT_EQ(QVConvertPixelRows(bgr.data(), 0, 3 * w, uyvy.data(), 13, 2 * w, w, rows, nullptr), 1);
    for (uint32_t r = 0; r < rows; ++r) {
      const uint8_t* row = bgr.data() + 3 * w * r;
      EXPECT_EQ(row[3 * (w - 1)], 0xC7) << "width " << w << ", row " << r;
      EXPECT_EQ(row[3 * (w - 1) + 2], 0xC7) << "width " << w << ", row " << r;
      uint8_t want[3];
      const uint8_t* pair = uyvy.data() + 2 * w * r;
      RefYuv(pair[1], pair[0], pair[2], want);
      EXPECT_EQ(std::memcmp(row, want, 3), 0) << "each row starts a pair, width " << w << ", row " << r;
    }
  }
}

TEST(QVImgConvertTest, ForcedPathIsLimitedToWhatTheProcessorHas) {
  const QVPixelPath best = QVPixelPathSupported();
  EXPECT_EQ(QVSetPixelPath(QVPixelPath::kScalar), QVPixelPath::kScalar);
  EXPECT_EQ(QVSetPixelPath(QVPixelPath::kAvx2), best) << "never wider than the processor";
  EXPECT_EQ(QVSetPixelPath(QVPixelPath::kSsse3), std::min(best, QVPixelPath::kSsse3));
  QVSetPixelPath(best);
}

// A conversion between overlapping blocks would read bytes it has already
// written: it is refused and nothing is written. Adjacent blocks convert.
TEST(QVImgConvertTest, OverlappingBlocksAreRefused) {
  std::vector<uint8_t> block(400);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> original = block;
  struct Case {
    const char* what;
    size_t dstAt, srcAt;
    int result;
  };
  // BGRA rows of 16 pixels (64 bytes) from BGR rows (48 bytes), two rows.
  const Case cases[] = {
      {"in place", 0, 0, 0},
      {"destination inside the source", 40, 0, 0},
      {"source's last byte under the destination", 0, 127, 0},
      {"source just after the destination", 0, 128, 1},
      {"destination just after the source", 96, 0, 1},
  };
  for (const Case& c : cases) {
    block = original;
    EXPECT_EQ(
        QVConvertPixelRows(block.data() + c.dstAt, 1, 64, block.data() + c.srcAt, 0, 48, 16, 2, nullptr),
        c.result)
        << c.what;
    if (c.result == 0) {
      EXPECT_EQ(block, original) << c.what;
    }
  }

  // A frame converted into its own memory.
  const SQVImgFormat S = Format(16, 4, 0);
  const SQVImgFormat D = Format(16, 4, 2);
  SQVImgFrame frame;
  ASSERT_EQ(frame.Alloc(static_cast<uint32_t>(S.BytPerBm), 4, 0), 1);
  std::memset(frame.pData, 0x5A, frame.qBytes);
  EXPECT_EQ(QVConvertImgData(&frame, &D, frame.pData, &S), 0);
  EXPECT_EQ(frame.pData[0], 0x5A);
  EXPECT_EQ(frame.tFill, 0);
  frame.Release();
}

}  // namespace
