#include "account/jira_client.hpp"

#include <optional>

#include "core/files.hpp"
#include "net/http.hpp"
#include "net/url.hpp"

namespace kestrafin::account {

namespace {

constexpr std::string_view create_path = "/rest/api/3/issue";

// The id comes from the tracker's answer and becomes one path segment, so it must not
// be able to add segments or a query of its own; "." is escaped too, since ".." would
// climb a level.
std::string encode_path_segment(std::string_view text) {
  std::string out;
  for (char c : net::percent_encode_segment(text)) {
    if (c == '.') {
      out += "%2E";
    } else {
      out += c;
    }
  }
  return out;
}

bool attach_log(const IssueTracker& tracker, const std::string& issue_id, std::string log) {
  auto address = net::resolve_reference(
      tracker.base_url, std::string(create_path) + "/" + encode_path_segment(issue_id) + "/attachments");
  if (!address) return false;
  net::Request request = net::Request::post(*address);
  request.headers.set("Authorization", "Basic " + tracker.credential);
  request.headers.set("X-Atlassian-Token", "no-check");
  request.multipart(net::Multipart().bytes("file", std::move(log), "debug_logs.txt", "text/plain"));
  auto response = net::Client().send(request);
  return response && response->status == 200;
}

}  // namespace

Json create_issue_report(const IssueTracker& tracker, const Json& data, const std::string& log_file) {
  auto address = net::resolve_reference(tracker.base_url, create_path);
  if (!address) return Json::object();
  net::Request request = net::Request::post(*address);
  request.headers.set("Authorization", "Basic " + tracker.credential);
  request.headers.set("Accept", "application/json");
  request.json(data);
  auto response = net::Client().send(request);
  if (!response) return Json::object();

  // An error answer carries no issue to attach the log to, whatever its body holds.
  const bool created = response->status >= 200 && response->status <= 299;
  std::string issue_id;
  if (auto answer = response->json(); answer && answer->is_object()) {
    auto found = answer->find("id");
    if (found != answer->end() && found->is_string()) issue_id = found->get<std::string>();
  }
  std::string upload = "na";
  if (!log_file.empty()) {
    // Only a regular file within the cap: a FIFO or a device can neither stall nor flood it.
    auto log = read_file(log_file, {.max_bytes = max_log_bytes});
    upload = created && !issue_id.empty() && log && attach_log(tracker, issue_id, std::move(*log)) ? "true" : "false";
  }
  return Json{{"id", issue_id}, {"upload", upload}};
}

}  // namespace kestrafin::account
