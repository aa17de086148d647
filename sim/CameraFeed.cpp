#include "sim/CameraFeed.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/CounterRng.h"
#include "sim/RigState.h"

namespace sim {

namespace {

constexpr double kTicksPerMs = 10'000;
// Streams of the counter-based generator.
constexpr uint64_t kNoiseStream = 1;
constexpr uint64_t kJitterStream = 2;
constexpr int64_t kRowGrain = 8;

const uint8_t kBlackPixel[4] = {0, 0, 0, 0};

struct ControlRange {
  int32_t minimum;
  int32_t maximum;
  double unit;  // control value per scene unit
};

ControlRange ControlRangeOf(Control control) {
  switch (control) {
    case Control::kExposure:
      return {1, 1'000'000, 1000.0};  // microseconds; the scene holds milliseconds
    case Control::kGain:
      return {1, 10'000, 100.0};
    case Control::kWhiteBalanceRed:
    case Control::kWhiteBalanceGreen:
    case Control::kWhiteBalanceBlue:
      return {1, 8'000, 1000.0};
  }
  return {0, 0, 1};
}

double& SettingOf(CameraSettings& s, Control control) {
  switch (control) {
    case Control::kExposure:
      return s.exposure;
    case Control::kGain:
      return s.gain;
    case Control::kWhiteBalanceRed:
      return s.whiteBalance[0];
    case Control::kWhiteBalanceGreen:
      return s.whiteBalance[1];
    case Control::kWhiteBalanceBlue:
      break;
  }
  return s.whiteBalance[2];
}

int32_t ToControlValue(double value, const ControlRange& range) {
  return static_cast<int32_t>(
      std::clamp<double>(std::llround(value * range.unit), range.minimum, range.maximum));
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) {
    --q;
  }
  return q;
}

struct Pick {
  std::shared_ptr<const std::vector<uint8_t>> pixels;  // null: nothing presented (black)
  int64_t frameNumber = -1;
  int64_t presentTime = 0;
  double share = 1;
};

// The images a projector showed during [start, end): with mixing, every image
// overlapping the window with its share of it; otherwise the one showing at `end`.
void PickImages(const Timeline& timeline, int64_t start, int64_t end, bool mix, std::vector<Pick>& out) {
  out.clear();
  const auto& images = timeline.images;
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  if (!mix || end <= start) {
    const auto after = std::upper_bound(images.begin(), images.end(), end,
                                        [](int64_t t, const PresentedImage& e) { return t < e.time; });
    if (after == images.begin()) {
      if (timeline.trimmed && !images.empty()) {
        out.push_back({images.front().pixels, images.front().frameNumber, images.front().time, 1});
      } else {
        out.push_back({});
      }
    } else {
      const PresentedImage& e = *(after - 1);
      out.push_back({e.pixels, e.frameNumber, e.time, 1});
    }
    return;
  }
  const double length = static_cast<double>(end - start);
  // Interval k of the timeline runs from images[k].time to images[k + 1].time;
  // before the first image the projector showed black (or, once older images
  // were let go, the first kept one).
  const int64_t firstTime = images.empty() ? kMax : images.front().time;
  if (!timeline.trimmed && start < firstTime) {
    const int64_t overlap = std::min(end, firstTime) - start;
    if (overlap > 0) {
      out.push_back({nullptr, -1, 0, overlap / length});
    }
  }
  for (size_t k = 0; k < images.size(); ++k) {
    const int64_t from = (k == 0 && timeline.trimmed) ? kMin : images[k].time;
    const int64_t to = k + 1 < images.size() ? images[k + 1].time : kMax;
    const int64_t overlap = std::min(end, to) - std::max(start, from);
    if (overlap > 0) {
      out.push_back({images[k].pixels, images[k].frameNumber, images[k].time, overlap / length});
    }
  }
}

// Level-to-signal tables of one projector image, in blue, green, red order:
// the projector's light times the share of the exposure it was shown for and
// the camera's exposure, gain and white balance (`scale`).
void FillLut(const Projector& p, double share, const double (&scale)[3], float (&lut)[3][256]) {
  for (int c = 0; c < 3; ++c) {
    const int channel = 2 - c;  // the scene lists red, green, blue
    const double white = share * p.peak * p.whitePoint[channel] * scale[c];
    for (int v = 0; v < 256; ++v) {
      const double level = std::pow(v / 255.0, p.gamma[channel]);
      lut[c][v] = static_cast<float>(white * (p.blackLeak + (1 - p.blackLeak) * level));
    }
  }
}

std::vector<float> GaussianKernel(double sigma) {
  const int radius = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
  std::vector<float> kernel(2 * radius + 1);
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    sum += std::exp(-0.5 * i * i / (sigma * sigma));
  }
  for (int i = -radius; i <= radius; ++i) {
    kernel[i + radius] = static_cast<float>(std::exp(-0.5 * i * i / (sigma * sigma)) / sum);
  }
  return kernel;
}

// The camera's signal chain after the light has been summed and blurred:
// noise, the linear image, the response, clipping and quantisation.
struct Finisher {
  int32_t width = 0;
  bool noise = false;
  float readVariance = 0;
  float shotGain = 0;
  uint64_t noiseStream = 0;
  bool linearResponse = true;
  double inverseGamma = 1;
  PixelFormat format = PixelFormat::kBGRA8;
  Image* image = nullptr;
  Image* linear = nullptr;

  // Saturation at full scale; every input is finite.
  static uint8_t Quantise(float v) {
    return static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, v * 255.0f + 0.5f)));
  }

  void Row(int32_t y, float* bgr) const {
    // Locals: the 8-bit stores below could otherwise alias the members.
    const int32_t count = 3 * width;
    const int32_t pixels = width;
    if (noise) {
      // One draw per pixel gives its three channels' normals.
      const uint64_t stream = noiseStream;
      const float read = readVariance;
      const float shot = shotGain;
      const float* table = NormalTable();
      const uint64_t first = static_cast<uint64_t>(y) * static_cast<uint64_t>(pixels);
      for (int32_t x = 0; x < pixels; ++x) {
        const uint64_t bits = Draw(stream, first + static_cast<uint64_t>(x));
        for (int c = 0; c < 3; ++c) {
          float& v = bgr[3 * x + c];
          const float sigma = std::sqrt(read + shot * std::max(v * 255.0f, 0.0f));
          v += sigma * Normal(table, bits, c) * (1.0f / 255.0f);
        }
      }
    }
    if (linear) {
      std::copy(bgr, bgr + count, linear->FloatRow(y));
    }
    uint8_t* out = image->Row(y);
    if (format == PixelFormat::kGREY8) {
      for (int32_t x = 0; x < pixels; ++x) {
        bgr[x] = 0.114f * bgr[3 * x + 0] + 0.587f * bgr[3 * x + 1] + 0.299f * bgr[3 * x + 2];
      }
    }
    const int32_t values = format == PixelFormat::kGREY8 ? pixels : count;
    if (!linearResponse) {
      const double exponent = inverseGamma;
      for (int32_t i = 0; i < values; ++i) {
        const float v = bgr[i];
        bgr[i] = v <= 0 ? v : static_cast<float>(std::pow(std::min(v, 1.0f), exponent));
      }
    }
    switch (format) {
      case PixelFormat::kBGRA8:
        for (int32_t x = 0; x < pixels; ++x) {
          out[4 * x + 0] = Quantise(bgr[3 * x + 0]);
          out[4 * x + 1] = Quantise(bgr[3 * x + 1]);
          out[4 * x + 2] = Quantise(bgr[3 * x + 2]);
          out[4 * x + 3] = 255;
        }
        break;
      case PixelFormat::kBGR8:
      case PixelFormat::kGREY8:
        for (int32_t i = 0; i < values; ++i) {
          out[i] = Quantise(bgr[i]);
        }
        break;
      case PixelFormat::kF32x3:
        break;
    }
  }
};

}  // namespace

CameraFeed::CameraFeed(std::shared_ptr<RigState> state, int32_t id, std::vector<CaptureMode> modes)
    : state_(std::move(state)), id_(id), modes_(std::move(modes)) {}

CameraFeed::~CameraFeed() = default;

int32_t CameraFeed::Mode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mode_;
}

int32_t CameraFeed::SetMode(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(modes_.size())) {
    return -2;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  mode_ = index;
  return 1;
}

void CameraFeed::SetLinearOutput(bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  linear_ = enabled;
}

int32_t CameraFeed::SetControl(Control control, int32_t value, bool automatic) {
  const int32_t index = static_cast<int32_t>(control);
  if (index < 0 || index >= kControlCount) {
    return -2;
  }
  const ControlRange range = ControlRangeOf(control);
  if (value < range.minimum || value > range.maximum) {
    return -2;
  }
  std::lock_guard<std::mutex> lock(state_->mutex);
  SettingOf(state_->settings, control) = value / range.unit;
  state_->settings.automatic[index] = automatic;
  return 1;
}

ControlState CameraFeed::GetControl(Control control) const {
  ControlState out;
  const int32_t index = static_cast<int32_t>(control);
  if (index < 0 || index >= kControlCount) {
    return out;
  }
  const ControlRange range = ControlRangeOf(control);
  std::lock_guard<std::mutex> lock(state_->mutex);
  CameraSettings current = state_->settings;
  CameraSettings defaults = SettingsFromScene(state_->model->scene);
  out.supported = true;
  out.value = ToControlValue(SettingOf(current, control), range);
  out.minimum = range.minimum;
  out.maximum = range.maximum;
  out.step = 1;
  out.defaultValue = ToControlValue(SettingOf(defaults, control), range);
  out.automatic = current.automatic[index];
  return out;
}

int32_t CameraFeed::FrameAt(int64_t captureTime, CameraFrame& out) {
  try {
    std::lock_guard<std::mutex> feedLock(mutex_);
    const CaptureMode mode = modes_[mode_];

    // Everything a frame depends on is taken under the lock; the rendering
    // itself runs without it.
    std::shared_ptr<const RigModel> model;
    CameraSettings settings;
    const int64_t frameNumber = FloorDiv(captureTime, mode.frameInterval);
    int64_t latency = 0;
    int64_t exposure = 0;
    std::vector<std::vector<Pick>> picks;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      model = state_->model;
      settings = state_->settings;
      const Camera& camera = model->scene.camera;
      const uint64_t jitterBits = Draw(StreamKey(model->scene.seed, static_cast<uint64_t>(id_), kJitterStream,
                                                 static_cast<uint64_t>(frameNumber)),
                                       0);
      const int64_t jitterMax = std::llround(camera.jitter * kTicksPerMs);
      latency =
          std::llround(camera.latency * kTicksPerMs) +
          std::min(jitterMax, static_cast<int64_t>(std::floor(Uniform01(jitterBits) * (jitterMax + 1))));
      exposure = std::max<int64_t>(1, std::llround(settings.exposure * kTicksPerMs));
      const int64_t end = captureTime - latency;
      picks.resize(model->scene.projectors.size());
      for (size_t p = 0; p < picks.size(); ++p) {
        PickImages(state_->timelines[p], end - exposure, end, camera.mixFrames, picks[p]);
      }
    }
    const Scene& scene = model->scene;
    const Camera& camera = scene.camera;
    const Transport& transport = *model->transport;
    const int32_t width = transport.Width();
    const int32_t height = transport.Height();

    // Exposure x gain x white balance, in blue, green, red order.
    const double seconds = settings.exposure / 1000.0;
    const double scale[3] = {seconds * settings.gain * settings.whiteBalance[2],
                             seconds * settings.gain * settings.whiteBalance[1],
                             seconds * settings.gain * settings.whiteBalance[0]};
    const float room[3] = {static_cast<float>(scene.ambient * scale[0]),
                           static_cast<float>(scene.ambient * scale[1]),
                           static_cast<float>(scene.ambient * scale[2])};

    std::vector<ProjectorSource> sources(picks.size());
    out.sources.clear();
    for (size_t p = 0; p < picks.size(); ++p) {
      for (const Pick& pick : picks[p]) {
        ProjectorSource::Segment& segment = sources[p].segments.emplace_back();
        segment.pixels = pick.pixels ? pick.pixels->data() : kBlackPixel;
        segment.stride = pick.pixels ? 4 : 0;
        FillLut(scene.projectors[p], pick.share, scale, segment.lut);
        out.sources.push_back({static_cast<int32_t>(p), pick.frameNumber, pick.presentTime, pick.share});
      }
    }

    out.image.Reset(width, height, mode.format);
    if (linear_) {
      out.linear.Reset(width, height, PixelFormat::kF32x3);
    } else {
      out.linear = Image();
    }
    Finisher finish;
    finish.width = width;
    finish.noise = camera.readNoise > 0 || camera.shotNoise > 0;
    finish.readVariance = static_cast<float>(camera.readNoise * camera.readNoise);
    finish.shotGain = static_cast<float>(camera.shotNoise);
    finish.noiseStream =
        StreamKey(scene.seed, static_cast<uint64_t>(id_), kNoiseStream, static_cast<uint64_t>(frameNumber));
    finish.linearResponse = camera.responseGamma == 1.0;
    finish.inverseGamma = 1.0 / camera.responseGamma;
    finish.format = mode.format;
    finish.image = &out.image;
    finish.linear = linear_ ? &out.linear : nullptr;

    auto gatherRow = [&](int32_t y, float* bgr) { transport.Gather(y, sources, room, bgr); };

    WorkerPool& pool = state_->pool;
    const size_t rowFloats = static_cast<size_t>(width) * 3;
    if (camera.blur <= 0) {
      pool.Run(height, kRowGrain, [&](int64_t first, int64_t last) {
        std::vector<float> row(rowFloats);
        for (int64_t y = first; y < last; ++y) {
          gatherRow(static_cast<int32_t>(y), row.data());
          finish.Row(static_cast<int32_t>(y), row.data());
        }
      });
    } else {
      // The point spread acts on light, before noise: sum, blur across, blur down.
      const std::vector<float> kernel = GaussianKernel(camera.blur);
      const int radius = static_cast<int>(kernel.size() / 2);
      std::vector<float>& summed = scratch_[0];
      std::vector<float>& across = scratch_[1];
      summed.resize(rowFloats * height);
      across.resize(rowFloats * height);
      pool.Run(height, kRowGrain, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
          gatherRow(static_cast<int32_t>(y), summed.data() + y * rowFloats);
        }
      });
      pool.Run(height, kRowGrain, [&](int64_t first, int64_t last) {
        for (int64_t y = first; y < last; ++y) {
          const float* in = summed.data() + y * rowFloats;
          float* o = across.data() + y * rowFloats;
          for (int32_t x = 0; x < width; ++x) {
            float acc[3] = {0, 0, 0};
            for (int k = -radius; k <= radius; ++k) {
              const int32_t xs = std::clamp(x + k, 0, width - 1);
              const float w = kernel[k + radius];
              acc[0] += w * in[3 * xs + 0];
              acc[1] += w * in[3 * xs + 1];
              acc[2] += w * in[3 * xs + 2];
            }
            o[3 * x + 0] = acc[0];
            o[3 * x + 1] = acc[1];
            o[3 * x + 2] = acc[2];
          }
        }
      });
      pool.Run(height, kRowGrain, [&](int64_t first, int64_t last) {
        std::vector<float> row(rowFloats);
        for (int64_t y = first; y < last; ++y) {
          std::fill(row.begin(), row.end(), 0.0f);
          for (int k = -radius; k <= radius; ++k) {
            const int64_t ys = std::clamp<int64_t>(y + k, 0, height - 1);
            const float w = kernel[k + radius];
            const float* in = across.data() + ys * rowFloats;
            for (size_t i = 0; i < rowFloats; ++i) {
              row[i] += w * in[i];
            }
          }
          finish.Row(static_cast<int32_t>(y), row.data());
        }
      });
    }

    out.sampleTime = captureTime;
    out.frameNumber = frameNumber;
    out.latency = latency;
    return 1;
  } catch (const std::exception&) {
    return -2;
  }
}

}  // namespace sim
