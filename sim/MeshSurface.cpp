#include "sim/MeshSurface.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sim {

namespace {

constexpr double kMinT = 1e-9;
constexpr uint32_t kLeafSize = 4;
constexpr int kMaxDepth = 60;
constexpr int kStackSize = 2 * kMaxDepth + 4;

bool Finite(const dvec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Slab test; returns the entry distance or +inf when the box is missed.
double EnterBox(const dvec3& lo, const dvec3& hi, const dvec3& origin, const dvec3& inverse, double tMax) {
  double t0 = kMinT;
  double t1 = tMax;
  for (int axis = 0; axis < 3; ++axis) {
    double ta = (lo[axis] - origin[axis]) * inverse[axis];
    double tb = (hi[axis] - origin[axis]) * inverse[axis];
    if (ta > tb) {
      std::swap(ta, tb);
    }
    // NaN (0 * inf for a ray in a slab's plane) leaves the bound unchanged.
    t0 = ta > t0 ? ta : t0;
    t1 = tb < t1 ? tb : t1;
    if (t0 > t1) {
      return std::numeric_limits<double>::infinity();
    }
  }
  return t0;
}

}  // namespace

std::unique_ptr<MeshSurface> MeshSurface::Create(const Screen& screen, std::string* error) {
  const MeshShape& mesh = screen.mesh;
  const int64_t vertexCount = static_cast<int64_t>(mesh.vertices.size());
  if (vertexCount > limits::kMaxMeshVertices ||
      static_cast<int64_t>(mesh.triangles.size()) > limits::kMaxMeshTriangles) {
    if (error) *error = "mesh is too large";
    return nullptr;
  }
  if (mesh.triangles.empty()) {
    if (error) *error = "mesh has no triangles";
    return nullptr;
  }
  std::unique_ptr<MeshSurface> surface(new MeshSurface(screen.albedo));
  const dmat3 rotation = ScreenRotation(screen.pose.rotation.value_or(Rotation{}));
  const dvec3 origin = ToGlm(screen.pose.position);
  std::vector<dvec3> world(mesh.vertices.size());
  for (size_t i = 0; i < world.size(); ++i) {
    const dvec3 v = ToGlm(mesh.vertices[i]);
    if (!Finite(v)) {
      if (error) *error = "mesh vertex " + std::to_string(i) + " is not finite";
      return nullptr;
    }
    world[i] = rotation * v + origin;
  }
  surface->triangles_.reserve(mesh.triangles.size());
  for (size_t i = 0; i < mesh.triangles.size(); ++i) {
    const auto& tri = mesh.triangles[i];
    for (int32_t index : tri) {
      if (index < 0 || index >= vertexCount) {
        if (error) *error = "mesh triangle " + std::to_string(i) + " has an index out of range";
        return nullptr;
      }
    }
    Triangle t;
    t.a = world[tri[0]];
    t.edge1 = world[tri[1]] - t.a;
    t.edge2 = world[tri[2]] - t.a;
    const dvec3 n = glm::cross(t.edge1, t.edge2);
    const double length = glm::length(n);
    t.normal = length > 0 ? n / length : dvec3(0);
    surface->triangles_.push_back(t);
  }
  surface->Build();
  return surface;
}

void MeshSurface::Build() {
  const uint32_t count = static_cast<uint32_t>(triangles_.size());
  order_.resize(count);
  std::vector<dvec3> centroids(count);
  for (uint32_t i = 0; i < count; ++i) {
    order_[i] = i;
    const Triangle& t = triangles_[i];
    centroids[i] = t.a + (t.edge1 + t.edge2) / 3.0;
  }
  nodes_.clear();
  nodes_.reserve(2 * (count / kLeafSize + 1));
  BuildNode(0, count, centroids, 0);
}

uint32_t MeshSurface::BuildNode(uint32_t begin, uint32_t end, std::vector<dvec3>& centroids, int depth) {
  const uint32_t index = static_cast<uint32_t>(nodes_.size());
  nodes_.emplace_back();
  dvec3 lo(std::numeric_limits<double>::infinity());
  dvec3 hi(-std::numeric_limits<double>::infinity());
  dvec3 clo = lo;
  dvec3 chi = hi;
  for (uint32_t i = begin; i < end; ++i) {
    const Triangle& t = triangles_[order_[i]];
    for (const dvec3& v : {t.a, t.a + t.edge1, t.a + t.edge2}) {
      lo = glm::min(lo, v);
      hi = glm::max(hi, v);
    }
    clo = glm::min(clo, centroids[order_[i]]);
    chi = glm::max(chi, centroids[order_[i]]);
  }
  nodes_[index].lo = lo;
  nodes_[index].hi = hi;
  const dvec3 extent = chi - clo;
  if (end - begin <= kLeafSize || depth >= kMaxDepth || (extent.x <= 0 && extent.y <= 0 && extent.z <= 0)) {
    nodes_[index].first = begin;
    nodes_[index].count = end - begin;
    return index;
  }
  const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
  const uint32_t middle = begin + (end - begin) / 2;
  std::nth_element(
      order_.begin() + begin, order_.begin() + middle, order_.begin() + end, [&](uint32_t a, uint32_t b) {
        return centroids[a][axis] < centroids[b][axis] || (centroids[a][axis] == centroids[b][axis] && a < b);
      });
  BuildNode(begin, middle, centroids, depth + 1);
  const uint32_t second = BuildNode(middle, end, centroids, depth + 1);
  nodes_[index].first = second;
  nodes_[index].count = 0;
  return index;
}

bool MeshSurface::FirstHit(const Ray& ray, Hit& out) const {
  const dvec3 inverse = 1.0 / ray.direction;
  double best = std::numeric_limits<double>::infinity();
  uint32_t bestTriangle = 0;
  uint32_t stack[kStackSize];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Node& node = nodes_[stack[--top]];
    if (EnterBox(node.lo, node.hi, ray.origin, inverse, best) == std::numeric_limits<double>::infinity()) {
      continue;
    }
    if (node.count == 0) {
      const uint32_t near = static_cast<uint32_t>(&node - nodes_.data()) + 1;
      const uint32_t far = node.first;
      // Visit the nearer child first so that its hits shrink the search.
      const double tNear = EnterBox(nodes_[near].lo, nodes_[near].hi, ray.origin, inverse, best);
      const double tFar = EnterBox(nodes_[far].lo, nodes_[far].hi, ray.origin, inverse, best);
      if (tNear <= tFar) {
        stack[top++] = far;
        stack[top++] = near;
      } else {
        stack[top++] = near;
        stack[top++] = far;
      }
      continue;
    }
    for (uint32_t i = node.first; i < node.first + node.count; ++i) {
      const Triangle& tri = triangles_[order_[i]];
      const dvec3 p = glm::cross(ray.direction, tri.edge2);
      const double det = glm::dot(tri.edge1, p);
      if (det == 0) {
        continue;
      }
      const double inv = 1.0 / det;
      const dvec3 s = ray.origin - tri.a;
      const double u = glm::dot(s, p) * inv;
      if (u < 0 || u > 1) {
        continue;
      }
      const dvec3 q = glm::cross(s, tri.edge1);
      const double v = glm::dot(ray.direction, q) * inv;
      if (v < 0 || u + v > 1) {
        continue;
      }
      const double t = glm::dot(tri.edge2, q) * inv;
      if (t > kMinT && t < best) {
        best = t;
        bestTriangle = order_[i];
      }
    }
  }
  if (best == std::numeric_limits<double>::infinity()) {
    return false;
  }
  out.t = best;
  out.point = ray.origin + best * ray.direction;
  out.normal = triangles_[bestTriangle].normal;
  out.front = true;
  return true;
}

dvec3 MeshSurface::NormalAt(const dvec3& point) const {
  // The triangle nearest to the point among those whose boxes hold it.
  const double slack = 1e-7;
  double bestDistance = std::numeric_limits<double>::infinity();
  dvec3 normal(0, 0, 1);
  uint32_t stack[kStackSize];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const uint32_t index = stack[--top];
    const Node& node = nodes_[index];
    if (glm::any(glm::lessThan(point, node.lo - slack)) ||
        glm::any(glm::greaterThan(point, node.hi + slack))) {
      continue;
    }
    if (node.count == 0) {
      stack[top++] = node.first;
      stack[top++] = index + 1;
      continue;
    }
    for (uint32_t i = node.first; i < node.first + node.count; ++i) {
      const Triangle& tri = triangles_[order_[i]];
      if (tri.normal == dvec3(0)) {
        continue;
      }
      const dvec3 w = point - tri.a;
      const double distance = std::abs(glm::dot(w, tri.normal));
      // Barycentric coordinates of the point's foot on the triangle's plane.
      const double d00 = glm::dot(tri.edge1, tri.edge1);
      const double d01 = glm::dot(tri.edge1, tri.edge2);
      const double d11 = glm::dot(tri.edge2, tri.edge2);
      const double d20 = glm::dot(w, tri.edge1);
      const double d21 = glm::dot(w, tri.edge2);
      const double denom = d00 * d11 - d01 * d01;
      const double u = (d11 * d20 - d01 * d21) / denom;
      const double v = (d00 * d21 - d01 * d20) / denom;
      const double tolerance = 1e-6;
      if (u < -tolerance || v < -tolerance || u + v > 1 + tolerance) {
        continue;
      }
      if (distance < bestDistance) {
        bestDistance = distance;
        normal = tri.normal;
      }
    }
  }
  return normal;
}

}  // namespace sim
