#include "platform/kernel/CalendarTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <random>

namespace platform::kernel {
namespace {

constexpr uint64_t kTicksPerSecond = 10'000'000;
// 1601-01-01 to 1970-01-01 in file-time ticks.
constexpr uint64_t kUnixEpoch = 116'444'736'000'000'000ull;

SYSTEMTIME Time(uint16_t y, uint16_t mo, uint16_t d, uint16_t h = 0, uint16_t mi = 0, uint16_t s = 0,
                uint16_t ms = 0) {
  return SYSTEMTIME{y, mo, 0, d, h, mi, s, ms};
}

bool Same(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDayOfWeek == b.wDayOfWeek && a.wDay == b.wDay &&
         a.wHour == b.wHour && a.wMinute == b.wMinute && a.wSecond == b.wSecond &&
         a.wMilliseconds == b.wMilliseconds;
}

TEST(CalendarTime, KnownPoints) {
  const struct {
    const char* what;
    SYSTEMTIME time;
    uint64_t fileTime;
    uint16_t dayOfWeek;
  } cases[] = {
      {"the origin", Time(1601, 1, 1), 0, 1},
      {"the Unix epoch", Time(1970, 1, 1), kUnixEpoch, 4},
      {"a leap day", Time(2000, 2, 29, 12, 0, 0, 5), 125'962'992'000'050'000ull, 2},
      {"the last calendar time", Time(30827, 12, 31, 23, 59, 59, 999), 0x7FFF'35F4'F06C'58F0ull, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    uint64_t fileTime = 1;
    ASSERT_TRUE(SystemTimeToFileTime(c.time, &fileTime));
    EXPECT_EQ(fileTime, c.fileTime);
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(c.fileTime, &back));
    SYSTEMTIME expected = c.time;
    expected.wDayOfWeek = c.dayOfWeek;
    EXPECT_TRUE(Same(back, expected));
  }
}

TEST(CalendarTime, RefusesWhatIsNoCalendarTime) {
  const struct {
    const char* what;
    SYSTEMTIME time;
  } cases[] = {
      {"year before 1601", Time(1600, 12, 31, 23, 59, 59, 999)},
      {"year after 30827", Time(30828, 1, 1)},
      {"month 0", Time(2020, 0, 1)},
      {"month 13", Time(2020, 13, 1)},
      {"day 0", Time(2020, 1, 0)},
      {"29 February of a century", Time(1900, 2, 29)},
      {"31 April", Time(2021, 4, 31)},
      {"hour 24", Time(2020, 1, 1, 24)},
      {"minute 60", Time(2020, 1, 1, 0, 60)},
      {"second 60", Time(2020, 1, 1, 0, 0, 60)},
      {"millisecond 1000", Time(2020, 1, 1, 0, 0, 0, 1000)},
      {"all zero", SYSTEMTIME{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    uint64_t fileTime = 77;
    EXPECT_FALSE(SystemTimeToFileTime(c.time, &fileTime));
    EXPECT_EQ(fileTime, 77u);
  }
  // The day of the week is not checked.
  SYSTEMTIME wrongDay = Time(2020, 1, 1);
  wrongDay.wDayOfWeek = 6;
  uint64_t fileTime = 0;
  EXPECT_TRUE(SystemTimeToFileTime(wrongDay, &fileTime));

  SYSTEMTIME untouched = Time(1999, 9, 9);
  EXPECT_FALSE(FileTimeToSystemTime(kMaxFileTime + 1, &untouched));
  EXPECT_FALSE(FileTimeToSystemTime(UINT64_MAX, &untouched));
  EXPECT_EQ(untouched.wYear, 1999);
  EXPECT_TRUE(FileTimeToSystemTime(kMaxFileTime, &untouched));
  EXPECT_EQ(untouched.wYear, 30828);
}

// The C library's UTC calendar is an independent oracle: without a time
// zone step the conversion is the same arithmetic.
TEST(CalendarTime, AgreesWithTheCLibraryCalendar) {
  std::mt19937_64 random(20240229);
  // 1601 to 9999 in seconds relative to the Unix epoch.
  std::uniform_int_distribution<int64_t> seconds(-11'644'473'600LL, 253'402'300'799LL);
  for (int i = 0; i < 20000; ++i) {
    const int64_t unixSeconds = seconds(random);
    const uint16_t ms = static_cast<uint16_t>(random() % 1000);
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    ASSERT_NE(::gmtime_r(&t, &tm), nullptr);
    const SYSTEMTIME expected{static_cast<uint16_t>(tm.tm_year + 1900), static_cast<uint16_t>(tm.tm_mon + 1),
                              static_cast<uint16_t>(tm.tm_wday),        static_cast<uint16_t>(tm.tm_mday),
                              static_cast<uint16_t>(tm.tm_hour),        static_cast<uint16_t>(tm.tm_min),
                              static_cast<uint16_t>(tm.tm_sec),         ms};
    const uint64_t fileTime = static_cast<uint64_t>(static_cast<int64_t>(kUnixEpoch) +
                                                    unixSeconds * static_cast<int64_t>(kTicksPerSecond)) +
                              ms * 10'000ull;
    uint64_t converted = 0;
    ASSERT_TRUE(SystemTimeToFileTime(expected, &converted)) << unixSeconds;
    ASSERT_EQ(converted, fileTime) << unixSeconds;
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(fileTime + 9'999, &back));  // ticks below a millisecond drop
    ASSERT_TRUE(Same(back, expected)) << unixSeconds;
  }
}

}  // namespace
}  // namespace platform::kernel
