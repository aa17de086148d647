#pragma once
// Triangle-mesh screen with a bounding-volume hierarchy for ray casts
// (internal). Lit and seen from both sides; the front normal follows the
// triangle's winding (counter-clockwise seen from the front).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/Surface.h"

namespace sim {

class MeshSurface final : public Surface {
 public:
  // Refuses out-of-range indices and non-finite vertices.
  static std::unique_ptr<MeshSurface> Create(const Screen& screen, std::string* error);

  bool FirstHit(const Ray& ray, Hit& out) const override;
  dvec3 NormalAt(const dvec3& point) const override;
  bool SingleHitFrom(const dvec3&) const override { return false; }
  bool TwoSided() const override { return true; }

  size_t NodeCount() const noexcept { return nodes_.size(); }

 private:
  struct Node {
    dvec3 lo;
    dvec3 hi;
    uint32_t first = 0;  // leaf: first triangle in order_; inner: index of the second child
    uint32_t count = 0;  // triangles in a leaf; 0 for an inner node (first child follows it)
  };
  struct Triangle {
    dvec3 a;
    dvec3 edge1;
    dvec3 edge2;
    dvec3 normal;  // unit, from the winding; zero for a degenerate triangle
  };

  explicit MeshSurface(double albedo) : Surface(albedo) {}
  void Build();
  uint32_t BuildNode(uint32_t begin, uint32_t end, std::vector<dvec3>& centroids, int depth);

  std::vector<Triangle> triangles_;
  std::vector<uint32_t> order_;
  std::vector<Node> nodes_;
};

}  // namespace sim
