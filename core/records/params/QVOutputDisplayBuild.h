#pragma once
// How the GUI service turns the desktop device information into the list of
// output display descriptions: one per adapter node with a definition and a
// flagged monitor device, named by the naming routine and by the local
// desktop display on the same monitor, classified by the monitor's EDID.

#include <cstdint>
#include <string>

#include "core/records/params/QVOutputDisplayDesc.h"
#include "core/runtime/base/QVArray.h"

struct SQVDesktopDeviceInfo;
struct SQVDesktopDisplayList;
struct SQVMonitorRegistry;

// The GUI service's naming routine: the display name of an output from its
// adapter index, the EDID's monitor name (null when there is none) and the
// monitor's device id.
using FQVDisplayNaming = std::u16string (*)(int32_t adapterIndex, const char* edidName, const char16_t* deviceId);

// The EDID's name when there is one, else "Display n" with n the adapter
// index + 1.
std::u16string QVDefaultDisplayName(int32_t adapterIndex, const char* edidName, const char16_t* deviceId);

struct SQVOutputDisplayBuildInput {
  const SQVDesktopDeviceInfo* info = nullptr;
  // The EDID records; null: those of info.
  const SQVMonitorRegistry* monitors = nullptr;
  // The desktop display list; a matching local display gets the monitor's
  // device id. May be null.
  SQVDesktopDisplayList* displays = nullptr;
  // The monitor of the front end's main window; 0: none.
  uint64_t mainWindowMonitor = 0;
  // Null: QVDefaultDisplayName.
  FQVDisplayNaming naming = nullptr;
};

// The descriptions in adapter order; each one's display index is its
// position. 1 built (also none); 0 no array or no device information; -1
// memory failure (array emptied).
int QVBuildOutputDisplayDescs(CQVArrayT<SQVOutputDisplayDesc>* out, const SQVOutputDisplayBuildInput& in) noexcept;
