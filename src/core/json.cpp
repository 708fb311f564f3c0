#include "core/json.hpp"

namespace kestrafin {

std::string to_json_text(const Json& value) { return value.dump(); }

std::string to_json_text_lossy(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json parse_json_or_discarded(std::string_view text) {
  return Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

}  // namespace kestrafin
