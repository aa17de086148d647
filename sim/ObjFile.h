#pragma once
// Reader of the Wavefront OBJ subset a mesh screen needs: `v x y z` and
// `f a b c ...` (polygons are split into a fan; `a/b/c` forms use the vertex
// part; negative indices count back from the last vertex). Comments, blank
// lines and the attribute statements of common exporters (vt, vn, g, o, s,
// usemtl, mtllib) are skipped; anything else is refused.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sim/Scene.h"

namespace sim {

// Reads a whole text file of at most maxBytes into text. False with a
// message that names the file when it cannot be read or is larger.
bool ReadBoundedFile(const std::filesystem::path& file, int64_t maxBytes, std::string& text, std::string* error);

// Counts are bounded by limits::kMaxMeshVertices / kMaxMeshTriangles while
// reading, and indices are checked against the vertices read so far.
bool ParseObj(std::string_view text, std::vector<Vec3>& vertices,
              std::vector<std::array<int32_t, 3>>& triangles, std::string* error);
bool LoadObj(const std::filesystem::path& file, std::vector<Vec3>& vertices,
             std::vector<std::array<int32_t, 3>>& triangles, std::string* error);

}  // namespace sim
