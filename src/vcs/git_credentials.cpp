/*
 * Keeps git credentials in JSON files, one per project, and reads, merges or resets them.
 * git_creds_path chooses the file for the other calls: loading may fall back to the shared file,
 * while storing and resetting go to the project's own. Storing reads the present object, overlays
 * the groups of fields that were given, and replaces the whole file. The user name, public key and
 * project id stay in plain text beside the sealed values.
 */
#include "vcs/git_credentials.hpp"

#include "core/files.hpp"
#include "core/text.hpp"
#include "security/secrets.hpp"

namespace kestrafin::vcs {
namespace fs = std::filesystem;

namespace {

Json reply(int code, const char* message) {
  Json object = Json::object();
  object["code"] = code;
  object["message"] = message;
  return object;
}

// The id names a file inside the credentials folder; anything that could leave it, or
// that a file name cannot hold, is refused.
bool usable_project_id(const std::string& id) {
  // The length 4 makes the NUL part of the set; without it the string would end before it. An
  // empty id passes, and "a..b" is refused.
  return id.find_first_of(std::string("/\\:\0", 4)) == std::string::npos && id.find("..") == std::string::npos;
}

// Text of white space alone counts as not given, so a blank field leaves the stored value as it
// is.
bool has_content(const std::optional<std::string>& value) { return value && !trim_unicode(*value).empty(); }

// A key file's text; a file that cannot be read or is not UTF-8 text gives "".
std::string key_file_text(const std::string& path) {
  auto content = read_file(path);
  if (!content || !is_valid_utf8(*content)) return "";
  return *content;
}

}  // namespace

std::optional<fs::path> git_creds_path(const AppHandle& app, const std::string& project_id, bool writing) {
  if (!usable_project_id(project_id)) return std::nullopt;
  const fs::path folder = app.paths().app_roaming_data;
  fs::path own = folder / (project_id + "__gitconfig.json");
  std::error_code error;
  // When exists fails it returns false, so a read then goes to the shared file.
  if (writing || fs::exists(own, error)) return own;
  return folder / "gitconfig.json";
}

Json load_git_credentials(const AppHandle& app, const std::string& project_id) {
  auto path = git_creds_path(app, project_id, false);
  if (!path) return Json::object();
  auto text = read_file(*path).value_or("{}");
  Json value = parse_json_bounded_or_discarded(text);
  return value.is_discarded() ? Json::object() : value;
}

Json store_git_credentials(const AppHandle& app, const std::string& project_id, const CredentialFields& fields) {
  const auto failed = [] { return reply(-1, "Git Credentials addition Failed"); };
  auto path = git_creds_path(app, project_id, true);
  if (!path) return failed();
  // The merge starts from the project's own file, not the shared one. After a first store, loading
  // finds the own file, and shared values not given here are no longer seen.
  Json stored = parse_json_bounded_or_discarded(read_file(*path).value_or("{}"));
  if (stored.is_null()) stored = Json::object();
  if (!stored.is_object()) return failed();  // a corrupt file is left as it is

  const Config& config = app.config();
  const auto seal = [&](std::string_view text) { return security::encrypt_secret(config, trim_unicode(text)); };
  // Both halves are required: a user name without a password changes nothing.
  if (has_content(fields.username) && has_content(fields.password)) {
    stored["password"] = seal(*fields.password);
    stored["username"] = *fields.username;
  }
  if (has_content(fields.public_key_file) && has_content(fields.private_key_file)) {
    // An absent passphrase is sealed as "", so an earlier key's passphrase does not stay with the
    // new key.
    stored["passphrase"] = seal(fields.passphrase.value_or(""));
    std::string private_key = key_file_text(*fields.private_key_file);
    std::string public_key = key_file_text(*fields.public_key_file);
    stored["public_key"] = std::string(trim_unicode(public_key));
    stored["private_key"] = seal(private_key);
  }
  if (has_content(fields.api_token)) stored["api_token"] = seal(*fields.api_token);
  if (fields.project_id && !fields.project_id->empty()) stored["project_id"] = *fields.project_id;

  std::string text;
  try {
    text = to_json_text(stored);
  } catch (const std::exception&) {
    return failed();  // a stored value that is not UTF-8 text cannot be written back
  }
  if (!replace_file_atomically(*path, text)) return failed();
  return reply(0, "Git Credentials added Successfully");
}

void remove_stale_credentials_copies(const AppHandle& app) {
  // The suffix matches both "gitconfig.json" and "p1__gitconfig.json", so one pass covers the
  // shared file and the projects' files.
  remove_stale_temporaries(app.paths().app_roaming_data,
                           [](std::string_view name) { return name.ends_with("gitconfig.json"); });
}

Json reset_git_credentials(const AppHandle& app, const std::string& project_id) {
  auto path = git_creds_path(app, project_id, true);
  if (!path) return reply(-1, "Git Credentials deletion Failed");
  // Copies left by an interrupted write hold the credentials being reset.
  remove_stale_temporaries(path->parent_path(),
                           [&](std::string_view name) { return name == path->filename().string(); });
  // Writes an empty object instead of deleting the file: without a file of its own, the project
  // would read the shared credentials again.
  if (!replace_file_atomically(*path, "{}")) return reply(-1, "Git Credentials deletion Failed");
  return reply(0, "Git Credentials deleted Successfully");
}

}  // namespace kestrafin::vcs
