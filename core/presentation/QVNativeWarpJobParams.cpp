#include "core/presentation/QVNativeWarpJobParams.h"

#include <cstring>

void SQVNativeWarpJobDisplay::Init() noexcept {
  std::memset(this, 0, sizeof(*this));
  displayId = -1;
  triangulation = 50;
}

void NativeWarpJobParams::Init() noexcept {
  std::memset(this, 0, sizeof(*this));
  sleepMs = 2000;
  timeoutMs = 10000;
  display.Init();
}
