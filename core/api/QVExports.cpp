#include <atomic>
#include <cstdio>
#include <mutex>

#include "core/agents/QVSA_IdleScheduler.h"
#include "core/api/Nuvexa.h"
#include "core/api/QVCoreAreas.h"
#include "core/api/QVCoreInstance.h"
#include "core/runtime/base/QVErrorTexts.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "core/runtime/services/QVLibraryInit.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/base/QVMem.h"
#include "core/runtime/sync/QVThreadStop.h"
#include "platform/messages/MessageQueue.h"
#include "platform/messages/MessageSink.h"
#include "platform/messages/MessageWindow.h"
#include "platform/messages/RegisteredMessage.h"

namespace {

// Both mutexes and the pointer are constant-initialised: the load step may
// run before this file's static initialisers.
std::atomic<SQVCoreState*> g_core{nullptr};
std::mutex g_coreMutex;
// QVInit, QVTerminate and the unload run one at a time.
std::mutex g_startStopMutex;

// Every wait of the unload is bounded; a core thread that did not end in
// time was abandoned and may still touch what the unload would free.
bool CoreThreadsLeft(SQVCoreState& core) {
  return QVAbandonedThreadsRunning() != 0 || core.messageWindow.IsRunning() || core.workerPool.WorkerCount() != 0;
}

}  // namespace

SQVCoreState& QVGetCoreState() {
  if (SQVCoreState* core = g_core.load(std::memory_order_acquire)) return *core;
  std::lock_guard lock(g_coreMutex);
  if (SQVCoreState* core = g_core.load(std::memory_order_relaxed)) return *core;
  auto* made = new SQVCoreState();
  made->SetIdleSchedulerFactory(&QVNewIdleScheduler);
  g_core.store(made, std::memory_order_release);
  return *made;
}

bool QVHasCoreState() { return g_core.load(std::memory_order_acquire) != nullptr; }

void QVLoadCoreLibrary() noexcept {
  try {
    std::lock_guard lock(g_startStopMutex);
    QVInitLibrary(QVCoreLibraryInitOptions());
  } catch (...) {
    // QVInit tries again.
  }
}

int QVUnloadCoreLibrary(uint32_t timeoutMs) noexcept {
  try {
    std::lock_guard lock(g_startStopMutex);
    SQVCoreState* const core = g_core.load(std::memory_order_acquire);
    if (core == nullptr && !QVIsLibraryInitialised()) return 0;
    if (core != nullptr) {
      if (core->IsStarted()) {
        LogPrintf(0, 1, "The core library is unloaded while the core runs: the core is stopped first.");
      }
      core->Shutdown(timeoutMs);
      if (CoreThreadsLeft(*core)) {
        const size_t left = QVAbandonedThreadsRunning();
        std::fprintf(stderr,
                     "Nuvexa: %zu threads of the core did not end within %u ms; the core is left in place.\n",
                     left, static_cast<unsigned>(timeoutMs));
        LogPrintf(0, 2, "%u threads of the core did not end within %u ms; the core is left in place.",
                  static_cast<unsigned>(left), static_cast<unsigned>(timeoutMs));
        return -1;
      }
      {
        std::lock_guard coreLock(g_coreMutex);
        g_core.store(nullptr, std::memory_order_release);
      }
      delete core;
    }
    QVReleaseLibrary();
    return 1;
  } catch (...) {
    return -1;
  }
}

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
