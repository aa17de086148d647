#pragma once
// The display layer the display records read: the one the core opened at
// start-up (the simulated rig, a fixture file or XRandR). Installing it also
// answers the monitor-name seam, so SQVDeviceDesc::GetDisplayNumber reads
// the number of a monitor id from its GDI name.
//
// The records that walk the machine's displays (the EDID walk, the display
// configuration query, the mode look-up) take a layer explicitly or, without
// one, the installed layer; with neither they report the interface as not
// available.

#include <cstdint>
#include <memory>

namespace platform::display {
class DisplayLayer;
}

// Installs the layer (null removes it) and the monitor-name seam over it.
void QVInstallDisplayLayer(std::shared_ptr<platform::display::DisplayLayer> layer);
// The installed layer, or null.
std::shared_ptr<platform::display::DisplayLayer> QVGetDisplayLayer();

