#pragma once

// pCloudy's REST API: the installation the account lives on, its token, and the four
// operations. The token travels in each request's body; only the token request itself
// carries the account's credentials, as HTTP Basic.

#include <string>
#include <string_view>

#include "core/config.hpp"
#include "core/json.hpp"
#include "net/result.hpp"

namespace kestrafin::cloud::pcloudy {

// The address of `path` on the installation that `config` names: one of the five regional
// addresses of the configuration, or a private installation's own address.
net::Result<std::string> pcloudy_base_url(const Config& app_config, std::string_view path, const Json& config);

// A ready token from the settings (opened with decrypt_secret), else one asked of the
// installation. A refused or unreadable answer gives the empty token, which the operation's
// own request then carries; only an address or transport failure is an error.
net::Result<std::string> pcloudy_auth_token(const Config& app_config, const Json& config);

Json list_apps(const Config& app_config, const Json& config, const std::string& mobile_os);
Json list_devices(const Config& app_config, const Json& config, const std::string& os);
std::string delete_app(const Config& app_config, const Json& config, const Json& mobile_app);
// Sends the app file at `file_path` under its upload_name, read from disk as it is sent.
std::string upload_app(const Config& app_config, const Json& config, const std::string& file_path,
                       const std::string& app_name, const std::string& app_version);

// "{app}__v__{version}.{extension}"; the version is today's date when `app_version` is blank.
std::string upload_name(const std::string& file_name, const std::string& app_name, const std::string& app_version,
                        const std::string& today);

}  // namespace kestrafin::cloud::pcloudy
