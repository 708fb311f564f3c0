// libFuzzer target on the two ways outside JSON reaches the back end: a line of the
// headless driver and a message the page posts to the window. Each input is read as both.
// Whatever it holds, reading must end without a crash, within the limits: a value that
// is built is never nested deeper than the limit allows, and a message is only built
// when it carries the right invoke key.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "request_line.hpp"
#include "shell/bridge_message.hpp"

namespace {

const std::string invoke_key = "0123456789abcdef0123456789abcdef";

std::size_t depth_of(const kestrafin::Json& value) {
  std::size_t deepest = 0;
  if (value.is_structured()) {
    for (const auto& item : value) deepest = std::max(deepest, depth_of(item));
    return deepest + 1;
  }
  return 0;
}

[[noreturn]] void breach(const char* what) {
  std::fprintf(stderr, "request breach: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const kestrafin::JsonLimits limits;

  auto request = kestrafin::headless::parse_request_line(text);
  if (auto* parsed = std::get_if<kestrafin::headless::Request>(&request)) {
    if (!parsed->args.is_object()) breach("arguments that are not an object were accepted");
    if (depth_of(parsed->args) + 2 > limits.max_depth) breach("a request beyond the depth limit was built");
    (void)kestrafin::to_json_text_lossy(parsed->args);
  }

  auto message = kestrafin::shell::parse_message(text, invoke_key);
  if (message) {
    if (text.find(invoke_key) == std::string_view::npos) breach("a message without the key was accepted");
    if (depth_of(message->args) + 1 > limits.max_depth) breach("a message beyond the depth limit was built");
  }
  return 0;
}
