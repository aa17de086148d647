#include "core/records/params/QVMonitorNameSeam.h"

#include <mutex>
#include <utility>

namespace {

std::mutex g_seamMutex;

std::shared_ptr<CQVMonitorNameSeam>& Installed() {
  // Never destroyed: threads still running at process exit may ask.
  static auto* seam = new std::shared_ptr<CQVMonitorNameSeam>();
  return *seam;
}

}  // namespace

void QVSetMonitorNameSeam(std::shared_ptr<CQVMonitorNameSeam> seam) {
  std::shared_ptr<CQVMonitorNameSeam> previous;
  {
    std::lock_guard lock(g_seamMutex);
    previous = std::exchange(Installed(), std::move(seam));
  }
  // The old one goes outside the lock: its destructor may ask again.
}

std::shared_ptr<CQVMonitorNameSeam> QVGetMonitorNameSeam() {
  std::lock_guard lock(g_seamMutex);
  return Installed();
}

int QVGetMonitorDeviceName(uint64_t monitorId, std::u16string* name) {
  if (name == nullptr) return 0;
  const std::shared_ptr<CQVMonitorNameSeam> seam = QVGetMonitorNameSeam();
  if (!seam) return 0;
  return seam->GetMonitorDeviceName(monitorId, name) == 1 ? 1 : 0;
}
