#include "core/presentation/QVSA_Presenter.h"

#include <new>

#include "core/records/datasets/QVDS_Presentation.h"
#include "core/records/datasets/QVRequestCodes.h"
#include "core/runtime/agents/QVDataSetLookup.h"
#include "core/runtime/base/QVDataSetRequests.h"

CQVDataSet* CQVSA_Presenter::NewOwnDataSet() { return new (std::nothrow) CQVDS_PresenterInOut(); }

int CQVSA_Presenter::OnOwnRequest(uint32_t*, int32_t* result, int32_t code, void*) {
  if (code == kQVAgentReqPublishState) {
    *result = Publish();
  } else if (code == kQVAgentReqTakeStartParams) {
    TakePending();
  }
  return 1;
}

int CQVSA_Presenter::Publish() {
  CQVEntityRef<CQVDataSet> procDesc;
  int32_t error = 0;
  if (QVLockDataSetByName(core, &procDesc, kQVInternProcDescDataSetName, this, 1, &error, defaultTimeout) != 1)
    return -1;
  startParam.uidPipe = id;
  const int written = procDesc->Write(kQVReqCurrentStartParam, &startParam, this);
  procDesc->Unlock(this, nullptr, 0, 0, 0);
  return written == 1 ? 1 : -1;
}

int CQVSA_Presenter::TakePending() {
  CQVEntityRef<CQVDataSet> procDesc;
  int32_t error = 0;
  if (QVLockDataSetByName(core, &procDesc, kQVInternProcDescDataSetName, this, 1, &error, defaultTimeout) != 1)
    return -1;
  const int taken = procDesc->Read(kQVReqPendingStartParam, &startParam, this);
  procDesc->Unlock(this, nullptr, 0, 0, 0);
  if (taken != 1) return taken;
  CQVDataSet* own = OwnDataSet();
  if (own == nullptr || own->Lock(this, 1, defaultTimeout) != 1) return -1;
  const int shown = own->Write(kQVReqPresentRecord, &startParam, this);
  own->UnlockChanged(this, nullptr, 1, 0, 0);
  return shown;
}
