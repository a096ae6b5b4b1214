#include "base/date_time.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace szl {
namespace {

constexpr int64_t kMsPerDay = 86400000;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1 January of year 1 to the given date (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = y / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

struct TCivil {
  int64_t Year, Month, Day;
};

TCivil CivilFromDays(int64_t z) {
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return {era * 400 + yoe + (m <= 2), m, d};
}

const int64_t kDay0 = DaysFromCivil(1899, 12, 30);

// Whole milliseconds of a date-time value, split into days and the time of day.
void Split(double date_time, int64_t& days, int64_t& ms_of_day) {
  const int64_t ms = std::llround(date_time * static_cast<double>(kMsPerDay));
  days = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
  ms_of_day = ms - days * kMsPerDay;
}

// "aa" + sep1 + "bb" + sep2 + "cc": three numbers of two digits each, with leading zeros.
std::string FormatTwoDigitTriple(int64_t a, char sep1, int64_t b, char sep2, int64_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d%c%02d%c%02d", static_cast<int>(a), sep1,
                static_cast<int>(b), sep2, static_cast<int>(c));
  return text;
}

}  // namespace

std::optional<double> EncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return std::nullopt;
  return static_cast<double>(DaysFromCivil(year, month, day) - kDay0);
}

std::optional<double> EncodeTime(int hour, int minute, int second) {
  if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60)
    return std::nullopt;
  return static_cast<double>(hour * 3600000LL + minute * 60000LL + second * 1000LL) /
         static_cast<double>(kMsPerDay);
}

std::string FormatDate(double date_time) {
  int64_t days = 0;
  int64_t ms = 0;
  Split(date_time, days, ms);
  const TCivil c = CivilFromDays(days + kDay0);
  return FormatTwoDigitTriple(c.Day, '.', c.Month, '.', ((c.Year % 100) + 100) % 100);
}

std::string FormatTime(double date_time) {
  int64_t days = 0;
  int64_t ms = 0;
  Split(date_time, days, ms);
  const int64_t s = ms / 1000;
  return FormatTwoDigitTriple(s / 3600, ':', s / 60 % 60, ':', s % 60);
}

std::string FormatTimeOfDay(const TTimeOfDay& time) {
  return FormatTwoDigitTriple(time.Hour, ':', time.Minute, ':', time.Second);
}

}  // namespace szl
