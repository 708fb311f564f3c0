/*
 * Splits a UTC instant into a calendar day and a time of day and prints both into a fixed buffer.
 */
#include "core/dates.hpp"

#include <cstdio>

namespace kestrafin {

std::string utc_date_time_text(std::chrono::sys_seconds instant, std::string_view fraction) {
  using namespace std::chrono;
  // Rounds down, not toward zero, so the time of day cannot be negative: one second before the
  // epoch gives 1969-12-31 23:59:59.
  auto day = floor<days>(instant);
  year_month_day date(day);
  hh_mm_ss<seconds> time(instant - day);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld%s%.*s UTC", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long long>(time.hours().count()), static_cast<long long>(time.minutes().count()),
                static_cast<long long>(time.seconds().count()), fraction.empty() ? "" : ".",
                static_cast<int>(fraction.size()), fraction.data());
  return text;
}

}  // namespace kestrafin
