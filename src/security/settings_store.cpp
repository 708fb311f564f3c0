#include "security/settings_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <mutex>
#include <system_error>

#include "core/files.hpp"
#include "security/secrets.hpp"

namespace kestrafin::security {
namespace {

// One lock for every read, write and delete of the file in this process, so the session
// task's token renewal and the interface's save_token never interleave.
std::mutex& settings_file_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::string system_error_text(int error) { return std::system_category().message(error); }

// A sign-in record is a few kilobytes; anything far larger is not ours.
constexpr std::size_t max_settings_bytes = 1024 * 1024;

// Copies that a write killed before its rename left beside the file; each is a complete
// sealed record. Called with the file lock held.
void remove_stale_copies_locked(const std::filesystem::path& path) {
  remove_stale_temporaries(path.parent_path(), [&](std::string_view name) { return name == path.filename().string(); });
}

// Creates the folder and its missing parents, each new one readable by the user only.
bool make_private_folders(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) == 0) continue;
    if (errno != EEXIST) return false;
  }
  struct stat info {};
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

SettingsKey::SettingsKey(MachineValuesReader reader) : reader_(std::move(reader)) {}

std::string SettingsKey::get(const Config& config) {
  std::string key_name = config.text("machine_id_key");
  {
    std::shared_lock lock(mutex_);
    if (auto it = keys_.find(key_name); it != keys_.end()) return it->second;
  }
  std::unique_lock lock(mutex_);  // concurrent first users wait for the one computation
  if (auto it = keys_.find(key_name); it != keys_.end()) return it->second;
  std::string key = machine_id(config, reader_());
  keys_.emplace(key_name, key);
  return key;
}

SettingsKey& settings_key_source(const AppHandle& app) {
  if (auto registered = app.try_state<SettingsKey>()) return *registered;  // lives as long as the app state
  static SettingsKey system_key(read_system_machine_values);
  return system_key;
}

std::filesystem::path settings_path(const AppHandle& app) { return app.paths().app_local_data / settings_file_name; }

Json read_settings(const AppHandle& app) {
  auto bytes = [&] {
    std::lock_guard lock(settings_file_mutex());
    return read_file(settings_path(app), {.max_bytes = max_settings_bytes});
  }();
  if (!bytes) return Json::object();
  std::string plaintext;
  try {
    plaintext = decrypt_bytes(*bytes, settings_key_source(app).get(app.config()));
  } catch (const std::exception&) {  // no machine identifier (or no key value): nothing opens
    return Json::object();
  }
  if (plaintext.empty()) return Json::object();
  Json value = parse_json_bounded_or_discarded(plaintext);
  if (value.is_discarded()) return Json::object();
  return value;
}

Result<void> write_settings(const Json& value, const AppHandle& app) {
  std::string text = value.dump(2, ' ', false, Json::error_handler_t::replace);
  std::string blob;
  try {
    blob = encrypt_bytes(text, settings_key_source(app).get(app.config()));
  } catch (const std::exception& error) {  // the identifier cannot be computed
    return Error{error.what()};
  }
  std::filesystem::path path = settings_path(app);
  std::lock_guard lock(settings_file_mutex());
  if (!make_private_folders(path.parent_path())) return Error{"Error creating cache directory!"};
  return replace_file_atomically(path, blob);
}

Result<void> delete_settings_file(const AppHandle& app) {
  std::filesystem::path path = settings_path(app);
  std::lock_guard lock(settings_file_mutex());
  remove_stale_copies_locked(path);
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return Error{system_error_text(errno)};
}

void remove_stale_settings_copies(const AppHandle& app) {
  std::lock_guard lock(settings_file_mutex());
  remove_stale_copies_locked(settings_path(app));
}

void delete_settings(const AppHandle& app) {
  if (auto deleted = delete_settings_file(app); !deleted)
    std::cerr << "Could not remove the settings file: " << deleted.error().message << '\n';
}

}  // namespace kestrafin::security
