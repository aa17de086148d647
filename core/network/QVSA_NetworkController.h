#pragma once
// The remote-core controller "SA_NetworkController": for now the stand-in of
// its kind (core/runtime/scheduling/QVSA_StandIn.h). No remote core is ever
// connected, so an exchange with one (42) fails with error 21 in the
// record's header.

#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/params/QVSAPParams.h"
#include "core/runtime/scheduling/QVSA_StandIn.h"

// The 88-byte header of an exchange record: kind, remote core name, error
// word, a word, work size.
inline constexpr uint32_t kQVRemoteExchangeHeaderBytes = 88;
inline constexpr uint32_t kQVRemoteExchangeErrorOffset = 76;
inline constexpr int32_t kQVRemoteExchangeKind = 25;

class CQVSA_NetworkController final : public CQVSA_StandInT<CQVSAP_NetworkController> {
 public:
  CQVSA_NetworkController() : CQVSA_StandInT(kQVTypeNetworkController) {}

 protected:
  // 42: -1 with error 21 (no such core connected) for an exchange record,
  // 0 with error 79 for another kind, -1 without a record.
  int OnOwnRequest(uint32_t* error, int32_t* result, int32_t code, void* payload) override;
};
