#pragma once

// The update check run once per start: fetch the manifest, offer a newer version signed
// with our key, and on the user's yes download it over https, verify it again and put it
// in place of the running executable atomically.

#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>

#include "core/app.hpp"
#include "net/http.hpp"

namespace kestrafin::app {

// Compares "major.minor.patch[-pre]" versions: negative, zero or positive; nullopt when
// either is not such a version.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

struct UpdateOffer {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::string url;
  std::string signature;  // the text of the .minisig file
};

enum class UpdateOutcome {
  check_failed,
  up_to_date,
  declined,
  bad_signature,
  download_failed,
  install_failed,
  installed
};

struct UpdaterOptions {
  std::string endpoint;  // "{{current_version}}" is replaced by the current version
  std::string current_version;
  std::string public_key;  // base64 of the two-line public-key file
  std::string platform = "linux-x86_64";
  std::filesystem::path executable;  // what is replaced
  net::ClientOptions http{.connect_timeout = std::chrono::seconds(15), .timeout = std::chrono::minutes(10)};
  // Asks the user; true installs.
  std::function<bool(const UpdateOffer&)> ask;
  // Starts the new executable and ends this process; nothing in tests.
  std::function<void(const std::filesystem::path&)> restart;
};

// The manifest's offer for `platform` when it names a newer version; nullopt otherwise.
std::optional<UpdateOffer> offer_from_manifest(const Json& manifest, const UpdaterOptions& options);

// One whole check. A failed check, an older or equal version, a declined offer or a bad
// signature changes nothing.
UpdateOutcome check_for_update(const UpdaterOptions& options);

// The updater's options from the configuration; `ask` and `restart` are left to the caller.
UpdaterOptions updater_options(const AppHandle& app);

// What the update dialog tells the user and asks.
std::string update_question(const UpdateOffer& offer, std::string_view current_version);

// Runs one check on the blocking pool so the window starts without waiting for the
// network. `options.ask` is called on the UI thread (a dialog must be shown there); the
// check waits for its answer.
std::future<UpdateOutcome> start_update_check(const AppHandle& app, UpdaterOptions options);

}  // namespace kestrafin::app
