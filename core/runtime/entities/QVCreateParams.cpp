#include "core/runtime/entities/QVCreateParams.h"

#include <cstring>
#include <utility>

void QVCopyParamRoot(CQVParam& to, const CQVParam& from) {
  to.error = from.error;
  std::memcpy(to.name, from.name, sizeof(to.name));
  to.id = from.id;
  to.core = from.core;
  to.gateFlag = from.gateFlag;
  to.lockFlag = from.lockFlag;
  to.defaultTimeout = from.defaultTimeout;
}

int QVCopyParamBasePart(CQVAgentCreateParam& to, const CQVAgentCreateParam& from) {
  // Both arrays are copied aside first so that a failure leaves to's arrays
  // as they were.
  CQVArrayT<CQVDataSet*> dataSets;
  CQVArrayT<SQVSubscribeOptions> options;
  if (dataSets.CopyFrom(from.dataSets) != 1 || options.CopyFrom(from.options) != 1) return 0;
  to.dataSets = std::move(dataSets);
  to.options = std::move(options);
  to.pOwner = from.pOwner;
  to.valCreate = from.valCreate;
  return 1;
}

int QVCopyParamBasePart(CQVDataSetCreateParam& to, const CQVDataSetCreateParam& from) {
  to.pOwner = from.pOwner;
  to.bOwnerOnly = from.bOwnerOnly;
  return 1;
}
