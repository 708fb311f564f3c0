#pragma once

// What every git command shares: libgit2 start-up, the capture of libgit2 failures, their
// mapping to reply codes, the reply record and its three failure forms, and the opening of
// the project's repository.
//
// A command body is written as straight-line libgit2 calls wrapped in git_check(); the first
// failure throws a GitError carrying libgit2's code, class and message, captured right after
// the call. answer_reply() / answer_value() turn what the body returns or throws into the
// command's answer:
//
//   return answer_reply(FailureForm::numbered, [&] {
//     Repository repo = open_repo(args.repoPath);
//     Index index;
//     git_check(git_repository_index(out(index), repo.get()));
//     ...
//     return GitCommandReply::ok("success");
//   });

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/outcome.hpp"
#include "vcs/git_handles.hpp"
#include "vcs/git_library.hpp"

namespace kestrafin::vcs {

// Initialises libgit2 once per process (thread-safe). Every entry point that calls libgit2
// without going through open_repo() calls this first.
void ensure_libgit2();

// One libgit2 failure: the code the call returned, and the class and message libgit2
// recorded for it (class 0 and a generic message when libgit2 recorded none).
struct GitFailure {
  int code = GIT_ERROR;
  int error_class = GIT_ERROR_NONE;
  std::string message;
};

// Reads libgit2's last error for the call that just returned `code`. Call it at once after
// the failing call: a later libgit2 call on the same thread may overwrite the record.
GitFailure capture_git_failure(int code);

// The failure of a text argument that holds a NUL byte and so cannot reach libgit2.
GitFailure nul_byte_failure();

// A failure of our own with libgit2's generic code -1 (for example a name that is not UTF-8).
GitFailure generic_failure(std::string message);

class GitError : public std::exception {
 public:
  explicit GitError(GitFailure failure) : failure_(std::move(failure)) {}
  const GitFailure& failure() const { return failure_; }
  const char* what() const noexcept override { return failure_.message.c_str(); }

 private:
  GitFailure failure_;
};

// open_repo() throws this one, so the answer helpers can give the "failed to init" forms.
class RepoOpenError : public GitError {
 public:
  using GitError::GitError;
};

// Throws GitError with the captured failure when `code` is negative; returns `code`
// otherwise (some calls report a count or a flag as a positive value).
int git_check(int code);

// `text` as a C string for libgit2; throws GitError(nul_byte_failure()) when it holds a NUL.
const char* c_text(const std::string& text);

// A text libgit2 handed back (a name, a path, a message) as UTF-8; throws a generic GitError
// naming `what` when it is not valid UTF-8. A null pointer gives the empty text.
std::string utf8_from_git(const char* text, std::string_view what);
std::string utf8_from_git(std::string_view text, std::string_view what);

// The number a passed-on failure gets in a numbered reply: 1 to 26 for libgit2's specific
// codes, -1 for everything else. Never 0.
int git_error_number(int code);

// libgit2's own negative code where it is a specific one, else -1 (raw replies).
int git_raw_code(int code);

// The full text of a failure for composed messages: message, "; class=Name (n)" and
// "; code=Name (c)" where libgit2 knows a name for them.
std::string git_error_text(const GitFailure& failure);

// The reply record of most git commands. Written as compact JSON with `code`, `message`
// and, only where a command has one, `data`, in that order.
struct GitCommandReply {
  int code = 0;
  std::string message;
  std::optional<Json> data;

  static GitCommandReply ok(std::string message, std::optional<Json> data = std::nullopt) {
    return {0, std::move(message), std::move(data)};
  }
  static GitCommandReply failed(std::string message) { return {-1, std::move(message), std::nullopt}; }
  // Numbered failure reply: git_error_number of the failure and libgit2's message alone.
  static GitCommandReply numbered(const GitFailure& failure);
  // Raw failure reply: git_raw_code of the failure and libgit2's message alone.
  static GitCommandReply raw(const GitFailure& failure);
  // The reply to a repository that cannot be opened: -1 "failed to init: {git_error_text}".
  static GitCommandReply open_failed(const GitFailure& failure);

  Json to_json() const;
  // Compact JSON text; invalid UTF-8 (only possible in a libgit2 message) is replaced, so
  // writing never fails.
  std::string text() const;
};

// How a command passes a libgit2 failure on.
enum class FailureForm { numbered, raw };

// The text of the failure for a repository that cannot be opened.
std::string open_failure_text(const GitFailure& failure);

// Opens the repository at `repo_path` exactly as given (no upward search). Throws
// RepoOpenError on failure, a NUL in the path included.
Repository open_repo(const std::string& repo_path);

// Runs a body that answers a GitCommandReply; the reply's text is the command's success
// value. A GitError it throws becomes the failure reply of `form`; RepoOpenError becomes the
// "failed to init" reply.
Outcome answer_reply(FailureForm form, const std::function<GitCommandReply()>& body);

// Runs a body whose success value is a plain JSON value; a GitError it throws becomes the
// command's failure text (libgit2's message; "failed to init: ..." for RepoOpenError).
Outcome answer_value(const std::function<Json()>& body);

// A time in seconds since 1970-01-01 UTC as "YYYY-MM-DD hh:mm:ss UTC"; nullopt outside the
// years 0000 to 9999.
std::optional<std::string> utc_time_text(std::int64_t seconds);

// Backslashes to forward slashes: the interface may send Windows-style relative paths.
std::string with_forward_slashes(std::string path);

}  // namespace kestrafin::vcs
