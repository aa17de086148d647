#include "core/records/params/QVDisplayLayerAccess.h"

#include <mutex>
#include <string>
#include <utility>

#include "core/records/params/QVMonitorNameSeam.h"
#include "platform/display/DisplayLayer.h"
#include "platform/text/Utf.h"

namespace {

std::mutex g_layerMutex;

std::shared_ptr<platform::display::DisplayLayer>& Installed() {
  // Never destroyed: threads still running at process exit may ask.
  static auto* layer = new std::shared_ptr<platform::display::DisplayLayer>();
  return *layer;
}

// The layer's answer to "which device shows this monitor id".
class CQVLayerMonitorNames final : public CQVMonitorNameSeam {
 public:
  explicit CQVLayerMonitorNames(std::shared_ptr<platform::display::DisplayLayer> layer) : layer_(std::move(layer)) {}
  int GetMonitorDeviceName(uint64_t monitorId, std::u16string* name) override {
    std::string gdiName;
    if (layer_->GdiNameOf(monitorId, &gdiName) != 1) return 0;
    if (name != nullptr) *name = platform::text::Utf8ToUtf16(gdiName);
    return 1;
  }

 private:
  std::shared_ptr<platform::display::DisplayLayer> layer_;
};

}  // namespace

void QVInstallDisplayLayer(std::shared_ptr<platform::display::DisplayLayer> layer) {
  std::shared_ptr<CQVMonitorNameSeam> seam;
  if (layer != nullptr) seam = std::make_shared<CQVLayerMonitorNames>(layer);
  std::shared_ptr<platform::display::DisplayLayer> previous;
  {
    std::lock_guard lock(g_layerMutex);
    previous = std::exchange(Installed(), std::move(layer));
  }
  QVSetMonitorNameSeam(std::move(seam));
}

std::shared_ptr<platform::display::DisplayLayer> QVGetDisplayLayer() {
  std::lock_guard lock(g_layerMutex);
  return Installed();
}

