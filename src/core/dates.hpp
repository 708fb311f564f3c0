#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace kestrafin {

// "YYYY-MM-DD hh:mm:ss UTC" of an instant, with ".<fraction>" after the seconds when one is
// given (its digits as they are). Years outside 0000-9999 are written as printf writes them.
std::string utc_date_time_text(std::chrono::sys_seconds instant, std::string_view fraction = {});

}  // namespace kestrafin
