#pragma once
// The rules every backend shares: the views derived from the outputs
// (adapters, EDID sources, topology, the display configuration) and how a
// change batch turns one arrangement into the next.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display/DisplayTypes.h"

namespace platform::display {

// Attached, connected and with a current mode.
bool IsActive(const OutputState& output);

std::vector<Adapter> AdaptersOf(const std::vector<OutputState>& outputs);
// One source per connected output; "Default_Monitor" as monitor key for an
// output without a usable EDID.
std::vector<EdidSource> EdidSourcesOf(const std::vector<OutputState>& outputs);

// Other when nothing is active; clone when two active outputs share a CRTC
// or a rectangle; internal when only internal panels are active, or one
// output is active and nothing else is connected; external when only other
// outputs are active while an internal panel is connected; extend for two or
// more active outputs otherwise; other for the rest.
DisplayTopology ClassifyTopology(const std::vector<OutputState>& outputs);
// One path per active output (source name = its GDI name) with a source and
// a target mode each.
DisplayConfiguration ConfigurationOf(const std::vector<OutputState>& outputs);

struct ApplyRules {
  bool canRotate = true;
};

// Applies the batch to a copy of `in`. Refused as a whole (-2, *error says
// which change and why, *out untouched) for an unknown or repeated GDI name,
// a mode the output does not list, an orientation outside 0..3 or one the
// backend cannot show, attaching an output without a monitor, two primaries,
// a primary that ends detached, or a desktop left without attached outputs.
// 1 with the new arrangement otherwise. A mode applied becomes the output's
// saved mode; an attached output without a position goes right of the
// desktop; the desktop is then normalised.
int32_t ApplyChanges(const std::vector<OutputState>& in, const ChangeBatch& batch, const ApplyRules& rules,
                     std::vector<OutputState>* out, std::string* error);

// Exactly one primary among the active outputs (the one at (0, 0), else the
// first, when there is not exactly one), moved with the whole desktop so that
// it starts at (0, 0), as Windows keeps it. Inactive outputs hold no current
// mode and no primary flag.
void NormaliseDesktop(std::vector<OutputState>* outputs);

// Checks what the layer relies on: GDI numbers >= 1 and connector keys unique,
// mode indices in range. "" when sound, else what is wrong.
std::string CheckOutputs(const std::vector<OutputState>& outputs);

}  // namespace platform::display
