#pragma once

#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "core/window.hpp"

namespace kestrafin::shell {

// One call as the page posts it, after the shell's own members are taken out.
struct IncomingCall {
  std::string command;
  Json args;
  CallbackIds ids;
};

// Parses one posted text: a JSON object with "cmd", the two callback ids "callback" and
// "error", the invoke key "__invokeKey" and the arguments beside them. The key is checked,
// and the text within the limits of outside JSON, before any value is built. The error
// says why the message is dropped.
Result<IncomingCall> parse_message(std::string_view text, std::string_view invoke_key);

// A fresh per-process invoke key: 32 hexadecimal characters from the system's random source.
std::string make_invoke_key();

}  // namespace kestrafin::shell
