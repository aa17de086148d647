#include "core/runtime/records/QVNetCommand.h"

void SQVNetCommand::Delete(SQVNetCommand* command) {
  if (command == nullptr) return;
  command->payload.Release();
  delete command;
}
