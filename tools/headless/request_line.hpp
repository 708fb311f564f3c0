#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "core/json.hpp"

namespace kestrafin::headless {

// One input line of the driver: {"id": <any JSON>, "cmd": "<name>", "args": {...}}.
struct Request {
  std::string id_json;  // the id as compact JSON text, "null" when absent
  std::string command;
  Json args;
};

// Why a line is answered without dispatching it, with the id to answer under.
struct Refusal {
  std::string id_json;
  std::string text;
};

// Reads one line within the limits of outside JSON; nothing of it is copied recursively.
std::variant<Request, Refusal> parse_request_line(std::string_view line);

}  // namespace kestrafin::headless
