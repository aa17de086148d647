#pragma once
// The interpolation mesh of a regular warp grid, through which a grid is
// rebuilt with more or fewer rows or columns while keeping its warp. The
// rendering layer, built above the records, implements it and installs a
// maker here; until then every mesh is the stand-in, which cannot be built,
// so a request to resize a grid leaves its sizes as they are.

#include <cstdint>
#include <memory>

struct SQVWarpGrid;

// The output size and the further count the control-data form builds its
// meshes with.
inline constexpr uint32_t kQVWarpGridMeshWidth = 1280;
inline constexpr uint32_t kQVWarpGridMeshHeight = 1024;
inline constexpr uint32_t kQVWarpGridMeshFurther = 32;

class SQVWarpGridMesh {
 public:
  virtual ~SQVWarpGridMesh() = default;
  // An empty mesh.
  virtual void Init() noexcept = 0;
  // Builds the mesh of a regular grid for an output of width x height. 1, or
  // 0 when the grid is not regular (tPtTopo 2), its interpolation is above
  // 2, or it has fewer than 2 rows or columns or fewer than four points.
  virtual int Build(const SQVWarpGrid& grid, uint32_t width, uint32_t height, uint32_t further) noexcept = 0;
  // Rewrites the grid from the mesh with change more columns (columns
  // nonzero) or rows (columns 0), fewer when negative, evaluating the mesh
  // so that the warp stays. 1 on success.
  virtual int RebuildGrid(SQVWarpGrid& grid, int32_t columns, int32_t change) noexcept = 0;
  virtual void FreeWarpGridMeshBuffers() noexcept = 0;
};

// What stands in until the rendering layer installs its mesh: Build gives 0.
class CQVWarpGridMeshStandIn final : public SQVWarpGridMesh {
 public:
  void Init() noexcept override {}
  int Build(const SQVWarpGrid&, uint32_t, uint32_t, uint32_t) noexcept override { return 0; }
  int RebuildGrid(SQVWarpGrid&, int32_t, int32_t) noexcept override { return 0; }
  void FreeWarpGridMeshBuffers() noexcept override {}
};

// Makes one mesh; null when none can be had.
using FQVMakeWarpGridMesh = std::unique_ptr<SQVWarpGridMesh> (*)() noexcept;

// Installs the maker (null goes back to the stand-in) and returns the one it
// replaces.
FQVMakeWarpGridMesh QVSetWarpGridMeshMaker(FQVMakeWarpGridMesh maker) noexcept;
// A mesh from the installed maker, or the stand-in; null without memory.
std::unique_ptr<SQVWarpGridMesh> QVMakeWarpGridMesh() noexcept;
