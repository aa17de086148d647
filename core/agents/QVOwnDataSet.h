#pragma once
// Making an agent's own data set during its creation: created with the
// agent as owner, a new instance number as id and the agent's time-out, and
// subscribed by the agent (so it opens and registers with the agent).

#include <cstdint>

#include "core/runtime/entities/QVParam.h"

class CQVAgent;
class CQVDataSet;
class CQVDataSetCreateParam;
class CQVIO_Subscribe;

// Takes the creator's reference on made. The subscription (owned by the
// agent's list), or null with *error set (the data set then gone). param:
// the data set's own parameter class when it has one (its name, id, core,
// owner and time-out are filled here), else null.
CQVIO_Subscribe* QVMakeOwnDataSet(CQVAgent* agent, CQVDataSet* made, const char* name, int32_t* error,
                                  CQVDataSetCreateParam* param = nullptr,
                                  const SQVSubscribeOptions* options = nullptr);
