#pragma once
// The kernel's view of the display connectors: `card*-*` folders under a DRM
// class folder (/sys/class/drm on a real machine, a fixture tree in tests)
// with their status, enabled state, EDID and connector id, and a hot-plug
// notice from udev's drm events.
//
// The XRandR backend matches its outputs to these connectors; the EDID read
// here is the whole EDID the kernel holds, extensions included.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/DisplayTypes.h"

namespace platform::display {

// An EDID holds at most 256 blocks of 128 bytes (the base block counts its
// extensions in one byte); a longer edid file is not an EDID.
inline constexpr size_t kMaxEdidBytes = 256 * 128;

struct DrmConnector {
  std::string name;       // "card0-HDMI-A-1": the connector key
  std::string card;       // "card0"
  std::string connector;  // "HDMI-A-1"
  bool connected = false;          // status reads "connected"
  bool enabled = false;            // enabled reads "enabled"
  int64_t connectorId = -1;        // -1 when the kernel gives none
  std::vector<uint8_t> edid;       // empty without one
  std::optional<uint16_t> vendor;  // the card's PCI ids, when it has them
  std::optional<uint16_t> device;
  // What could not be read and was left out (an oversized EDID, an
  // unreadable file); empty when all went well.
  std::string problem;
};

// The connectors under `root`, sorted by name. A missing or unreadable root is
// a failure (-2, *error set); entries that are not `card<n>-<connector>`
// folders are ignored; a connector whose files cannot be read keeps what
// could be read and says why in `problem`. 1 otherwise.
int32_t ReadDrmConnectors(const std::filesystem::path& root, std::vector<DrmConnector>* connectors,
                          std::string* error);

// The adapter device id of a connector's card: PCI\VEN_xxxx&DEV_xxxx, or
// VIRTUAL\<connector> when the card has no PCI ids.
std::string AdapterDeviceIdOf(const DrmConnector& connector);

// The connectors as the layer's outputs (connector key = the connector's
// name, GDI numbers from 1 in the given order): for the EDID walk of a
// machine whose display server cannot be asked. Nothing is attached.
std::vector<OutputState> OutputsOfConnectors(const std::vector<DrmConnector>& connectors);

// udev's drm events (hot-plug, connector changes): a descriptor to poll and
// a drain that takes what is pending.
class DrmHotplugMonitor {
 public:
  // Null with *error set when udev cannot be reached.
  static std::unique_ptr<DrmHotplugMonitor> Open(std::string* error);
  ~DrmHotplugMonitor();
  DrmHotplugMonitor(const DrmHotplugMonitor&) = delete;
  DrmHotplugMonitor& operator=(const DrmHotplugMonitor&) = delete;

  // Readable while events wait.
  int Fd() const;
  // Takes every pending event without blocking; the number taken.
  int32_t Drain();

 private:
  struct Handles;
  explicit DrmHotplugMonitor(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
};

}  // namespace platform::display
