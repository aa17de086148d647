#pragma once
// The presenter "SA_PRESENTER_<n>": for now the stand-in of its kind
// (core/runtime/scheduling/QVSA_StandIn.h). It owns its in-out data set,
// named like the agent, and moves its start parameters as the idle
// scheduler expects: 88 takes the pending record that names it from
// "MANAGE_INTERN_PROCDESC" (read 145) and shows it in its own data set
// (write 23); 33 stores its current record there (write 147).

#include "core/records/params/QVPresentStartParam.h"
#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/params/QVSAPParams.h"
#include "core/runtime/scheduling/QVSA_StandIn.h"

class CQVSA_Presenter final : public CQVSA_StandInT<CQVSAP_Presenter> {
 public:
  CQVSA_Presenter() : CQVSA_StandInT(kQVTypePresenter) {}

  // The start parameters it runs with. Its own thread only.
  SQVPresentStartParam startParam;

 protected:
  CQVDataSet* NewOwnDataSet() override;
  int OnOwnRequest(uint32_t* error, int32_t* result, int32_t code, void* payload) override;

 private:
  int Publish();
  int TakePending();
};
