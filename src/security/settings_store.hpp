#pragma once

// The settings store: one JSON value (the sign-in record) kept sealed in
// ".rmq-settings.dat" in the application's local data folder, under a key bound to the
// machine and the user (the machine identifier). Anything that cannot be opened reads as
// the empty object: a damaged, foreign or missing file means "not signed in".
//
// Reads, writes and deletes of the file are serialised by one process-wide lock, and a
// write replaces the file atomically (temporary file, fsync, rename), so neither a crash
// nor two writers at once leave a file that no longer opens.

#include <filesystem>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>

#include "core/app.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "security/machine_id.hpp"

namespace kestrafin::security {

inline constexpr const char* settings_file_name = ".rmq-settings.dat";

// The settings file's key: the 32 characters of the machine identifier, computed on first
// use and kept for the life of the process. The program uses one over this machine's
// values; a test registers its own as managed state to fix the values.
class SettingsKey {
 public:
  explicit SettingsKey(MachineValuesReader reader);

  // The key under this configuration's `machine_id_key`; throws MachineIdError when the
  // identifier cannot be computed (nothing is kept then, so a later call tries again).
  std::string get(const Config& config);

 private:
  MachineValuesReader reader_;
  std::shared_mutex mutex_;
  std::map<std::string, std::string, std::less<>> keys_;  // by machine_id_key
};

// The SettingsKey registered with `app`, else the process's own over this machine.
SettingsKey& settings_key_source(const AppHandle& app);

std::filesystem::path settings_path(const AppHandle& app);

// The stored value; the empty object when the file is missing, unreadable, does not open
// or does not hold JSON. The key is not computed when there is no file. Never fails.
Json read_settings(const AppHandle& app);

// Replaces the stored value, or fails with the text to show ("Error creating cache
// directory!" when the folder cannot be made, the system's error text when the file cannot
// be written, or why the machine identifier cannot be computed).
Result<void> write_settings(const Json& value, const AppHandle& app);

// Removes the file if present. Callers do not look at the outcome; a failed removal is
// written to standard error.
void delete_settings(const AppHandle& app);

// The same, with the outcome: success also when there was no file, else the system's
// error text.
Result<void> delete_settings_file(const AppHandle& app);

// Removes the copies that writes killed before their rename left beside the file (run at
// start; delete_settings removes them too).
void remove_stale_settings_copies(const AppHandle& app);

}  // namespace kestrafin::security
