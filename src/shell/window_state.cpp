/*
 * Keeps the window's size and position across starts as a small JSON object, and builds the
 * window's title. Saving turns a placement into text and replaces the file atomically; loading
 * reads it back and leaves the judgement to parse_placement, which rejects the whole text for an
 * unusable size but merely drops an unusable position. No state is held between calls.
 */
#include "shell/window_state.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "core/files.hpp"
#include "core/json.hpp"

namespace kestrafin::shell {
namespace {

constexpr std::string_view product_name = "Kestrafin";
constexpr std::string_view title_separator = " — ";
constexpr int smallest_side = 200;
constexpr int largest_side = 16384;
constexpr int farthest_position = 100000;
constexpr std::size_t longest_title = 200;

// Both limits are inclusive: 200 passes and 199 does not. A number written as 800.0 is not an
// integer and is refused.
bool side_in_reason(const Json& value) {
  return value.is_number_integer() && value.get<int>() >= smallest_side && value.get<int>() <= largest_side;
}

// Negative values are accepted, since a screen may lie to the left of or above the origin.
std::optional<int> position(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return std::nullopt;
  int value = found->get<int>();
  if (value < -farthest_position || value > farthest_position) return std::nullopt;
  return value;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::filesystem::path placement_file(const std::filesystem::path& app_local_data) {
  return app_local_data / "window.json";
}

std::optional<WindowPlacement> parse_placement(std::string_view text) {
  // With exceptions turned off, broken JSON gives a discarded value, which is not an object, so
  // the next line handles it too.
  Json stored = Json::parse(text, nullptr, false);
  if (!stored.is_object()) return std::nullopt;
  auto width = stored.find("width");
  auto height = stored.find("height");
  if (width == stored.end() || height == stored.end() || !side_in_reason(*width) || !side_in_reason(*height)) {
    return std::nullopt;
  }
  WindowPlacement placement;
  placement.width = width->get<int>();
  placement.height = height->get<int>();
  placement.x = position(stored, "x");
  placement.y = position(stored, "y");
  // A position counts only as a pair: x 50 with y 200000 leaves both unset.
  if (!placement.x || !placement.y) placement.x = placement.y = std::nullopt;
  auto maximized = stored.find("maximized");
  // Anything but a JSON true, such as 1 or "true", reads as not maximized.
  placement.maximized = maximized != stored.end() && maximized->is_boolean() && maximized->get<bool>();
  return placement;
}

std::string placement_text(const WindowPlacement& placement) {
  Json stored = {{"width", placement.width}, {"height", placement.height}};
  if (placement.x && placement.y) {
    stored["x"] = *placement.x;
    stored["y"] = *placement.y;
  }
  stored["maximized"] = placement.maximized;
  return stored.dump();
}

std::optional<WindowPlacement> load_placement(const std::filesystem::path& app_local_data) {
  auto text = read_file(placement_file(app_local_data), {.max_bytes = 64 * 1024});
  if (!text) return std::nullopt;
  return parse_placement(*text);
}

void save_placement(const std::filesystem::path& app_local_data, const WindowPlacement& placement) {
  std::error_code ignored;
  // An error here is ignored because the write below reports the trouble if the folder cannot be
  // used.
  std::filesystem::create_directories(app_local_data, ignored);
  if (auto written = replace_file_atomically(placement_file(app_local_data), placement_text(placement)); !written) {
    std::fprintf(stderr, "kestrafin: cannot keep the window's size: %s\n", written.error().message.c_str());
  }
}

std::string window_title_for(std::string_view page_title) {
  auto title = trimmed(page_title);
  if (title.empty() || title == product_name) return std::string(product_name);
  std::string suffix = std::string(title_separator) + std::string(product_name);
  // The suffix comes off before the cut and goes back on after it, so "Report — Kestrafin" comes
  // out unchanged and a long title still ends with the product name.
  if (title.ends_with(suffix)) title.remove_suffix(suffix.size());
  title = trimmed(title);
  // A long title is cut at a character boundary, never inside a UTF-8 sequence.
  std::size_t end = std::min(longest_title, title.size());
  while (end > 0 && end < title.size() && (static_cast<unsigned char>(title[end]) & 0xC0) == 0x80) --end;
  // The limit counts bytes of the page's part alone. If byte 200 continues a character begun at
  // byte 199, `end` has moved back to 199 and that whole character is dropped.
  return std::string(title.substr(0, end)) + suffix;
}

}  // namespace kestrafin::shell
