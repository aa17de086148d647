#include "core/records/optics/QVSerialPortInfo.h"

#include "platform/fs/FileFacts.h"

void SQVSerialPortInfo::Close() {
  platform::fs::CloseDescriptor(handle);
  *this = SQVSerialPortInfo{};
}
