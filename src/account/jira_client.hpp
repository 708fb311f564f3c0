#pragma once

#include <cstdint>
#include <string>

#include "core/json.hpp"

namespace kestrafin::account {

struct IssueTracker {
  std::string base_url;    // the tracker site; request paths replace its path
  std::string credential;  // HTTP Basic credential, sent after "Basic "
};

// The log is read whole into memory for the upload; a bigger file is not sent.
inline constexpr std::uintmax_t max_log_bytes = 64ull * 1024 * 1024;

// Files an issue with the tracker's own create body `data` and attaches the log at
// `log_file` (none when empty). Answers {"id", "upload"}: the new issue's id ("" when the
// answer has no text id) and "true", "false" or "na"; the empty object when the create
// request could not be sent at all.
Json create_issue_report(const IssueTracker& tracker, const Json& data, const std::string& log_file);

}  // namespace kestrafin::account
