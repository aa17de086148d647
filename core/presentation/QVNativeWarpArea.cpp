#include "core/presentation/QVNativeWarpArea.h"

SQVNativeWarpArea::SQVNativeWarpArea(SQVCoreState* coreState) : core(coreState) {
  ready = lock.Create() == 1 ? 1 : 0;
}

SQVNativeWarpArea::~SQVNativeWarpArea() {
  ready = 0;
  lock.Destroy();
}
