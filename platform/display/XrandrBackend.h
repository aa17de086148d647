#pragma once
// The display layer's backend on X11 through XRandR (1.3 or later), with the
// kernel's connectors from a DRM class folder for EDIDs and adapter ids.
//
// - An output is an adapter; it is attached while a CRTC drives it. The
//   primary output is the one XRRGetOutputPrimary names, else the one at
//   (0, 0), else the first attached one; the desktop is reported with the
//   primary at (0, 0) as Windows keeps it (X's root origin is the desktop's
//   top-left corner, so apply moves the arrangement back into the root).
// - Monitor rectangles come from the CRTCs; the work rectangle is the monitor
//   rectangle within the current desktop's _NET_WORKAREA. Modes come from
//   XRRModeInfo at 32 bits per pixel, their rates by the layer's rule.
// - Outputs are matched to the kernel's connectors by their CONNECTOR_ID
//   property (connector key "card0-HDMI-A-1", the kernel's whole EDID, the
//   card's PCI ids); without a match (the dummy driver, a remote X server)
//   the key is "x11-<output>" and the EDID that of the EDID property.
// - \\.\DISPLAYn numbers and saved modes live in the connector map of the
//   per-machine data folder (DisplayNumbering.h).
// - Apply runs under XGrabServer: XRRSetScreenSize, XRRSetCrtcConfig (detach
//   = no outputs, attach = the output's first free CRTC) and
//   XRRSetOutputPrimary; a test-only batch is validated only. Under XWayland
//   the outputs are the compositor's and apply is refused.
// - Changes arrive through XRRSelectInput on the backend's own connection and,
//   where udev runs, as drm hot-plug events; ChangeFd merges both.
//
// The X11 headers stay in the source file.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/display/DisplayBackend.h"

namespace platform::display {

struct XrandrOptions {
  std::string display;  // the X display; empty: $DISPLAY
  std::filesystem::path drmFolder = "/sys/class/drm";
  std::filesystem::path numberingFile;  // the connector map (required)
  bool hotplugEvents = true;            // listen to udev's drm events where udev runs
};

// Null with *error set when the X server cannot be reached, lacks RandR 1.3,
// or the connector map cannot be read.
std::unique_ptr<DisplayBackend> OpenXrandrBackend(const XrandrOptions& options, std::string* error);

}  // namespace platform::display
