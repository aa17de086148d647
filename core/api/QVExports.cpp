#include <atomic>
#include <mutex>

#include "core/agents/QVSA_IdleScheduler.h"
#include "core/api/Nuvexa.h"
#include "core/api/QVCoreAreas.h"
#include "core/api/QVCoreInstance.h"
#include "core/runtime/base/QVErrorTexts.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "core/runtime/services/QVLibraryInit.h"
#include "core/runtime/base/QVMem.h"
#include "platform/messages/MessageQueue.h"
#include "platform/messages/MessageSink.h"
#include "platform/messages/MessageWindow.h"
#include "platform/messages/RegisteredMessage.h"

namespace {

std::atomic<SQVCoreState*> g_core{nullptr};
// QVInit and QVTerminate run one at a time.
std::mutex g_startStopMutex;

}  // namespace

SQVCoreState& QVGetCoreState() {
  static SQVCoreState* const core = [] {
    auto* made = new SQVCoreState();
    made->SetIdleSchedulerFactory(&QVNewIdleScheduler);
    g_core.store(made, std::memory_order_release);
    return made;
  }();
  return *core;
}

bool QVHasCoreState() { return g_core.load(std::memory_order_acquire) != nullptr; }

int QVInit(QVRunTimeEnvironement::SQVAppFrontendData* data) noexcept {
  // Nothing is touched for a record that cannot start the core.
  if (data == nullptr || data->hModule == 0) return kQVErrParamMissing;
  try {
    std::lock_guard lock(g_startStopMutex);
    QVInitLibrary(QVCoreLibraryInitOptions());
    return QVGetCoreState().Start(data);
  } catch (...) {
    return kQVErrUndefined;
  }
}

int QVTerminate() noexcept {
  try {
    std::lock_guard lock(g_startStopMutex);
    if (!QVHasCoreState()) return kQVErrNothingToDo;
    return QVGetCoreState().Shutdown() == 1 ? kQVErrNone : kQVErrNothingToDo;
  } catch (...) {
    return kQVErrUndefined;
  }
}

int QVCreateInitBuffer(SQVUMA_GUICtrlData* record, EQVUMA_GUICtrlTyp type, const uint8_t* data,
                       size_t length) noexcept {
  return record != nullptr ? record->CreateInitBuffer(type, data, length) : 0;
}

// The exports defined by the runtime and the message layer, referenced here
// so that linking the library keeps them.
namespace {
struct SQVLibraryExports {
  const char* (*errorDesc)(int);
  uint8_t* (*allocMem)(size_t) noexcept;
  void (*freeMem)(void*) noexcept;
  int (*createWorkBuffer)(SQVUMA_GUICtrlData*, size_t, const void*) noexcept;
  void (*destroyWorkBuffer)(SQVUMA_GUICtrlData*) noexcept;
  void (*destroy)(SQVUMA_GUICtrlData*) noexcept;
  platform::messages::WindowId (*registerSink)(std::shared_ptr<platform::messages::MessageSink>);
  bool (*unregisterSink)(platform::messages::WindowId);
  bool (*isWindow)(platform::messages::WindowId);
  bool (*postMessage)(platform::messages::WindowId, uint32_t, uint64_t, int64_t);
  uint32_t (*registerWindowMessage)(std::string_view);
};
[[gnu::used]] const SQVLibraryExports kLibraryExports = {
    &QVGetErrorDesc,
    &QVAllocMem,
    &QVFreeMem,
    &QVCreateWorkBuffer,
    &QVDestroyWorkBuffer,
    &QVDestroy,
    &platform::messages::RegisterSink,
    &platform::messages::UnregisterSink,
    &platform::messages::IsWindow,
    &platform::messages::PostMessage,
    &platform::messages::RegisterWindowMessage,
};
}  // namespace
