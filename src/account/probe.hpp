#pragma once

#include <chrono>
#include <string_view>

#include "account/net_settings.hpp"

namespace kestrafin::account {

// Whether `url` answers at all: true as soon as any response head arrives within the
// probe's time-out, whatever its status; false for every failure, including a text that is
// not an absolute http or https address (no traffic then). The body is never read.
bool probe_address(std::string_view url, const NetSettings& settings);

}  // namespace kestrafin::account
