#include "core/records/params/QVDesktopLayout.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/records/params/QVDesktopDisplay.h"
#include "core/records/params/QVDesktopDisplayList.h"
#include "core/records/params/QVDisplayAdapterDef.h"
#include "core/records/params/QVDisplayLayerAccess.h"
#include "core/records/params/QVOutputDisplayBuild.h"
#include "core/records/params/QVOutputDisplayDesc.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "platform/display/DisplayLayer.h"
#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"

namespace pt = platform::text;
using platform::DEVMODEW;

namespace {

struct ResolutionCode {
  uint32_t width;
  uint32_t height;
};
// Code i + 1 is kResolutions[i].
constexpr ResolutionCode kResolutions[] = {
    {720, 480},   {768, 576},   {800, 600},   {854, 480},   {1024, 768},  {1280, 720},
    {1280, 768},  {1360, 768},  {1280, 800},  {1280, 854},  {1280, 960},  {1280, 1024},
    {1400, 1050}, {1440, 900},  {1440, 960},  {1600, 1200}, {1680, 1050}, {1920, 1080},
    {1920, 1200}, {2048, 1536}, {2560, 1600}, {2560, 2048},
};
constexpr int32_t kResolutionCount = static_cast<int32_t>(sizeof(kResolutions) / sizeof(kResolutions[0]));

constexpr uint32_t kModeFieldsCounted =
    platform::DM_BITSPERPEL | platform::DM_PELSWIDTH | platform::DM_PELSHEIGHT | platform::DM_DISPLAYFREQUENCY;
static_assert(kModeFieldsCounted == 0x5C0000);

// A mode counts when it names depth, size and rate, all above 0.
bool Counts(const DEVMODEW& m) {
  return (m.dmFields & kModeFieldsCounted) == kModeFieldsCounted && m.dmBitsPerPel > 0 && m.dmPelsWidth > 0 &&
         m.dmPelsHeight > 0 && m.dmDisplayFrequency > 0;
}

int64_t Distance(uint32_t a, uint32_t b) { return std::llabs(int64_t{a} - int64_t{b}); }

int32_t Width(const SQVDesktopOutput& o) { return static_cast<int32_t>(o.mode.dmPelsWidth); }
int32_t Height(const SQVDesktopOutput& o) { return static_cast<int32_t>(o.mode.dmPelsHeight); }

}  // namespace

void SQVDesktopLayout::Reset() noexcept {
  outputs.Release();
  static_cast<SQVDesktopLayoutPlain&>(*this) = SQVDesktopLayoutPlain{};
}

int SQVDesktopLayout::CopyFrom(const SQVDesktopLayout& source) noexcept {
  if (&source == this) return 1;
  if (outputs.CopyFrom(source.outputs) != 1) {
    Reset();
    return 0;
  }
  static_cast<SQVDesktopLayoutPlain&>(*this) = static_cast<const SQVDesktopLayoutPlain&>(source);
  return 1;
}

void SQVDesktopLayout::UpdateBounds() noexcept {
  left = top = right = bottom = 0;
  iLeft = iTop = iRight = iBottom = 0;
  int32_t primary = -1;
  for (uint64_t i = 0; i < outputs.count; ++i) {
    if (outputs[i].bAttached != 0 && outputs[i].bPrimary != 0) {
      primary = static_cast<int32_t>(i);
      break;
    }
  }
  if (primary < 0 || Width(outputs[primary]) == 0 || Height(outputs[primary]) == 0) return;
  const SQVDesktopOutput& p = outputs[primary];
  left = p.mode.dmPosition.x;
  top = p.mode.dmPosition.y;
  right = left + Width(p) - 1;
  bottom = top + Height(p) - 1;
  iLeft = iTop = iRight = iBottom = primary;
  for (uint64_t i = 0; i < outputs.count; ++i) {
    const SQVDesktopOutput& o = outputs[i];
    if (o.bAttached == 0 || o.bPrimary != 0) continue;
    const int32_t x = o.mode.dmPosition.x;
    const int32_t y = o.mode.dmPosition.y;
    const auto index = static_cast<int32_t>(i);
    if (x < left) {
      left = x;
      iLeft = index;
    }
    if (y < top) {
      top = y;
      iTop = index;
    }
    if (y + Height(o) - 1 > bottom) {
      bottom = y + Height(o) - 1;
      iBottom = index;
    }
    if (x + Width(o) - 1 > right) {
      right = x + Width(o) - 1;
      iRight = index;
    }
  }
}

int SQVDesktopLayout::PlaceBeside(DEVMODEW* mode, int32_t side, int32_t index) const noexcept {
  if (mode == nullptr) return 0;
  int32_t edge = -1;
  switch (side) {
    case kQVPlaceLeft: edge = iLeft; break;
    case kQVPlaceRight: edge = iRight; break;
    case kQVPlaceAbove: edge = iTop; break;
    case kQVPlaceBelow: edge = iBottom; break;
    default: break;
  }
  if (edge < 0 || static_cast<uint64_t>(edge) >= outputs.count || edge == index) {
    mode->dmFields &= ~platform::DM_POSITION;
    return 0;
  }
  const DEVMODEW& at = outputs[static_cast<uint64_t>(edge)].mode;
  mode->dmFields |= platform::DM_POSITION;
  switch (side) {
    case kQVPlaceLeft:
      mode->dmPosition = {left - static_cast<int32_t>(mode->dmPelsWidth), at.dmPosition.y};
      break;
    case kQVPlaceRight:
      mode->dmPosition = {right + 1, at.dmPosition.y};
      break;
    case kQVPlaceAbove:
      mode->dmPosition = {at.dmPosition.x, top - static_cast<int32_t>(mode->dmPelsHeight)};
      break;
    default:
      mode->dmPosition = {at.dmPosition.x, bottom + 1};
      break;
  }
  return 1;
}

int SQVDesktopLayout::ToCtrlData(SQVUMA_GUICtrlData* ctrl) const noexcept {
  if (ctrl == nullptr || ctrl->type != kQVDesktopLayoutCtrlType || ctrl->initBuffer == nullptr ||
      ctrl->initSize < kQVDesktopLayoutInitSize)
    return 0;
  const int32_t topology = iTopology >= 0 && iTopology <= 4 ? iTopology : 4;
  const auto n = static_cast<int32_t>(outputs.count);
  uint8_t* init = ctrl->initBuffer;
  std::memcpy(init + 0, &topology, 4);
  std::memcpy(init + 4, &bQueriedTopologyValid, 4);
  if (bQueriedTopologyValid != 0) std::memcpy(init + 8, &iQueriedTopology, 4);
  std::memcpy(init + 12, &n, 4);
  if (n == 0) {
    const int32_t zero = 0;
    std::memcpy(init + 16, &zero, 4);
    return 1;
  }
  std::memcpy(init + 16, &nAttached, 4);
  const size_t bytes = static_cast<size_t>(outputs.count) * kQVDesktopLayoutEntrySize;
  if (QVCreateWorkBuffer(ctrl, bytes, nullptr) != 1) return -1;
  std::memset(ctrl->workBuffer, 0, bytes);

  for (uint64_t i = 0; i < outputs.count; ++i) {
    const SQVDesktopOutput& o = outputs[i];
    SQVDesktopOutputEntry e{};
    e.bAttached = o.bAttached;
    e.bPrimary = o.bPrimary;
    std::memcpy(e.gdiDeviceName, o.gdiDeviceName, sizeof(e.gdiDeviceName));
    std::memcpy(e.strDisplayName, o.strDisplayName, sizeof(e.strDisplayName));
    std::memcpy(e.strMonitorName, o.strMonitorName, sizeof(e.strMonitorName));
    std::memcpy(e.strDeviceID, o.strDeviceID, sizeof(e.strDeviceID));
    std::memcpy(e.strInterfaceName, o.interfaceName.name, sizeof(e.strInterfaceName));
    e.iAdapterIndex = o.iAdapterIndex;
    e.qMonitor = o.hMonitor;
    std::memcpy(&e.qValue, o.value, sizeof(e.qValue));
    e.tDeviceClass = o.tDeviceClass;
    e.iFurtherValue = o.iFurtherValue;
    e.bModeValid = o.mode.dmFields != 0 ? 1 : 0;
    e.x = o.mode.dmPosition.x;
    e.y = o.mode.dmPosition.y;
    e.width = static_cast<int32_t>(o.mode.dmPelsWidth);
    e.height = static_cast<int32_t>(o.mode.dmPelsHeight);
    e.iBitsPerPixel = static_cast<int32_t>(o.mode.dmBitsPerPel);
    e.iFrequency = static_cast<int32_t>(o.mode.dmDisplayFrequency);
    e.iOrientation = static_cast<int32_t>(o.mode.dmDisplayOrientation);
    if (o.ownerData[0] != 0) {
      e.bOwnerData = 1;
      e.ownerFlags[0] = o.ownerData[1] == 2 ? 1 : 0;
      e.ownerFlags[1] = o.ownerData[2] == 1 ? 1 : 0;
      e.ownerFlags[2] = o.ownerData[4] == 3 ? 1 : 0;
      e.ownerFlags[3] = o.ownerData[4] == 2 ? 1 : 0;
      e.ownerFlags[4] = o.ownerData[5];
      e.ownerFlags[5] = o.ownerData[7];
      e.ownerFlags[6] = o.ownerData[6];
    }
    // Request fields stay 0: the front end fills them.
    e.iAdapterIndex = o.iAdapterIndex;
    e.iUnused = 0;
    e.iResolutionCode = QVResolutionCodeOf(o.mode.dmPelsWidth, o.mode.dmPelsHeight);
    e.iColsMinus1 = o.iColsMinus1;
    e.iRowsMinus1 = o.iRowsMinus1;
    std::memcpy(ctrl->workBuffer + i * kQVDesktopLayoutEntrySize, &e, sizeof(e));
  }
  return 1;
}

int QVBuildDesktopLayout(SQVDesktopLayout* layout, const SQVDesktopDeviceInfo* info,
                         const CQVArrayT<SQVOutputDisplayDesc>* descs, const SQVDesktopDisplayList* displays) noexcept {
  if (layout == nullptr) return 0;
  layout->Reset();
  if (info == nullptr) return 0;
  if (layout->outputs.SetCapacity(static_cast<uint64_t>(info->nodeCount) + 1) != 1) return -1;
  for (const SQVDisplayAdapterNode* node = info->firstNode; node != nullptr; node = node->next) {
    SQVDesktopOutput* o = layout->outputs.Append();
    if (o == nullptr) {
      layout->Reset();
      return -1;
    }
    std::memset(static_cast<void*>(o), 0, sizeof(*o));
    const SQVDisplayAdapterDef* def = node->def;
    const SQVMonitorDevice* monitor = node->FlaggedMonitor();
    o->bAttached = (node->adapter.StateFlags & platform::DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) != 0 && def != nullptr;
    o->bPrimary = (node->adapter.StateFlags & platform::DISPLAY_DEVICE_PRIMARY_DEVICE) != 0 ? 1 : 0;
    if (def != nullptr) o->mode = def->mode;
    else if (node->bCurrent != 0) o->mode = node->current;
    else if (node->bSaved != 0) o->mode = node->saved;
    o->mode.dmSize = sizeof(DEVMODEW);
    o->iAdapterIndex = node->iAdapterIndex;
    o->tDeviceClass = kQVDeviceClassUnknown;
    if (def != nullptr) {
      pt::CopyText(o->strMonitorName, pt::TextOf(def->strMonitorName));
      o->hMonitor = def->hMonitor;
      std::memcpy(o->value, def->value, sizeof(o->value));
      o->tDeviceClass = def->tDeviceClass;
    }
    if (monitor != nullptr) {
      pt::CopyText(o->strDeviceID, pt::TextOf(monitor->device.DeviceID));
      o->interfaceName = monitor->interfaceName;
    }
    pt::CopyText(o->gdiDeviceName, pt::TextOf(node->adapter.DeviceName));
    // Name and class as the output display description has them.
    const SQVOutputDisplayDesc* desc = nullptr;
    if (descs != nullptr) {
      for (const SQVOutputDisplayDesc& d : *descs) {
        if (d.iAdapterIndex == node->iAdapterIndex) desc = &d;
      }
    }
    if (desc != nullptr) {
      std::memcpy(o->strDisplayName, desc->strDisplayName, sizeof(o->strDisplayName));
      o->tDeviceClass = desc->tDeviceClass;
      if (o->strMonitorName[0] == 0) std::memcpy(o->strMonitorName, desc->strMonitorName, sizeof(o->strMonitorName));
    } else {
      const SQVMonitorInfo* edid = info->monitors.FindByInstance(o->strDeviceID);
      const char* edidName = edid != nullptr && (edid->fEdid & kQVEdidName) != 0 ? edid->strMonitorName : nullptr;
      try {
        pt::CopyText(o->strDisplayName, QVDefaultDisplayName(node->iAdapterIndex, edidName, o->strDeviceID));
      } catch (...) {
        layout->Reset();
        return -1;
      }
    }
    // The grid of the local desktop display on this output.
    if (displays != nullptr) {
      for (const SQVDesktopDisplay* d = displays->first; d != nullptr; d = d->next) {
        if (d->core[0] != 0) continue;
        const bool sameRect = d->posX == o->mode.dmPosition.x && d->posY == o->mode.dmPosition.y &&
                              d->sizeX == static_cast<int32_t>(o->mode.dmPelsWidth) &&
                              d->sizeY == static_cast<int32_t>(o->mode.dmPelsHeight);
        const bool sameId = d->strDeviceID[0] != 0 && pt::TextOf(d->strDeviceID) == pt::TextOf(o->strDeviceID);
        if (!sameRect && !sameId) continue;
        o->iColsMinus1 = d->cols > 0 ? static_cast<int32_t>(d->cols) - 1 : 0;
        o->iRowsMinus1 = d->rows > 0 ? static_cast<int32_t>(d->rows) - 1 : 0;
        break;
      }
    }
    if (o->bAttached != 0) ++layout->nAttached;
  }
  const int32_t state = info->config.iState;
  if (state >= 1 && state <= 3) {
    layout->bQueriedTopologyValid = 1;
    layout->iQueriedTopology = info->config.iTopology >= 0 && info->config.iTopology <= 4 ? info->config.iTopology : 4;
    layout->iTopology = layout->iQueriedTopology;
  }
  layout->UpdateBounds();
  return 1;
}

int32_t QVResolutionCodeOf(uint32_t width, uint32_t height) noexcept {
  for (int32_t i = 0; i < kResolutionCount; ++i) {
    if (kResolutions[i].width == width && kResolutions[i].height == height) return i + 1;
  }
  return 0;
}

int QVSetModeResolutionCode(DEVMODEW* mode, int32_t code) noexcept {
  if (mode == nullptr) return 0;
  if (code < 1 || code > kResolutionCount) {
    mode->dmFields &= ~(platform::DM_PELSWIDTH | platform::DM_PELSHEIGHT);
    return 0;
  }
  mode->dmPelsWidth = kResolutions[code - 1].width;
  mode->dmPelsHeight = kResolutions[code - 1].height;
  mode->dmFields |= platform::DM_PELSWIDTH | platform::DM_PELSHEIGHT;
  return 1;
}

bool QVChooseDisplayMode(DEVMODEW* out, const CQVArrayT<DEVMODEW>* modes, const DEVMODEW* registry, uint32_t width,
                         uint32_t height, uint32_t frequency) noexcept {
  if (out == nullptr) return false;
  // Kept as the system has it: such wishes are taken as a quarter.
  if (width >= 0x40000000u) width /= 4;
  if (height >= 0x40000000u) height /= 4;
  if (frequency >= 0x40000000u) frequency /= 4;
  const bool registryCounts = registry != nullptr && Counts(*registry);
  const uint64_t count = modes != nullptr ? modes->count : 0;

  // The size: the first counting mode, then any later one strictly nearer.
  const DEVMODEW* best = nullptr;
  int64_t bestDistance = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const DEVMODEW& m = (*modes)[i];
    if (!Counts(m)) continue;
    const int64_t distance = Distance(m.dmPelsHeight, height) + Distance(m.dmPelsWidth, width);
    if (best == nullptr || distance < bestDistance) {
      best = &m;
      bestDistance = distance;
      if (distance == 0) break;
    }
  }
  if (best != nullptr) {
    const uint32_t w = best->dmPelsWidth;
    const uint32_t h = best->dmPelsHeight;
    for (uint32_t depth : {32u, 24u, 16u, 8u}) {
      const DEVMODEW* chosen = nullptr;
      int64_t chosenDistance = 0;
      for (uint64_t i = 0; i < count; ++i) {
        const DEVMODEW& m = (*modes)[i];
        if (!Counts(m) || m.dmBitsPerPel != depth || m.dmPelsWidth != w || m.dmPelsHeight != h) continue;
        const int64_t distance = Distance(frequency, m.dmDisplayFrequency);
        if (chosen == nullptr || distance < chosenDistance) {
          chosen = &m;
          chosenDistance = distance;
          if (distance == 0) break;
        }
      }
      if (chosen == nullptr) continue;
      *out = *chosen;
      if (registryCounts) {
        out->dmFields |= platform::DM_POSITION;
        out->dmPosition = registry->dmPosition;
      }
      return true;
    }
  }
  if (registryCounts) {
    *out = *registry;
    out->dmFields |= platform::DM_POSITION;
    return true;
  }
  *out = DEVMODEW{};
  out->dmSize = sizeof(DEVMODEW);
  out->dmFields = kModeFieldsCounted;
  out->dmPelsWidth = width;
  out->dmPelsHeight = height;
  out->dmBitsPerPel = 32;
  out->dmDisplayFrequency = frequency != 0 ? frequency : 60;
  return false;
}

bool QVFindDisplayMode(DEVMODEW* out, const char* device, uint32_t width, uint32_t height, uint32_t frequency,
                       const platform::display::DisplayLayer* layer) noexcept {
  CQVArrayT<DEVMODEW> modes;
  DEVMODEW registry{};
  bool haveRegistry = false;
  if (device != nullptr && device[0] != 0) {
    std::shared_ptr<platform::display::DisplayLayer> installed;
    if (layer == nullptr) {
      installed = QVGetDisplayLayer();
      layer = installed.get();
    }
    if (layer != nullptr) {
      try {
        DEVMODEW m{};
        for (uint32_t i = 0; layer->ModeSettings(device, i, &m) == 1; ++i) {
          if (modes.Append(&m) == nullptr) break;
        }
        haveRegistry = layer->SavedSettings(device, &registry) == 1;
      } catch (...) {
        // What was listed before the failure is still chosen from.
      }
    }
  }
  return QVChooseDisplayMode(out, &modes, haveRegistry ? &registry : nullptr, width, height, frequency);
}
