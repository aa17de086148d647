#include "sim/Rig.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/RigState.h"

namespace sim {

namespace {

constexpr int64_t kTicksPerMs = 10'000;

// Copies a presented image into tightly packed BGRA8.
std::vector<uint8_t> ToBgra(const ImageView& view) {
  std::vector<uint8_t> out(static_cast<size_t>(view.width) * view.height * 4);
  for (int32_t y = 0; y < view.height; ++y) {
    const uint8_t* in = view.Row(y);
    uint8_t* o = out.data() + static_cast<size_t>(y) * view.width * 4;
    switch (view.format) {
      case PixelFormat::kBGRA8:
        std::memcpy(o, in, static_cast<size_t>(view.width) * 4);
        break;
      case PixelFormat::kBGR8:
        for (int32_t x = 0; x < view.width; ++x) {
          o[4 * x + 0] = in[3 * x + 0];
          o[4 * x + 1] = in[3 * x + 1];
          o[4 * x + 2] = in[3 * x + 2];
          o[4 * x + 3] = 255;
        }
        break;
      case PixelFormat::kGREY8:
        for (int32_t x = 0; x < view.width; ++x) {
          o[4 * x + 0] = o[4 * x + 1] = o[4 * x + 2] = in[x];
          o[4 * x + 3] = 255;
        }
        break;
      case PixelFormat::kF32x3:
        break;
    }
  }
  return out;
}

std::vector<CaptureMode> CameraModes(const Scene& scene) {
  const int64_t interval = std::max<int64_t>(1, std::llround(1e7 / scene.camera.frameRate));
  // Ordered as the capture layer sorts modes: equal sizes by bits per pixel.
  std::vector<CaptureMode> modes;
  for (PixelFormat format : {PixelFormat::kGREY8, PixelFormat::kBGR8, PixelFormat::kBGRA8}) {
    modes.push_back({scene.camera.width, scene.camera.height, format, interval});
  }
  return modes;
}

}  // namespace

CameraSettings SettingsFromScene(const Scene& scene) {
  CameraSettings s;
  s.exposure = scene.camera.exposure;
  s.gain = scene.camera.gain;
  s.whiteBalance = scene.camera.whiteBalance;
  return s;
}

Rig::Rig(std::shared_ptr<RigState> state) : state_(std::move(state)) {}
Rig::~Rig() = default;

std::unique_ptr<Rig> Rig::Create(const Scene& scene, const RigOptions& options, std::string* error) {
  try {
    auto state = std::make_shared<RigState>(options.threads);
    bool rebuilt = false;
    std::shared_ptr<const RigModel> model = BuildRigModel(scene, nullptr, state->pool, rebuilt, error);
    if (!model) {
      return nullptr;
    }
    state->model = std::move(model);
    state->operatorBuilds = 1;
    state->timelines.resize(scene.projectors.size());
    state->settings = SettingsFromScene(scene);
    return std::unique_ptr<Rig>(new Rig(std::move(state)));
  } catch (const std::exception& e) {
    if (error) *error = std::string("cannot build the rig: ") + e.what();
    return nullptr;
  }
}

Scene Rig::GetScene() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->model->scene;
}

int32_t Rig::UpdateScene(const Scene& scene, std::string* error) {
  try {
    std::lock_guard<std::mutex> turn(state_->updateMutex);
    std::shared_ptr<const RigModel> previous;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      previous = state_->model;
    }
    bool rebuilt = false;
    std::shared_ptr<const RigModel> model =
        BuildRigModel(scene, previous.get(), state_->pool, rebuilt, error);
    if (!model) {
      return -2;
    }
    std::lock_guard<std::mutex> lock(state_->mutex);
    // A projector whose size changed cannot show its old images.
    state_->timelines.resize(scene.projectors.size());
    for (size_t i = 0; i < scene.projectors.size(); ++i) {
      if (i >= previous->scene.projectors.size() ||
          previous->scene.projectors[i].width != scene.projectors[i].width ||
          previous->scene.projectors[i].height != scene.projectors[i].height) {
        state_->timelines[i] = Timeline{};
      }
    }
    state_->model = std::move(model);
    state_->settings = SettingsFromScene(scene);
    if (rebuilt) {
      ++state_->operatorBuilds;
    }
    return 1;
  } catch (const std::exception& e) {
    if (error) *error = std::string("cannot update the rig: ") + e.what();
    return -2;
  }
}

int64_t Rig::OperatorBuilds() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->operatorBuilds;
}

size_t Rig::OperatorMemory() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->model->transport->MemoryBytes();
}

int32_t Rig::Threads() const { return state_->pool.Threads(); }

std::vector<DisplayOutput> Rig::Outputs() const {
  std::shared_ptr<const RigModel> model;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    model = state_->model;
  }
  const Scene& scene = model->scene;
  std::vector<DisplayOutput> outputs;
  // The operator monitor is the primary desktop at the origin; the projectors
  // extend the desktop to its right, in scene order.
  DisplayOutput operatorMonitor;
  operatorMonitor.name = "SIM-OPERATOR";
  operatorMonitor.identification = "Simulated operator monitor " +
                                   std::to_string(scene.operatorMonitor.width) + "x" +
                                   std::to_string(scene.operatorMonitor.height);
  operatorMonitor.width = scene.operatorMonitor.width;
  operatorMonitor.height = scene.operatorMonitor.height;
  operatorMonitor.desktop = {0, 0, operatorMonitor.width, operatorMonitor.height};
  operatorMonitor.refreshRate = scene.operatorMonitor.refreshRate;
  int32_t left = operatorMonitor.width;
  for (size_t i = 0; i < scene.projectors.size(); ++i) {
    const Projector& p = scene.projectors[i];
    DisplayOutput out;
    out.name = "SIM-P" + std::to_string(i + 1);
    out.identification = "Simulated projector " + std::to_string(i + 1) + " \"" + p.name + "\" " +
                         std::to_string(p.width) + "x" + std::to_string(p.height);
    out.width = p.width;
    out.height = p.height;
    out.desktop = {left, 0, left + p.width, p.height};
    out.refreshRate = p.refreshRate;
    out.projector = static_cast<int32_t>(i);
    left += p.width;
    outputs.push_back(std::move(out));
  }
  outputs.push_back(std::move(operatorMonitor));
  return outputs;
}

int32_t Rig::Present(int32_t projector, const ImageView& image, int64_t presentTime, int64_t frameNumber) {
  try {
    std::shared_ptr<const RigModel> model;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      model = state_->model;
    }
    if (projector < 0 || projector >= static_cast<int32_t>(model->scene.projectors.size()) ||
        !image.Valid() || image.format == PixelFormat::kF32x3 ||
        image.width != model->scene.projectors[projector].width ||
        image.height != model->scene.projectors[projector].height) {
      return -2;
    }
    auto pixels = std::make_shared<const std::vector<uint8_t>>(ToBgra(image));

    std::lock_guard<std::mutex> lock(state_->mutex);
    if (projector >= static_cast<int32_t>(state_->timelines.size())) {
      return -2;
    }
    Timeline& timeline = state_->timelines[projector];
    auto& images = timeline.images;
    const auto at = std::upper_bound(images.begin(), images.end(), presentTime,
                                     [](int64_t t, const PresentedImage& e) { return t < e.time; });
    // A re-present of the same picture shares the earlier copy.
    if (at != images.begin()) {
      const PresentedImage& before = *(at - 1);
      if (before.pixels->size() == pixels->size() && *before.pixels == *pixels) {
        pixels = before.pixels;
      }
    }
    images.insert(at, PresentedImage{presentTime, frameNumber, std::move(pixels)});

    // Keep what a capture can still ask for: the longest exposure window
    // reaching back from the newest present, plus two camera frames and a
    // margin, and never more than 64 images.
    const Camera& camera = state_->model->scene.camera;
    const int64_t horizon = std::llround(
        (camera.latency + camera.jitter + state_->settings.exposure + 2000.0 / camera.frameRate + 250) *
        kTicksPerMs);
    const int64_t oldest = images.back().time - horizon;
    while (images.size() > 1 && (images[1].time <= oldest || images.size() > 64)) {
      images.pop_front();
      timeline.trimmed = true;
    }
    return 1;
  } catch (const std::exception&) {
    return -2;
  }
}

std::vector<CameraDevice> Rig::Cameras() const {
  const Scene scene = this->GetScene();
  CameraDevice device;
  device.id = 0;
  device.name = scene.camera.name;
  device.path = "sim:camera/0";
  device.modes = CameraModes(scene);
  return {device};
}

std::unique_ptr<CameraFeed> Rig::OpenCamera(int32_t id) {
  if (id != 0) {
    return nullptr;
  }
  return std::unique_ptr<CameraFeed>(new CameraFeed(state_, id, CameraModes(GetScene())));
}

CameraIntrinsics Rig::GetCameraIntrinsics() const {
  std::shared_ptr<const RigModel> model;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    model = state_->model;
  }
  CameraIntrinsics out;
  out.width = model->camera.Width();
  out.height = model->camera.Height();
  out.fx = model->camera.Fx();
  out.fy = model->camera.Fy();
  out.cx = model->camera.Cx();
  out.cy = model->camera.Cy();
  out.lens = model->camera.GetLens();
  return out;
}

PairTruth Rig::GetPairTruth(int32_t projector) const {
  std::shared_ptr<const RigModel> model;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    model = state_->model;
  }
  if (projector < 0 || projector >= static_cast<int32_t>(model->projectors.size())) {
    return {};
  }
  return ComputePairTruth(*model, projector, state_->pool);
}

CameraTruth Rig::GetCameraTruth() const {
  std::shared_ptr<const RigModel> model;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    model = state_->model;
  }
  return ComputeCameraTruth(*model, state_->pool);
}

}  // namespace sim
