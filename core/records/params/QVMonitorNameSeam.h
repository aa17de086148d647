#pragma once
// What device descriptions need of the display layer, which is built above
// the records: the device name of a monitor id ("\\.\DISPLAY2"). The display
// layer installs itself here; until then no monitor id has a name, and
// SQVDeviceDesc::GetDisplayNumber falls back on the description's own ids.
//
// Monitor ids are the display layer's synthetic 64-bit ids, whose upper half
// is a random tag of the running layer: an id read from a file or received
// from another core names no monitor of this run.

#include <cstdint>
#include <memory>
#include <string>

class CQVMonitorNameSeam {
 public:
  virtual ~CQVMonitorNameSeam() = default;
  // 1 with the display device name of the monitor in *name; 0 when the id
  // names no monitor of this run (*name then unspecified).
  virtual int GetMonitorDeviceName(uint64_t monitorId, std::u16string* name) = 0;
};

// Installs the display layer (null removes it). Calls in progress keep the
// one they started with.
void QVSetMonitorNameSeam(std::shared_ptr<CQVMonitorNameSeam> seam);
// The installed display layer, or null.
std::shared_ptr<CQVMonitorNameSeam> QVGetMonitorNameSeam();

// Shorthand: 0 when nothing is installed or the id names no monitor.
int QVGetMonitorDeviceName(uint64_t monitorId, std::u16string* name);
