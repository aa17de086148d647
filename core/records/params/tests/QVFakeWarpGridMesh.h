#pragma once
// A mesh for the tests of resize requests: it rebuilds a grid by resampling
// it through its corners, which keeps a grid of straight lines exactly, and
// notes how it was built.

#include <cstdint>
#include <memory>
#include <new>

#include "core/records/params/QVWarpGrid.h"
#include "core/records/params/QVWarpGridMesh.h"

namespace qvtest {

struct MeshCalls {
  int builds = 0;
  int rebuilds = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t further = 0;
};

inline MeshCalls& LastMeshCalls() {
  static MeshCalls calls;
  return calls;
}

class ResamplingMesh final : public SQVWarpGridMesh {
 public:
  void Init() noexcept override { built_ = false; }
  int Build(const SQVWarpGrid& grid, uint32_t width, uint32_t height, uint32_t further) noexcept override {
    if (grid.tPtTopo != kQVPtTopoRegular || grid.tPtInterpolate > 2 || grid.qPtRows < 2 || grid.qPtCols < 2 ||
        grid.points.count < 4) {
      return 0;
    }
    MeshCalls& calls = LastMeshCalls();
    ++calls.builds;
    calls.width = width;
    calls.height = height;
    calls.further = further;
    built_ = true;
    return 1;
  }
  int RebuildGrid(SQVWarpGrid& grid, int32_t columns, int32_t change) noexcept override {
    if (!built_) return 0;
    ++LastMeshCalls().rebuilds;
    const int64_t rows = int64_t{grid.qPtRows} + (columns != 0 ? 0 : change);
    const int64_t cols = int64_t{grid.qPtCols} + (columns != 0 ? change : 0);
    const int32_t interpolation = grid.tPtInterpolate;
    const int32_t extrapolation = grid.tPtExtrapolate;
    const int result = grid.ResampleByTexture(static_cast<uint32_t>(rows), static_cast<uint32_t>(cols));
    grid.tPtInterpolate = interpolation;
    grid.tPtExtrapolate = extrapolation;
    return result;
  }
  void FreeWarpGridMeshBuffers() noexcept override { built_ = false; }

  static std::unique_ptr<SQVWarpGridMesh> Make() noexcept {
    return std::unique_ptr<SQVWarpGridMesh>(new (std::nothrow) ResamplingMesh());
  }

 private:
  bool built_ = false;
};

// Installs the resampling mesh for the scope.
class ScopedResamplingMesh {
 public:
  ScopedResamplingMesh() : previous_(QVSetWarpGridMeshMaker(&ResamplingMesh::Make)) { LastMeshCalls() = {}; }
  ~ScopedResamplingMesh() { QVSetWarpGridMeshMaker(previous_); }
  ScopedResamplingMesh(const ScopedResamplingMesh&) = delete;
  ScopedResamplingMesh& operator=(const ScopedResamplingMesh&) = delete;

 private:
  FQVMakeWarpGridMesh previous_;
};

}  // namespace qvtest
