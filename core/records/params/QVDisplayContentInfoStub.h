#pragma once
// STAND-IN until the parameter-record subsystem lands: the combination of the
// content information of the used displays into one 96-byte summary. This
// stand-in only clears the summary; the real function replaces this file.

#include <cstdint>

#include "core/runtime/ctrldata/QVGUICtrlData.h"

// Clears the summary and combines the entries into it. 0 for a null summary
// or null entries, else 1.
int QVCombineDisplayContentInfo(uint8_t* summary, const uint8_t* entries, int32_t entryCount) noexcept;
