#pragma once
// STAND-IN until the hardware warp-device code lands: the dispatcher that
// performs a warp-device command ("activate", "deactivate", "test",
// "transfer", "command") on the devices of one family. It has the final
// signature; until the device links can talk to devices it refuses every
// command with kQVErrAreaUnavailable and never reports success.
// The real dispatcher replaces this file.

#include <cstdint>

class SQVWarpDeviceRegistry;
struct SQVWarpDeviceCommandParam;

// Performs the command named in command (its fixed part; the command word and
// the family are among the known words or "undefined") on the warp devices of
// family, with the command's text and value. 1 on success; otherwise a
// failure value with a core error code in *error.
int WarpDeviceDispatch(SQVWarpDeviceRegistry* registry, const char* family,
                       const SQVWarpDeviceCommandParam* command, const char* text, uint32_t value,
                       int32_t* error);
