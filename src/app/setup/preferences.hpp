#pragma once

#include <filesystem>

#include "core/app.hpp"

namespace kestrafin::app {

// The preferences file the interface writes: ".preferences/user.preference" in the roaming
// application-data folder.
std::filesystem::path preferences_file(const AppHandle& app);

// Whether crash reports are to be sent, by the user's preferences file. A missing file
// (or one whose metadata cannot be read) means yes; a file that cannot be read, is not
// UTF-8 or not JSON means no; a top-level object whose `disableHealthCheck` is the boolean
// true means no; anything else means yes.
bool crash_reporting_wanted(const std::filesystem::path& preferences);

}  // namespace kestrafin::app
