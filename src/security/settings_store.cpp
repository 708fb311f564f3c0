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

// Reads the whole file; nullopt for any failure (no file, no access, a folder).
std::optional<std::string> read_file_bytes(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[8192];
  while (true) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (count == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return bytes;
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
  std::optional<std::string> bytes;
  {
    std::lock_guard lock(settings_file_mutex());
    bytes = read_file_bytes(settings_path(app));
  }
  if (!bytes) return Json::object();
  std::string plaintext;
  try {
    plaintext = decrypt_bytes(*bytes, settings_key_source(app).get(app.config()));
  } catch (const std::exception&) {  // no machine identifier (or no key value): nothing opens
    return Json::object();
  }
  if (plaintext.empty()) return Json::object();
  Json value = Json::parse(plaintext, nullptr, false);
  if (value.is_discarded()) return Json::object();
  return value;
}

std::optional<std::string> write_settings(const Json& value, const AppHandle& app) {
  std::string text = value.dump(2, ' ', false, Json::error_handler_t::replace);
  std::string blob;
  try {
    blob = encrypt_bytes(text, settings_key_source(app).get(app.config()));
  } catch (const std::exception& error) {  // the identifier cannot be computed
    return std::string(error.what());
  }
  std::filesystem::path path = settings_path(app);
  std::lock_guard lock(settings_file_mutex());
  if (!make_private_folders(path.parent_path())) return std::string("Error creating cache directory!");
  return replace_file_atomically(path, blob);
}

std::optional<std::string> delete_settings_file(const AppHandle& app) {
  std::filesystem::path path = settings_path(app);
  std::lock_guard lock(settings_file_mutex());
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return std::nullopt;
  return system_error_text(errno);
}

void delete_settings(const AppHandle& app) {
  if (auto error = delete_settings_file(app)) std::cerr << "Could not remove the settings file: " << *error << '\n';
}

}  // namespace kestrafin::security
