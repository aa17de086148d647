#include "core/runtime/ctrldata/QVCtrlDataHelpers.h"

#include <cstring>

#include "core/runtime/entities/QVAgentTypes.h"

void QVInitBehaviourStatusNode(SQVBehaviourStatusNode* node) noexcept {
  if (node == nullptr) return;
  std::memset(node, 0, sizeof(*node));
  node->size = sizeof(SQVBehaviourStatusNode);
  node->id = -1;
  node->type = 47;
  node->index = -1;
  node->subIndex = -1;
  node->agentType = kQVTypeNone;
  node->agentKind = kQVAgentKindNone;
  node->lifeState = 3;
  node->activation = 3;
}

void QVInitDisplayPoseRecord(SQVDisplayPoseRecord* record) noexcept {
  if (record == nullptr) return;
  std::memset(record, 0, sizeof(*record));
  record->size = sizeof(SQVDisplayPoseRecord);
  for (int32_t& index : record->indices) index = -1;
  record->count = 5;
}
