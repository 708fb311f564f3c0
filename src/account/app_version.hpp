#pragma once

#include <string>
#include <string_view>

#include "account/net_settings.hpp"
#include "core/result.hpp"

namespace kestrafin::account {

inline constexpr std::string_view version_check_failure =
    "Unable to check for latest version. Check your internet connection and reload the app.";

// Reads the lowest supported program version from the release storage's manifest.
// Every failure is the same to the caller (version_check_failure): the interface only
// offers a reload.
Result<std::string> fetch_min_ide_version(const std::string& release_storage_url, const NetSettings& settings);

// The trimmed `min_version` of a manifest body: an object with exactly one text member of
// that name (other members ignored), or a one-element array holding the text.
Result<std::string> read_min_version(std::string_view manifest_text);

}  // namespace kestrafin::account
