// Costs of the simulated rig: frame rendering, precomputation of the transport
// operator (time and memory) and ground-truth maps, for full-HD devices on a
// cylinder screen.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "sim/Rig.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A 160-degree cylinder, 4 m in radius and 2.5 m high, lit edge to edge by
// full-HD projectors with overlaps (up to four side by side; eight stand in two
// rows), watched by a full-HD camera behind the axis.
sim::Scene CylinderScene(int projectors, int subsamples) {
  sim::Scene s;
  s.seed = 1;
  s.subsamples = subsamples;
  s.ambient = 0.01;
  s.screen.kind = sim::ScreenKind::kCylinder;
  s.screen.cylinder = {4.0, 2.5, -80, 80};
  s.screen.albedo = 0.85;
  const int columns = std::min(projectors, 4);
  const int rows = projectors / columns;
  const double span = 140.0 / columns;
  for (int i = 0; i < projectors; ++i) {
    const int column = i % columns;
    const int row = i / columns;
    const double a = (-70 + span * (column + 0.5)) * kPi / 180;
    const double height = rows == 1 ? 0.0 : (row == 0 ? 0.6 : -0.6);
    sim::Projector p;
    p.name = "P" + std::to_string(i + 1);
    p.width = 1920;
    p.height = 1080;
    p.pose.position = {0.5 * std::sin(a), 0.2 + 0.1 * row, 0.5 * std::cos(a)};
    p.pose.lookAt = sim::LookAt{{4 * std::sin(a), height, -4 * std::cos(a)}, {0, 1, 0}};
    // Each picture is a quarter wider than its share of the arc.
    p.intrinsics.throwRatio = 1 / (2 * std::tan(1.25 * span / 2 * kPi / 180));
    p.peak = 400;
    p.falloff = 0.85;
    s.projectors.push_back(p);
  }
  sim::Camera& c = s.camera;
  c.width = 1920;
  c.height = 1080;
  c.pose.position = {0, 0.2, 1.0};
  c.pose.lookAt = sim::LookAt{{0, 0, -4}, {0, 1, 0}};
  c.intrinsics.focal = sim::Vec2{700, 700};
  c.lens.k1 = -0.05;
  c.exposure = 40;
  c.readNoise = 1.5;
  c.shotNoise = 0.1;
  c.vignetting = 0.8;
  return s;
}

// Rigs take seconds to build: keep the last one for the runs of one benchmark.
std::shared_ptr<sim::Rig> CachedRig(int projectors, int subsamples, int threads) {
  static std::tuple<int, int, int> key{-1, -1, -1};
  static std::shared_ptr<sim::Rig> rig;
  const std::tuple<int, int, int> wanted{projectors, subsamples, threads};
  if (key != wanted) {
    rig.reset();
    std::string error;
    sim::RigOptions options;
    options.threads = threads;
    rig = sim::Rig::Create(CylinderScene(projectors, subsamples), options, &error);
    key = wanted;
  }
  return rig;
}

sim::Image Checker(int32_t width, int32_t height) {
  sim::Image image(width, height, sim::PixelFormat::kBGRA8);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = image.Row(y);
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t level = ((x / 120 + y / 120) % 2) ? 230 : 20;
      row[4 * x + 0] = row[4 * x + 1] = row[4 * x + 2] = level;
      row[4 * x + 3] = 255;
    }
  }
  return image;
}

// Args: projectors, threads (0: all).
// Renders one frame per iteration, 30 frames a second apart.
template <typename Feed>
void RenderFrames(benchmark::State& state, Feed& feed) {
  sim::CameraFrame frame;
  int64_t t = 10'000'000;
  for (auto _ : state) {
    feed.FrameAt(t, frame);
    t += 333'333;
    benchmark::DoNotOptimize(frame.image.Data());
  }
}

void BM_RenderFrame(benchmark::State& state) {
  const int projectors = static_cast<int>(state.range(0));
  auto rig = CachedRig(projectors, 3, static_cast<int>(state.range(1)));
  if (!rig) {
    state.SkipWithError("scene refused");
    return;
  }
  const sim::Image image = Checker(1920, 1080);
  for (int i = 0; i < projectors; ++i) {
    rig->Present(i, image.View(), 0, 1);
  }
  auto feed = rig->OpenCamera(0);
  feed->SetMode(1);  // BGR8
  feed->SetLinearOutput(false);
  RenderFrames(state, *feed);
  state.counters["threads"] = rig->Threads();
}
BENCHMARK(BM_RenderFrame)
    ->ArgsProduct({{2, 4, 8}, {1, 0}})
    ->ArgNames({"projectors", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same frame with a Gaussian point spread and the linear image kept.
void BM_RenderFrameBlurredWithLinear(benchmark::State& state) {
  auto rig = CachedRig(4, 3, 0);
  sim::Scene scene = rig->GetScene();
  scene.camera.blur = 0.7;
  rig->UpdateScene(scene, nullptr);  // photometric only: the operator stays
  const sim::Image image = Checker(1920, 1080);
  for (int i = 0; i < 4; ++i) {
    rig->Present(i, image.View(), 0, 1);
  }
  auto feed = rig->OpenCamera(0);
  feed->SetMode(1);
  RenderFrames(state, *feed);
  scene.camera.blur = 0;
  rig->UpdateScene(scene, nullptr);
}
BENCHMARK(BM_RenderFrameBlurredWithLinear)->Unit(benchmark::kMillisecond)->UseRealTime();

// Args: projectors, sub-samples S. All threads.
void BM_Precompute(benchmark::State& state) {
  const sim::Scene scene = CylinderScene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  size_t memory = 0;
  for (auto _ : state) {
    std::string error;
    auto rig = sim::Rig::Create(scene, sim::RigOptions{}, &error);
    if (!rig) {
      state.SkipWithError(error.c_str());
      return;
    }
    memory = rig->OperatorMemory();
  }
  state.counters["operator_MB"] = static_cast<double>(memory) / (1 << 20);
}
BENCHMARK(BM_Precompute)
    ->ArgsProduct({{2, 4, 8}, {2, 3, 4}})
    ->ArgNames({"projectors", "S"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// P2C and C2P, screen points and masks of one full-HD projector. All threads.
void BM_GroundTruth(benchmark::State& state) {
  auto rig = CachedRig(1, 3, 0);
  for (auto _ : state) {
    const sim::PairTruth truth = rig->GetPairTruth(0);
    benchmark::DoNotOptimize(truth.p2c.data());
  }
}
BENCHMARK(BM_GroundTruth)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
