#pragma once

// BrowserStack App Automate's REST API. Every request carries the account's user name and
// access key as HTTP Basic credentials.

#include <string>

#include "core/config.hpp"
#include "core/json.hpp"

namespace kestrafin::cloud::browserstack {

Json list_apps(const Config& app_config, const Json& config, const std::string& mobile_os, const std::string& app_name);
Json list_devices(const Config& app_config, const Json& config);
std::string delete_app(const Config& app_config, const Json& config, const Json& mobile_app);
// Sends the app file at `file_path` under its own name, read from disk as it is sent.
std::string upload_app(const Config& app_config, const Json& config, const std::string& file_path,
                       const std::string& app_name, const std::string& mobile_os);

// The id an upload attaches to an app and the listing narrows to: "{app}__{os}".
std::string custom_id(const std::string& app_name, const std::string& mobile_os);

}  // namespace kestrafin::cloud::browserstack
