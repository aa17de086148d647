#include "core/records/datasets/QVDS_Network.h"

#include <memory>

#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/agents/QVAgentRegistrySeam.h"
#include "core/runtime/agents/QVCoreServices.h"
#include "core/runtime/agents/QVEntityRegistry.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/scheduling/QVAgentRegistry.h"

namespace {

// A node pointer slot: the buffer of 162 and 165.
SQVNetCommand** SlotOf(void* buffer) { return static_cast<SQVNetCommand**>(buffer); }

// Takes the node out of the writer's slot: from here on the data set or the
// caller's error path owns it, and the slot is empty.
std::unique_ptr<SQVNetCommand> TakeFromSlot(void* buffer) {
  SQVNetCommand** slot = SlotOf(buffer);
  std::unique_ptr<SQVNetCommand> node(*slot);
  *slot = nullptr;
  return node;
}

// Hands a node to the reader's (empty) slot.
void GiveToSlot(void* buffer, std::unique_ptr<SQVNetCommand> node) { *SlotOf(buffer) = node.release(); }

SQVNetCommand* FirstFor(const SQVNetCommandList& list, const CQVAgent* agent, const SQVNetCommand* after) {
  for (SQVNetCommand* n = after != nullptr ? after->next : list.first; n != nullptr; n = n->next) {
    if (n->pIssuer == agent) return n;
  }
  return nullptr;
}

void DeleteNodesOf(SQVNetCommandList& list, const CQVAgent* agent) {
  for (SQVNetCommand* n = list.first; n != nullptr;) {
    SQVNetCommand* next = n->next;
    if (n->pIssuer == agent) list.Remove(n);
    n = next;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// NETWORK_CONFIG

CQVDS_NetworkConfig::CQVDS_NetworkConfig() : CQVItemDataSet(kQVDSTypeNetworkConfig, Table()) {}

const SQVDataSetItemTable& CQVDS_NetworkConfig::Table() {
  using C = CQVDS_NetworkConfig;
  static const SQVDataSetItem rows[] = {
      QVItemWriter<&C::WriteCommand>(kQVReqNetCommand).NullWrite(EQVItemNull::kRefuse),
      QVItemReader<&C::ReadCommand>(kQVReqNetCommand).OwnerRead(),
      QVItemReader<&C::TakeCommands>(kQVReqNetCommandsTaken).OwnerRead(),
      QVItemAddress<&C::incoming>(kQVReqNetCommandsPtr).OwnerRead(),
      QVItemWriter<&C::WriteAnswer>(kQVReqNetAnswer).OwnerWrite().NullWrite(EQVItemNull::kRefuse),
      QVItemReader<&C::ReadAnswer>(kQVReqNetAnswer),
      QVItemChangeMask(),
      QVItemWriter<&C::ForgetAgent>(kQVReqForgetAgent).OwnerWrite().NullWrite(EQVItemNull::kRefuse),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_NetworkConfig::OnCloseItems(uint32_t) {
  incoming.Clear();
  outgoing.Clear();
  fChanged = 0;
  return 1;
}

int CQVDS_NetworkConfig::OnDestroyItems() { return OnCloseItems(0); }

int CQVDS_NetworkConfig::WriteCommand(void* buffer, CQVAgent* writer) {
  if (*SlotOf(buffer) == nullptr) return 0;
  const bool wasEmpty = incoming.IsEmpty();
  incoming.PushBack(TakeFromSlot(buffer).release());
  // The owner queues for itself and needs no ring.
  if (!IsOwner(writer) && wasEmpty) {
    fChanged |= kQVNetChangedIncoming;
    PostToAgent(owner, kQVNetDoorbellRequest, nullptr);
  }
  return 1;
}

int CQVDS_NetworkConfig::ReadCommand(void* buffer, CQVAgent*) {
  if (*SlotOf(buffer) != nullptr || incoming.IsEmpty()) return 0;
  GiveToSlot(buffer, std::unique_ptr<SQVNetCommand>(incoming.Unlink(incoming.first)));
  if (!incoming.IsEmpty()) {
    PostToAgent(owner, kQVNetDoorbellRequest, nullptr);
  } else {
    fChanged &= ~kQVNetChangedIncoming;
  }
  return 1;
}

int CQVDS_NetworkConfig::TakeCommands(void* buffer, CQVAgent*) {
  QVTakeOverNetCommands(*static_cast<SQVNetCommandList*>(buffer), incoming);
  fChanged &= ~kQVNetChangedIncoming;
  return 1;
}

int CQVDS_NetworkConfig::WriteAnswer(void* buffer, CQVAgent*) {
  const SQVNetCommand* node = *SlotOf(buffer);
  if (node == nullptr || node->pIssuer == nullptr) return 0;
  CQVAgent* const issuer = node->pIssuer;
  const int32_t kind = node->tIssuer;
  const bool firstForIssuer = FirstFor(outgoing, issuer, nullptr) == nullptr;
  outgoing.PushBack(TakeFromSlot(buffer).release());
  fChanged |= kQVNetChangedOutgoing;
  if (firstForIssuer) RingIssuer(issuer, kind);
  return 1;
}

int CQVDS_NetworkConfig::ReadAnswer(void* buffer, CQVAgent* reader) {
  if (*SlotOf(buffer) != nullptr) return 0;
  SQVNetCommand* found = FirstFor(outgoing, reader, nullptr);
  if (found == nullptr) return 0;
  const bool more = FirstFor(outgoing, reader, found) != nullptr;
  GiveToSlot(buffer, std::unique_ptr<SQVNetCommand>(outgoing.Unlink(found)));
  if (outgoing.IsEmpty()) {
    fChanged &= ~kQVNetChangedOutgoing;
  } else if (more) {
    // The reader is calling, so it is alive: no registry is needed.
    PostToAgent(reader, kQVNetDoorbellRequest, nullptr);
  }
  return 1;
}

int CQVDS_NetworkConfig::ForgetAgent(void* buffer, CQVAgent*) {
  const auto* agent = static_cast<const CQVAgent*>(buffer);
  DeleteNodesOf(incoming, agent);
  DeleteNodesOf(outgoing, agent);
  // The bits say whether a queue holds nodes; keep that true.
  if (incoming.IsEmpty()) fChanged &= ~kQVNetChangedIncoming;
  if (outgoing.IsEmpty()) fChanged &= ~kQVNetChangedOutgoing;
  return 1;
}

void CQVDS_NetworkConfig::RingIssuer(CQVAgent* issuer, int32_t kind) {
  // The issuer is posted to only while a registry lists it: a node may
  // outlive its issuer until the owner writes 121, and the registries
  // compare pointers without touching the agent.
  int r = 0;
  if (kind == kQVNetIssuerScheduler) {
    const std::shared_ptr<CQVAgentRegistrySeam> seam = QVGetAgentRegistrySeam();
    auto* registry = dynamic_cast<SQVAgentRegistry*>(seam.get());
    r = registry != nullptr ? registry->PostToAgent(issuer, kQVNetDoorbellRequest, kQVPostWhileHeldMs, nullptr) : -2;
  } else if (kind == kQVNetIssuerInput) {
    SQVEntityRegistry* registry = QVEntityRegistry(core);
    r = registry != nullptr ? registry->PostToAgent(issuer, kQVNetDoorbellRequest, kQVPostWhileHeldMs, nullptr) : -2;
  } else {
    return;
  }
  if (r != 1) {
    LogPrintf(0, 2, "Data set \"%s\": request %u to the issuer of an answer not posted (registry %d, %d)", name,
              kQVNetDoorbellRequest, kind, r);
  }
}

// ---------------------------------------------------------------------------
// Network controller

CQVDS_NetworkController::CQVDS_NetworkController() : CQVItemDataSet(kQVDSTypeNetworkController, Table()) {}

CQVDS_NetworkController::~CQVDS_NetworkController() { QVDestroy(&ctrlRecord); }

const SQVDataSetItemTable& CQVDS_NetworkController::Table() {
  using C = CQVDS_NetworkController;
  static const SQVDataSetItem rows[] = {
      QVItemCtrlData<&C::ctrlRecord>(kQVReqNetCtrlRecord),
      QVItemChangeMask(),
      QVItemReader<&C::ReadConnStates>(kQVReqConnStates),
      QVItemWriter<&C::WriteConnStates>(kQVReqConnStates),
      QVItemAddress<&C::remoteCores>(kQVReqConnStatesPtr),
      QVItemWriter<&C::TakeConnStates>(kQVReqConnStatesPtr),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_NetworkController::OnCloseItems(uint32_t) {
  QVDestroy(&ctrlRecord);
  remoteCores.Clear();
  return 1;
}

int CQVDS_NetworkController::OnDestroyItems() { return OnCloseItems(0); }

int CQVDS_NetworkController::ReadConnStates(void* buffer, CQVAgent*) {
  return static_cast<SQVNetConnStateList*>(buffer)->CopyFrom(remoteCores) ? 1 : -1;
}

int CQVDS_NetworkController::WriteConnStates(void* buffer, CQVAgent*) {
  if (buffer == nullptr) {
    remoteCores.Clear();
    return 1;
  }
  // Copied aside first, so a failed copy leaves the stored list as it was.
  SQVNetConnStateList copy;
  if (!copy.CopyFrom(*static_cast<const SQVNetConnStateList*>(buffer))) return -1;
  remoteCores.TakeOver(copy);
  return 1;
}

int CQVDS_NetworkController::TakeConnStates(void* buffer, CQVAgent*) {
  if (buffer == nullptr) {
    remoteCores.Clear();
    return 1;
  }
  remoteCores.TakeOver(*static_cast<SQVNetConnStateList*>(buffer));
  return 1;
}
