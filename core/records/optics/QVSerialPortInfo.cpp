#include "core/records/optics/QVSerialPortInfo.h"

#include <unistd.h>

void SQVSerialPortInfo::Close() {
  if (handle >= 0) ::close(handle);
  *this = SQVSerialPortInfo{};
}
