#include "core/runtime/scheduling/QVInputAgentFactory.h"

#include <map>
#include <mutex>

#include "core/runtime/entities/QVAgentTypes.h"

namespace {

struct SQVInputAgentClasses {
  std::mutex mutex;
  std::map<int32_t, QVInputAgentConstructor> constructors;
};

// Never destroyed: classes are looked up as long as agents are created.
SQVInputAgentClasses& Classes() {
  static auto* classes = new SQVInputAgentClasses();
  return *classes;
}

}  // namespace

bool QVIsCreatableInputType(int32_t typeCode) {
  switch (typeCode) {
    case kQVTypeImgDisplay:
    case kQVTypeDxDisplay:
    case kQVTypeDeltaDisplay:
    case kQVTypeDshCamera:
    case kQVTypeCanonCamera:
    case kQVTypeNdiCamera:
    case kQVTypeGUITransceiver:
    case kQVTypeDesktopGrab:
    case kQVTypeFileLoader:
      return true;
    default:
      return false;
  }
}

int QVSetInputAgentClass(int32_t typeCode, QVInputAgentConstructor constructor) {
  if (!QVIsCreatableInputType(typeCode)) return 0;
  SQVInputAgentClasses& classes = Classes();
  std::lock_guard lock(classes.mutex);
  if (constructor) {
    classes.constructors[typeCode] = std::move(constructor);
  } else {
    classes.constructors.erase(typeCode);
  }
  return 1;
}

bool QVHasInputAgentClass(int32_t typeCode) {
  SQVInputAgentClasses& classes = Classes();
  std::lock_guard lock(classes.mutex);
  return classes.constructors.count(typeCode) != 0;
}

CQVEntityRef<CQVAgent> QVNewInputAgent(int32_t typeCode) {
  QVInputAgentConstructor constructor;
  {
    SQVInputAgentClasses& classes = Classes();
    std::lock_guard lock(classes.mutex);
    const auto it = classes.constructors.find(typeCode);
    if (it == classes.constructors.end()) return {};
    constructor = it->second;
  }
  try {
    CQVEntityRef<CQVAgent> agent = constructor();
    if (agent && (agent->typeCode != typeCode || agent->kind != CQVAgent::kKindInput)) return {};
    return agent;
  } catch (...) {
    return {};
  }
}
