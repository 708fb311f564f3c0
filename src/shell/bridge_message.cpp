// The page's messages are outside input: any script in the page can post any text, so a
// message is checked within the JSON limits and for its invoke key before it is built.

#include "shell/bridge_message.hpp"

#include <sys/random.h>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace kestrafin::shell {
namespace {

// Compares without an early exit, so the time taken does not tell how much of a guess matched.
bool same_key(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return difference == 0;
}

std::optional<std::uint64_t> callback_id(const Json& message, const char* key) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

}  // namespace

Result<IncomingCall> parse_message(std::string_view text, std::string_view invoke_key) {
  // One pass that builds nothing finds the key and checks the limits; only a message with
  // the right key is parsed into a value.
  std::optional<std::string> key;
  if (auto checked = check_json_text(text, JsonLimits{}, "__invokeKey", &key); !checked) {
    return Error{"the message: " + checked.error().message};
  }
  if (!key) return Error{"the message has no invoke key"};
  if (!same_key(*key, invoke_key)) return Error{"the invoke key is wrong"};
  Json message = parse_json_or_discarded(text);
  if (!message.is_object()) return Error{"the message is not a JSON object"};
  auto command = message.find("cmd");
  if (command == message.end() || !command->is_string()) return Error{"the message names no command"};
  auto success = callback_id(message, "callback");
  auto error = callback_id(message, "error");
  if (!success || !error) return Error{"the message has no callback ids"};
  IncomingCall call{command->get<std::string>(), std::move(message), {*success, *error}};
  for (const char* own : {"cmd", "callback", "error", "__invokeKey"}) call.args.erase(own);
  return call;
}

std::string make_invoke_key() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    auto got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) throw std::runtime_error("the system's random source failed");
    filled += static_cast<std::size_t>(got);
  }
  std::string key;
  for (unsigned char byte : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    key += hex;
  }
  return key;
}

}  // namespace kestrafin::shell
