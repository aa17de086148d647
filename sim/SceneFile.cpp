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

// Thrown inside the reader only; ParseScene turns it into a message.
struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Refuse(const std::string& path, const std::string& message) {
  throw ReadError(path + ": " + message);
}

// Reads the keys of one JSON object, remembering which were asked for so that
// Finish() can refuse the rest.
class ObjectReader {
 public:
  ObjectReader(const json& value, std::string path) : value_(value), path_(std::move(path)) {
    if (!value.is_object()) {
      Refuse(path_, "must be an object");
    }
  }

  std::string Path(const std::string& key) const { return path_.empty() ? key : path_ + "." + key; }
  bool Has(const std::string& key) {
    known_.insert(key);
    return value_.contains(key);
  }
  const json& Get(const std::string& key) {
    if (!Has(key)) {
      Refuse(Path(key), "required key is missing");
    }
    return value_.at(key);
  }

  double Number(const std::string& key) { return AsNumber(Get(key), Path(key)); }
  double Number(const std::string& key, double fallback) { return Has(key) ? Number(key) : fallback; }
  int64_t Integer(const std::string& key) { return AsInteger(Get(key), Path(key)); }
  int64_t Integer(const std::string& key, int64_t fallback) { return Has(key) ? Integer(key) : fallback; }
  int32_t Integer32(const std::string& key) { return ToInt32(Integer(key), Path(key)); }
  int32_t Integer32(const std::string& key, int32_t fallback) { return Has(key) ? Integer32(key) : fallback; }
  bool Boolean(const std::string& key, bool fallback) {
    if (!Has(key)) {
      return fallback;
    }
    const json& v = value_.at(key);
    if (!v.is_boolean()) {
      Refuse(Path(key), "must be true or false");
    }
    return v.get<bool>();
  }
  std::string Text(const std::string& key, const std::string& fallback) {
    if (!Has(key)) {
      return fallback;
    }
    const json& v = value_.at(key);
    if (!v.is_string()) {
      Refuse(Path(key), "must be a string");
    }
    std::string s = v.get<std::string>();
    if (s.size() > 4096) {
      Refuse(Path(key), "is longer than 4096 bytes");
    }
    return s;
  }
  Vec3 ReadVec3(const std::string& key) {
    const auto v = Numbers(Get(key), Path(key), 3);
    return {v[0], v[1], v[2]};
  }
  Vec2 ReadVec2(const std::string& key) {
    const auto v = Numbers(Get(key), Path(key), 2);
    return {v[0], v[1]};
  }
  // Three channel values, or one number for all three.
  std::array<double, 3> Rgb(const std::string& key, const std::array<double, 3>& fallback) {
    if (!Has(key)) {
      return fallback;
    }
    const json& v = value_.at(key);
    if (v.is_number()) {
      const double x = AsNumber(v, Path(key));
      return {x, x, x};
    }
    const auto n = Numbers(v, Path(key), 3);
    return {n[0], n[1], n[2]};
  }

  void Finish() const {
    for (const auto& item : value_.items()) {
      if (!known_.count(item.key())) {
        Refuse(Path(item.key()), "unknown key");
      }
    }
  }

  static double AsNumber(const json& v, const std::string& path) {
    if (!v.is_number()) {
      Refuse(path, "must be a number");
    }
    const double x = v.get<double>();
    if (!std::isfinite(x)) {
      Refuse(path, "must be finite");
    }
    return x;
  }
  static int64_t AsInteger(const json& v, const std::string& path) {
    if (v.is_number_unsigned()) {
      const uint64_t u = v.get<uint64_t>();
      if (u > static_cast<uint64_t>(INT64_MAX)) {
        Refuse(path, "is too large");
      }
      return static_cast<int64_t>(u);
    }
    if (!v.is_number_integer()) {
      Refuse(path, "must be an integer");
    }
    return v.get<int64_t>();
  }
  static int32_t ToInt32(int64_t x, const std::string& path) {
    if (x < INT32_MIN || x > INT32_MAX) {
      Refuse(path, "must be an integer in " + std::to_string(INT32_MIN) + ".." + std::to_string(INT32_MAX) +
                       " (got " + std::to_string(x) + ")");
    }
    return static_cast<int32_t>(x);
  }
  static std::vector<double> Numbers(const json& v, const std::string& path, size_t count) {
    if (!v.is_array() || v.size() != count) {
      Refuse(path, "must be an array of " + std::to_string(count) + " numbers");
    }
    std::vector<double> out;
    for (size_t i = 0; i < count; ++i) {
      out.push_back(AsNumber(v[i], path + "[" + std::to_string(i) + "]"));
    }
    return out;
  }

 private:
  const json& value_;
  std::string path_;
  std::set<std::string> known_;
};

Pose ReadPose(ObjectReader& parent, const std::string& key, bool device) {
  const json& value = parent.Get(key);
  ObjectReader r(value, parent.Path(key));
  Pose pose;
  pose.position = r.ReadVec3("position");
  if (r.Has("rotation")) {
    ObjectReader rot(value.at("rotation"), r.Path("rotation"));
    Rotation rotation;
    rotation.yaw = rot.Number("yaw", 0);
    rotation.pitch = rot.Number("pitch", 0);
    rotation.roll = rot.Number("roll", 0);
    rot.Finish();
    pose.rotation = rotation;
  }
  if (device && r.Has("lookAt")) {
    LookAt look;
    look.target = r.ReadVec3("lookAt");
    if (r.Has("up")) {
      look.up = r.ReadVec3("up");
    }
    pose.lookAt = look;
  }
  if (pose.rotation && pose.lookAt) {
    Refuse(parent.Path(key), "give either rotation or lookAt, not both");
  }
  r.Finish();
  return pose;
}

void ReadIntrinsics(ObjectReader& r, Intrinsics& in) {
  if (r.Has("focal")) {
    in.focal = r.ReadVec2("focal");
  }
  if (r.Has("throwRatio")) {
    in.throwRatio = r.Number("throwRatio");
  }
  if (r.Has("principalPoint")) {
    in.principalPoint = r.ReadVec2("principalPoint");
  }
  if (r.Has("lensShift")) {
    in.lensShift = r.ReadVec2("lensShift");
  }
}

void ReadMesh(ObjectReader& r, const json& screen, const std::filesystem::path& baseDir, MeshShape& mesh) {
  const bool hasObj = r.Has("obj");
  const bool hasInline = r.Has("vertices") || r.Has("triangles");
  if (hasObj == hasInline) {
    Refuse(r.Path(hasObj ? "obj" : "vertices"), "give either obj or vertices with triangles");
  }
  if (hasObj) {
    mesh.objFile = r.Text("obj", "");
    const std::filesystem::path relative(mesh.objFile);
    // The path comes from the file's content: confined to the scene's folder.
    bool confined = !mesh.objFile.empty() && relative.is_relative() && !relative.has_root_name();
    for (const auto& part : relative) {
      confined = confined && part != "..";
    }
    if (!confined) {
      Refuse(r.Path("obj"), "must be a relative path inside the scene's folder");
    }
    std::string message;
    if (!LoadObj(baseDir / relative, mesh.vertices, mesh.triangles, &message)) {
      Refuse(r.Path("obj"), message);
    }
    return;
  }
  const json& vertices = r.Get("vertices");
  const json& triangles = r.Get("triangles");
  if (!vertices.is_array() || static_cast<int64_t>(vertices.size()) > limits::kMaxMeshVertices) {
    Refuse(r.Path("vertices"),
           "must be an array of at most " + std::to_string(limits::kMaxMeshVertices) + " points");
  }
  if (!triangles.is_array() || static_cast<int64_t>(triangles.size()) > limits::kMaxMeshTriangles) {
    Refuse(r.Path("triangles"),
           "must be an array of at most " + std::to_string(limits::kMaxMeshTriangles) + " index triples");
  }
  mesh.vertices.reserve(vertices.size());
  for (size_t i = 0; i < vertices.size(); ++i) {
    const auto v = ObjectReader::Numbers(vertices[i], r.Path("vertices") + "[" + std::to_string(i) + "]", 3);
    mesh.vertices.push_back({v[0], v[1], v[2]});
  }
  mesh.triangles.reserve(triangles.size());
  for (size_t i = 0; i < triangles.size(); ++i) {
    const std::string path = r.Path("triangles") + "[" + std::to_string(i) + "]";
    const json& t = triangles[i];
    if (!t.is_array() || t.size() != 3) {
      Refuse(path, "must be an array of 3 vertex indices");
    }
    std::array<int32_t, 3> tri{};
    for (int k = 0; k < 3; ++k) {
      const std::string p = path + "[" + std::to_string(k) + "]";
      const int64_t index = ObjectReader::AsInteger(t[k], p);
      if (index < 0 || index >= static_cast<int64_t>(vertices.size())) {
        Refuse(p, "vertex index " + std::to_string(index) + " out of range (" +
                      std::to_string(vertices.size()) + " vertices)");
      }
      tri[k] = static_cast<int32_t>(index);
    }
    mesh.triangles.push_back(tri);
  }
  (void)screen;
}

Screen ReadScreen(ObjectReader& parent, const std::filesystem::path& baseDir) {
  const json& value = parent.Get("screen");
  ObjectReader r(value, "screen");
  Screen s;
  const std::string kind = r.Text("kind", "");
  if (kind == "plane") {
    s.kind = ScreenKind::kPlane;
    s.plane.width = r.Number("width");
    s.plane.height = r.Number("height");
  } else if (kind == "cylinder") {
    s.kind = ScreenKind::kCylinder;
    s.cylinder.radius = r.Number("radius");
    s.cylinder.height = r.Number("height");
    s.cylinder.startAngle = r.Number("startAngle");
    s.cylinder.endAngle = r.Number("endAngle");
  } else if (kind == "dome") {
    s.kind = ScreenKind::kDome;
    s.dome.radius = r.Number("radius");
    s.dome.tilt = r.Number("tilt", 0);
    s.dome.cutAngle = r.Number("cutAngle");
  } else if (kind == "mesh") {
    s.kind = ScreenKind::kMesh;
    ReadMesh(r, value, baseDir, s.mesh);
  } else {
    Refuse("screen.kind", "must be one of plane, cylinder, dome, mesh");
  }
  s.pose = ReadPose(r, "pose", false);
  s.albedo = r.Number("albedo", 1.0);
  r.Finish();
  return s;
}

Projector ReadProjector(const json& value, const std::string& path, size_t index) {
  ObjectReader r(value, path);
  Projector p;
  p.name = r.Text("name", "Projector " + std::to_string(index + 1));
  p.width = r.Integer32("width");
  p.height = r.Integer32("height");
  p.refreshRate = r.Number("refreshRate", p.refreshRate);
  p.pose = ReadPose(r, "pose", true);
  ReadIntrinsics(r, p.intrinsics);
  p.gamma = r.Rgb("gamma", p.gamma);
  p.blackLeak = r.Number("blackLeak", p.blackLeak);
  p.peak = r.Number("peak", p.peak);
  p.whitePoint = r.Rgb("whitePoint", p.whitePoint);
  p.falloff = r.Number("falloff", p.falloff);
  r.Finish();
  return p;
}

Camera ReadCamera(ObjectReader& parent) {
  ObjectReader r(parent.Get("camera"), "camera");
  Camera c;
  c.name = r.Text("name", c.name);
  c.width = r.Integer32("width");
  c.height = r.Integer32("height");
  c.pose = ReadPose(r, "pose", true);
  ReadIntrinsics(r, c.intrinsics);
  if (r.Has("lens")) {
    ObjectReader lens(parent.Get("camera").at("lens"), "camera.lens");
    const std::string model = lens.Text("model", "pinhole");
    if (model == "pinhole") {
      c.lens.model = LensModel::kPinhole;
      c.lens.k1 = lens.Number("k1", 0);
      c.lens.k2 = lens.Number("k2", 0);
      c.lens.k3 = lens.Number("k3", 0);
      c.lens.p1 = lens.Number("p1", 0);
      c.lens.p2 = lens.Number("p2", 0);
    } else if (model == "fisheye") {
      c.lens.model = LensModel::kFisheye;
      c.lens.k1 = lens.Number("k1", 0);
      c.lens.k2 = lens.Number("k2", 0);
      c.lens.k3 = lens.Number("k3", 0);
      c.lens.k4 = lens.Number("k4", 0);
    } else {
      Refuse("camera.lens.model", "must be pinhole or fisheye");
    }
    lens.Finish();
  }
  c.exposure = r.Number("exposure", c.exposure);
  c.gain = r.Number("gain", c.gain);
  c.whiteBalance = r.Rgb("whiteBalance", c.whiteBalance);
  c.readNoise = r.Number("readNoise", c.readNoise);
  c.shotNoise = r.Number("shotNoise", c.shotNoise);
  c.blur = r.Number("blur", c.blur);
  c.vignetting = r.Number("vignetting", c.vignetting);
  c.responseGamma = r.Number("responseGamma", c.responseGamma);
  c.frameRate = r.Number("frameRate", c.frameRate);
  c.latency = r.Number("latency", c.latency);
  c.jitter = r.Number("jitter", c.jitter);
  c.mixFrames = r.Boolean("mixFrames", c.mixFrames);
  r.Finish();
  return c;
}

Scene ReadScene(const json& root, const std::filesystem::path& baseDir) {
  ObjectReader r(root, "");
  Scene s;
  s.version = r.Integer32("version");
  // Checked first: a newer file may use keys this reader does not know.
  if (s.version != kSceneVersion) {
    Refuse("version",
           "must be " + std::to_string(kSceneVersion) + " (got " + std::to_string(s.version) + ")");
  }
  if (r.Has("seed")) {
    const json& seed = root.at("seed");
    if (!seed.is_number_unsigned() && !(seed.is_number_integer() && seed.get<int64_t>() >= 0)) {
      Refuse("seed", "must be a non-negative integer");
    }
    s.seed = seed.get<uint64_t>();
  }
  s.subsamples = r.Integer32("subsamples", s.subsamples);
  s.ambient = r.Number("ambient", s.ambient);
  s.screen = ReadScreen(r, baseDir);
  const json& projectors = r.Get("projectors");
  if (!projectors.is_array() || projectors.empty() ||
      static_cast<int64_t>(projectors.size()) > limits::kMaxProjectors) {
    Refuse("projectors", "must be an array of 1.." + std::to_string(limits::kMaxProjectors) + " projectors");
  }
  for (size_t i = 0; i < projectors.size(); ++i) {
    s.projectors.push_back(ReadProjector(projectors[i], "projectors[" + std::to_string(i) + "]", i));
  }
  s.camera = ReadCamera(r);
  if (r.Has("operatorMonitor")) {
    ObjectReader m(root.at("operatorMonitor"), "operatorMonitor");
    s.operatorMonitor.width = m.Integer32("width");
    s.operatorMonitor.height = m.Integer32("height");
    s.operatorMonitor.refreshRate = m.Number("refreshRate", s.operatorMonitor.refreshRate);
    m.Finish();
  }
  r.Finish();
  return s;
}

ordered_json Vec(const Vec3& v) { return ordered_json::array({v.x, v.y, v.z}); }
ordered_json Vec(const Vec2& v) { return ordered_json::array({v.x, v.y}); }
ordered_json Vec(const std::array<double, 3>& v) { return ordered_json::array({v[0], v[1], v[2]}); }

ordered_json WritePose(const Pose& pose) {
  ordered_json j;
  j["position"] = Vec(pose.position);
  if (pose.rotation) {
    j["rotation"] = {
        {"yaw", pose.rotation->yaw}, {"pitch", pose.rotation->pitch}, {"roll", pose.rotation->roll}};
  }
  if (pose.lookAt) {
    j["lookAt"] = Vec(pose.lookAt->target);
    j["up"] = Vec(pose.lookAt->up);
  }
  return j;
}

void WriteIntrinsics(ordered_json& j, const Intrinsics& in) {
  if (in.focal) j["focal"] = Vec(*in.focal);
  if (in.throwRatio) j["throwRatio"] = *in.throwRatio;
  if (in.principalPoint) j["principalPoint"] = Vec(*in.principalPoint);
  j["lensShift"] = Vec(in.lensShift);
}

ordered_json WriteScreen(const Screen& s) {
  ordered_json j;
  switch (s.kind) {
    case ScreenKind::kPlane:
      j["kind"] = "plane";
      j["width"] = s.plane.width;
      j["height"] = s.plane.height;
      break;
    case ScreenKind::kCylinder:
      j["kind"] = "cylinder";
      j["radius"] = s.cylinder.radius;
      j["height"] = s.cylinder.height;
      j["startAngle"] = s.cylinder.startAngle;
      j["endAngle"] = s.cylinder.endAngle;
      break;
    case ScreenKind::kDome:
      j["kind"] = "dome";
      j["radius"] = s.dome.radius;
      j["tilt"] = s.dome.tilt;
      j["cutAngle"] = s.dome.cutAngle;
      break;
    case ScreenKind::kMesh:
      j["kind"] = "mesh";
      if (!s.mesh.objFile.empty()) {
        j["obj"] = s.mesh.objFile;
      } else {
        ordered_json vertices = ordered_json::array();
        for (const Vec3& v : s.mesh.vertices) vertices.push_back(Vec(v));
        ordered_json triangles = ordered_json::array();
        for (const auto& t : s.mesh.triangles) triangles.push_back({t[0], t[1], t[2]});
        j["vertices"] = std::move(vertices);
        j["triangles"] = std::move(triangles);
      }
      break;
  }
  j["pose"] = WritePose(s.pose);
  j["albedo"] = s.albedo;
  return j;
}

}  // namespace

bool ParseScene(std::string_view text, const std::filesystem::path& baseDir, Scene& out, std::string* error) {
  try {
    if (static_cast<int64_t>(text.size()) > limits::kMaxSceneFileBytes) {
      throw ReadError("scene file is larger than " + std::to_string(limits::kMaxSceneFileBytes) + " bytes");
    }
    const json root = json::parse(text.begin(), text.end(), nullptr, true, false);
    Scene scene = ReadScene(root, baseDir);
    std::string message;
    if (!CheckScene(scene, &message)) {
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

bool LoadScene(const std::filesystem::path& file, Scene& out, std::string* error) {
  std::string text;
  if (!ReadBoundedFile(file, limits::kMaxSceneFileBytes, text, error)) return false;
  std::string message;
  if (!ParseScene(text, file.parent_path(), out, &message)) {
    if (error) *error = file.string() + ": " + message;
    return false;
  }
  return true;
}

std::string FormatScene(const Scene& s) {
  ordered_json j;
  j["version"] = s.version;
  j["seed"] = s.seed;
  j["subsamples"] = s.subsamples;
  j["ambient"] = s.ambient;
  j["screen"] = WriteScreen(s.screen);
  ordered_json projectors = ordered_json::array();
  for (const Projector& p : s.projectors) {
    ordered_json pj;
    pj["name"] = p.name;
    pj["width"] = p.width;
    pj["height"] = p.height;
    pj["refreshRate"] = p.refreshRate;
    pj["pose"] = WritePose(p.pose);
    WriteIntrinsics(pj, p.intrinsics);
    pj["gamma"] = Vec(p.gamma);
    pj["blackLeak"] = p.blackLeak;
    pj["peak"] = p.peak;
    pj["whitePoint"] = Vec(p.whitePoint);
    pj["falloff"] = p.falloff;
    projectors.push_back(std::move(pj));
  }
  j["projectors"] = std::move(projectors);
  const Camera& c = s.camera;
  ordered_json cj;
  cj["name"] = c.name;
  cj["width"] = c.width;
  cj["height"] = c.height;
  cj["pose"] = WritePose(c.pose);
  WriteIntrinsics(cj, c.intrinsics);
  if (c.lens.model == LensModel::kFisheye) {
    cj["lens"] = {
        {"model", "fisheye"}, {"k1", c.lens.k1}, {"k2", c.lens.k2}, {"k3", c.lens.k3}, {"k4", c.lens.k4}};
  } else {
    cj["lens"] = {{"model", "pinhole"}, {"k1", c.lens.k1}, {"k2", c.lens.k2},
                  {"k3", c.lens.k3},    {"p1", c.lens.p1}, {"p2", c.lens.p2}};
  }
  cj["exposure"] = c.exposure;
  cj["gain"] = c.gain;
  cj["whiteBalance"] = Vec(c.whiteBalance);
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

bool SaveScene(const std::filesystem::path& file, const Scene& scene, std::string* error) {
  // Written beside the target and renamed over it, so a failed write leaves
  // the previous file as it was.
  const std::filesystem::path temporary = file.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    const std::string text = FormatScene(scene);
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
