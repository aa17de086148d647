#pragma once
// The records of the network controller that its data sets hold: command
// nodes queued for remote cores (and handed back as answers), and the list
// of known remote cores with their connection state. Only what the data sets
// use is here; the controller completes them.

#include <cstdint>
#include <cstring>

#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVList.h"

class CQVAgent;

// The registry through which the issuer of a command is told of its answer.
inline constexpr int32_t kQVNetIssuerInput = 0;      // input, transceiver and process agents
inline constexpr int32_t kQVNetIssuerScheduler = 1;  // scheduler agents
inline constexpr int32_t kQVNetIssuerNone = 3;       // not told

// One command for a remote core. The list that holds a node owns it; a node
// out of every list belongs to whoever took it.
struct SQVNetCommand {
  int32_t code = 0;
  // Non-zero: the node comes back to the issuer as an answer.
  uint32_t bAnswer = 0;
  uint32_t result = 0;
  // The agent that queued the command; an answer is addressed to it.
  CQVAgent* pIssuer = nullptr;
  // kQVNetIssuerInput, kQVNetIssuerScheduler, or any other value.
  int32_t tIssuer = kQVNetIssuerNone;
  // A value of the issuer's own (-1 none).
  int32_t callerValue = -1;
  CQVArrayT<uint8_t> payload;
  SQVNetCommand* next = nullptr;
  SQVNetCommand* previous = nullptr;
};

using SQVNetCommandList = CQVListT<SQVNetCommand>;

// Moves every node of from to the tail of to, in order.
inline void QVTakeOverNetCommands(SQVNetCommandList& to, SQVNetCommandList& from) noexcept {
  if (&to == &from) return;
  while (from.first != nullptr) to.PushBack(from.Unlink(from.first));
}

// The connection state of one remote core.
struct SQVNetConnState {
  uint32_t bConnected = 0;
  // Result of the last registration (0 done).
  uint32_t lastResult = 0;
  // Agents registered on the connection.
  uint32_t agentCount = 0;
  char address[72] = {};
  SQVNetConnState* next = nullptr;
  SQVNetConnState* previous = nullptr;

  int CopyFrom(const SQVNetConnState& other) noexcept {
    bConnected = other.bConnected;
    lastResult = other.lastResult;
    agentCount = other.agentCount;
    std::memcpy(address, other.address, sizeof address);
    return 1;
  }
};

// The known remote cores: a value of the controller's and the node list.
struct SQVNetConnStateList {
  uint64_t qValue = 0;
  CQVListT<SQVNetConnState> nodes;

  // A copy of other; false (and an empty list) when a node could not be made.
  bool CopyFrom(const SQVNetConnStateList& other) noexcept {
    qValue = other.qValue;
    return nodes.Assign(other.nodes);
  }
  // Takes value and nodes of other; other is left empty.
  void TakeOver(SQVNetConnStateList& other) noexcept {
    if (&other == this) return;
    Clear();
    qValue = other.qValue;
    other.qValue = 0;
    while (other.nodes.first != nullptr) nodes.PushBack(other.nodes.Unlink(other.nodes.first));
  }
  void Clear() noexcept {
    qValue = 0;
    nodes.Clear();
  }
};
