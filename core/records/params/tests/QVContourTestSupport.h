#pragma once
// Building contour-group records from pixel positions, and comparing their
// contents, for the contour tests.

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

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

}  // namespace qv_contour_test
