#include "sim/RigModel.h"

namespace sim {

bool sameTransportInputs(const Scene& a, const Scene& b) {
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

std::shared_ptr<const RigModel> buildRigModel(const Scene& scene, const RigModel* previous, WorkerPool& pool,
                                              bool& rebuilt, std::string* error) {
  rebuilt = false;
  if (!checkScene(scene, error)) {
    return nullptr;
  }
  auto model = std::make_shared<RigModel>();
  model->scene = scene;
  const bool reuse = previous != nullptr && sameTransportInputs(previous->scene, scene);
  if (reuse) {
    model->surface = previous->surface;
  } else {
    std::string message;
    std::unique_ptr<Surface> surface = makeSurface(scene.screen, &message);
    if (!surface) {
      if (error) *error = "screen: " + message;
      return nullptr;
    }
    model->surface = std::move(surface);
  }
  std::string message;
  if (!DeviceModel::forCamera(scene.camera, model->camera, &message)) {
    if (error) *error = message;
    return nullptr;
  }
  model->projectors.resize(scene.projectors.size());
  for (size_t i = 0; i < scene.projectors.size(); ++i) {
    if (!DeviceModel::forProjector(scene.projectors[i], model->projectors[i], &message)) {
      if (error) *error = message;
      return nullptr;
    }
    model->projectorSingleHit.push_back(model->surface->singleHitFrom(model->projectors[i].position()));
  }
  model->cameraSingleHit = model->surface->singleHitFrom(model->camera.position());
  if (reuse) {
    model->transport = previous->transport;
  } else {
    model->transport = Transport::build(scene, *model->surface, model->camera, model->projectors, pool);
    rebuilt = true;
  }
  return model;
}

}  // namespace sim
