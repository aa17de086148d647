#pragma once
// Virtual outputs from a fixture file (JSON), for layouts the simulated rig
// cannot express: rotation, clones, detached or disconnected outputs, no
// EDID, internal panels, several modes. The file is read again on every read,
// so a test can plug and unplug by rewriting it.
//
// {"version": 1, "outputs": [ output, ... ]}, read strictly (unknown keys,
// wrong types and values out of range are refused, naming the JSON path).
// An output:
//   connector      "HDMI-A-1" (required); card "card0" makes the connector
//                  key "card0-HDMI-A-1", else the key is the connector
//   gdiNumber      n of \\.\DISPLAYn (required, 1..64)
//   vendorId, deviceId   PCI ids (numbers or "0x10de"), both or neither;
//                  without them the adapter is VIRTUAL\<connector>
//   adapterString  the adapter's device string
//   connected (true), attached (= connected), primary (false)
//   internal       an internal panel (default: eDP, LVDS and DSI connectors)
//   position [x, y], workMargins [left, top, right, bottom], rotation 0/90/180/270
//   crtc           outputs with the same crtc (>= 0) show one picture
//   modes          [{width, height, refresh | clock (kHz), htotal, vtotal,
//                    interlaced, doubleScan, bitsPerPixel (32)}]
//   currentMode, preferredMode (0), savedMode   indices into modes
//   edid           a hex string, or builder fields {name, maker, product,
//                  serial, serialText, sizeCm [w, h], timings
//                  [{width, height, refresh}] (reduced blanking; default:
//                  the preferred mode), rangeLimits {minV, maxV, minH, maxH,
//                  maxClockMHz}, badChecksum, extensions (empty CTA blocks)};
//                  absent or null: no EDID
//   projector      the rig projector index it stands for (-1)

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/VirtualBackend.h"

namespace platform::display {

// Reads fixture text. 1, or -2 with *error naming the JSON path.
int32_t ParseDisplayFixture(std::string_view json, std::vector<OutputState>* outputs, std::string* error);

class FixtureSource final : public VirtualSource {
 public:
  explicit FixtureSource(std::filesystem::path file) : file_(std::move(file)) {}
  std::string Name() const override { return "fixture " + file_.string(); }
  int32_t Read(std::vector<OutputState>* outputs, std::string* error) override;
  bool CanRotate() const override { return true; }

 private:
  std::filesystem::path file_;
};

}  // namespace platform::display
