#include "core/runtime/sync/QVSyncParam.h"

void QVInitSyncParam(SQVSyncParam& param) {
  param = SQVSyncParam{};
  param.fps = kQVDefaultFps;
}

void QVInitStereoOptions(SQVStereoOptions& options) {
  options = SQVStereoOptions{};
  options.bNoneWaitSync = 0;
  options.maxMatchDiffTime = kQVDefaultMatchDiffTime;
}
