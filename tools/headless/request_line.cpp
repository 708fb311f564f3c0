/*
 * Checks one line in stages (JSON, object, command, args) and returns at the first failure;
 * refusals after the id is read carry it.
 */
#include "request_line.hpp"

namespace kestrafin::headless {

std::variant<Request, Refusal> parse_request_line(std::string_view line) {
  auto parsed = parse_json_bounded(line);
  if (!parsed) return Refusal{"null", "expected one JSON object per line: " + parsed.error().message};
  Json& request = *parsed;
  if (!request.is_object()) return Refusal{"null", "expected one JSON object per line"};
  auto id = request.find("id");
  // Text form lets a refusal echo an id of any JSON type, such as 7 or "a".
  std::string id_json = id == request.end() ? "null" : to_json_text_lossy(*id);
  auto command = request.find("cmd");
  if (command == request.end() || !command->is_string()) {
    return Refusal{std::move(id_json), "the request needs a text member \"cmd\""};
  }
  Json args = Json::object();
  // Missing args stay {}, but an explicit null replaces that and is refused below. Moving the
  // value erases no member, so the command iterator stays valid.
  if (auto given = request.find("args"); given != request.end()) args = std::move(*given);
  if (!args.is_object()) return Refusal{std::move(id_json), "the request's \"args\" must be a JSON object"};
  return Request{std::move(id_json), std::move(command->get_ref<std::string&>()), std::move(args)};
}

}  // namespace kestrafin::headless
