#include "app/setup/preferences.hpp"

#include <string>
#include <system_error>

#include "core/files.hpp"
#include "core/text.hpp"

namespace kestrafin::app {
namespace {

// The interface keeps a few settings here; anything far larger is not its file.
constexpr std::size_t max_preferences_bytes = 4 * 1024 * 1024;

}  // namespace

std::filesystem::path preferences_file(const AppHandle& app) {
  return app.paths().app_roaming_data / ".preferences" / "user.preference";
}

bool crash_reporting_wanted(const std::filesystem::path& preferences) {
  std::error_code error;
  auto status = std::filesystem::status(preferences, error);
  if (error || !std::filesystem::exists(status)) return true;

  // Read without blocking: a FIFO or a device at the path must not hold up the start.
  auto bytes = read_file(preferences, {.max_bytes = max_preferences_bytes});
  if (!bytes || !is_valid_utf8(*bytes)) return false;
  Json document = parse_json_bounded_or_discarded(*bytes);
  if (document.is_discarded()) return false;
  if (document.is_object()) {
    auto member = document.find("disableHealthCheck");
    if (member != document.end() && member->is_boolean() && member->get<bool>()) return false;
  }
  return true;
}

}  // namespace kestrafin::app
