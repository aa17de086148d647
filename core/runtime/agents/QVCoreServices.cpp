#include "core/runtime/agents/QVCoreServices.h"

#include <climits>
#include <mutex>

#include "core/runtime/agents/QVEntityRegistry.h"

namespace {

class CQVDefaultCoreServices final : public CQVCoreServices {
 public:
  CQVDefaultCoreServices() {
    dataSets_.Create();
    entities_.Create();
  }
  int NextInstanceNumber(SQVCoreState*, int32_t* number, uint32_t) override {
    if (number == nullptr) return -2;
    std::lock_guard lock(mutex_);
    counter_ = counter_ == INT32_MAX ? 1000 : counter_ + 1;
    *number = counter_;
    return 1;
  }
  SQVEntityRegistry* DataSetRegistry(SQVCoreState*) override { return &dataSets_; }
  SQVEntityRegistry* EntityRegistry(SQVCoreState*) override { return &entities_; }

 private:
  std::mutex mutex_;
  int32_t counter_ = 0;
  SQVEntityRegistry dataSets_;
  SQVEntityRegistry entities_;
};

std::mutex g_servicesMutex;

// Never destroyed: abandoned threads may still use them while the process
// exits.
std::shared_ptr<CQVCoreServices>& DefaultServices() {
  static auto* services = new std::shared_ptr<CQVCoreServices>(QVNewDefaultCoreServices());
  return *services;
}

std::shared_ptr<CQVCoreServices>& InstalledServices() {
  static auto* services = new std::shared_ptr<CQVCoreServices>();
  return *services;
}

}  // namespace

std::shared_ptr<CQVCoreServices> QVNewDefaultCoreServices() { return std::make_shared<CQVDefaultCoreServices>(); }

void QVSetCoreServices(std::shared_ptr<CQVCoreServices> services) {
  std::lock_guard lock(g_servicesMutex);
  InstalledServices() = std::move(services);
}

std::shared_ptr<CQVCoreServices> QVGetCoreServices() {
  std::lock_guard lock(g_servicesMutex);
  return InstalledServices() ? InstalledServices() : DefaultServices();
}

int QVNextInstanceNumber(SQVCoreState* core, int32_t* number, uint32_t timeoutMs) {
  return QVGetCoreServices()->NextInstanceNumber(core, number, timeoutMs);
}

SQVEntityRegistry* QVDataSetRegistry(SQVCoreState* core) { return QVGetCoreServices()->DataSetRegistry(core); }

SQVEntityRegistry* QVEntityRegistry(SQVCoreState* core) { return QVGetCoreServices()->EntityRegistry(core); }
