#pragma once
// The calendar time of the file formats (eight 16-bit words) and the 64-bit
// file time (100-ns intervals since 1601-01-01), converted into each other by
// plain proleptic-Gregorian arithmetic. No time zone is applied either way: a
// local wall-clock time converts to a "local" file time and back to the same
// wall-clock time.

#include <cstdint>

#include "platform/wintypes/WinTypes.h"

namespace platform::kernel {

// The largest file time that converts to a calendar time.
inline constexpr uint64_t kMaxFileTime = 0x7FFF'FFFF'FFFF'FFFFull;

// True with *fileTime set when the calendar time is one: year 1601 to 30827,
// month 1 to 12, a day that the month has, hour below 24, minute and second
// below 60, milliseconds below 1000. wDayOfWeek is not looked at. False
// (*fileTime untouched) otherwise.
bool SystemTimeToFileTime(const SYSTEMTIME& time, uint64_t* fileTime) noexcept;

// True with *time set (wDayOfWeek computed, 0 Sunday) for a file time up to
// kMaxFileTime; false (*time untouched) above it.
bool FileTimeToSystemTime(uint64_t fileTime, SYSTEMTIME* time) noexcept;

}  // namespace platform::kernel
