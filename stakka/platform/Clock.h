// The current local date and time as one line of text.
#pragma once

#include <string>

namespace stakka {

// Day of the week, month, day of the month, time of day, time zone and year, separated by single
// spaces, for example "Tue Dec 22 02:05:26 UTC 2026".
std::string localDateTimeText();

}  // namespace stakka
