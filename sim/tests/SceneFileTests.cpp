// Scene files: every fixture reads back equal after writing; bad files are
// refused with the JSON path of the fault; OBJ meshes are read strictly.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/testsupport/TestEnvironment.h"
#include "platform/testsupport/TestFiles.h"
#include "sim/ObjFile.h"
#include "sim/tests/TestScenes.h"

namespace sim {
namespace {

using json = nlohmann::json;
using platform::testsupport::WriteBytes;

std::filesystem::path TempFolder(const std::string& name) {
  const auto folder = platform::testsupport::ProcessTempRoot() / name;
  std::filesystem::create_directories(folder);
  return folder;
}

TEST(SceneFile, EveryFixtureReadsBackEqualAfterWriting) {
  int fixtures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(test::ScenesDir())) {
    if (entry.path().extension() != ".json") {
      continue;
    }
    ++fixtures;
    SCOPED_TRACE(entry.path().filename().string());
    Scene first;
    std::string error;
    ASSERT_TRUE(LoadScene(entry.path(), first, &error)) << error;
    const std::string text = FormatScene(first);
    Scene second;
    ASSERT_TRUE(ParseScene(text, test::ScenesDir(), second, &error)) << error;
    EXPECT_TRUE(first == second);
    EXPECT_EQ(FormatScene(second), text);
  }
  EXPECT_GE(fixtures, 4);
}

TEST(SceneFile, SavedSceneLoadsEqual) {
  Scene scene = test::PlaneScene();
  scene.camera.lens = Lens{LensModel::kFisheye, 0.01, -0.002, 0.0003, 0.1 / 3, 0, 0};
  scene.camera.intrinsics.focal = Vec2{400, 400.25};
  scene.projectors[0].pose.lookAt.reset();
  scene.projectors[0].pose.rotation = Rotation{0.1, -0.2, 1e-7};
  scene.seed = 18'000'000'000'000'000'000ull;
  scene.screen.kind = ScreenKind::kMesh;
  scene.screen.mesh.vertices = {{-1, -0.625, 0}, {1, -0.625, 0}, {1, 0.625, 0}, {-1, 0.625, 1.0 / 3}};
  scene.screen.mesh.triangles = {{0, 1, 2}, {0, 2, 3}};
  const auto file = TempFolder("saved") / "scene.json";
  std::string error;
  ASSERT_TRUE(CheckScene(scene, &error)) << error;
  ASSERT_TRUE(SaveScene(file, scene, &error)) << error;
  Scene loaded;
  ASSERT_TRUE(LoadScene(file, loaded, &error)) << error;
  EXPECT_TRUE(loaded == scene);
}

// Bad files, each a change to a good one, refused with the path of the fault.
struct BadFile {
  const char* name;
  std::function<void(json&)> spoil;
  const char* expected;  // part of the message
};

json TriangleMesh(int32_t lastIndex) {
  return {{"kind", "mesh"},
          {"vertices", {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}},
          {"triangles", {{0, 1, 2}, {0, 2, lastIndex}}},
          {"pose", {{"position", {0, 0, 0}}}}};
}

const BadFile kBadFiles[] = {
    {"UnknownTopLevelKey", [](json& j) { j["colour"] = 1; }, "colour: unknown key"},
    {"UnknownNestedKey", [](json& j) { j["projectors"][0]["lenz"] = 1; }, "projectors[0].lenz: unknown key"},
    {"UnknownPoseKey", [](json& j) { j["camera"]["pose"]["roll"] = 1; }, "camera.pose.roll: unknown key"},
    {"MissingRequiredKey", [](json& j) { j["projectors"][0].erase("height"); },
     "projectors[0].height: required key is missing"},
    {"NegativeResolution", [](json& j) { j["projectors"][0]["width"] = -320; }, "projectors[0].width"},
    {"ResolutionTooWide", [](json& j) { j["camera"]["width"] = 100000; }, "camera.width"},
    {"ResolutionBeyondInt32", [](json& j) { j["camera"]["height"] = 5'000'000'000; }, "camera.height"},
    {"HugeCameraImage",
     [](json& j) {
       j["camera"]["width"] = 8192;
       j["camera"]["height"] = 8192;
     },
     "camera: more than"},
    {"TooManyProjectors",
     [](json& j) {
       for (int i = 0; i < 64; ++i) j["projectors"].push_back(j["projectors"][0]);
     },
     "projectors: must be an array of 1..64"},
    {"MeshIndexOutOfRange", [](json& j) { j["screen"] = TriangleMesh(4); }, "screen.triangles[1][2]"},
    {"MeshIndexNegative", [](json& j) { j["screen"] = TriangleMesh(-1); }, "screen.triangles[1][2]"},
    {"MeshFromEscapingPath",
     [](json& j) {
       j["screen"] = {{"kind", "mesh"}, {"obj", "../screen.obj"}, {"pose", {{"position", {0, 0, 0}}}}};
     },
     "screen.obj: must be a relative path"},
    {"WrongType", [](json& j) { j["seed"] = "abc"; }, "seed: must be a non-negative integer"},
    {"FloatWhereIntegerIsNeeded", [](json& j) { j["subsamples"] = 2.5; }, "subsamples: must be an integer"},
    {"SubsamplesOutOfRange", [](json& j) { j["subsamples"] = 0; }, "subsamples: must be an integer in 1..8"},
    {"NewerVersion", [](json& j) { j["version"] = 2; }, "version: must be 1"},
    {"ZeroFocalLength",
     [](json& j) {
       j["camera"]["focal"] = {0, 600};
     },
     "camera.focal[0]"},
    {"BothFocalAndThrowRatio", [](json& j) { j["camera"]["throwRatio"] = 1.2; }, "camera: give either focal"},
    {"SingularLookAt",
     [](json& j) {
       j["projectors"][0]["pose"]["lookAt"] = {0, 0, 2};
     },
     "projectors[0]: pose is singular"},
    {"UpAlongViewDirection",
     [](json& j) {
       j["camera"]["pose"]["up"] = {-0.3, -0.1, -2.2};
     },
     "camera: pose is singular"},
    {"ProjectorLooksAway",
     [](json& j) {
       j["projectors"][0]["pose"]["lookAt"] = {0, 0, 4};
     },
     "projectors[0].pose: looks away from the screen"},
    {"CameraBehindThePlane",
     [](json& j) {
       j["camera"]["pose"]["position"] = {0, 0, -2};
       j["camera"]["pose"]["lookAt"] = {0, 0, 0};
     },
     "camera.pose: looks away from the screen"},
    {"LensFoldsOverInsideTheImage",
     [](json& j) {
       j["camera"]["lens"] = {{"model", "pinhole"}, {"k1", -2.0}};
       j["camera"]["focal"] = {200, 200};
     },
     "camera: lens distortion folds over"},
    {"UnknownLensModel",
     [](json& j) {
       j["camera"]["lens"] = {{"model", "orthographic"}};
     },
     "camera.lens.model"},
    {"ScreenLookAt",
     [](json& j) {
       j["screen"]["pose"]["lookAt"] = {0, 0, 1};
     },
     "screen.pose.lookAt: unknown key"},
    {"NonFiniteNumber", [](json& j) { j["ambient"] = std::numeric_limits<double>::infinity(); },
     "ambient: must be a number"},
    {"AlbedoAboveOne", [](json& j) { j["screen"]["albedo"] = 1.5; }, "screen.albedo: must be in [0, 1]"},
};

class BadSceneFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadSceneFile, IsRefusedWithTheJsonPath) {
  json j = json::parse(FormatScene(test::PlaneScene()));
  GetParam().spoil(j);
  Scene scene;
  std::string error;
  EXPECT_FALSE(ParseScene(j.dump(), test::ScenesDir(), scene, &error));
  EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Cases, BadSceneFile, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SceneFile, TextThatIsNotJsonIsRefused) {
  Scene scene;
  std::string error;
  EXPECT_FALSE(ParseScene("{\"version\": 1,", test::ScenesDir(), scene, &error));
  EXPECT_NE(error.find("not valid JSON"), std::string::npos) << error;
  // A number too large for a double.
  std::string text = FormatScene(test::PlaneScene());
  const std::string ambient = "\"ambient\": 0.0";
  ASSERT_NE(text.find(ambient), std::string::npos);
  text.replace(text.find(ambient), ambient.size(), "\"ambient\": 1e400");
  EXPECT_FALSE(ParseScene(text, test::ScenesDir(), scene, &error));
  EXPECT_NE(error.find("not valid JSON"), std::string::npos) << error;
  EXPECT_NE(error.find("1e400"), std::string::npos) << error;
  EXPECT_FALSE(ParseScene("[1, 2]", test::ScenesDir(), scene, &error));
  EXPECT_NE(error.find("must be an object"), std::string::npos) << error;
}

TEST(ObjFile, ReadsVerticesAndFanTriangulatedFaces) {
  const std::string text =
      "# exported\n"
      "o screen\n"
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0 1.0\n"
      "vt 0 0\nvn 0 0 1\ns off\n"
      "f 1/1/1 2/2/1 3/3/1 4/4/1\n"
      "f -4 -2 -1\r\n";
  std::vector<Vec3> vertices;
  std::vector<std::array<int32_t, 3>> triangles;
  std::string error;
  ASSERT_TRUE(ParseObj(text, vertices, triangles, &error)) << error;
  ASSERT_EQ(vertices.size(), 4u);
  EXPECT_EQ(vertices[2], (Vec3{1, 1, 0}));
  const std::vector<std::array<int32_t, 3>> expected = {{0, 1, 2}, {0, 2, 3}, {0, 2, 3}};
  EXPECT_EQ(triangles, expected);
}

TEST(ObjFile, RefusesBadContentWithTheLine) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 4\n", "line 4: face index 4 out of range"},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 0\n", "line 4: bad face index"},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf -4 1 2\n", "line 4: face index -4 out of range"},
      {"v 0 0\n", "line 1: a vertex needs three finite numbers"},
      {"v 0 0 nan\n", "line 1: a vertex needs three finite numbers"},
      {"v 0 0 0\nv 1 0 0\nf 1 2\n", "line 3: a face needs at least three corners"},
      {"v 0 0 0\ncurv 0 1\n", "line 2: unsupported statement 'curv'"},
      {"v 0 0 0\n", "no faces"},
  };
  for (const Case& c : cases) {
    std::vector<Vec3> vertices;
    std::vector<std::array<int32_t, 3>> triangles;
    std::string error;
    EXPECT_FALSE(ParseObj(c.text, vertices, triangles, &error)) << c.text;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_TRUE(vertices.empty());
  }
}

TEST(SceneFile, MeshScreenIsReadFromAnObjBesideTheScene) {
  const auto folder = TempFolder("obj-scene");
  std::filesystem::create_directories(folder / "meshes");
  WriteBytes(folder / "meshes" / "wall.obj",
            "v -1 -0.625 0\nv 1 -0.625 0\nv 1 0.625 0\nv -1 0.625 0\nf 1 2 3 4\n");
  json j = json::parse(FormatScene(test::PlaneScene()));
  j["screen"] = {{"kind", "mesh"}, {"obj", "meshes/wall.obj"}, {"pose", {{"position", {0, 0, 0}}}}};
  WriteBytes(folder / "scene.json", j.dump(2));
  Scene scene;
  std::string error;
  ASSERT_TRUE(LoadScene(folder / "scene.json", scene, &error)) << error;
  EXPECT_EQ(scene.screen.mesh.objFile, "meshes/wall.obj");
  EXPECT_EQ(scene.screen.mesh.vertices.size(), 4u);
  EXPECT_EQ(scene.screen.mesh.triangles.size(), 2u);
  Scene again;
  ASSERT_TRUE(ParseScene(FormatScene(scene), folder, again, &error)) << error;
  EXPECT_TRUE(again == scene);

  // A broken mesh file is refused with the key that named it.
  WriteBytes(folder / "meshes" / "wall.obj", "v 0 0 0\nf 1 1 9\n");
  EXPECT_FALSE(LoadScene(folder / "scene.json", scene, &error));
  EXPECT_NE(error.find("screen.obj"), std::string::npos) << error;
  EXPECT_NE(error.find("out of range"), std::string::npos) << error;
}

}  // namespace
}  // namespace sim
