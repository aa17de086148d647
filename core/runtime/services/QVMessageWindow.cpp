#include "core/runtime/services/QVMessageWindow.h"
#include "core/runtime/base/QVErrorTexts.h"

#include <array>

#include "core/runtime/sync/QVThreadStop.h"
#include "platform/messages/MessageQueue.h"

namespace pk = platform::kernel;
namespace pm = platform::messages;

namespace {

// The class without a window procedure: its registration always fails.
constexpr int32_t kClassWithoutProcedure = 5;
// Class 9 is the render dummy: the system's default procedure.
constexpr int32_t kClassRenderDummy = 9;
// The window loop wakes at least this often, as the system's did.
constexpr uint32_t kLoopWakeMs = 1000;

int64_t DefaultProcedure(pm::WindowId hwnd, uint32_t message, uint64_t wParam, int64_t lParam, void*) {
  return pm::DefWindowProc(hwnd, message, wParam, lParam);
}

struct ProcedureTable {
  std::mutex mutex;
  std::array<pm::WindowProc, kQVWindowClassIndexCount> procedures{};
  ProcedureTable() { procedures[kClassRenderDummy] = &DefaultProcedure; }
};

ProcedureTable& Procedures() {
  // Never destroyed: a window thread abandoned at exit may still look it up.
  static ProcedureTable* table = new ProcedureTable;
  return *table;
}

}  // namespace

bool QVSetWindowClassProcedure(int32_t classIndex, pm::WindowProc procedure) {
  if (classIndex < 0 || classIndex >= kQVWindowClassIndexCount || classIndex == kClassWithoutProcedure) {
    return false;
  }
  ProcedureTable& table = Procedures();
  std::lock_guard lock(table.mutex);
  table.procedures[static_cast<size_t>(classIndex)] = procedure;
  return true;
}

pm::WindowProc QVGetWindowClassProcedure(int32_t classIndex) {
  if (classIndex < 0 || classIndex >= kQVWindowClassIndexCount) return nullptr;
  ProcedureTable& table = Procedures();
  std::lock_guard lock(table.mutex);
  return table.procedures[static_cast<size_t>(classIndex)];
}

uint32_t SQVMessageWindow::ThreadProc(const std::shared_ptr<SQVMessageWindowThread>& block) {
  if (!block || block->procedure == nullptr || !block->stopEvent || !block->readyEvent) {
    return kQVErrParamMissing;
  }
  const pm::WindowId window = pm::CreateMessageWindow(block->procedure, block->creationParam);
  if (window == pm::kNoWindow) return kQVErrCreateResource;
  block->window.store(window, std::memory_order_release);
  block->readyEvent->Set();

  auto finish = [&block, window] {
    block->readyEvent->Reset();
    block->window.store(pm::kNoWindow, std::memory_order_release);
    pm::DestroyWindow(window);
  };
  pk::Waitable* const stop[] = {block->stopEvent.get()};
  for (;;) {
    const uint32_t w = pm::MsgWaitAny(stop, kLoopWakeMs);
    if (w == pk::kWaitObject0) {
      finish();
      return kQVErrNone;
    }
    if (w == pk::kWaitFailed) {
      block->stopEvent->Set();
      finish();
      return kQVErrResourceMissing;
    }
    // Messages or the periodic wake: everything queued is dispatched.
    pm::Msg msg;
    while (pm::PeekMessage(msg, pm::kNoWindow, 0, 0, true)) {
      if (msg.message == pm::WM_QUIT) continue;
      pm::DispatchMessage(msg);
    }
  }
}

int SQVMessageWindow::Start(const SQVMessageWindowDesc& description, int32_t* error) {
  if (description.core == nullptr || description.classes == nullptr || description.creationParam == nullptr ||
      description.classIndex < 0 || description.classIndex >= kQVWindowClassIndexCount) {
    QVSetError(error, kQVErrParamMissing);
    return 0;
  }
  Stop(pk::kInfinite, 0);
  desc = description;
  self = this;

  auto fail = [&](int32_t code) {
    Stop(pk::kInfinite, 0);
    QVSetError(error, code);
    return -1;
  };

  if (!desc.classes->IsReady()) return fail(kQVErrAreaNotInitialized);
  const pm::WindowProc procedure = QVGetWindowClassProcedure(desc.classIndex);
  if (procedure == nullptr) return fail(kQVErrRegisterEntity);
  const int added = desc.classes->AddClassUse(desc.classIndex, desc.timeout);
  if (added == 0 || added == -1) return fail(kQVErrAreaInterface);
  if (added != 1) return fail(kQVErrInstanceHandleMissing);
  classRegistered = 1;

  if (desc.moduleInstance == 0) desc.moduleInstance = kQVOwnModuleInstance;
  if (desc.stopEvent) {
    desc.stopEvent->Reset();
  } else {
    createdStopEvent = pk::CreateEvent(true, false);
    if (!createdStopEvent) return fail(kQVErrCreateResource);
    desc.stopEvent = createdStopEvent;
  }
  readyEvent = pk::CreateEvent(true, false);
  if (!readyEvent) return fail(kQVErrCreateResource);

  auto block = std::make_shared<SQVMessageWindowThread>();
  block->procedure = procedure;
  block->creationParam = desc.creationParam;
  block->stopEvent = desc.stopEvent;
  block->readyEvent = readyEvent;
  block_ = block;
  thread = pk::StartThread([block]() -> uint32_t { return ThreadProc(block); }, "QVMessageWindow");
  if (!thread) return fail(kQVErrCreateResource);
  threadId = thread->Id();

  // The thread's end is part of the wait: a thread that could not create its
  // window ends without setting the ready event, and an infinite time-out
  // must not turn that into a hang.
  const uint32_t w = pk::WaitAny({readyEvent.get(), thread.get()}, desc.timeout);
  if (w == pk::kWaitObject0) {
    QVSetError(error, kQVErrNone);
    return 1;
  }
  if (w == pk::kWaitObject0 + 1) {
    const uint32_t code = thread->ExitCode();
    return fail(code != 0 ? static_cast<int32_t>(code) : kQVErrCreateResource);
  }
  return fail(w == pk::kWaitTimeout ? kQVErrTimeout : kQVErrCreateResource);
}

void SQVMessageWindow::Stop(uint32_t timeoutMs, int32_t flags) {
  if (thread) {
    if (thread->IsRunning() && desc.stopEvent) desc.stopEvent->Set();
    const uint32_t code = QVJoinOrAbandonThread(thread, timeoutMs, "message window");
    if (code == kQVThreadExitAbandoned && readyEvent) readyEvent->Reset();
    lastExitCode_ = code;
  }
  thread.reset();
  threadId = 0;
  block_.reset();
  createdStopEvent.reset();
  readyEvent.reset();
  if (classRegistered != 0 && desc.classes != nullptr) {
    desc.classes->ReleaseClassUse(desc.classIndex, flags, timeoutMs);
  }
  classRegistered = 0;
  desc = SQVMessageWindowDesc{};
  self = nullptr;
}

bool SQVMessageWindow::IsRunning() const { return thread && thread->IsRunning(); }

pm::WindowId SQVMessageWindow::Window() const {
  return block_ ? block_->window.load(std::memory_order_acquire) : pm::kNoWindow;
}
