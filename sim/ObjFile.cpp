#include "sim/ObjFile.h"

#include <charconv>
#include <cmath>
#include <fstream>

namespace sim {

namespace {

std::string_view NextToken(std::string_view& line) {
  size_t start = line.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  line.remove_prefix(start);
  size_t end = line.find_first_of(" \t\r");
  std::string_view token = line.substr(0, end);
  line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  return token;
}

bool ParseDouble(std::string_view token, double& out) {
  const char* end = token.data() + token.size();
  auto [ptr, ec] = std::from_chars(token.data(), end, out);
  return ec == std::errc() && ptr == end && std::isfinite(out);
}

}  // namespace

bool ParseObj(std::string_view text, std::vector<Vec3>& vertices,
              std::vector<std::array<int32_t, 3>>& triangles, std::string* error) {
  vertices.clear();
  triangles.clear();
  int64_t lineNumber = 0;
  auto fail = [&](const std::string& message) {
    if (error) *error = "line " + std::to_string(lineNumber) + ": " + message;
    vertices.clear();
    triangles.clear();
    return false;
  };
  std::vector<int32_t> face;
  while (!text.empty()) {
    ++lineNumber;
    const size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    const std::string_view keyword = NextToken(line);
    if (keyword.empty() || keyword.front() == '#') {
      continue;
    }
    if (keyword == "v") {
      if (static_cast<int64_t>(vertices.size()) >= limits::kMaxMeshVertices) {
        return fail("more than " + std::to_string(limits::kMaxMeshVertices) + " vertices");
      }
      double c[3];
      for (double& value : c) {
        if (!ParseDouble(NextToken(line), value)) {
          return fail("a vertex needs three finite numbers");
        }
      }
      // An optional fourth (w) coordinate is allowed and ignored.
      const std::string_view w = NextToken(line);
      double ignored = 0;
      if ((!w.empty() && !ParseDouble(w, ignored)) || !NextToken(line).empty()) {
        return fail("a vertex needs three finite numbers");
      }
      vertices.push_back({c[0], c[1], c[2]});
    } else if (keyword == "f") {
      face.clear();
      for (std::string_view token = NextToken(line); !token.empty(); token = NextToken(line)) {
        const std::string_view number = token.substr(0, token.find('/'));
        int64_t index = 0;
        auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), index);
        if (ec != std::errc() || ptr != number.data() + number.size() || index == 0) {
          return fail("bad face index '" + std::string(token) + "'");
        }
        const int64_t count = static_cast<int64_t>(vertices.size());
        const int64_t zeroBased = index > 0 ? index - 1 : count + index;
        if (zeroBased < 0 || zeroBased >= count) {
          return fail("face index " + std::to_string(index) + " out of range (" + std::to_string(count) +
                      " vertices so far)");
        }
        face.push_back(static_cast<int32_t>(zeroBased));
        if (face.size() > 4096) {
          return fail("face with more than 4096 corners");
        }
      }
      if (face.size() < 3) {
        return fail("a face needs at least three corners");
      }
      if (static_cast<int64_t>(triangles.size() + face.size() - 2) > limits::kMaxMeshTriangles) {
        return fail("more than " + std::to_string(limits::kMaxMeshTriangles) + " triangles");
      }
      for (size_t i = 1; i + 1 < face.size(); ++i) {
        triangles.push_back({face[0], face[i], face[i + 1]});
      }
    } else if (keyword == "vt" || keyword == "vn" || keyword == "vp" || keyword == "g" || keyword == "o" ||
               keyword == "s" || keyword == "usemtl" || keyword == "mtllib") {
      continue;
    } else {
      return fail("unsupported statement '" + std::string(keyword.substr(0, 32)) + "'");
    }
  }
  if (triangles.empty()) {
    return fail("no faces");
  }
  return true;
}

bool ReadBoundedFile(const std::filesystem::path& file, int64_t maxBytes, std::string& text, std::string* error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) {
    if (error) *error = "cannot read " + file.string() + ": " + ec.message();
    return false;
  }
  if (size > static_cast<uintmax_t>(maxBytes)) {
    if (error) *error = file.string() + " is larger than " + std::to_string(maxBytes) + " bytes";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  text.assign(size, '\0');
  if (!in.read(text.data(), static_cast<std::streamsize>(size))) {
    if (error) *error = "cannot read " + file.string();
    return false;
  }
  return true;
}

bool LoadObj(const std::filesystem::path& file, std::vector<Vec3>& vertices,
             std::vector<std::array<int32_t, 3>>& triangles, std::string* error) {
  std::string text;
  if (!ReadBoundedFile(file, limits::kMaxObjFileBytes, text, error)) return false;
  std::string message;
  if (!ParseObj(text, vertices, triangles, &message)) {
    if (error) *error = file.string() + ": " + message;
    return false;
  }
  return true;
}

}  // namespace sim
