// sim_render: renders what the simulated camera sees while every projector of
// a scene shows a test pattern, and writes it as an image file.
//
//   sim_render scene.json --pattern checker|white|ramp --out frame.png
//              [--format bgr|grey] [--threads N]

#include <chrono>
#include <cstdio>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "sim/Rig.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: sim_render SCENE.json --pattern checker|white|ramp --out FRAME.png\n"
               "                  [--format bgr|grey] [--threads N]\n");
}

sim::Image Pattern(const std::string& kind, int32_t width, int32_t height) {
  sim::Image image(width, height, sim::PixelFormat::kBGRA8);
  const int32_t square = std::max(8, width / 16);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = image.Row(y);
    for (int32_t x = 0; x < width; ++x) {
      uint8_t level = 255;
      if (kind == "checker") {
        level = ((x / square + y / square) % 2) ? 255 : 0;
      } else if (kind == "ramp") {
        level = static_cast<uint8_t>((x * 256) / width);
      }
      row[4 * x + 0] = row[4 * x + 1] = row[4 * x + 2] = level;
      row[4 * x + 3] = 255;
    }
  }
  return image;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::string scenePath;
  std::string kind;
  std::string out;
  std::string format = "bgr";
  int32_t threads = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--pattern" && hasValue) {
      kind = argv[++i];
    } else if (arg == "--out" && hasValue) {
      out = argv[++i];
    } else if (arg == "--format" && hasValue) {
      format = argv[++i];
    } else if (arg == "--threads" && hasValue) {
      threads = std::atoi(argv[++i]);
    } else if (!arg.empty() && arg[0] != '-' && scenePath.empty()) {
      scenePath = arg;
    } else {
      Usage();
      return 1;
    }
  }
  if (scenePath.empty() || out.empty() || (kind != "checker" && kind != "white" && kind != "ramp") ||
      (format != "bgr" && format != "grey")) {
    Usage();
    return 1;
  }

  sim::Scene scene;
  std::string error;
  if (!sim::LoadScene(scenePath, scene, &error)) {
    std::fprintf(stderr, "sim_render: %s\n", error.c_str());
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  sim::RigOptions options;
  options.threads = threads;
  auto rig = sim::Rig::Create(scene, options, &error);
  if (!rig) {
    std::fprintf(stderr, "sim_render: %s\n", error.c_str());
    return 2;
  }
  std::printf("precomputed the operator in %.2f s (%.1f MB, %d threads)\n", SecondsSince(start),
              rig->OperatorMemory() / 1048576.0, rig->Threads());

  for (size_t i = 0; i < scene.projectors.size(); ++i) {
    const sim::Image image = Pattern(kind, scene.projectors[i].width, scene.projectors[i].height);
    if (rig->Present(static_cast<int32_t>(i), image.View(), 0, 1) != 1) {
      std::fprintf(stderr, "sim_render: projector %zu refused the pattern\n", i + 1);
      return 2;
    }
  }
  auto feed = rig->OpenCamera(0);
  const sim::PixelFormat wanted = format == "grey" ? sim::PixelFormat::kGREY8 : sim::PixelFormat::kBGR8;
  for (size_t i = 0; i < feed->Modes().size(); ++i) {
    if (feed->Modes()[i].format == wanted) {
      feed->SetMode(static_cast<int32_t>(i));
    }
  }
  feed->SetLinearOutput(false);
  // Capture once the pattern has reached the camera: after the latency, the
  // largest jitter and a whole exposure, with a margin.
  const double settleMs = scene.camera.latency + scene.camera.jitter + scene.camera.exposure + 100;
  const int64_t captureTime = static_cast<int64_t>(settleMs * 10'000);
  sim::CameraFrame frame;
  const auto renderStart = std::chrono::steady_clock::now();
  if (feed->FrameAt(captureTime, frame) != 1) {
    std::fprintf(stderr, "sim_render: rendering failed\n");
    return 2;
  }
  std::printf("rendered %dx%d in %.1f ms\n", frame.image.Width(), frame.image.Height(),
              SecondsSince(renderStart) * 1000);

  const int type = wanted == sim::PixelFormat::kGREY8 ? CV_8UC1 : CV_8UC3;
  const cv::Mat mat(frame.image.Height(), frame.image.Width(), type, frame.image.Data(),
                    static_cast<size_t>(frame.image.Stride()));
  try {
    if (!cv::imwrite(out, mat)) {
      std::fprintf(stderr, "sim_render: cannot write %s\n", out.c_str());
      return 2;
    }
  } catch (const cv::Exception& e) {
    std::fprintf(stderr, "sim_render: cannot write %s: %s\n", out.c_str(), e.what());
    return 2;
  }
  std::printf("wrote %s\n", out.c_str());
  return 0;
}
