/*
 * Works out the program's folders from the environment, with the user database and fixed defaults
 * behind it. resolve() settles the home folder first because the fallbacks for data, configuration
 * and cache are built on it. The downloads folder is looked up separately on each call, so a
 * changed user-dirs.dirs takes effect without resolving again.
 */
#include "core/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "core/files.hpp"

namespace kestrafin {
namespace fs = std::filesystem;

namespace {

fs::path home_from_password_database() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* result = nullptr;
  // getpwuid_r also returns 0 when the user has no entry and then leaves result null, so both are
  // checked. pw_dir points into buffer, and the returned path copies it before the buffer goes.
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir) {
    return result->pw_dir;
  }
  return "/";
}

// An XDG variable counts only when it holds an absolute path.
fs::path xdg_folder(const Environment& environment, const char* name, const fs::path& fallback) {
  // Unset, empty and relative values all give the fallback.
  auto value = environment(name);
  if (value && !value->empty() && (*value)[0] == '/') return *value;
  return fallback;
}

}  // namespace

Paths Paths::resolve(const std::string& app_identifier, const Environment& environment) {
  Paths paths;
  auto home = environment("HOME");
  paths.home = (home && !home->empty()) ? fs::path(*home) : home_from_password_database();
  paths.data_home = xdg_folder(environment, "XDG_DATA_HOME", paths.home / ".local" / "share");
  paths.config_home = xdg_folder(environment, "XDG_CONFIG_HOME", paths.home / ".config");
  paths.cache_home = xdg_folder(environment, "XDG_CACHE_HOME", paths.home / ".cache");
  paths.app_local_data = paths.data_home / app_identifier;
  paths.app_roaming_data = paths.data_home / app_identifier;
  paths.app_cache = paths.cache_home / app_identifier;
  if (auto value = environment("XDG_DOWNLOAD_DIR"); value && !value->empty()) paths.download_dir_variable = value;
  return paths;
}

std::optional<std::string> parse_user_dirs_download(const std::string& text, const fs::path& home) {
  std::istringstream lines(text);
  std::string line;
  std::optional<std::string> found;
  while (std::getline(lines, line)) {
    auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const std::string key = "XDG_DOWNLOAD_DIR=";
    if (line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t')) value.pop_back();
    // Trailing blanks and a carriage return are gone by now, otherwise the closing quote would not
    // be last. The size test keeps a lone quote from counting as both ends. With home /home/u,
    // "$HOME/Files" becomes /home/u/Files.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) {
      value = home.string() + value.substr(5);
    } else if (value.empty() || value[0] != '/') {
      continue;  // only absolute paths or $HOME-relative ones are valid in this file
    }
    found = value;  // the last assignment wins, as in a shell
  }
  return found;
}

std::optional<fs::path> Paths::downloads_dir() const {
  if (download_dir_variable) return fs::path(*download_dir_variable);
  // A file that cannot be read, or has no usable line, falls through to the default folder.
  if (auto content = read_file(config_home / "user-dirs.dirs")) {
    if (auto value = parse_user_dirs_download(*content, home)) return fs::path(*value);
  }
  // With an error code, is_directory answers false on failure instead of throwing.
  std::error_code error;
  if (fs::is_directory(home / "Downloads", error)) return home / "Downloads";
  return std::nullopt;
}

}  // namespace kestrafin
