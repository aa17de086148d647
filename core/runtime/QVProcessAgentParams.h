#pragma once
// The create parameters of the process agents that scheduler agents create
// as the steps of their behaviours. Only the fields that the creation of a
// process agent reads (its checks) or fills (the parameters it builds from
// scalar arguments) are here, in the classes' field order; each step's other
// fields, its Reset and its consumer's rules come with the step itself. The
// data-set ids are -1 while unset.

#include <cstdint>

#include "core/runtime/QVGUICtrlData.h"
#include "core/runtime/QVParam.h"

class CQVPAP_CalibDevSel : public CQVAgentCreateParam {
 public:
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;
  int64_t value = 0;
  CQVPAP_CalibDevSel() { typeCode = 33; }
};

class CQVPAP_3DCalibDevSel : public CQVAgentCreateParam {
 public:
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;
  // 0 to 2.
  int32_t mode = 3;
  CQVPAP_3DCalibDevSel() { typeCode = 34; }
};

// The automatic brightness and threshold steps take over a registration
// block whose data pointer they need.
class CQVPAP_AutoBright : public CQVAgentCreateParam {
 public:
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;
  int32_t value = 0;
  void* data = nullptr;
  CQVPAP_AutoBright() { typeCode = 35; }
};

class CQVPAP_AutoThreshold : public CQVAgentCreateParam {
 public:
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;
  int32_t value = 0;
  void* data = nullptr;
  CQVPAP_AutoThreshold() { typeCode = 39; }
};

class CQVPAP_CalibDevConc : public CQVAgentCreateParam {
 public:
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;
  int32_t idD = -1;
  int32_t value = 0;
  CQVPAP_CalibDevConc() { typeCode = 36; }
};

class CQVPAP_ManualMPAdjust : public CQVAgentCreateParam {
 public:
  int32_t mode = 0;
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;
  int32_t idD = -1;
  int32_t idE = -1;
  CQVPAP_ManualMPAdjust() { typeCode = 37; }
};

class CQVPAP_NetManualMPAdjust : public CQVAgentCreateParam {
 public:
  int32_t value = 0;
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;
  CQVPAP_NetManualMPAdjust() { typeCode = 38; }
};

class CQVPAP_BubbleInspect : public CQVAgentCreateParam {
 public:
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;
  int32_t idD = -1;
  int32_t value = 0;
  CQVPAP_BubbleInspect() { typeCode = 40; }
};

class CQVPAP_EstimateGeom : public CQVAgentCreateParam {
 public:
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;
  int32_t idD = -1;
  int32_t idE = -1;
  CQVPAP_EstimateGeom() { typeCode = 41; }
};

class CQVPAP_EstimateColor : public CQVAgentCreateParam {
 public:
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;
  int32_t idD = -1;
  int32_t idE = -1;
  int32_t value = 0;
  CQVPAP_EstimateColor() { typeCode = 42; }
};

class CQVPAP_CalibHelper : public CQVAgentCreateParam {
 public:
  // 1 or 2.
  int32_t mode = 0;
  int32_t idA = -1;
  int32_t idB = -1;
  CQVPAP_CalibHelper() { typeCode = 43; }
};

class CQVPAP_QVCorrection : public CQVAgentCreateParam {
 public:
  CQVPAP_QVCorrection() { typeCode = 45; }
};

class CQVPAP_QVNetCorrection : public CQVAgentCreateParam {
 public:
  CQVPAP_QVNetCorrection() { typeCode = 46; }
};

class CQVPAP_RemoteCoreSel : public CQVAgentCreateParam {
 public:
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;
  int32_t mode = 0;
  int32_t value = 0;
  CQVPAP_RemoteCoreSel() { typeCode = 50; }
};

class CQVPAP_CalibCommerceTask : public CQVAgentCreateParam {
 public:
  int32_t idA = -1;
  int32_t idB = -1;
  // A copy of the export item's control data, owned by the parameter.
  SQVUMA_GUICtrlData controlData{};
  CQVPAP_CalibCommerceTask() { typeCode = 51; }
  ~CQVPAP_CalibCommerceTask() override { QVDestroy(&controlData); }
};

class CQVPAP_3DModelComputation : public CQVAgentCreateParam {
 public:
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;
  int32_t idD = -1;
  int32_t idE = -1;
  int32_t mode = 0;
  CQVPAP_3DModelComputation() { typeCode = 53; }
};

class CQVPAP_AddGUIInteraction : public CQVAgentCreateParam {
 public:
  int32_t mode = 0;
  int32_t idA = -1;
  int32_t idB = -1;
  int32_t idC = -1;
  CQVPAP_AddGUIInteraction() { typeCode = 55; }
};
