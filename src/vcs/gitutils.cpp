/*
 * Turns libgit2's return codes and its per-thread error record into C++ exceptions, and those into
 * command answers. A negative code reaches git_check(), which captures the record into a
 * GitFailure and throws it. The throw unwinds the command body up to answer_reply() or
 * answer_value(), which choose the outward form. Both start libgit2 and clear the old record
 * before the body runs, so a captured message belongs to the current command.
 */
#include "vcs/gitutils.hpp"

#include <array>
#include <mutex>
#include <stdexcept>

#include "core/dates.hpp"
#include "core/text.hpp"

namespace kestrafin::vcs {
namespace {

// Indexed by libgit2's error class, so the order is fixed: class 4 is "Reference". Entry 0 only
// keeps the positions aligned; git_error_text() starts at class 1.
constexpr std::array<std::string_view, 35> kClassNames = {
    "",           "NoMemory", "Os",       "Invalid",    "Reference", "Zlib",     "Repository", "Config", "Regex",
    "Odb",        "Index",    "Object",   "Net",        "Tag",       "Tree",     "Indexer",    "Ssl",    "Submodule",
    "Thread",     "Stash",    "Checkout", "FetchHead",  "Merge",     "Ssh",      "Filter",     "Revert", "Callback",
    "CherryPick", "Describe", "Rebase",   "Filesystem", "Patch",     "Worktree", "Sha1",       "Http"};

// Names of libgit2's specific codes, by number: -3 to -22 and -33 to -36. Written by number
// so the table does not depend on which constants the installed libgit2 declares.
std::string_view code_name(int code) {
  static constexpr std::array<std::string_view, 20> kLow = {
      "NotFound",    "Exists",         "Ambiguous",   "BufSize",  "User",    "BareRepo",   "UnbornBranch",
      "Unmerged",    "NotFastForward", "InvalidSpec", "Conflict", "Locked",  "Modified",   "Auth",
      "Certificate", "Applied",        "Peel",        "Eof",      "Invalid", "Uncommitted"};
  static constexpr std::array<std::string_view, 4> kHigh = {"HashsumMismatch", "IndexDirty", "ApplyFail", "Owner"};
  // Codes count downwards, so -3 gives index 0 ("NotFound") and -22 gives index 19
  // ("Uncommitted"); the second range starts again at -33.
  if (code <= -3 && code >= -22) return kLow[static_cast<std::size_t>(-3 - code)];
  if (code <= -33 && code >= -36) return kHigh[static_cast<std::size_t>(-33 - code)];
  return {};
}

}  // namespace

void ensure_libgit2() {
  static std::once_flag once;
  std::call_once(once, [] {
    // An exception leaves the once_flag unset, so the next caller tries the initialisation again.
    if (git_libgit2_init() < 0) throw std::runtime_error("libgit2 could not be initialised");
  });
}

GitFailure capture_git_failure(int code) {
  GitFailure failure;
  failure.code = code;
  if (const git_error* last = git_error_last(); last != nullptr && last->message != nullptr) {
    failure.error_class = last->klass;
    failure.message = last->message;
  } else {
    // libgit2 returns some failures without recording an error.
    failure.message = "git operation failed (code " + std::to_string(code) + ")";
  }
  // Only now may the record be cleared: `last` points into it, and the message has been copied out
  // above.
  git_error_clear();
  return failure;
}

GitFailure nul_byte_failure() {
  return generic_failure("data contained a nul byte that could not be represented as a string");
}

GitFailure generic_failure(std::string message) { return GitFailure{GIT_ERROR, GIT_ERROR_NONE, std::move(message)}; }

int git_check(int code) {
  if (code < 0) throw GitError(capture_git_failure(code));
  return code;
}

// The pointer refers to `text`'s own storage, so the string must outlive its use. Without the
// check libgit2 would see "a\0b" as "a".
const char* c_text(const std::string& text) {
  if (text.find('\0') != std::string::npos) throw GitError(nul_byte_failure());
  return text.c_str();
}

std::string utf8_from_git(std::string_view text, std::string_view what) {
  if (!is_valid_utf8(text)) throw GitError(generic_failure(std::string(what) + " is not valid UTF-8"));
  return std::string(text);
}

std::string utf8_from_git(const char* text, std::string_view what) {
  return utf8_from_git(text == nullptr ? std::string_view() : std::string_view(text), what);
}

int git_error_number(int code) {
  // Closes the gap between the two ranges: -3 to -22 become 1 to 20, and -33 to -36 become 23 to
  // 26.
  if (code <= -3 && code >= -22) return -code - 2;
  if (code <= -33 && code >= -36) return -code - 10;
  return -1;
}

int git_raw_code(int code) {
  if ((code <= -3 && code >= -22) || (code <= -30 && code >= -36)) return code;
  return -1;
}

// For message "m", class 4 and code -3 the result is "m; class=Reference (4); code=NotFound (-3)".
// Class 0 and the generic code -1 add nothing.
std::string git_error_text(const GitFailure& failure) {
  std::string text = failure.message;
  if (failure.error_class >= 1 && failure.error_class <= 34) {
    text += "; class=";
    text += kClassNames[static_cast<std::size_t>(failure.error_class)];
    text += " (" + std::to_string(failure.error_class) + ")";
  }
  if (auto name = code_name(failure.code); !name.empty()) {
    text += "; code=";
    text += name;
    text += " (" + std::to_string(failure.code) + ")";
  }
  return text;
}

GitCommandReply GitCommandReply::numbered(const GitFailure& failure) {
  return {git_error_number(failure.code), failure.message, std::nullopt};
}

GitCommandReply GitCommandReply::raw(const GitFailure& failure) {
  return {git_raw_code(failure.code), failure.message, std::nullopt};
}

GitCommandReply GitCommandReply::open_failed(const GitFailure& failure) { return failed(open_failure_text(failure)); }

Json GitCommandReply::to_json() const {
  Json object = Json::object();
  object["code"] = code;
  object["message"] = message;
  // An absent `data` leaves the key out instead of writing null.
  if (data) object["data"] = *data;
  return object;
}

std::string GitCommandReply::text() const { return to_json_text_lossy(to_json()); }

std::string open_failure_text(const GitFailure& failure) { return "failed to init: " + git_error_text(failure); }

Repository open_repo(const std::string& repo_path) {
  ensure_libgit2();
  // Checked here and not through c_text(), whose plain GitError would miss the "failed to init"
  // form.
  if (repo_path.find('\0') != std::string::npos) throw RepoOpenError(nul_byte_failure());
  Repository repo;
  if (int code = git_repository_open(out(repo), repo_path.c_str()); code < 0)
    throw RepoOpenError(capture_git_failure(code));
  return repo;
}

Outcome answer_reply(FailureForm form, const std::function<GitCommandReply()>& body) {
  ensure_libgit2();
  git_error_clear();  // a stale record of an earlier command on this thread must not leak in
  auto text = [&]() -> std::string {
    try {
      return body().text();
    } catch (const RepoOpenError& error) {
      return GitCommandReply::open_failed(error.failure()).text();
    } catch (const GitError& error) {
      const auto& failure = error.failure();
      return (form == FailureForm::raw ? GitCommandReply::raw(failure) : GitCommandReply::numbered(failure)).text();
    }
  };
  // Git failures are also an Outcome success here: the caller tells them apart by `code` inside
  // the JSON text. Exceptions other than GitError pass through.
  return Outcome::success(Json(text()));
}

Outcome answer_value(const std::function<Json()>& body) {
  ensure_libgit2();
  git_error_clear();
  try {
    return Outcome::success(body());
  } catch (const RepoOpenError& error) {
    return Outcome::failure(open_failure_text(error.failure()));
  } catch (const GitError& error) {
    return Outcome::failure(error.failure().message);
  }
}

std::optional<std::string> utc_time_text(std::int64_t seconds) {
  constexpr std::int64_t first = -62167219200;  // 0000-01-01 00:00:00 UTC
  constexpr std::int64_t last = 253402300799;   // 9999-12-31 23:59:59 UTC
  // Both limits are inclusive; the check runs first, so the formatter is given only four-digit
  // years.
  if (seconds < first || seconds > last) return std::nullopt;
  return utc_date_time_text(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
}

std::string with_forward_slashes(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace kestrafin::vcs
