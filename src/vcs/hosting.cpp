/*
 * Lists pull or merge requests and their changed files for a local repository whose "origin"
 * remote is on GitHub or GitLab. hosted_repo_info() comes first: it reads the remote's address,
 * extracts owner and repository, loads the project's credentials and picks the provider. The two
 * list functions then send one authenticated GET and map the answer to records with the same keys
 * for both providers. GitHub entries are checked strictly, and one bad entry fails the list;
 * GitLab entries fall back to defaults. Errors travel as Result values up to the caller.
 */
#include "vcs/hosting.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <memory>
#include <mutex>

#include "core/dates.hpp"
#include "core/files.hpp"
#include "core/text.hpp"
#include "net/http.hpp"
#include "net/url.hpp"
#include "security/secrets.hpp"
#include "vcs/git_credentials.hpp"
#include "vcs/git_library.hpp"

namespace kestrafin::vcs {
namespace {

constexpr const char* kNotFound = "Owner and repository not found";

void init_git_library() {
  static std::once_flag once;
  std::call_once(once, [] { git_libgit2_init(); });
}

// These deleters let unique_ptr release the libgit2 handles on each early return.
struct RepositoryCloser {
  void operator()(git_repository* repository) const { git_repository_free(repository); }
};
struct RemoteCloser {
  void operator()(git_remote* remote) const { git_remote_free(remote); }
};

// The address of the remote "origin", or nullopt when there is none to read.
std::optional<std::string> origin_address(const std::string& repo_path) {
  init_git_library();
  if (repo_path.find('\0') != std::string::npos) return std::nullopt;
  git_repository* raw_repository = nullptr;
  if (git_repository_open(&raw_repository, repo_path.c_str()) != 0) return std::nullopt;
  // Declared before `remote`, so it is destroyed after it: the remote is freed while its
  // repository is still open.
  std::unique_ptr<git_repository, RepositoryCloser> repository(raw_repository);
  git_remote* raw_remote = nullptr;
  if (git_remote_lookup(&raw_remote, repository.get(), "origin") != 0) return std::nullopt;
  std::unique_ptr<git_remote, RemoteCloser> remote(raw_remote);
  const char* url = git_remote_url(remote.get());
  // libgit2 may report no URL for a remote, and the text goes into JSON-facing code later, so null
  // and invalid UTF-8 both count as no address.
  if (!url || !is_valid_utf8(url)) return std::nullopt;
  return std::string(url);
}

// A string member, or "" when missing or of another type.
std::string text_or_empty(const Json& object, const char* key) {
  if (!object.is_object()) return "";
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

// Like text_or_empty(), but keeps "no text" apart from an empty text by answering JSON null.
Json text_or_null(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? *it : Json(nullptr);
}

// A count written as a non-negative integer, kept to its low 32 bits; else 0.
std::uint32_t count_low_bits(const Json& object, const char* key) {
  if (!object.is_object()) return 0;
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_unsigned()) return 0;
  // The narrowing wraps instead of failing: 4294967301 becomes 5.
  return static_cast<std::uint32_t>(it->get<std::uint64_t>());
}

Error parse_failure(const std::string& what) { return Error{"failed to parse the GitHub response: " + what}; }

// A service that accepts the connection and then stalls must not hold the command, and the
// worker thread that runs it, forever. A configuration value, default "60".
net::Client api_client(const AppHandle& app) {
  constexpr const char* key = "hosting_api_timeout_seconds";
  net::ClientOptions options;
  options.timeout = std::chrono::seconds(60);
  // stoll throws on text without a leading number or out of range; the empty handler then leaves
  // the 60 seconds in place, as do "0" and negative values.
  try {
    if (app.config().has(key)) {
      const long long seconds = std::stoll(app.config().text(key));
      if (seconds > 0) options.timeout = std::chrono::seconds(seconds);
    }
  } catch (const std::exception&) {
  }
  return net::Client(options);
}

// --- GitHub ----------------------------------------------------------------------------

Result<Json> github_get(const AppHandle& app, const HostedRepoInfo& info, const std::string& path) {
  net::Client client = api_client(app);
  auto request = net::Request::get(app.config().text("github_api_url") + path);
  request.headers.set("Accept", "application/vnd.github+json");
  request.headers.set("Authorization", "Bearer " + info.api_token);
  auto response = client.send(request);
  if (!response) return Error{response.error().message};
  auto body = response->json();
  // The status is judged before the missing body, so a 502 with an HTML page is reported by its
  // status and not as a parse failure.
  if (!response->success()) {
    if (body && body->is_object() && body->contains("message")) return Error{"GitHub"};
    return Error{"GitHub answered with status " + std::to_string(response->status)};
  }
  if (!body) return parse_failure("the body is not JSON");
  if (!body->is_array()) return parse_failure("expected a list");
  return *body;
}

// --- GitLab ----------------------------------------------------------------------------

Result<Json> gitlab_get(const AppHandle& app, const HostedRepoInfo& info, const std::string& path) {
  net::Client client = api_client(app);
  auto request = net::Request::get(app.config().text("gitlab_api_url") + path);
  request.headers.set("PRIVATE-TOKEN", info.api_token);
  auto response = client.send(request);
  if (!response) return Error{response.error().message};
  auto body = response->json();
  if (!body) return Error{"error decoding response body: the body is not JSON"};
  return *body;
}

// The project id is one path segment; an id such as "group/name" is escaped so it stays one.
std::string gitlab_project_path(const std::string& project_id) {
  return "/projects/" + net::percent_encode_segment(project_id);
}

}  // namespace

const char* provider_name(GitProvider provider) {
  switch (provider) {
    case GitProvider::github:
      return "github";
    case GitProvider::gitlab:
      return "gitlab";
    default:
      return "unknown";
  }
}

// Tries four address forms in order, HTTPS and then SSH for GitHub, then the same for GitLab, and
// returns the groups of the first match. For example "git@" + host + ":octo/tool.git" gives "octo"
// and "tool".
std::optional<std::pair<std::string, std::string>> match_origin(const Config& config, const std::string& address) {
  // The hosts come from the configuration as plain text; quoting makes their dots match only dots.
  const std::string github = RE2::QuoteMeta(config.text("github_host"));
  const std::string gitlab = RE2::QuoteMeta(config.text("gitlab_host"));
  const std::string tail = "([^/]+)/([^/.]+)(?:\\.git)?";
  for (const std::string& prefix :
       {"https://" + github + "/", "git@" + github + ":", "https://" + gitlab + "/", "git@" + gitlab + ":"}) {
    RE2 pattern(prefix + tail, RE2::Quiet);
    std::string owner, repo;
    // ok() is tested first because RE2 reports a pattern it cannot compile through this flag, not
    // by throwing.
    if (pattern.ok() && RE2::PartialMatch(address, pattern, &owner, &repo)) return std::pair{owner, repo};
  }
  return std::nullopt;
}

// Gathers what a request needs, stopping at the first missing piece. On success `provider` is
// github or gitlab, and for gitlab `project_id` is set; the list functions rely on both without
// checking again.
Result<HostedRepoInfo> hosted_repo_info(const AppHandle& app, const std::string& repo_path,
                                        const std::string& project_id) {
  auto address = origin_address(repo_path);
  if (!address) return Error{std::string(kNotFound)};
  auto names = match_origin(app.config(), *address);
  if (!names) return Error{std::string(kNotFound)};

  Json credentials = load_git_credentials(app, project_id);
  // Credentials that are not an object are treated as empty, so they end in the "API token not
  // found" answer below.
  if (!credentials.is_object()) credentials = Json::object();
  auto token = credentials.find("api_token");
  if (token == credentials.end() || !token->is_string()) return Error{"API token not found"};
  HostedRepoInfo info;
  info.owner = names->first;
  info.repo = names->second;
  // The stored value is decrypted here because the request functions put `api_token` into their
  // headers unchanged.
  info.api_token = security::decrypt_secret(app.config(), token->get<std::string>());
  // Optional at this point: a missing id matters only once the provider turns out to be GitLab.
  if (auto id = credentials.find("project_id"); id != credentials.end() && id->is_string()) info.project_id = *id;

  if (address->find(app.config().text("github_host")) != std::string::npos) {
    info.provider = GitProvider::github;
    // GitHub requests are addressed by owner and repository, so a stored id is dropped.
    info.project_id.reset();
  } else if (address->find(app.config().text("gitlab_host")) != std::string::npos) {
    if (!info.project_id) return Error{"Project ID not found"};
    info.provider = GitProvider::gitlab;
  } else {
    return Error{"Unsupported Git provider!"};
  }
  return info;
}

// Parses the timestamp strictly from left to right, moves it to UTC and formats it; text that does
// not fit the layout gives nullopt. "2024-05-01T10:00:00+02:00" becomes 08:00:00 on the same day.
std::optional<std::string> github_time(const std::string& iso) {
  // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)
  auto digits = [&](std::size_t at, std::size_t count, int& out) {
    if (at + count > iso.size()) return false;
    auto [end, error] = std::from_chars(iso.data() + at, iso.data() + at + count, out);
    return error == std::errc() && end == iso.data() + at + count;
  };
  int year, month, day, hour, minute, second;
  // The order of the tests keeps the indexing in bounds. Each digits() call proves that the text
  // reaches the end of its field, so the separator index after it is at most size(), where
  // std::string yields a NUL that matches no separator.
  if (!digits(0, 4, year) || iso[4] != '-' || !digits(5, 2, month) || iso[7] != '-' || !digits(8, 2, day) ||
      (iso[10] != 'T' && iso[10] != 't' && iso[10] != ' ') || !digits(11, 2, hour) || iso[13] != ':' ||
      !digits(14, 2, minute) || iso[16] != ':' || !digits(17, 2, second)) {
    return std::nullopt;
  }
  std::size_t at = 19;
  std::string fraction;
  if (at < iso.size() && iso[at] == '.') {
    ++at;
    while (at < iso.size() && iso[at] >= '0' && iso[at] <= '9') fraction += iso[at++];
    // A dot needs at least one digit, and more than nine are refused, since the padding below goes
    // no further than nine.
    if (fraction.empty() || fraction.size() > 9) return std::nullopt;
  }
  int offset_minutes = 0;
  if (at < iso.size() && (iso[at] == 'Z' || iso[at] == 'z')) {
    ++at;
  } else if (at < iso.size() && (iso[at] == '+' || iso[at] == '-')) {
    int oh, om;
    // The same bounds argument holds here: digits(at + 1, 2, ...) must succeed before iso[at + 3]
    // is read.
    if (!digits(at + 1, 2, oh) || iso[at + 3] != ':' || !digits(at + 4, 2, om)) return std::nullopt;
    // "+02:00" gives 120 and "-05:30" gives -330. The value is subtracted below, because local
    // time is UTC plus the offset.
    offset_minutes = (iso[at] == '+' ? 1 : -1) * (oh * 60 + om);
    at += 6;
  } else {
    return std::nullopt;
  }
  // The first test refuses trailing text after the zone. Second 60 is let through for leap seconds
  // and carries over: 23:59:60 becomes 00:00:00 of the next day.
  if (at != iso.size() || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  using namespace std::chrono;
  // The chrono types are spelled out in full because the local ints `year`, `month` and `day` hide
  // their names.
  sys_days date = year_month_day{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                 std::chrono::day(static_cast<unsigned>(day))};
  sys_seconds instant = date + hours(hour) + minutes(minute) + seconds(second) - minutes(offset_minutes);
  // The fraction with the fewest of 3, 6 or 9 digits that shows it exactly.
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  // Trailing zeros are gone by now, so "120" is "12" and is padded back to "120", while "1234500"
  // ends as "123450". A fraction of zeros only is empty and stays out of the text.
  if (!fraction.empty()) fraction.resize(fraction.size() <= 3 ? 3 : fraction.size() <= 6 ? 6 : 9, '0');
  return utc_date_time_text(instant, fraction);
}

// Checks the required fields before building anything, so a returned record has a number, title,
// link and user. Branch names are lenient and may be empty.
Result<Json> pull_request_from_github(const Json& entry) {
  if (!entry.is_object()) return parse_failure("a pull request is not an object");
  auto number = entry.find("number");
  if (number == entry.end() || !number->is_number_unsigned()) return parse_failure("missing field `number`");
  for (const char* key : {"title", "html_url"}) {
    if (!entry.contains(key) || !entry[key].is_string())
      return parse_failure(std::string("missing field `") + key + "`");
  }
  auto user = entry.find("user");
  if (user == entry.end() || !user->is_object() || !user->contains("login") || !(*user)["login"].is_string()) {
    return parse_failure("missing field `user`");
  }
  // Has three outcomes: a missing or null time is "Unknown", a readable one is normalised to UTC,
  // and a non-string or malformed one gives nullopt, which fails the entry below.
  auto time_of = [&](const char* key) -> std::optional<std::string> {
    auto it = entry.find(key);
    if (it == entry.end() || it->is_null()) return std::string("Unknown");
    if (!it->is_string()) return std::nullopt;
    return github_time(it->get<std::string>());
  };
  auto created = time_of("created_at");
  auto updated = time_of("updated_at");
  if (!created || !updated) return parse_failure("a time is not a date");
  Json record = Json::object();
  record["number"] = number->get<std::uint64_t>();
  record["title"] = entry["title"];
  // The request sends no state filter, and GitHub's pulls endpoint lists open ones by default, so
  // the constant fits.
  record["state"] = "open";
  record["createdAt"] = *created;
  record["updatedAt"] = *updated;
  record["htmlUrl"] = entry["html_url"];
  record["user"] = (*user)["login"];
  // A missing `base` falls back to an empty object, and a null one is refused by text_or_empty();
  // both end as "".
  record["base"] = text_or_empty(entry.value("base", Json::object()), "ref");
  record["head"] = text_or_empty(entry.value("head", Json::object()), "ref");
  return record;
}

// Cannot report a failure: missing or mistyped members become "" or 0, and an element that is not
// an object gives a record of defaults. Times are passed on as received, unlike the GitHub ones.
Json pull_request_from_gitlab(const Json& element) {
  std::uint64_t number = 0;
  if (element.is_object()) {
    auto iid = element.find("iid");
    if (iid != element.end() && iid->is_number_unsigned() &&
        iid->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
      number = iid->get<std::uint64_t>();
    }
  }
  // With no author object this is null or another type, and text_or_empty() turns that into an
  // empty user.
  Json author = element.is_object() ? element.value("author", Json()) : Json();
  Json record = Json::object();
  record["number"] = number;
  record["title"] = text_or_empty(element, "title");
  record["state"] = text_or_empty(element, "state");
  record["createdAt"] = text_or_empty(element, "created_at");
  record["updatedAt"] = text_or_empty(element, "updated_at");
  record["htmlUrl"] = text_or_empty(element, "web_url");
  record["user"] = text_or_empty(author, "username");
  record["base"] = text_or_empty(element, "target_branch");
  record["head"] = text_or_empty(element, "source_branch");
  return record;
}

Result<Json> file_diff_from_github(const Json& entry) {
  if (!entry.is_object()) return parse_failure("a file is not an object");
  // The two links are tested first because their absence has error texts of its own, separate from
  // the parse failures below.
  if (!entry.contains("blob_url") || entry["blob_url"].is_null()) return Error{"Blob URL not found"};
  if (!entry.contains("raw_url") || entry["raw_url"].is_null()) return Error{"Raw URL not found"};
  static const char* statuses[] = {"added", "removed", "modified", "renamed", "copied", "changed", "unchanged"};
  std::string status = text_or_empty(entry, "status");
  // The accepted statuses are a closed list; a missing status reads as "" and is refused like an
  // unknown one.
  if (std::find(std::begin(statuses), std::end(statuses), status) == std::end(statuses)) {
    return parse_failure("unknown file status");
  }
  for (const char* key : {"sha", "filename", "blob_url", "raw_url"}) {
    if (!entry[key].is_string()) return parse_failure(std::string("invalid field `") + key + "`");
  }
  Json record = Json::object();
  record["sha"] = entry["sha"];
  record["filename"] = entry["filename"];
  record["status"] = status;
  record["additions"] = count_low_bits(entry, "additions");
  record["deletions"] = count_low_bits(entry, "deletions");
  record["changes"] = count_low_bits(entry, "changes");
  record["blobUrl"] = entry["blob_url"];
  record["rawUrl"] = entry["raw_url"];
  record["contentsUrl"] = text_or_empty(entry, "contents_url");
  // GitHub leaves `patch` out for files such as binaries, so null is a regular value here and not
  // an error.
  record["patch"] = text_or_null(entry, "patch");
  record["previousFilename"] = text_or_null(entry, "previous_filename");
  return record;
}

Json file_diff_from_gitlab(const Json& element) {
  // Keeps "absent or not a boolean" (nullopt) apart from false; the status choice below depends on
  // that for `new_file`.
  auto flag = [&](const char* key) -> std::optional<bool> {
    if (!element.is_object()) return std::nullopt;
    auto it = element.find(key);
    if (it == element.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
  };
  std::string status = "modified";
  // The first true flag wins, in the order added, removed, renamed. Without a boolean `new_file`
  // the other two are not consulted and the status stays "modified".
  if (auto created = flag("new_file")) {
    if (*created) {
      status = "added";
    } else if (flag("deleted_file").value_or(false)) {
      status = "removed";
    } else if (flag("renamed_file").value_or(false)) {
      status = "renamed";
    }
  }
  std::uint32_t additions = count_low_bits(element, "additions");
  std::uint32_t deletions = count_low_bits(element, "deletions");
  Json record = Json::object();
  record["sha"] = text_or_empty(element, "diff");
  record["filename"] = text_or_empty(element, "new_path");
  record["status"] = status;
  record["additions"] = additions;
  record["deletions"] = deletions;
  // The total is computed from the two counts; the unsigned sum wraps at 32 bits instead of
  // overflowing.
  record["changes"] = static_cast<std::uint32_t>(additions + deletions);
  record["blobUrl"] = "";
  record["rawUrl"] = "";
  record["contentsUrl"] = "";
  record["patch"] = text_or_null(element, "diff");
  // Carried for each status, so it can equal `filename` when the file was not renamed.
  record["previousFilename"] = text_or_null(element, "old_path");
  return record;
}

namespace {

// All or nothing: the first entry that fails ends the loop, and its error replaces the records
// collected so far. `mapping` has to return a Result, which is why the GitLab mappers, returning
// plain Json, are called in loops of their own.
template <class Mapping>
Result<Json> map_all(const Json& entries, Mapping mapping) {
  Json list = Json::array();
  for (const auto& entry : entries) {
    auto record = mapping(entry);
    if (!record) return record.error();
    list.push_back(std::move(*record));
  }
  return list;
}

}  // namespace

Result<Json> list_pull_requests(const AppHandle& app, const std::string& repo_path, const std::string& project_id) {
  auto found = hosted_repo_info(app, repo_path, project_id);
  if (!found) return found.error();
  const auto& info = *found;
  if (info.provider == GitProvider::github) {
    auto body = github_get(
        app, info,
        "/repos/" + net::percent_encode_segment(info.owner) + "/" + net::percent_encode_segment(info.repo) + "/pulls");
    if (!body) return body.error();
    return map_all(*body, pull_request_from_github);
  }
  // Reached only for gitlab, where hosted_repo_info() has made sure that `project_id` holds a
  // value.
  auto body = gitlab_get(app, info, gitlab_project_path(*info.project_id) + "/merge_requests");
  if (!body) return body.error();
  const Json& list = *body;
  // This also catches GitLab's error answers, which arrive as a JSON object.
  if (!list.is_array()) return Error{"error decoding response body: expected a list"};
  Json records = Json::array();
  for (const auto& element : list) records.push_back(pull_request_from_gitlab(element));
  return records;
}

// Follows the same path as list_pull_requests(), with `number` naming one request: the pull
// request number on GitHub, the project-level `iid` on GitLab, as the list records give it.
Result<Json> list_pull_request_files(const AppHandle& app, const std::string& repo_path, const std::string& project_id,
                                     std::uint64_t number) {
  auto found = hosted_repo_info(app, repo_path, project_id);
  if (!found) return found.error();
  const auto& info = *found;
  if (info.provider == GitProvider::github) {
    auto body = github_get(app, info,
                           "/repos/" + net::percent_encode_segment(info.owner) + "/" +
                               net::percent_encode_segment(info.repo) + "/pulls/" + std::to_string(number) + "/files");
    if (!body) return body.error();
    return map_all(*body, file_diff_from_github);
  }
  auto body = gitlab_get(
      app, info, gitlab_project_path(*info.project_id) + "/merge_requests/" + std::to_string(number) + "/changes");
  if (!body) return body.error();
  const Json& answer = *body;
  // GitLab wraps the files in an object, unlike GitHub's bare list. The tests run in this order so
  // that `changes` is only accessed once it is known to exist.
  if (!answer.is_object() || !answer.contains("changes") || !answer["changes"].is_array()) {
    return Error{"Invalid response format"};
  }
  Json records = Json::array();
  for (const auto& element : answer["changes"]) records.push_back(file_diff_from_gitlab(element));
  return records;
}

}  // namespace kestrafin::vcs
