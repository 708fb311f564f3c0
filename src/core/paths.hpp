#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/environment.hpp"

namespace kestrafin {

// The folders the program uses, derived from HOME and the XDG variables so that the
// back end, the shell and the interface agree, and a test can point everything at a
// temporary HOME. On Linux the local and the roaming application-data folders are the
// same: $XDG_DATA_HOME/<application identifier>.
struct Paths {
  std::filesystem::path home;
  std::filesystem::path data_home;    // $XDG_DATA_HOME, else ~/.local/share
  std::filesystem::path config_home;  // $XDG_CONFIG_HOME, else ~/.config
  std::filesystem::path cache_home;   // $XDG_CACHE_HOME, else ~/.cache
  std::filesystem::path app_local_data;
  std::filesystem::path app_roaming_data;
  std::filesystem::path app_cache;
  std::optional<std::string> download_dir_variable;  // XDG_DOWNLOAD_DIR from the environment

  static Paths resolve(const std::string& app_identifier, const Environment& environment);

  // The user's Downloads folder: XDG_DOWNLOAD_DIR from the environment, else from
  // $XDG_CONFIG_HOME/user-dirs.dirs (with $HOME expanded), else an existing ~/Downloads.
  // Read afresh on every call.
  std::optional<std::filesystem::path> downloads_dir() const;
};

// Parses the XDG_DOWNLOAD_DIR line of a user-dirs.dirs text, expanding $HOME.
std::optional<std::string> parse_user_dirs_download(const std::string& text, const std::filesystem::path& home);

}  // namespace kestrafin
