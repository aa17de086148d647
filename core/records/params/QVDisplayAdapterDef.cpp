#include "core/records/params/QVDisplayAdapterDef.h"

#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/records/params/QVDisplayLayerAccess.h"
#include "platform/display/DisplayLayer.h"
#include "platform/display/DisplayTiming.h"
#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"
#include "platform/xml/Node.h"

namespace pt = platform::text;
namespace px = platform::xml;
namespace pd = platform::display;

void InitDisplayAdapterDef(SQVDisplayAdapterDef* def) noexcept {
  if (def == nullptr) return;
  std::memset(static_cast<void*>(def), 0, sizeof(*def));
  def->monitorInfo.cbSize = sizeof(platform::MONITORINFOEXW);
  def->mode.dmSize = sizeof(platform::DEVMODEW);
  def->tDeviceClass = kQVDeviceClassUnknown;
  def->iSecondCode = 10;
  def->iSlotIndex = -1;
}

void SQVDisplayAdapterEntry::Reset() noexcept {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  iIndex = -1;
  monitor.device.cb = sizeof(platform::DISPLAY_DEVICEW);
  InitDisplayAdapterDef(&def);
}

void InitDisplayDescriptor(SQVDisplayDescriptor* descriptor) noexcept {
  if (descriptor != nullptr) descriptor->Reset();
}

const SQVMonitorDevice* SQVDisplayAdapterNode::FlaggedMonitor() const noexcept {
  for (const SQVMonitorDevice& m : monitors) {
    if (m.fFlags != 0) return &m;
  }
  return nullptr;
}

SQVDesktopDeviceInfo::SQVDesktopDeviceInfo() noexcept = default;

SQVDesktopDeviceInfo::~SQVDesktopDeviceInfo() { Clear(); }

void SQVDesktopDeviceInfo::Clear() noexcept {
  for (SQVDisplayAdapterNode* node = firstNode; node != nullptr;) {
    SQVDisplayAdapterNode* next = node->next;
    delete node;
    node = next;
  }
  firstNode = nullptr;
  nodeCount = 0;
  defs.Release();
  monitors.list.Clear();
  monitors.bValid = 0;
  config.Reset();
}

SQVDisplayAdapterNode* SQVDesktopDeviceInfo::NodeAt(int32_t i) const noexcept {
  SQVDisplayAdapterNode* node = firstNode;
  for (int32_t k = 0; node != nullptr && k < i; ++k) node = node->next;
  return i >= 0 ? node : nullptr;
}

namespace {

int FillFromLayer(SQVDesktopDeviceInfo* info, const pd::DisplayLayer& layer) {
  const std::vector<pd::Adapter> adapters = layer.Adapters();
  const std::vector<pd::DesktopMonitor> desktop = layer.Monitors();

  // All definitions first: the nodes keep pointers into the array.
  if (info->defs.SetCount(desktop.size()) != 1) return -1;
  for (size_t i = 0; i < desktop.size(); ++i) {
    SQVDisplayAdapterDef& def = info->defs[i];
    InitDisplayAdapterDef(&def);
    def.hMonitor = desktop[i].id;
    def.monitorInfo = pd::ToMonitorInfo(desktop[i]);
    if (layer.CurrentSettings(desktop[i].gdiName, &def.mode) != 1) {
      def.mode = platform::DEVMODEW{};
      def.mode.dmSize = sizeof(platform::DEVMODEW);
    }
    def.iSlotIndex = static_cast<int32_t>(i);
    def.iListIndex = static_cast<int32_t>(i);
    pt::CopyText(def.gdiDeviceName, std::string_view(desktop[i].gdiName));
  }

  SQVDisplayAdapterNode** tail = &info->firstNode;
  for (size_t k = 0; k < adapters.size(); ++k) {
    const pd::Adapter& a = adapters[k];
    auto* node = new (std::nothrow) SQVDisplayAdapterNode();
    if (node == nullptr) return -1;
    *tail = node;
    tail = &node->next;
    ++info->nodeCount;
    node->adapter = pd::ToDisplayDevice(a);
    node->iAdapterIndex = static_cast<int32_t>(k);
    for (size_t j = 0; j < a.monitors.size(); ++j) {
      SQVMonitorDevice* m = node->monitors.Append();
      if (m == nullptr) return -1;
      std::memset(static_cast<void*>(m), 0, sizeof(*m));
      m->fFlags = 1;
      m->device = pd::ToDisplayDevice(a, j);
      m->interfaceName.Parse(pt::Utf8ToUtf16(a.monitors[j].interfacePath));
    }
    node->bCurrent = layer.CurrentSettings(a.gdiName, &node->current) == 1 ? 1 : 0;
    node->bSaved = layer.SavedSettings(a.gdiName, &node->saved) == 1 ? 1 : 0;
    for (SQVDisplayAdapterDef& def : info->defs) {
      if (pt::TextOf(def.gdiDeviceName) == a.gdiName) {
        def.adapterNode = node;
        node->def = &def;
      }
    }
  }

  if (info->monitors.Scan(&layer) != 1) return -1;
  if (info->config.Query(&layer) < 0) return -1;
  // Each path's target rotation goes into the mode of the definition whose
  // GDI name is the path's source name.
  for (uint64_t i = 0; i < info->config.sourceNames.count && i < info->config.paths.count; ++i) {
    const std::u16string_view source = pt::TextOf(info->config.sourceNames[i].viewGdiDeviceName);
    const std::optional<pd::Orientation> o =
        pd::OrientationFromDisplayConfig(info->config.paths[i].targetInfo.rotation);
    if (!o) continue;
    for (SQVDisplayAdapterDef& def : info->defs) {
      if (pt::TextOf(def.monitorInfo.szDevice) != source) continue;
      def.mode.dmDisplayOrientation = o->devModeCode;
      def.mode.dmFields |= platform::DM_DISPLAYORIENTATION;
    }
  }
  return 1;
}

}  // namespace

int QVSnapshotDesktopDevices(SQVDesktopDeviceInfo* info, const pd::DisplayLayer* layer) noexcept {
  if (info == nullptr) return 0;
  info->Clear();
  std::shared_ptr<pd::DisplayLayer> installed;
  if (layer == nullptr) {
    installed = QVGetDisplayLayer();
    layer = installed.get();
  }
  if (layer == nullptr) return 0;
  int result = -1;
  try {
    result = FillFromLayer(info, *layer);
  } catch (...) {
    result = -1;
  }
  if (result != 1) info->Clear();
  return result;
}

int QVReadDisplayAdapterDefs(CQVArrayT<SQVDisplayAdapterEntry>* entries, px::Node node) noexcept {
  if (entries == nullptr) return 0;
  entries->count = 0;
  if (!node) return 0;
  try {
    std::vector<px::Node> children;
    for (px::Node child : node.ChildElements("DisplayAdapterDef")) children.push_back(child);
    if (children.empty()) return 0;
    if (entries->capacity < children.size() && entries->SetCapacity(children.size() + 5, true) != 1) return -1;

    for (px::Node child : children) {
      SQVDisplayAdapterEntry entry;
      entry.Reset();
      const std::optional<std::u16string> id = child.AttributeUtf16("strDispID");
      if (!id || id->empty() || id->size() > 259) continue;
      pt::CopyText(entry.strDispID, std::u16string_view(*id));
      if (const std::optional<std::u16string> name = child.AttributeUtf16("interfaceName")) {
        QVParseDeviceInterfaceName(&entry.interfaceName, name->c_str());
      }
      const std::optional<int32_t> monW = child.AttributeInt32("monW");
      const std::optional<int32_t> monH = child.AttributeInt32("monH");
      if (monW.value_or(0) > 0 && monH.value_or(0) > 0) {
        entry.monX = child.AttributeInt32("monX").value_or(0);
        entry.monY = child.AttributeInt32("monY").value_or(0);
        entry.monW = *monW;
        entry.monH = *monH;
      }
      const std::optional<int32_t> wrkW = child.AttributeInt32("wrkW");
      const std::optional<int32_t> wrkH = child.AttributeInt32("wrkH");
      if (wrkW.value_or(0) > 0 && wrkH.value_or(0) > 0) {
        entry.wrkX = child.AttributeInt32("wrkX").value_or(0);
        entry.wrkY = child.AttributeInt32("wrkY").value_or(0);
        entry.wrkW = *wrkW;
        entry.wrkH = *wrkH;
      }
      if (entries->Append(&entry) == nullptr) return -1;
    }
  } catch (...) {
    return -1;
  }
  return entries->count > 0 ? 1 : 0;
}

int QVWriteDisplayAdapterDefs(px::Node parent, const SQVDisplayAdapterNode* firstNode) noexcept {
  if (!parent || firstNode == nullptr) return 0;
  try {
    for (const SQVDisplayAdapterNode* node = firstNode; node != nullptr; node = node->next) {
      const SQVDisplayAdapterDef* def = node->def;
      const SQVMonitorDevice* monitor = node->FlaggedMonitor();
      if (def == nullptr || monitor == nullptr) continue;
      px::Node element = parent.AppendElement("DisplayAdapterDef");
      if (!element) return -1;
      const platform::RECT& mon = def->monitorInfo.rcMonitor;
      const platform::RECT& work = def->monitorInfo.rcWork;
      bool ok = element.SetAttributeUtf16("strDispID", pt::TextOf(monitor->device.DeviceID));
      if (ok && monitor->interfaceName.nameLen > 0) {
        ok = element.SetAttributeUtf16("interfaceName", monitor->interfaceName.Text());
      }
      const std::pair<const char*, int64_t> numbers[] = {
          {"monX", mon.left},  {"monY", mon.top},  {"monW", int64_t{mon.right} - mon.left},
          {"monH", int64_t{mon.bottom} - mon.top},  {"wrkX", work.left}, {"wrkY", work.top},
          {"wrkW", int64_t{work.right} - work.left}, {"wrkH", int64_t{work.bottom} - work.top},
      };
      for (const auto& [name, value] : numbers) {
        if (!ok) break;
        ok = element.SetAttributeInt32(name, static_cast<int32_t>(value));
      }
      if (!ok) return -1;
    }
  } catch (...) {
    return -1;
  }
  return 1;
}
