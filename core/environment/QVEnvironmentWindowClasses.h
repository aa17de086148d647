#pragma once
// The environment's window-class table as the message-window thread of the
// runtime uses it.

#include <cstdint>

#include "core/environment/QVEnvironment.h"
#include "core/runtime/services/QVMessageWindow.h"

class CQVEnvironmentWindowClasses final : public CQVWindowClassTable {
 public:
  explicit CQVEnvironmentWindowClasses(SQVEnvironment& environment) : environment_(environment) {}

  bool IsReady() override { return environment_.IsReady(); }
  // The environment answers -2 for an index outside 0..9, when it is not set
  // up or when it has no module handle; the window has checked the first two.
  int AddClassUse(int32_t classIndex, uint32_t timeoutMs) override {
    return environment_.gui.AddWindowClassUse(classIndex, timeoutMs);
  }
  int ReleaseClassUse(int32_t classIndex, int32_t flags, uint32_t timeoutMs) override {
    return environment_.gui.ReleaseWindowClass(classIndex, flags, timeoutMs);
  }

 private:
  SQVEnvironment& environment_;
};
