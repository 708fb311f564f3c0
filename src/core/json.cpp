/*
 * Turns JSON values into text and text into values, with a two-pass route for text from outside.
 * The first pass streams the text through BoundsCheck, which builds no value and stops at the
 * first broken limit; only a text that passes is parsed again into a value. check_json_text is
 * that first pass alone, for callers that need a verdict or a single member.
 */
#include "core/json.hpp"

#include <vector>

namespace kestrafin {
namespace {

// Walks a text through the library's non-recursive parser without building anything,
// counting depth and members and picking one text member of the outermost object.
class BoundsCheck : public nlohmann::json_sax<Json> {
 public:
  BoundsCheck(const JsonLimits& limits, std::string_view wanted, std::optional<std::string>* found)
      : limits_(limits), wanted_(wanted), found_(found) {}

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool string(string_t& text) override {
    // The flag has to be read before value() clears it. A text already found stays: with "id"
    // wanted, {"id":1,"id":"x","id":"y"} gives "x".
    if (capture_next_ && found_ && !*found_) *found_ = text;
    return value();
  }
  bool start_object(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    // Counted per key as it arrives, so a repeated key counts again.
    if (++levels_.back().members > limits_.max_members) {
      return refuse("has an object of more than " + std::to_string(limits_.max_members) + " members");
    }
    // Holds only for a key directly inside the outermost object. Whatever value comes next clears
    // it, an opening bracket included, so {"id":{"id":"x"}} yields nothing for "id".
    capture_next_ = levels_.size() == 1 && !wanted_.empty() && name == wanted_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    if (reason_.empty()) reason_ = "is not JSON";
    return false;
  }

  const std::string& reason() const { return reason_; }

 private:
  struct Level {
    bool object;
    std::size_t members = 0;
  };

  bool value() {
    capture_next_ = false;
    return true;
  }
  bool open(bool object) {
    capture_next_ = false;
    // Tested before the push: with max_depth 2, [[1]] passes and the third bracket of [[[1]]] is
    // refused.
    if (levels_.size() >= limits_.max_depth) {
      return refuse("is nested deeper than " + std::to_string(limits_.max_depth) + " levels");
    }
    levels_.push_back(Level{object});
    return true;
  }
  bool close() {
    levels_.pop_back();
    return true;
  }
  // The false travels back through the callback to the parser, which then stops reading.
  bool refuse(std::string reason) {
    reason_ = std::move(reason);
    return false;
  }

  const JsonLimits& limits_;
  std::string_view wanted_;
  std::optional<std::string>* found_;
  std::vector<Level> levels_;
  bool capture_next_ = false;
  std::string reason_;
};

}  // namespace

std::string to_json_text(const Json& value) { return value.dump(); }

// The first three arguments are the defaults of dump(), so only the treatment of invalid bytes
// differs from to_json_text.
std::string to_json_text_lossy(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json parse_json_or_discarded(std::string_view text) {
  return Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

Result<void> check_json_text(std::string_view text, const JsonLimits& limits, std::string_view top_level_text,
                             std::optional<std::string>* found) {
  if (text.size() > limits.max_bytes) {
    return Error{"the text is larger than " + std::to_string(limits.max_bytes) + " bytes"};
  }
  BoundsCheck check(limits, top_level_text, found);
  if (Json::sax_parse(text.begin(), text.end(), &check, nlohmann::json::input_format_t::json, /*strict=*/true)) {
    return {};
  }
  // The member may have been captured before an error further on, as in {"id":"x"], so it is
  // dropped again.
  if (found) found->reset();
  return Error{"the text " + (check.reason().empty() ? std::string("is not JSON") : check.reason())};
}

Result<Json> parse_json_bounded(std::string_view text, const JsonLimits& limits) {
  if (auto checked = check_json_text(text, limits); !checked) return checked.error();
  Json value = parse_json_or_discarded(text);
  if (value.is_discarded()) return Error{"the text is not JSON"};
  return value;
}

Json parse_json_bounded_or_discarded(std::string_view text, const JsonLimits& limits) {
  auto parsed = parse_json_bounded(text, limits);
  if (!parsed) return Json(Json::value_t::discarded);
  return std::move(*parsed);
}

}  // namespace kestrafin
