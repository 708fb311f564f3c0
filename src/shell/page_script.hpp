#pragma once

#include <string>
#include <string_view>

namespace kestrafin::shell {

// The origin the packed interface is served from.
inline constexpr std::string_view app_scheme = "kestrafin";
inline constexpr std::string_view app_origin = "kestrafin://app";
inline constexpr std::string_view start_address = "kestrafin://app/index.html";

// The name of the page's message channel (window.webkit.messageHandlers.<name>).
inline constexpr std::string_view message_channel = "kestrafin";

// The content security policy of every packed page: only the package's own scripts, no
// eval, connections only to the outside services the interface uses.
std::string_view content_security_policy();

// Whether an address belongs to the packed interface.
bool is_app_address(std::string_view uri);

// The script injected before any other into our own top frame: it holds the invoke key,
// posts calls and routes replies and events to the page's listeners.
std::string bridge_script(std::string_view invoke_key);

}  // namespace kestrafin::shell
