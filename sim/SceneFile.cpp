// Scene files: strict JSON reading (every key known, every required key
// present, every value typed and bounded) and writing that reads back equal.

#include <charconv>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "sim/ObjFile.h"
#include "sim/Scene.h"

namespace sim {

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Thrown inside the reader only; parseScene turns it into a message.
struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void refuse(const std::string& path, const std::string& message) {
  throw ReadError(path + ": " + message);
}

// Reads the keys of one JSON object, remembering which were asked for so that
// finish() can refuse the rest.
class ObjectReader {
 public:
  ObjectReader(const json& value, std::string path) : value_(value), path_(std::move(path)) {
    if (!value.is_object()) {
      refuse(path_, "must be an object");
    }
  }

  std::string path(const std::string& key) const { return path_.empty() ? key : path_ + "." + key; }
  bool has(const std::string& key) {
    known_.insert(key);
    return value_.contains(key);
  }
  const json& get(const std::string& key) {
    if (!has(key)) {
      refuse(path(key), "required key is missing");
    }
    return value_.at(key);
  }

  double number(const std::string& key) { return asNumber(get(key), path(key)); }
  double number(const std::string& key, double fallback) { return has(key) ? number(key) : fallback; }
  int64_t integer(const std::string& key) { return asInteger(get(key), path(key)); }
  int64_t integer(const std::string& key, int64_t fallback) { return has(key) ? integer(key) : fallback; }
  int32_t integer32(const std::string& key) { return toInt32(integer(key), path(key)); }
  int32_t integer32(const std::string& key, int32_t fallback) { return has(key) ? integer32(key) : fallback; }
  bool boolean(const std::string& key, bool fallback) {
    if (!has(key)) {
      return fallback;
    }
    const json& v = value_.at(key);
    if (!v.is_boolean()) {
      refuse(path(key), "must be true or false");
    }
    return v.get<bool>();
  }
  std::string text(const std::string& key, const std::string& fallback) {
    if (!has(key)) {
      return fallback;
    }
    const json& v = value_.at(key);
    if (!v.is_string()) {
      refuse(path(key), "must be a string");
    }
    std::string s = v.get<std::string>();
    if (s.size() > 4096) {
      refuse(path(key), "is longer than 4096 bytes");
    }
    return s;
  }
  Vec3 vec3(const std::string& key) {
    const auto v = numbers(get(key), path(key), 3);
    return {v[0], v[1], v[2]};
  }
  Vec2 vec2(const std::string& key) {
    const auto v = numbers(get(key), path(key), 2);
    return {v[0], v[1]};
  }
  // Three channel values, or one number for all three.
  std::array<double, 3> rgb(const std::string& key, const std::array<double, 3>& fallback) {
    if (!has(key)) {
      return fallback;
    }
    const json& v = value_.at(key);
    if (v.is_number()) {
      const double x = asNumber(v, path(key));
      return {x, x, x};
    }
    const auto n = numbers(v, path(key), 3);
    return {n[0], n[1], n[2]};
  }

  void finish() const {
    for (const auto& item : value_.items()) {
      if (!known_.count(item.key())) {
        refuse(path(item.key()), "unknown key");
      }
    }
  }

  static double asNumber(const json& v, const std::string& path) {
    if (!v.is_number()) {
      refuse(path, "must be a number");
    }
    const double x = v.get<double>();
    if (!std::isfinite(x)) {
      refuse(path, "must be finite");
    }
    return x;
  }
  static int64_t asInteger(const json& v, const std::string& path) {
    if (v.is_number_unsigned()) {
      const uint64_t u = v.get<uint64_t>();
      if (u > static_cast<uint64_t>(INT64_MAX)) {
        refuse(path, "is too large");
      }
      return static_cast<int64_t>(u);
    }
    if (!v.is_number_integer()) {
      refuse(path, "must be an integer");
    }
    return v.get<int64_t>();
  }
  static int32_t toInt32(int64_t x, const std::string& path) {
    if (x < INT32_MIN || x > INT32_MAX) {
      refuse(path, "must be an integer in " + std::to_string(INT32_MIN) + ".." + std::to_string(INT32_MAX) +
                       " (got " + std::to_string(x) + ")");
    }
    return static_cast<int32_t>(x);
  }
  static std::vector<double> numbers(const json& v, const std::string& path, size_t count) {
    if (!v.is_array() || v.size() != count) {
      refuse(path, "must be an array of " + std::to_string(count) + " numbers");
    }
    std::vector<double> out;
    for (size_t i = 0; i < count; ++i) {
      out.push_back(asNumber(v[i], path + "[" + std::to_string(i) + "]"));
    }
    return out;
  }

 private:
  const json& value_;
  std::string path_;
  std::set<std::string> known_;
};

Pose readPose(ObjectReader& parent, const std::string& key, bool device) {
  const json& value = parent.get(key);
  ObjectReader r(value, parent.path(key));
  Pose pose;
  pose.position = r.vec3("position");
  if (r.has("rotation")) {
    ObjectReader rot(value.at("rotation"), r.path("rotation"));
    Rotation rotation;
    rotation.yaw = rot.number("yaw", 0);
    rotation.pitch = rot.number("pitch", 0);
    rotation.roll = rot.number("roll", 0);
    rot.finish();
    pose.rotation = rotation;
  }
  if (device && r.has("lookAt")) {
    LookAt look;
    look.target = r.vec3("lookAt");
    if (r.has("up")) {
      look.up = r.vec3("up");
    }
    pose.lookAt = look;
  }
  if (pose.rotation && pose.lookAt) {
    refuse(parent.path(key), "give either rotation or lookAt, not both");
  }
  r.finish();
  return pose;
}

void readIntrinsics(ObjectReader& r, Intrinsics& in) {
  if (r.has("focal")) {
    in.focal = r.vec2("focal");
  }
  if (r.has("throwRatio")) {
    in.throwRatio = r.number("throwRatio");
  }
  if (r.has("principalPoint")) {
    in.principalPoint = r.vec2("principalPoint");
  }
  if (r.has("lensShift")) {
    in.lensShift = r.vec2("lensShift");
  }
}

void readMesh(ObjectReader& r, const json& screen, const std::filesystem::path& baseDir, MeshShape& mesh) {
  const bool hasObj = r.has("obj");
  const bool hasInline = r.has("vertices") || r.has("triangles");
  if (hasObj == hasInline) {
    refuse(r.path(hasObj ? "obj" : "vertices"), "give either obj or vertices with triangles");
  }
  if (hasObj) {
    mesh.objFile = r.text("obj", "");
    const std::filesystem::path relative(mesh.objFile);
    // The path comes from the file's content: confined to the scene's folder.
    bool confined = !mesh.objFile.empty() && relative.is_relative() && !relative.has_root_name();
    for (const auto& part : relative) {
      confined = confined && part != "..";
    }
    if (!confined) {
      refuse(r.path("obj"), "must be a relative path inside the scene's folder");
    }
    std::string message;
    if (!loadObj(baseDir / relative, mesh.vertices, mesh.triangles, &message)) {
      refuse(r.path("obj"), message);
    }
    return;
  }
  const json& vertices = r.get("vertices");
  const json& triangles = r.get("triangles");
  if (!vertices.is_array() || static_cast<int64_t>(vertices.size()) > limits::kMaxMeshVertices) {
    refuse(r.path("vertices"),
           "must be an array of at most " + std::to_string(limits::kMaxMeshVertices) + " points");
  }
  if (!triangles.is_array() || static_cast<int64_t>(triangles.size()) > limits::kMaxMeshTriangles) {
    refuse(r.path("triangles"),
           "must be an array of at most " + std::to_string(limits::kMaxMeshTriangles) + " index triples");
  }
  mesh.vertices.reserve(vertices.size());
  for (size_t i = 0; i < vertices.size(); ++i) {
    const auto v = ObjectReader::numbers(vertices[i], r.path("vertices") + "[" + std::to_string(i) + "]", 3);
    mesh.vertices.push_back({v[0], v[1], v[2]});
  }
  mesh.triangles.reserve(triangles.size());
  for (size_t i = 0; i < triangles.size(); ++i) {
    const std::string path = r.path("triangles") + "[" + std::to_string(i) + "]";
    const json& t = triangles[i];
    if (!t.is_array() || t.size() != 3) {
      refuse(path, "must be an array of 3 vertex indices");
    }
    std::array<int32_t, 3> tri{};
    for (int k = 0; k < 3; ++k) {
      const std::string p = path + "[" + std::to_string(k) + "]";
      const int64_t index = ObjectReader::asInteger(t[k], p);
      if (index < 0 || index >= static_cast<int64_t>(vertices.size())) {
        refuse(p, "vertex index " + std::to_string(index) + " out of range (" +
                      std::to_string(vertices.size()) + " vertices)");
      }
      tri[k] = static_cast<int32_t>(index);
    }
    mesh.triangles.push_back(tri);
  }
  (void)screen;
}

Screen readScreen(ObjectReader& parent, const std::filesystem::path& baseDir) {
  const json& value = parent.get("screen");
  ObjectReader r(value, "screen");
  Screen s;
  const std::string kind = r.text("kind", "");
  if (kind == "plane") {
    s.kind = ScreenKind::Plane;
    s.plane.width = r.number("width");
    s.plane.height = r.number("height");
  } else if (kind == "cylinder") {
    s.kind = ScreenKind::Cylinder;
    s.cylinder.radius = r.number("radius");
    s.cylinder.height = r.number("height");
    s.cylinder.startAngle = r.number("startAngle");
    s.cylinder.endAngle = r.number("endAngle");
  } else if (kind == "dome") {
    s.kind = ScreenKind::Dome;
    s.dome.radius = r.number("radius");
    s.dome.tilt = r.number("tilt", 0);
    s.dome.cutAngle = r.number("cutAngle");
  } else if (kind == "mesh") {
    s.kind = ScreenKind::Mesh;
    readMesh(r, value, baseDir, s.mesh);
  } else {
    refuse("screen.kind", "must be one of plane, cylinder, dome, mesh");
  }
  s.pose = readPose(r, "pose", false);
  s.albedo = r.number("albedo", 1.0);
  r.finish();
  return s;
}

Projector readProjector(const json& value, const std::string& path, size_t index) {
  ObjectReader r(value, path);
  Projector p;
  p.name = r.text("name", "Projector " + std::to_string(index + 1));
  p.width = r.integer32("width");
  p.height = r.integer32("height");
  p.refreshRate = r.number("refreshRate", p.refreshRate);
  p.pose = readPose(r, "pose", true);
  readIntrinsics(r, p.intrinsics);
  p.gamma = r.rgb("gamma", p.gamma);
  p.blackLeak = r.number("blackLeak", p.blackLeak);
  p.peak = r.number("peak", p.peak);
  p.whitePoint = r.rgb("whitePoint", p.whitePoint);
  p.falloff = r.number("falloff", p.falloff);
  r.finish();
  return p;
}

Camera readCamera(ObjectReader& parent) {
  ObjectReader r(parent.get("camera"), "camera");
  Camera c;
  c.name = r.text("name", c.name);
  c.width = r.integer32("width");
  c.height = r.integer32("height");
  c.pose = readPose(r, "pose", true);
  readIntrinsics(r, c.intrinsics);
  if (r.has("lens")) {
    ObjectReader lens(parent.get("camera").at("lens"), "camera.lens");
    const std::string model = lens.text("model", "pinhole");
    if (model == "pinhole") {
      c.lens.model = LensModel::Pinhole;
      c.lens.k1 = lens.number("k1", 0);
      c.lens.k2 = lens.number("k2", 0);
      c.lens.k3 = lens.number("k3", 0);
      c.lens.p1 = lens.number("p1", 0);
      c.lens.p2 = lens.number("p2", 0);
    } else if (model == "fisheye") {
      c.lens.model = LensModel::Fisheye;
      c.lens.k1 = lens.number("k1", 0);
      c.lens.k2 = lens.number("k2", 0);
      c.lens.k3 = lens.number("k3", 0);
      c.lens.k4 = lens.number("k4", 0);
    } else {
      refuse("camera.lens.model", "must be pinhole or fisheye");
    }
    lens.finish();
  }
  c.exposure = r.number("exposure", c.exposure);
  c.gain = r.number("gain", c.gain);
  c.whiteBalance = r.rgb("whiteBalance", c.whiteBalance);
  c.readNoise = r.number("readNoise", c.readNoise);
  c.shotNoise = r.number("shotNoise", c.shotNoise);
  c.blur = r.number("blur", c.blur);
  c.vignetting = r.number("vignetting", c.vignetting);
  c.responseGamma = r.number("responseGamma", c.responseGamma);
  c.frameRate = r.number("frameRate", c.frameRate);
  c.latency = r.number("latency", c.latency);
  c.jitter = r.number("jitter", c.jitter);
  c.mixFrames = r.boolean("mixFrames", c.mixFrames);
  r.finish();
  return c;
}

Scene readScene(const json& root, const std::filesystem::path& baseDir) {
  ObjectReader r(root, "");
  Scene s;
  s.version = r.integer32("version");
  // Checked first: a newer file may use keys this reader does not know.
  if (s.version != kSceneVersion) {
    refuse("version",
           "must be " + std::to_string(kSceneVersion) + " (got " + std::to_string(s.version) + ")");
  }
  if (r.has("seed")) {
    const json& seed = root.at("seed");
    if (!seed.is_number_unsigned() && !(seed.is_number_integer() && seed.get<int64_t>() >= 0)) {
      refuse("seed", "must be a non-negative integer");
    }
    s.seed = seed.get<uint64_t>();
  }
  s.subsamples = r.integer32("subsamples", s.subsamples);
  s.ambient = r.number("ambient", s.ambient);
  s.screen = readScreen(r, baseDir);
  const json& projectors = r.get("projectors");
  if (!projectors.is_array() || projectors.empty() ||
      static_cast<int64_t>(projectors.size()) > limits::kMaxProjectors) {
    refuse("projectors", "must be an array of 1.." + std::to_string(limits::kMaxProjectors) + " projectors");
  }
  for (size_t i = 0; i < projectors.size(); ++i) {
    s.projectors.push_back(readProjector(projectors[i], "projectors[" + std::to_string(i) + "]", i));
  }
  s.camera = readCamera(r);
  if (r.has("operatorMonitor")) {
    ObjectReader m(root.at("operatorMonitor"), "operatorMonitor");
    s.operatorMonitor.width = m.integer32("width");
    s.operatorMonitor.height = m.integer32("height");
    s.operatorMonitor.refreshRate = m.number("refreshRate", s.operatorMonitor.refreshRate);
    m.finish();
  }
  r.finish();
  return s;
}

ordered_json vec(const Vec3& v) { return ordered_json::array({v.x, v.y, v.z}); }
ordered_json vec(const Vec2& v) { return ordered_json::array({v.x, v.y}); }
ordered_json vec(const std::array<double, 3>& v) { return ordered_json::array({v[0], v[1], v[2]}); }

ordered_json writePose(const Pose& pose) {
  ordered_json j;
  j["position"] = vec(pose.position);
  if (pose.rotation) {
    j["rotation"] = {
        {"yaw", pose.rotation->yaw}, {"pitch", pose.rotation->pitch}, {"roll", pose.rotation->roll}};
  }
  if (pose.lookAt) {
    j["lookAt"] = vec(pose.lookAt->target);
    j["up"] = vec(pose.lookAt->up);
  }
  return j;
}

void writeIntrinsics(ordered_json& j, const Intrinsics& in) {
  if (in.focal) j["focal"] = vec(*in.focal);
  if (in.throwRatio) j["throwRatio"] = *in.throwRatio;
  if (in.principalPoint) j["principalPoint"] = vec(*in.principalPoint);
  j["lensShift"] = vec(in.lensShift);
}

ordered_json writeScreen(const Screen& s) {
  ordered_json j;
  switch (s.kind) {
    case ScreenKind::Plane:
      j["kind"] = "plane";
      j["width"] = s.plane.width;
      j["height"] = s.plane.height;
      break;
    case ScreenKind::Cylinder:
      j["kind"] = "cylinder";
      j["radius"] = s.cylinder.radius;
      j["height"] = s.cylinder.height;
      j["startAngle"] = s.cylinder.startAngle;
      j["endAngle"] = s.cylinder.endAngle;
      break;
    case ScreenKind::Dome:
      j["kind"] = "dome";
      j["radius"] = s.dome.radius;
      j["tilt"] = s.dome.tilt;
      j["cutAngle"] = s.dome.cutAngle;
      break;
    case ScreenKind::Mesh:
      j["kind"] = "mesh";
      if (!s.mesh.objFile.empty()) {
        j["obj"] = s.mesh.objFile;
      } else {
        ordered_json vertices = ordered_json::array();
        for (const Vec3& v : s.mesh.vertices) vertices.push_back(vec(v));
        ordered_json triangles = ordered_json::array();
        for (const auto& t : s.mesh.triangles) triangles.push_back({t[0], t[1], t[2]});
        j["vertices"] = std::move(vertices);
        j["triangles"] = std::move(triangles);
      }
      break;
  }
  j["pose"] = writePose(s.pose);
  j["albedo"] = s.albedo;
  return j;
}

}  // namespace

bool parseScene(std::string_view text, const std::filesystem::path& baseDir, Scene& out, std::string* error) {
  try {
    if (static_cast<int64_t>(text.size()) > limits::kMaxSceneFileBytes) {
      throw ReadError("scene file is larger than " + std::to_string(limits::kMaxSceneFileBytes) + " bytes");
    }
    const json root = json::parse(text.begin(), text.end(), nullptr, true, false);
    Scene scene = readScene(root, baseDir);
    std::string message;
    if (!checkScene(scene, &message)) {
      throw ReadError(message);
    }
    out = std::move(scene);
    return true;
  } catch (const json::exception& e) {
    // Only the parser throws these: the reader checks types before converting.
    if (error) *error = std::string("not valid JSON: ") + e.what();
  } catch (const std::exception& e) {
    if (error) *error = e.what();
  }
  return false;
}

bool loadScene(const std::filesystem::path& file, Scene& out, std::string* error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) {
    if (error) *error = "cannot read " + file.string() + ": " + ec.message();
    return false;
  }
  if (size > static_cast<uintmax_t>(limits::kMaxSceneFileBytes)) {
    if (error)
      *error = file.string() + ": larger than " + std::to_string(limits::kMaxSceneFileBytes) + " bytes";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  std::string text(size, '\0');
  if (!in.read(text.data(), static_cast<std::streamsize>(size))) {
    if (error) *error = "cannot read " + file.string();
    return false;
  }
  std::string message;
  if (!parseScene(text, file.parent_path(), out, &message)) {
    if (error) *error = file.string() + ": " + message;
    return false;
  }
  return true;
}

std::string formatScene(const Scene& s) {
  ordered_json j;
  j["version"] = s.version;
  j["seed"] = s.seed;
  j["subsamples"] = s.subsamples;
  j["ambient"] = s.ambient;
  j["screen"] = writeScreen(s.screen);
  ordered_json projectors = ordered_json::array();
  for (const Projector& p : s.projectors) {
    ordered_json pj;
    pj["name"] = p.name;
    pj["width"] = p.width;
    pj["height"] = p.height;
    pj["refreshRate"] = p.refreshRate;
    pj["pose"] = writePose(p.pose);
    writeIntrinsics(pj, p.intrinsics);
    pj["gamma"] = vec(p.gamma);
    pj["blackLeak"] = p.blackLeak;
    pj["peak"] = p.peak;
    pj["whitePoint"] = vec(p.whitePoint);
    pj["falloff"] = p.falloff;
    projectors.push_back(std::move(pj));
  }
  j["projectors"] = std::move(projectors);
  const Camera& c = s.camera;
  ordered_json cj;
  cj["name"] = c.name;
  cj["width"] = c.width;
  cj["height"] = c.height;
  cj["pose"] = writePose(c.pose);
  writeIntrinsics(cj, c.intrinsics);
  if (c.lens.model == LensModel::Fisheye) {
    cj["lens"] = {
        {"model", "fisheye"}, {"k1", c.lens.k1}, {"k2", c.lens.k2}, {"k3", c.lens.k3}, {"k4", c.lens.k4}};
  } else {
    cj["lens"] = {{"model", "pinhole"}, {"k1", c.lens.k1}, {"k2", c.lens.k2},
                  {"k3", c.lens.k3},    {"p1", c.lens.p1}, {"p2", c.lens.p2}};
  }
  cj["exposure"] = c.exposure;
  cj["gain"] = c.gain;
  cj["whiteBalance"] = vec(c.whiteBalance);
  cj["readNoise"] = c.readNoise;
  cj["shotNoise"] = c.shotNoise;
  cj["blur"] = c.blur;
  cj["vignetting"] = c.vignetting;
  cj["responseGamma"] = c.responseGamma;
  cj["frameRate"] = c.frameRate;
  cj["latency"] = c.latency;
  cj["jitter"] = c.jitter;
  cj["mixFrames"] = c.mixFrames;
  j["camera"] = std::move(cj);
  j["operatorMonitor"] = {{"width", s.operatorMonitor.width},
                          {"height", s.operatorMonitor.height},
                          {"refreshRate", s.operatorMonitor.refreshRate}};
  return j.dump(2) + "\n";
}

bool saveScene(const std::filesystem::path& file, const Scene& scene, std::string* error) {
  // Written beside the target and renamed over it, so a failed write leaves
  // the previous file as it was.
  const std::filesystem::path temporary = file.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    const std::string text = formatScene(scene);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) {
      if (error) *error = "cannot write " + temporary.string();
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, file, ec);
  if (ec) {
    if (error) *error = "cannot replace " + file.string() + ": " + ec.message();
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace sim
