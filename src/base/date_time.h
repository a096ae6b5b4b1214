// Date-time values and their fixed text forms. A date-time value is a double: whole days since
// 30 December 1899 (day 0) plus the time of day as a fraction of a day. The text forms are
// "DD.MM.YY" and "hh:mm:ss" on a 24-hour clock, whatever the machine's regional settings.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace szl {

// Days since 30 December 1899 of a valid Gregorian date (1 <= year <= 9999), or nothing.
std::optional<double> EncodeDate(int year, int month, int day);
// The fraction of a day of a valid time of day (hour < 24, minute < 60, second < 60), or nothing.
std::optional<double> EncodeTime(int hour, int minute, int second);

std::string FormatDate(double date_time);             // "DD.MM.YY"
std::string FormatTime(double date_time);             // "hh:mm:ss"
std::string FormatTimeOfDay(const TTimeOfDay& time);  // "hh:mm:ss"

}  // namespace szl
