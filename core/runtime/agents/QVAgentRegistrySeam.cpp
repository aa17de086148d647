#include "core/runtime/agents/QVAgentRegistrySeam.h"

#include <mutex>

#include "core/runtime/agents/QVAgent.h"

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

int QVGetRegisteredAgentState(int32_t id, uint32_t timeoutMs, SQVAgentNodeState* out) {
  const auto seam = QVGetAgentRegistrySeam();
  return seam ? seam->GetNodeState(id, timeoutMs, out) : 0;
}

int QVPostControlRevoked(const CQVArrayT<SQVLinkEntry>& entries, int32_t inputAgentId, uint32_t timeoutMs) {
  const std::shared_ptr<CQVAgentRegistrySeam> seam = QVGetAgentRegistrySeam();
  return seam ? seam->PostControlRevoked(entries, inputAgentId, timeoutMs) : 0;
}

int CQVAgentRegistrySeam::PostControlRevoked(const CQVArrayT<SQVLinkEntry>& entries, int32_t inputAgentId,
                                             uint32_t timeoutMs) {
  for (const SQVLinkEntry& entry : entries) {
    CQVEntityRef<CQVAgent> agent;
    if (entry.agentId >= 0 && FindById(entry.agentId, timeoutMs, &agent) == 1 &&
        agent.Get() == entry.agent && agent->LifeState() >= 2) {
      agent->PostRequest(kQVAgentReqControlRevoked, timeoutMs, nullptr,
                         reinterpret_cast<void*>(static_cast<intptr_t>(inputAgentId)));
    }
  }
  return 1;
}
