#pragma once
// The script host agent: for now the stand-in of its kind (see
// core/runtime/scheduling/QVSA_StandIn.h), which answers the idle scheduler
// and the front end without pretending to run the behaviour.

#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/params/QVSAPParams.h"
#include "core/runtime/scheduling/QVSA_StandIn.h"

class CQVSA_ScriptHost final : public CQVSA_StandInT<CQVSAP_ScriptHost> {
 public:
  CQVSA_ScriptHost() : CQVSA_StandInT(kQVTypeScriptHost) {}
};
