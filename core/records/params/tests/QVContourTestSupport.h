#pragma once
// Building contour-group records from pixel positions, and comparing their
// contents, for the contour tests.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVContourGroups.h"

namespace qv_contour_test {

using Pixels = std::vector<std::pair<int32_t, int32_t>>;

// Appends a group of present points at these pixels (coordinates normalised
// by the image space) with a new id. Returns its index.
inline int32_t AddGroup(SQVContourGroups& r, const Pixels& pixels, uint32_t fParam, int32_t linkedID = -1) {
  SQVContourGroup g;
  g.iFirstPt = static_cast<uint32_t>(r.points.count);
  g.qPts = static_cast<uint32_t>(pixels.size());
  g.fParam = fParam;
  g.linkedID = linkedID;
  for (const auto& [x, y] : pixels) {
    SQVContourPoint p;
    p.posX = x;
    p.posY = y;
    p.coordX = static_cast<double>(x) / r.imgSpaceW;
    p.coordY = static_cast<double>(y) / r.imgSpaceH;
    p.bMark = 1;
    p.bSuitable = 1;
    r.points.Append(&p);
  }
  g.id = r.NewGroupId();
  r.groups.Append(&g);
  return static_cast<int32_t>(r.groups.count - 1);
}

// Everything of a record that its forms and edits are about.
struct Contents {
  SQVContourGroupsPlain plain;
  std::vector<SQVContourPoint> points;
  std::vector<SQVContourGroup> groups;

  explicit Contents(const SQVContourGroups& r)
      : plain(r), points(r.points.begin(), r.points.end()), groups(r.groups.begin(), r.groups.end()) {}

  friend bool operator==(const Contents& a, const Contents& b) {
    return std::memcmp(&a.plain, &b.plain, sizeof a.plain) == 0 && a.points.size() == b.points.size() &&
           a.groups.size() == b.groups.size() &&
           (a.points.empty() ||
            std::memcmp(a.points.data(), b.points.data(), a.points.size() * sizeof(SQVContourPoint)) == 0) &&
           (a.groups.empty() ||
            std::memcmp(a.groups.data(), b.groups.data(), a.groups.size() * sizeof(SQVContourGroup)) == 0);
  }
};

inline bool IsReleased(const SQVContourGroups& r) {
  return r.bInit == 0 && r.imgSpaceW == 0 && r.imgSpaceH == 0 && r.idLastGroup == -1 && r.points.count == 0 &&
         r.groups.count == 0 && r.points.buffer == nullptr && r.groups.buffer == nullptr;
}

// Appends count groups of 3 to 7 points with random flags, colours and links
// over the record's image space: most lie around the image and cross its
// border, some have a point far outside, self-crossing outlines give holes,
// linked groups cut areas out (a group may name itself or a later group).
// Open groups only with allowOpen.
inline void AddRandomGroups(SQVContourGroups& r, std::mt19937& random, int count, bool allowOpen) {
  const int32_t w = r.imgSpaceW, h = r.imgSpaceH;
  std::uniform_int_distribution<int32_t> xs(-w / 3 - 2, w + w / 3 + 2), ys(-h / 3 - 2, h + h / 3 + 2);
  std::uniform_int_distribution<int32_t> sizes(3, 7), percent(0, 99), far(-100000, 100000);
  std::uniform_real_distribution<float> colour(0.0f, 1.0f);
  const int32_t firstId = r.idLastGroup + 1;
  for (int i = 0; i < count; ++i) {
    Pixels pixels(static_cast<size_t>(sizes(random)));
    const bool small = percent(random) < 40;
    const int32_t cx = xs(random), cy = ys(random);
    std::uniform_int_distribution<int32_t> near(-std::max(2, w / 4), std::max(2, w / 4));
    for (auto& [x, y] : pixels) {
      x = small ? cx + near(random) : xs(random);
      y = small ? cy + near(random) : ys(random);
    }
    if (percent(random) < 10) pixels[0] = {far(random), far(random)};
    uint32_t flags = percent(random) < 50 ? kQVContourMain : 0u;
    if (!allowOpen || percent(random) < 85) flags |= kQVContourClosed;
    const int32_t link =
        percent(random) < 40 ? std::uniform_int_distribution<int32_t>(firstId, firstId + count - 1)(random) : -1;
    const int32_t index = AddGroup(r, pixels, flags, link);
    r.groups[index].red = colour(random);
    r.groups[index].green = colour(random);
    r.groups[index].blue = colour(random);
  }
}

// What writing (or adding) group masks into a frame gives, done the
// straightforward way: each chosen group's full-image mask from
// RasteriseGroup (linked area cut out) put pixel by pixel into a frame of
// fmt's layout. The frame starts zeroed (padding included); groups are taken
// in array order. result becomes 1, or -1 at the first group that cannot be
// rasterised (the groups before it stay in the frame).
struct MaskWrite {
  // Only this group when not negative.
  int32_t only = -1;
  int32_t excluded = -1;
  uint32_t selection = 3;
  int32_t fillTwoMain = 0;
  bool add = true;
};
inline std::vector<uint8_t> ReferenceMaskFrame(SQVContourGroups& r, const SQVImgFormat& fmt, uint64_t frameBytes,
                                               const MaskWrite& how, int* result) {
  std::vector<uint8_t> frame(frameBytes, 0);
  const bool isFloat = fmt.tChannel == kQVChnF32;
  const int32_t used = fmt.tImage == kQVImgFloatRG ? 1 : std::min(fmt.ChnPerPx, 3);
  const size_t pixelBytes = static_cast<size_t>(fmt.BitPerPx / 8);
  *result = 1;
  for (uint64_t g = 0; g < r.groups.count; ++g) {
    const SQVContourGroup group = r.groups[g];
    if (static_cast<int64_t>(g) == how.excluded) continue;
    if (how.only >= 0 && static_cast<int64_t>(g) != how.only) continue;
    if ((how.selection & (group.IsMain() ? 1u : 2u)) == 0) continue;
    if (r.RasteriseGroup(static_cast<int32_t>(g), 1, group.IsMain() ? how.fillTwoMain : 0) != 1) {
      *result = -1;
      return frame;
    }
    const float colours[3] = {group.red, group.green, group.blue};
    for (int32_t y = 0; y < fmt.Height; ++y) {
      for (int32_t x = 0; x < fmt.Width; ++x) {
        const uint8_t v = r.mask.frames[0]->ppRows[y][x];
        uint8_t* pixel = frame.data() + static_cast<size_t>(y) * static_cast<size_t>(fmt.BytPerLn) +
                         static_cast<size_t>(x) * pixelBytes;
        for (int32_t j = 0; j < used; ++j) {
          if (!isFloat) {
            pixel[j] = static_cast<uint8_t>(how.add ? pixel[j] + v : v);
            continue;
          }
          if (used >= 2 && v == 0) continue;
          const float value = used == 1 ? static_cast<float>(v) : static_cast<float>(v - 1) + colours[j];
          float sample;
          std::memcpy(&sample, pixel + j * sizeof(float), sizeof sample);
          sample = how.add ? sample + value : value;
          std::memcpy(pixel + j * sizeof(float), &sample, sizeof sample);
        }
      }
    }
  }
  return frame;
}

}  // namespace qv_contour_test
