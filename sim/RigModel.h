#pragma once
// The immutable geometry and transport of a rig (internal). A new model is made
// whenever the scene changes; frames in flight keep the one they started with.

#include <memory>
#include <vector>

#include "sim/DeviceModel.h"
#include "sim/GroundTruth.h"
#include "sim/Scene.h"
#include "sim/Surface.h"
#include "sim/Transport.h"
#include "sim/WorkerPool.h"

namespace sim {

struct RigModel {
  Scene scene;
  std::shared_ptr<const Surface> surface;
  DeviceModel camera;
  std::vector<DeviceModel> projectors;
  std::vector<char> projectorSingleHit;
  bool cameraSingleHit = false;
  std::shared_ptr<const Transport> transport;
};

// Whether the transport operator of `a` serves `b` too: the same screen,
// sub-sample count and projector and camera geometry, falloff and vignetting.
bool SameTransportInputs(const Scene& a, const Scene& b);

// Builds the model, reusing `previous`'s surface and transport when they
// serve the new scene. `rebuilt` tells whether the operator was computed.
std::shared_ptr<const RigModel> BuildRigModel(const Scene& scene, const RigModel* previous, WorkerPool& pool,
                                              bool& rebuilt, std::string* error);

PairTruth ComputePairTruth(const RigModel& model, int32_t projector, WorkerPool& pool);
CameraTruth ComputeCameraTruth(const RigModel& model, WorkerPool& pool);

}  // namespace sim
