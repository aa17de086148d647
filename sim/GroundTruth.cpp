#include "sim/GroundTruth.h"

#include <algorithm>

#include "sim/RigModel.h"

namespace sim {

namespace {

Image NormalisedMap(const std::vector<double>& raw, int32_t width, int32_t height, int32_t targetWidth,
                    int32_t targetHeight, PixelCentre centre) {
  Image map(width, height, PixelFormat::kF32x3);
  const double offset = centre == PixelCentre::kHalfOffset ? 0.5 : 0.0;
  for (int32_t y = 0; y < height; ++y) {
    float* out = map.FloatRow(y);
    const double* in = raw.data() + static_cast<size_t>(y) * width * 3;
    for (int32_t x = 0; x < width; ++x) {
      if (in[3 * x + 2] > 0.5) {
        out[3 * x + 0] = static_cast<float>((in[3 * x + 0] + offset) / targetWidth);
        out[3 * x + 1] = static_cast<float>((in[3 * x + 1] + offset) / targetHeight);
        out[3 * x + 2] = 1.0f;
      } else {
        out[3 * x + 0] = -1.0f;
        out[3 * x + 1] = -1.0f;
        out[3 * x + 2] = 0.0f;
      }
    }
  }
  return map;
}

// The projectors whose light reaches a screen point with the given front normal.
int CountLighting(const RigModel& model, const dvec3& point, const dvec3& normal) {
  int count = 0;
  for (size_t q = 0; q < model.projectors.size(); ++q) {
    const DeviceModel& projector = model.projectors[q];
    dvec2 pixel;
    if (projector.Project(point, pixel) && projector.OnImage(pixel) &&
        VisibleFrom(*model.surface, model.projectorSingleHit[q], projector.Position(), point, normal)) {
      ++count;
    }
  }
  return count;
}

}  // namespace

Image PairTruth::P2cMap(PixelCentre centre) const {
  return NormalisedMap(p2c, projectorWidth, projectorHeight, cameraWidth, cameraHeight, centre);
}

Image PairTruth::C2pMap(PixelCentre centre) const {
  return NormalisedMap(c2p, cameraWidth, cameraHeight, projectorWidth, projectorHeight, centre);
}

PairTruth ComputePairTruth(const RigModel& model, int32_t index, WorkerPool& pool) {
  PairTruth truth;
  const DeviceModel& projector = model.projectors[index];
  const DeviceModel& camera = model.camera;
  const Surface& surface = *model.surface;
  const bool projectorSingle = model.projectorSingleHit[index];
  truth.projector = index;
  truth.projectorWidth = projector.Width();
  truth.projectorHeight = projector.Height();
  truth.cameraWidth = camera.Width();
  truth.cameraHeight = camera.Height();
  const size_t projectorPixels = static_cast<size_t>(projector.Width()) * projector.Height();
  const size_t cameraPixels = static_cast<size_t>(camera.Width()) * camera.Height();
  truth.p2c.assign(projectorPixels * 3, 0.0);
  truth.c2p.assign(cameraPixels * 3, 0.0);
  truth.screenPoints.assign(projectorPixels, Vec3{});
  truth.screenPointValid.assign(projectorPixels, 0);
  truth.projectorCoverage.Reset(projector.Width(), projector.Height(), PixelFormat::kGREY8);
  truth.projectorOverlap.Reset(projector.Width(), projector.Height(), PixelFormat::kGREY8);

  pool.Run(projector.Height(), 4, [&](int64_t first, int64_t last) {
    for (int32_t y = static_cast<int32_t>(first); y < last; ++y) {
      uint8_t* coverage = truth.projectorCoverage.Row(y);
      uint8_t* overlap = truth.projectorOverlap.Row(y);
      for (int32_t x = 0; x < projector.Width(); ++x) {
        const size_t i = static_cast<size_t>(y) * projector.Width() + x;
        double* out = &truth.p2c[3 * i];
        out[0] = out[1] = -1;
        Ray ray;
        Hit hit;
        if (!projector.PixelRay(x, y, ray) || !surface.FirstHit(ray, hit) || !hit.front) {
          continue;
        }
        truth.screenPoints[i] = FromGlm(hit.point);
        truth.screenPointValid[i] = 1;
        overlap[x] = static_cast<uint8_t>(std::min(255, CountLighting(model, hit.point, hit.normal)));
        dvec2 pixel;
        if (camera.Project(hit.point, pixel) && camera.OnImage(pixel) &&
            VisibleFrom(surface, model.cameraSingleHit, camera.Position(), hit.point, hit.normal)) {
          out[0] = pixel.x;
          out[1] = pixel.y;
          out[2] = 1;
          coverage[x] = 255;
        }
      }
    }
  });

  pool.Run(camera.Height(), 4, [&](int64_t first, int64_t last) {
    for (int32_t y = static_cast<int32_t>(first); y < last; ++y) {
      for (int32_t x = 0; x < camera.Width(); ++x) {
        double* out = &truth.c2p[3 * (static_cast<size_t>(y) * camera.Width() + x)];
        out[0] = out[1] = -1;
        Ray ray;
        Hit hit;
        dvec2 pixel;
        if (camera.PixelRay(x, y, ray) && surface.FirstHit(ray, hit) && hit.front &&
            projector.Project(hit.point, pixel) && projector.OnImage(pixel) &&
            VisibleFrom(surface, projectorSingle, projector.Position(), hit.point, hit.normal)) {
          out[0] = pixel.x;
          out[1] = pixel.y;
          out[2] = 1;
        }
      }
    }
  });
  return truth;
}

CameraTruth ComputeCameraTruth(const RigModel& model, WorkerPool& pool) {
  CameraTruth truth;
  const DeviceModel& camera = model.camera;
  truth.coverage.Reset(camera.Width(), camera.Height(), PixelFormat::kGREY8);
  truth.overlap.Reset(camera.Width(), camera.Height(), PixelFormat::kGREY8);
  pool.Run(camera.Height(), 4, [&](int64_t first, int64_t last) {
    for (int32_t y = static_cast<int32_t>(first); y < last; ++y) {
      uint8_t* coverage = truth.coverage.Row(y);
      uint8_t* overlap = truth.overlap.Row(y);
      for (int32_t x = 0; x < camera.Width(); ++x) {
        Ray ray;
        Hit hit;
        if (!camera.PixelRay(x, y, ray) || !model.surface->FirstHit(ray, hit) || !hit.front) {
          continue;
        }
        const int count = CountLighting(model, hit.point, hit.normal);
        overlap[x] = static_cast<uint8_t>(std::min(255, count));
        coverage[x] = count > 0 ? 255 : 0;
      }
    }
  });
  return truth;
}

}  // namespace sim
