#include "sim/RigModel.h"

namespace sim {

bool SameTransportInputs(const Scene& a, const Scene& b) {
  if (!(a.screen == b.screen) || a.subsamples != b.subsamples || a.projectors.size() != b.projectors.size()) {
    return false;
  }
  for (size_t i = 0; i < a.projectors.size(); ++i) {
    const Projector& p = a.projectors[i];
    const Projector& q = b.projectors[i];
    if (p.width != q.width || p.height != q.height || !(p.pose == q.pose) ||
        !(p.intrinsics == q.intrinsics) || p.falloff != q.falloff) {
      return false;
    }
  }
  const Camera& c = a.camera;
  const Camera& d = b.camera;
  return c.width == d.width && c.height == d.height && c.pose == d.pose && c.intrinsics == d.intrinsics &&
         c.lens == d.lens && c.vignetting == d.vignetting;
}

std::shared_ptr<const RigModel> BuildRigModel(const Scene& scene, const RigModel* previous, WorkerPool& pool,
                                              bool& rebuilt, std::string* error) {
  rebuilt = false;
  if (!CheckScene(scene, error)) {
    return nullptr;
  }
  auto model = std::make_shared<RigModel>();
  model->scene = scene;
  const bool reuse = previous != nullptr && SameTransportInputs(previous->scene, scene);
  if (reuse) {
    model->surface = previous->surface;
  } else {
    std::string message;
    std::unique_ptr<Surface> surface = MakeSurface(scene.screen, &message);
    if (!surface) {
      if (error) *error = "screen: " + message;
      return nullptr;
    }
    model->surface = std::move(surface);
  }
  std::string message;
  if (!DeviceModel::ForCamera(scene.camera, model->camera, &message)) {
    if (error) *error = message;
    return nullptr;
  }
  model->projectors.resize(scene.projectors.size());
  for (size_t i = 0; i < scene.projectors.size(); ++i) {
    if (!DeviceModel::ForProjector(scene.projectors[i], model->projectors[i], &message)) {
      if (error) *error = message;
      return nullptr;
    }
    model->projectorSingleHit.push_back(model->surface->SingleHitFrom(model->projectors[i].Position()));
  }
  model->cameraSingleHit = model->surface->SingleHitFrom(model->camera.Position());
  if (reuse) {
    model->transport = previous->transport;
  } else {
    model->transport = Transport::Build(scene, *model->surface, model->camera, model->projectors, pool);
    rebuilt = true;
  }
  return model;
}

}  // namespace sim
