#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/config.hpp"

namespace kestrafin::shell {

// The origin the packed interface is served from.
inline constexpr std::string_view app_scheme = "kestrafin";
inline constexpr std::string_view app_origin = "kestrafin://app";
inline constexpr std::string_view start_address = "kestrafin://app/index.html";

// The name of the page's message channel (window.webkit.messageHandlers.<name>).
inline constexpr std::string_view message_channel = "kestrafin";

// The content security policy of every packed page: only the package's own scripts (by
// origin, and each by its recorded hash), no eval, connections only to the outside services
// the interface uses.
std::string content_security_policy(std::span<const std::string_view> script_hashes = {});

// Whether an address belongs to the packed interface.
bool is_app_address(std::string_view uri);

// The service addresses and client the page calls on its own, taken from the program's
// configuration, so a run pointed elsewhere through KESTRAFIN_CONFIG moves the page too.
// Only what the page itself sends is handed over: never the passphrase, keys or the issue
// tracker's credential. As ASCII JSON, so it is safe to place in script source.
std::string page_config_json(const Config& config);

// The script injected before any other into our own top frame: it holds the invoke key,
// posts calls and routes replies and events to the page's listeners, and offers the page
// configuration (a JSON object text) frozen as `config`.
std::string bridge_script(std::string_view invoke_key, std::string_view page_config = "{}");

}  // namespace kestrafin::shell
