#pragma once
// The network presenter agent: for now the stand-in of its kind (see
// core/runtime/scheduling/QVSA_StandIn.h), which answers the idle scheduler
// and the front end without pretending to run the behaviour.

#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/params/QVSAPParams.h"
#include "core/runtime/scheduling/QVSA_StandIn.h"

class CQVSA_NetPresenter final : public CQVSA_StandInT<CQVSAP_NetPresenter> {
 public:
  CQVSA_NetPresenter() : CQVSA_StandInT(kQVTypeNetPresenter) {}
};
