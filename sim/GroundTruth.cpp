#include "sim/GroundTruth.h"

#include <algorithm>

#include "sim/RigModel.h"

namespace sim {

namespace {

Image normalisedMap(const std::vector<double>& raw, int32_t width, int32_t height, int32_t targetWidth,
                    int32_t targetHeight, PixelCentre centre) {
  Image map(width, height, PixelFormat::F32x3);
  const double offset = centre == PixelCentre::HalfOffset ? 0.5 : 0.0;
  for (int32_t y = 0; y < height; ++y) {
    float* out = map.floatRow(y);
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
int countLighting(const RigModel& model, const dvec3& point, const dvec3& normal) {
  int count = 0;
  for (size_t q = 0; q < model.projectors.size(); ++q) {
    const DeviceModel& projector = model.projectors[q];
    dvec2 pixel;
    if (projector.project(point, pixel) && projector.onImage(pixel) &&
        visibleFrom(*model.surface, model.projectorSingleHit[q], projector.position(), point, normal)) {
      ++count;
    }
  }
  return count;
}

}  // namespace

Image PairTruth::p2cMap(PixelCentre centre) const {
  return normalisedMap(p2c, projectorWidth, projectorHeight, cameraWidth, cameraHeight, centre);
}

Image PairTruth::c2pMap(PixelCentre centre) const {
  return normalisedMap(c2p, cameraWidth, cameraHeight, projectorWidth, projectorHeight, centre);
}

PairTruth computePairTruth(const RigModel& model, int32_t index, WorkerPool& pool) {
  PairTruth truth;
  const DeviceModel& projector = model.projectors[index];
  const DeviceModel& camera = model.camera;
  const Surface& surface = *model.surface;
  const bool projectorSingle = model.projectorSingleHit[index];
  truth.projector = index;
  truth.projectorWidth = projector.width();
  truth.projectorHeight = projector.height();
  truth.cameraWidth = camera.width();
  truth.cameraHeight = camera.height();
  const size_t projectorPixels = static_cast<size_t>(projector.width()) * projector.height();
  const size_t cameraPixels = static_cast<size_t>(camera.width()) * camera.height();
  truth.p2c.assign(projectorPixels * 3, 0.0);
  truth.c2p.assign(cameraPixels * 3, 0.0);
  truth.screenPoints.assign(projectorPixels, Vec3{});
  truth.screenPointValid.assign(projectorPixels, 0);
  truth.projectorCoverage.reset(projector.width(), projector.height(), PixelFormat::GREY8);
  truth.projectorOverlap.reset(projector.width(), projector.height(), PixelFormat::GREY8);

  pool.run(projector.height(), 4, [&](int64_t first, int64_t last) {
    for (int32_t y = static_cast<int32_t>(first); y < last; ++y) {
      uint8_t* coverage = truth.projectorCoverage.row(y);
      uint8_t* overlap = truth.projectorOverlap.row(y);
      for (int32_t x = 0; x < projector.width(); ++x) {
        const size_t i = static_cast<size_t>(y) * projector.width() + x;
        double* out = &truth.p2c[3 * i];
        out[0] = out[1] = -1;
        Ray ray;
        Hit hit;
        if (!projector.pixelRay(x, y, ray) || !surface.firstHit(ray, hit) || !hit.front) {
          continue;
        }
        truth.screenPoints[i] = fromGlm(hit.point);
        truth.screenPointValid[i] = 1;
        overlap[x] = static_cast<uint8_t>(std::min(255, countLighting(model, hit.point, hit.normal)));
        dvec2 pixel;
        if (camera.project(hit.point, pixel) && camera.onImage(pixel) &&
            visibleFrom(surface, model.cameraSingleHit, camera.position(), hit.point, hit.normal)) {
          out[0] = pixel.x;
          out[1] = pixel.y;
          out[2] = 1;
          coverage[x] = 255;
        }
      }
    }
  });

  pool.run(camera.height(), 4, [&](int64_t first, int64_t last) {
    for (int32_t y = static_cast<int32_t>(first); y < last; ++y) {
      for (int32_t x = 0; x < camera.width(); ++x) {
        double* out = &truth.c2p[3 * (static_cast<size_t>(y) * camera.width() + x)];
        out[0] = out[1] = -1;
        Ray ray;
        Hit hit;
        dvec2 pixel;
        if (camera.pixelRay(x, y, ray) && surface.firstHit(ray, hit) && hit.front &&
            projector.project(hit.point, pixel) && projector.onImage(pixel) &&
            visibleFrom(surface, projectorSingle, projector.position(), hit.point, hit.normal)) {
          out[0] = pixel.x;
          out[1] = pixel.y;
          out[2] = 1;
        }
      }
    }
  });
  return truth;
}

CameraTruth computeCameraTruth(const RigModel& model, WorkerPool& pool) {
  CameraTruth truth;
  const DeviceModel& camera = model.camera;
  truth.coverage.reset(camera.width(), camera.height(), PixelFormat::GREY8);
  truth.overlap.reset(camera.width(), camera.height(), PixelFormat::GREY8);
  pool.run(camera.height(), 4, [&](int64_t first, int64_t last) {
    for (int32_t y = static_cast<int32_t>(first); y < last; ++y) {
      uint8_t* coverage = truth.coverage.row(y);
      uint8_t* overlap = truth.overlap.row(y);
      for (int32_t x = 0; x < camera.width(); ++x) {
        Ray ray;
        Hit hit;
        if (!camera.pixelRay(x, y, ray) || !model.surface->firstHit(ray, hit) || !hit.front) {
          continue;
        }
        const int count = countLighting(model, hit.point, hit.normal);
        overlap[x] = static_cast<uint8_t>(std::min(255, count));
        coverage[x] = count > 0 ? 255 : 0;
      }
    }
  });
  return truth;
}

}  // namespace sim
