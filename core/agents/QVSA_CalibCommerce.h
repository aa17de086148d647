#pragma once
// The calibration export and conversion agent: for now the stand-in of its
// kind (core/runtime/scheduling/QVSA_StandIn.h). It owns its data set, named
// like the agent, whose control data the idle scheduler fills through read
// 82; its start and its publication (33) answer the configurable result.

#include <new>

#include "core/records/datasets/QVDS_Presentation.h"
#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/params/QVSAPParams.h"
#include "core/runtime/scheduling/QVSA_StandIn.h"

class CQVSA_CalibCommerce final : public CQVSA_StandInT<CQVSAP_CalibCommerce> {
 public:
  CQVSA_CalibCommerce() : CQVSA_StandInT(kQVTypeCalibCommerce) {}

 protected:
  CQVDataSet* NewOwnDataSet() override { return new (std::nothrow) CQVDS_CalibCommerce(); }
};
