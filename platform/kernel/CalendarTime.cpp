#include "platform/kernel/CalendarTime.h"

namespace platform::kernel {

namespace {

constexpr int64_t kTicksPerMs = 10'000;
constexpr int64_t kMsPerDay = 86'400'000;
// Days from 0000-03-01 (the start of the algorithm's era) to 1601-01-01.
constexpr int64_t kDaysTo1601 = 584'694;

bool IsLeap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int64_t year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Days since 0000-03-01 of a civil date; years are positive here, so one
// 400-year era arithmetic without negative cases does.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  if (month <= 2) --year;
  const int64_t era = year / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146'097 + dayOfEra;
}

void CivilFromDays(int64_t days, int64_t* year, int64_t* month, int64_t* day) {
  const int64_t era = days / 146'097;
  const int64_t dayOfEra = days - era * 146'097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  *day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  *month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  *year = yearOfEra + era * 400 + (*month <= 2 ? 1 : 0);
}

}  // namespace

bool SystemTimeToFileTime(const SYSTEMTIME& t, uint64_t* fileTime) noexcept {
  if (fileTime == nullptr) return false;
  if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
      t.wDay > DaysInMonth(t.wYear, t.wMonth) || t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59 ||
      t.wMilliseconds > 999) {
    return false;
  }
  const int64_t days = DaysFromCivil(t.wYear, t.wMonth, t.wDay) - kDaysTo1601;
  const int64_t ms =
      days * kMsPerDay + ((int64_t{t.wHour} * 60 + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds;
  *fileTime = static_cast<uint64_t>(ms * kTicksPerMs);
  return true;
}

bool FileTimeToSystemTime(uint64_t fileTime, SYSTEMTIME* time) noexcept {
  if (time == nullptr || fileTime > kMaxFileTime) return false;
  const int64_t ms = static_cast<int64_t>(fileTime) / kTicksPerMs;
  const int64_t days = ms / kMsPerDay;
  int64_t rest = ms % kMsPerDay;
  int64_t year = 0, month = 0, day = 0;
  CivilFromDays(days + kDaysTo1601, &year, &month, &day);
  SYSTEMTIME t{};
  t.wYear = static_cast<uint16_t>(year);
  t.wMonth = static_cast<uint16_t>(month);
  t.wDay = static_cast<uint16_t>(day);
  // 1601-01-01 was a Monday.
  t.wDayOfWeek = static_cast<uint16_t>((days + 1) % 7);
  t.wMilliseconds = static_cast<uint16_t>(rest % 1000);
  rest /= 1000;
  t.wSecond = static_cast<uint16_t>(rest % 60);
  rest /= 60;
  t.wMinute = static_cast<uint16_t>(rest % 60);
  t.wHour = static_cast<uint16_t>(rest / 60);
  *time = t;
  return true;
}

}  // namespace platform::kernel
