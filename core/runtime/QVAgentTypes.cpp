#include "core/runtime/QVAgentTypes.h"

bool QVIsDisplayAgentType(int32_t typeCode) {
  return typeCode == 3 || typeCode == 4 || typeCode == 5 || typeCode == 24;
}

bool QVIsSchedulerAgentType(int32_t typeCode) { return typeCode >= 14 && typeCode <= 34 && typeCode != 26; }

bool QVIsCameraAgentType(int32_t typeCode) { return typeCode >= 6 && typeCode <= 8; }
