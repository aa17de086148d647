#pragma once
// The work-item procedure that sends one script command to the warp devices
// of a family. The script host submits it to its own pool, one item per
// device family, so that several families are served at once.
//
// Parameter block, packed, native byte order:
//   0    char[72]  command word: "activate", "deactivate", "test",
//                  "transfer" or "command"
//   72   char[72]  device family: "Warper4K", "mips", "pulse", "Norxe",
//                  "DELTA" or "hive"
//   144  u32       value of the script step
//   148  u32       text length in bytes, the terminating NUL included
//   152            the text
// A command word or family that is none of these reaches the dispatcher as
// "undefined".

#include <cstddef>
#include <cstdint>

#include "core/export/QVWarpDeviceDispatchStub.h"

class SQVWarpDeviceRegistry;
struct SQVWorkItem;

inline constexpr size_t kQVWarpDeviceWordLength = 72;

// The fixed part of the block.
struct SQVWarpDeviceCommandParam {
  char command[kQVWarpDeviceWordLength];
  char family[kQVWarpDeviceWordLength];
  uint32_t value;
  uint32_t textLength;
};
static_assert(sizeof(SQVWarpDeviceCommandParam) == 152);
static_assert(offsetof(SQVWarpDeviceCommandParam, family) == 72);
static_assert(offsetof(SQVWarpDeviceCommandParam, value) == 144);
static_assert(offsetof(SQVWarpDeviceCommandParam, textLength) == 148);

// Sets done to 1, then refuses with error 5 and result 0 a block that does
// not hold the fixed part and the whole text, a text length of 0, a text
// whose last byte is not NUL, an empty command word or family, and an item
// without context. Otherwise runs the dispatcher with the core's warp-device
// registry, the family, the fixed part (both words normalised), the text and
// the value; the dispatcher writes the item's error, its result becomes the
// item's result (1 success). Returns the item's result.
int32_t WarpDeviceCommandJob(SQVWorkItem* item);

// The dispatcher the procedure calls: WarpDeviceDispatch unless replaced.
using QVWarpDeviceDispatchProc = int (*)(SQVWarpDeviceRegistry* registry, const char* family,
                                         const SQVWarpDeviceCommandParam* command, const char* text,
                                         uint32_t value, int32_t* error);
// Replaces the dispatcher (null restores WarpDeviceDispatch) and returns the
// one before. For tests, which observe what reaches the dispatcher.
QVWarpDeviceDispatchProc QVSetWarpDeviceDispatchProc(QVWarpDeviceDispatchProc proc) noexcept;
