#pragma once
// The network controller's data sets. The controller (a scheduler agent)
// publishes CQVDS_NetworkController (type 6) under its own name with its
// control record and the known remote cores, and "NETWORK_CONFIG"
// (CQVDS_NetworkConfig, type 7): two queues of command nodes. Agents hand
// commands to the controller through incoming; the controller hands each
// finished command back to its issuer through outgoing.
//
// Requests of CQVDS_NetworkConfig. The buffer of 162 and 165 is a node
// pointer slot (SQVNetCommand**): a node written is taken over and the slot
// set to null; a node read out belongs to the reader, and the slot must be
// empty before (else 0).
//
//   162  write  any    node appended to incoming; a writer other than the
//                      owner that finds incoming empty sets 0x1 and rings
//                      the owner. An empty slot or none: 0
//        read   owner  the first node of incoming (0 when none); the owner
//                      is rung again while nodes remain, else 0x1 clears
//   163  read   owner  the caller's SQVNetCommandList takes every node of
//                      incoming (appended); 0x1 clears
//   164  read   owner  address of incoming
//   165  write  owner  node appended to outgoing (it must name its issuer,
//                      else 0); sets 0x4; the issuer is rung when it had
//                      no node queued, through the registry of its kind
//        read   any    the first node for the reader (0 when none, outgoing
//                      untouched); 0x4 clears when outgoing is empty, else
//                      the reader is rung again while a node for it remains
//   117  read any / write owner: change mask
//   121  write  owner  every node of the agent in the buffer deleted from
//                      both queues; a queue left empty clears its bit
//
// The doorbell is request kQVNetDoorbellRequest, posted when a recipient's
// queue goes from empty to non-empty and after every take that leaves more
// for it, so each recipient drains its nodes one per request. Rings go out
// while the caller's hold runs and wait at most kQVPostWhileHeldMs (the
// receiver's queue guard, a registry's lock); a ring that fails is logged
// and the request keeps its result.
//
// Requests of CQVDS_NetworkController (any caller unless owner only; no
// change bits):
//   80   read / write  ctrlRecord copied out / in (null: freed)
//   117  read any / write owner: change mask
//   158  read / write  remoteCores: value and a copy of the list out; in
//                      (null: empty)
//   159  read          address of remoteCores
//        write         the buffer's SQVNetConnStateList is taken over (left
//                      empty); null: empty

#include <cstdint>

#include "core/records/datasets/QVDataSetItems.h"
#include "core/records/datasets/QVNetCommand.h"
#include "core/records/datasets/QVRequestCodes.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"

inline constexpr char kQVNetworkConfigDataSetName[] = "NETWORK_CONFIG";

// The agent request that rings a recipient of nodes (a request of the
// network controller and its clients, not of the runtime).
inline constexpr uint32_t kQVNetDoorbellRequest = 91;

inline constexpr uint32_t kQVNetChangedIncoming = 0x1;
inline constexpr uint32_t kQVNetChangedOutgoing = 0x4;

class CQVDS_NetworkConfig final : public CQVItemDataSet {
 public:
  SQVNetCommandList incoming;
  SQVNetCommandList outgoing;

  CQVDS_NetworkConfig();

 private:
  static const SQVDataSetItemTable& Table();

  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;

  int WriteCommand(void* buffer, CQVAgent* writer);
  int ReadCommand(void* buffer, CQVAgent* reader);
  int TakeCommands(void* buffer, CQVAgent* reader);
  int WriteAnswer(void* buffer, CQVAgent* writer);
  int ReadAnswer(void* buffer, CQVAgent* reader);
  int ForgetAgent(void* buffer, CQVAgent* writer);

  // Rings the issuer of an answer through the registry of its kind.
  void RingIssuer(CQVAgent* issuer, int32_t kind);
};

class CQVDS_NetworkController final : public CQVItemDataSet {
 public:
  SQVUMA_GUICtrlData ctrlRecord{};
  SQVNetConnStateList remoteCores;

  CQVDS_NetworkController();
  ~CQVDS_NetworkController() override;

 private:
  static const SQVDataSetItemTable& Table();

  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;

  int ReadConnStates(void* buffer, CQVAgent*);
  int WriteConnStates(void* buffer, CQVAgent*);
  int TakeConnStates(void* buffer, CQVAgent*);
};
