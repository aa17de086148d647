// The output display description: what it hands to a display agent's output
// settings, and how the GUI service builds the list of them.

#include <cstring>
#include <string>

#include "core/records/params/QVDesktopDisplay.h"
#include "core/records/params/QVDesktopDisplayList.h"
#include "core/records/params/QVDisplayAdapterDef.h"
#include "core/records/params/QVMonitorInfo.h"
#include "core/records/params/QVOutputDisplayBuild.h"
#include "core/records/params/QVOutputDisplayDesc.h"
#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"

namespace pt = platform::text;

int SQVOutputDisplayDesc::CopyToOutputSettings(SQVDisplayOutputSettings* settings) const noexcept {
  if (settings == nullptr) return 0;
  settings->hMonitor = hMonitor;
  std::memcpy(settings->strDisplayName, strDisplayName, sizeof(settings->strDisplayName));
  std::memcpy(settings->strMonitorName, strMonitorName, sizeof(settings->strMonitorName));
  std::memcpy(settings->strDeviceID, strDeviceID, sizeof(settings->strDeviceID));
  settings->interfaceName = interfaceName;
  settings->iAdapterIndex = iAdapterIndex;
  settings->iDisplayIndex = iDisplayIndex;
  settings->tDeviceClass = tDeviceClass;
  settings->bValid = 1;
  settings->bPreferred = bPreferred;
  settings->bPrimary = bPrimary;
  settings->bClaimed = claim.bClaimed != 0 ? 1 : 0;
  settings->iOwnerId = claim.bClaimed != 0 ? claim.iOwnerId : -1;
  settings->monitorArea = monitorArea;
  settings->iBitsPerPixel = mode.dmBitsPerPel;
  settings->iFrequency = mode.dmDisplayFrequency;
  settings->iOrientation = mode.dmDisplayOrientation;
  std::memcpy(settings->ownerData, claim.ownerData, sizeof(settings->ownerData));
  std::memcpy(settings->layoutData, layoutData, sizeof(settings->layoutData));
  settings->iFurtherValue = 0;
  return 1;
}

std::u16string QVDefaultDisplayName(int32_t adapterIndex, const char* edidName, const char16_t* /*deviceId*/) {
  if (edidName != nullptr && edidName[0] != 0) return pt::Utf8ToUtf16(edidName);
  return u"Display " + pt::Utf8ToUtf16(std::to_string(int64_t{adapterIndex} + 1));
}

namespace {

SQVDisplayArea AreaOf(const platform::RECT& r) {
  SQVDisplayArea a;
  a.x = r.left;
  a.y = r.top;
  a.width = r.right - r.left > 0 ? r.right - r.left : 0;
  a.height = r.bottom - r.top > 0 ? r.bottom - r.top : 0;
  return a;
}

template <size_t N>
void SetWide(char16_t (&field)[N], std::u16string_view text) {
  std::memset(field, 0, sizeof(field));
  pt::CopyText(field, text);
}

// The local desktop display on the description's monitor: the same
// rectangle, or the same non-empty device id.
SQVDesktopDisplay* MatchingDisplay(SQVDesktopDisplayList* displays, const SQVOutputDisplayDesc& desc) {
  if (displays == nullptr) return nullptr;
  for (SQVDesktopDisplay* d = displays->first; d != nullptr; d = d->next) {
    if (d->core[0] != 0) continue;
    const bool sameRect = d->posX == desc.monitorArea.x && d->posY == desc.monitorArea.y &&
                          d->sizeX == desc.monitorArea.width && d->sizeY == desc.monitorArea.height;
    const bool sameId = d->strDeviceID[0] != 0 && pt::TextOf(d->strDeviceID) == pt::TextOf(desc.strDeviceID);
    if (sameRect || sameId) return d;
  }
  return nullptr;
}

void Describe(SQVOutputDisplayDesc& desc, const SQVDisplayAdapterNode& node, const SQVMonitorDevice& monitor,
              const SQVOutputDisplayBuildInput& in, const SQVMonitorRegistry* monitors) {
  const SQVDisplayAdapterDef& def = *node.def;
  QVInitOutputDisplayDesc(&desc);
  desc.hMonitor = def.hMonitor;
  desc.workArea = AreaOf(def.monitorInfo.rcWork);
  desc.monitorArea = AreaOf(def.monitorInfo.rcMonitor);
  desc.mode = def.mode;
  std::memcpy(&desc.qValue, def.value, sizeof(desc.qValue));
  desc.tDeviceClass = def.tDeviceClass;
  desc.iSecondCode = def.iSecondCode;
  desc.iSlotIndex = def.iSlotIndex;
  desc.bPresent = 1;
  desc.bPrimary = (def.monitorInfo.dwFlags & platform::MONITORINFOF_PRIMARY) != 0 ? 1 : 0;

  const std::u16string monitorName = pt::Utf8ToUtf16(pt::TextOf(def.strMonitorName));
  SetWide(desc.strMonitorName, monitorName);
  SetWide(desc.strDisplayName, monitorName);
  desc.iAdapterIndex = node.iAdapterIndex;
  desc.adapterDevice = node.adapter;
  SetWide(desc.strDeviceID, pt::TextOf(monitor.device.DeviceID));
  desc.interfaceName = monitor.interfaceName;

  const SQVMonitorInfo* edid = monitors != nullptr ? monitors->FindByInstance(desc.strDeviceID) : nullptr;
  if (def.bNameSet == 0) {
    const bool named = edid != nullptr && (edid->fEdid & kQVEdidParsed) != 0 && (edid->fEdid & kQVEdidName) != 0;
    const FQVDisplayNaming naming = in.naming != nullptr ? in.naming : QVDefaultDisplayName;
    SetWide(desc.strDisplayName, naming(node.iAdapterIndex, named ? edid->strMonitorName : nullptr, desc.strDeviceID));
  }
  if (edid != nullptr) {
    const bool parsed = edid->bEdidRead != 0 && (edid->fEdid & kQVEdidParsed) != 0;
    desc.tDeviceClass = parsed && (edid->widthCm < 1 || edid->heightCm < 1) ? 1 : 0;
  }
  if (desc.strMonitorName[0] == 0) std::memcpy(desc.strMonitorName, desc.strDisplayName, sizeof(desc.strMonitorName));

  if (SQVDesktopDisplay* d = MatchingDisplay(in.displays, desc)) {
    SetWide(d->strDeviceID, pt::TextOf(desc.strDeviceID));
    const SQVDesktopDisplayPart* part = d->PartAt(0, 0);
    // A display without any name leaves the one built above.
    if (part != nullptr && part->name[0] != 0) SetWide(desc.strDisplayName, pt::TextOf(part->name));
    else if (d->name[0] != 0) SetWide(desc.strDisplayName, pt::TextOf(d->name));
    uint32_t code = 0;
    if (d->GetRotationCode(&code) == 1) {
      desc.mode.dmDisplayOrientation = code;
      desc.mode.dmFields |= platform::DM_DISPLAYORIENTATION;
    }
  }
}

}  // namespace

int QVBuildOutputDisplayDescs(CQVArrayT<SQVOutputDisplayDesc>* out, const SQVOutputDisplayBuildInput& in) noexcept {
  if (out == nullptr || in.info == nullptr) return 0;
  out->count = 0;
  const SQVMonitorRegistry* monitors = in.monitors != nullptr ? in.monitors : &in.info->monitors;
  try {
    for (const SQVDisplayAdapterNode* node = in.info->firstNode; node != nullptr; node = node->next) {
      const SQVMonitorDevice* monitor = node->FlaggedMonitor();
      if (node->def == nullptr || monitor == nullptr) continue;
      SQVOutputDisplayDesc* desc = out->Append();
      if (desc == nullptr) {
        out->count = 0;
        return -1;
      }
      Describe(*desc, *node, *monitor, in, monitors);
      desc->iDisplayIndex = static_cast<int32_t>(out->count - 1);
    }
  } catch (...) {
    out->count = 0;
    return -1;
  }
  // The preferred display: the first that does not show the main window,
  // else the first.
  SQVOutputDisplayDesc* preferred = out->count > 0 ? &(*out)[0] : nullptr;
  for (SQVOutputDisplayDesc& desc : *out) {
    if (desc.hMonitor != in.mainWindowMonitor) {
      preferred = &desc;
      break;
    }
  }
  if (preferred != nullptr) preferred->bPreferred = 1;
  return 1;
}
