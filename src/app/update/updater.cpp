/*
 * Turns a release manifest into an installed program in one straight run. check_for_update decodes
 * the public key, fetches the manifest, lets offer_from_manifest pick a newer version for the
 * platform, asks the user, downloads the package, verifies its signature and hands the same bytes
 * to replace_executable. Each step returns its own UpdateOutcome on failure, and the executable is
 * touched only after the signature has passed. start_update_check runs this on a blocking thread
 * and sends the question to the UI thread, so the two threads meet only in the wrapped `ask`.
 */
#include "app/update/updater.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <vector>

#include "app/update/minisign.hpp"
#include "core/base64.hpp"
#include "net/url.hpp"

namespace kestrafin::app {
namespace {

// As parse_version returns it, `numbers` holds exactly three entries, and `pre_release` is empty
// for a plain release.
struct Version {
  std::vector<unsigned long> numbers;
  std::string pre_release;
};

// Reads "v1.4.0-rc1+build7" as {1, 4, 0} with pre_release "rc1". The build part is cut before the
// dash is searched, so a dash inside build text, as in "1.4.0+a-b", does not start a pre-release.
std::optional<Version> parse_version(std::string_view text) {
  if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  auto build = text.find('+');
  if (build != std::string_view::npos) text = text.substr(0, build);
  Version version;
  auto dash = text.find('-');
  if (dash != std::string_view::npos) {
    version.pre_release = std::string(text.substr(dash + 1));
    text = text.substr(0, dash);
  }
  while (true) {
    unsigned long number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars accepts neither a sign nor an empty text and reports overflow, so "1..2", "1.2."
    // and a number too large for unsigned long all end here.
    if (error != std::errc() || end == text.data()) return std::nullopt;
    version.numbers.push_back(number);
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (text.empty()) break;
    if (text.front() != '.') return std::nullopt;
    text.remove_prefix(1);
  }
  if (version.numbers.size() != 3) return std::nullopt;
  return version;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains `from` is not
  // expanded again. `from` must not be empty, since an empty text matches at every position.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A missing member and one of another type both read as "", so a manifest with "version": 3 fails
// later in parse_version instead of throwing here.
std::string text_member(const Json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool is_https(std::string_view url) { return url.rfind("https://", 0) == 0; }

// Writes the new executable beside the old one and renames it over it, so the program is
// always either the old or the new file, never a half-written one.
bool replace_executable(const std::filesystem::path& executable, const std::string& bytes) {
  // The temporary file stays in the executable's directory because rename is atomic only within
  // one file system. For /opt/app and process 4242 it is /opt/app.update-4242.
  auto temporary = executable;
  temporary += ".update-" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may fail only when they reach the disk, so the stream is flushed before its
    // state is tested. The enclosing block then closes it ahead of the chmod and the rename.
    out.flush();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  struct stat old_mode {};
  // Keeps the old file's permission bits, special bits included; 0755 stands in when the old file
  // cannot be read for its mode.
  mode_t mode = ::stat(executable.c_str(), &old_mode) == 0 ? (old_mode.st_mode & 07777) : 0755;
  std::error_code error;
  // The mode is set before the rename, so the new file is already executable when it appears under
  // the real name. A process still running the old file keeps its own inode.
  if (::chmod(temporary.c_str(), mode) != 0) error = std::error_code(errno, std::generic_category());
  if (!error) std::filesystem::rename(temporary, executable, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return false;
  }
  return true;
}

}  // namespace

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  auto left = parse_version(a);
  auto right = parse_version(b);
  if (!left || !right) return std::nullopt;
  // Vectors compare element by element as numbers, so 1.10.0 is newer than 1.9.3 although it sorts
  // lower as text.
  if (left->numbers != right->numbers) return left->numbers < right->numbers ? -1 : 1;
  if (left->pre_release == right->pre_release) return 0;
  if (left->pre_release.empty()) return 1;  // a release is newer than its pre-releases
  if (right->pre_release.empty()) return -1;
  return left->pre_release < right->pre_release ? -1 : 1;
}

// An unreadable version, a missing platform entry and a version that is not newer all give
// nullopt, which check_for_update reports as up_to_date.
std::optional<UpdateOffer> offer_from_manifest(const Json& manifest, const UpdaterOptions& options) {
  if (!manifest.is_object()) return std::nullopt;
  UpdateOffer offer;
  offer.version = text_member(manifest, "version");
  auto newer = compare_versions(offer.version, options.current_version);
  if (!newer || *newer <= 0) return std::nullopt;
  auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object()) return std::nullopt;
  auto target = platforms->find(options.platform);
  if (target == platforms->end() || !target->is_object()) return std::nullopt;
  offer.url = text_member(*target, "url");
  auto signature = base64_decode(text_member(*target, "signature"));
  if (offer.url.empty() || !signature) return std::nullopt;
  offer.signature = *signature;
  offer.notes = text_member(manifest, "notes");
  offer.pub_date = text_member(manifest, "pub_date");
  return offer;
}

UpdateOutcome check_for_update(const UpdaterOptions& options) {
  auto public_key_file = base64_decode(options.public_key);
  auto public_key = public_key_file ? parse_minisign_public_key(*public_key_file) : std::nullopt;
  if (!public_key) return UpdateOutcome::check_failed;  // no key: nothing can be trusted

  net::Client client(options.http);
  auto manifest_response =
      client.send(net::Request::get(replace_all(options.endpoint, "{{current_version}}", options.current_version)));
  if (!manifest_response || !manifest_response->success()) return UpdateOutcome::check_failed;
  auto manifest = manifest_response->json();
  if (!manifest) return UpdateOutcome::check_failed;
  auto offer = offer_from_manifest(*manifest, options);
  if (!offer) return UpdateOutcome::up_to_date;
  // The signature is checked against the manifest's claim before the user is asked; the
  // package itself is checked again once downloaded.
  if (offer->signature.find("untrusted comment:") != 0) return UpdateOutcome::bad_signature;
  // Without an `ask` callback the offer counts as declined, so nothing is ever installed unasked.
  if (!options.ask || !options.ask(*offer)) return UpdateOutcome::declined;

  if (!is_https(offer->url)) return UpdateOutcome::download_failed;
  auto package = client.send(net::Request::get(offer->url));
  if (!package || !package->success()) return UpdateOutcome::download_failed;
  // Verification and installation use the same bytes in memory, so nothing can change between the
  // two steps. This test must stay ahead of replace_executable.
  if (!verify_minisign(package->body, offer->signature, *public_key)) return UpdateOutcome::bad_signature;
  if (!replace_executable(options.executable, package->body)) return UpdateOutcome::install_failed;
  if (options.restart) options.restart(options.executable);
  return UpdateOutcome::installed;
}

UpdaterOptions updater_options(const AppHandle& app) {
  UpdaterOptions options;
  options.endpoint = app.config().text("account_service_url") + "/s3/release_notes?version={{current_version}}";
  options.current_version = app.config().text("app_version");
  options.public_key = app.config().text("updater_public_key");
  std::error_code error;
  // /proc/self/exe links to the running binary. The error-code overload returns an empty path on
  // failure instead of throwing.
  options.executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return options;
}

std::string update_question(const UpdateOffer& offer, std::string_view current_version) {
  std::string text = "Kestrafin " + offer.version + " is available. You have " + std::string(current_version) + ".";
  if (!offer.notes.empty()) text += "\n\nRelease notes:\n" + offer.notes;
  return text + "\n\nDo you want to install it now?";
}

std::future<UpdateOutcome> start_update_check(const AppHandle& app, UpdaterOptions options) {
  // An empty `ask` is left empty: a wrapper around it would look set and defeat the null test in
  // check_for_update.
  if (options.ask) {
    options.ask = [ui = app.ui_ptr(), ask = std::move(options.ask)](const UpdateOffer& offer) {
      // Only the posted work holds the promise: if the UI loop drops it unrun (the program
      // is ending), the wait ends with a broken promise instead of hanging.
      auto answer = std::make_shared<std::promise<bool>>();
      auto answered = answer->get_future();
      // `ask` and `offer` can be captured by reference because the worker blocks in get() below
      // until the answer is set, which keeps both alive while the UI thread uses them.
      ui->post([answer = std::move(answer), &ask, &offer] {
        try {
          answer->set_value(ask(offer));
        } catch (...) {
          // An exception from the dialog crosses to the worker through the promise and is rethrown
          // by get() there, not in the UI loop.
          answer->set_exception(std::current_exception());
        }
      });
      return answered.get();
    };
  }
  // The task owns its options and the wrapper holds the UI pointer, so neither keeps a reference
  // to `app`.
  return app.runtime().spawn_blocking([options = std::move(options)] { return check_for_update(options); });
}

}  // namespace kestrafin::app
