#include "app/setup/preferences.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include "core/text.hpp"
#include "core/unique_fd.hpp"

namespace kestrafin::app {
namespace {

using FileDescriptor = UniqueFd;

// The file's bytes, or nothing when it cannot be read (a folder in its place fails here).
std::optional<std::string> read_bytes(const std::filesystem::path& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::nullopt;
  std::string bytes;
  char buffer[16384];
  for (;;) {
    ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

std::filesystem::path preferences_file(const AppHandle& app) {
  return app.paths().app_roaming_data / ".preferences" / "user.preference";
}

bool crash_reporting_wanted(const std::filesystem::path& preferences) {
  std::error_code error;
  auto status = std::filesystem::status(preferences, error);
  if (error || !std::filesystem::exists(status)) return true;

  auto bytes = read_bytes(preferences);
  if (!bytes || !is_valid_utf8(*bytes)) return false;
  Json document = Json::parse(*bytes, nullptr, false);
  if (document.is_discarded()) return false;
  if (document.is_object()) {
    auto member = document.find("disableHealthCheck");
    if (member != document.end() && member->is_boolean() && member->get<bool>()) return false;
  }
  return true;
}

}  // namespace kestrafin::app
