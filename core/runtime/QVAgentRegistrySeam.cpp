#include "core/runtime/QVAgentRegistrySeam.h"

#include <mutex>

#include "core/runtime/QVAgent.h"

namespace {

std::mutex g_seamMutex;

std::shared_ptr<CQVAgentRegistrySeam>& Installed() {
  // Never destroyed: abandoned agent threads may report while the process
  // exits.
  static auto* seam = new std::shared_ptr<CQVAgentRegistrySeam>();
  return *seam;
}

}  // namespace

void QVSetAgentRegistrySeam(std::shared_ptr<CQVAgentRegistrySeam> seam) {
  std::lock_guard lock(g_seamMutex);
  Installed() = std::move(seam);
}

std::shared_ptr<CQVAgentRegistrySeam> QVGetAgentRegistrySeam() {
  std::lock_guard lock(g_seamMutex);
  return Installed();
}

int QVFindIdleAgent(uint32_t timeoutMs, CQVEntityRef<CQVAgent>* out) {
  const auto seam = QVGetAgentRegistrySeam();
  return seam ? seam->FindIdle(timeoutMs, out) : 0;
}

int QVFindRegisteredAgent(int32_t id, uint32_t timeoutMs, CQVEntityRef<CQVAgent>* out) {
  const auto seam = QVGetAgentRegistrySeam();
  return seam ? seam->FindById(id, timeoutMs, out) : 0;
}
