/*
 * Turns the release storage's manifest into the lowest supported program version. The fetch gets
 * the manifest over HTTP, drops a leading byte order mark and passes the body to the reader, which
 * accepts two JSON shapes and trims the text found. Failed requests, malformed JSON and unexpected
 * shapes all end in the same error value.
 */
#include "account/app_version.hpp"

#include "core/json.hpp"
#include "core/text.hpp"
#include "net/http.hpp"

namespace kestrafin::account {

namespace {

constexpr std::string_view manifest_path = "/rmq-versions/rmq-ide-version.json";
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Parses JSON and counts top-level `min_version` keys: the reader would otherwise keep
// one of two conflicting values silently.
std::optional<Json> parse_counting_min_version_keys(std::string_view text, int& min_version_keys) {
  min_version_keys = 0;
  // Called while parsing. Depth 1 is a key of the outermost object: {"min_version": "1"} counts,
  // {"a": {"min_version": "1"}} does not, as its inner key is at depth 2. Returning true keeps the
  // value.
  auto count_keys = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key && depth == 1 && parsed == "min_version") ++min_version_keys;
    return true;
  };
  // With exceptions off, malformed text gives a discarded value, which becomes nullopt.
  Json value = Json::parse(text.begin(), text.end(), count_keys, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

Error check_failed() { return Error{std::string(version_check_failure)}; }

}  // namespace

Result<std::string> read_min_version(std::string_view manifest_text) {
  int min_version_keys = 0;
  auto manifest = parse_counting_min_version_keys(manifest_text, min_version_keys);
  if (!manifest) return check_failed();
  const Json* value = nullptr;
  if (manifest->is_object()) {
    // Zero means the member is missing and two or more that it is ambiguous. Past this check, at()
    // below cannot throw.
    if (min_version_keys != 1) return check_failed();
    value = &manifest->at("min_version");
  } else if (manifest->is_array() && manifest->size() == 1) {
    value = &manifest->front();
  } else {
    return check_failed();
  }
  if (!value->is_string()) return check_failed();
  auto trimmed = trim_unicode(value->get_ref<const std::string&>());
  if (trimmed.empty()) return check_failed();
  return std::string(trimmed);
}

Result<std::string> fetch_min_ide_version(const std::string& release_storage_url, const NetSettings& settings) {
  net::Client client({.timeout = settings.version_timeout, .ca_file = settings.ca_file});
  auto response = client.send(net::Request::get(release_storage_url + std::string(manifest_path)));
  if (!response || !response->success()) return check_failed();
  std::string text = response->text();
  std::string_view body = text;
  if (body.starts_with(byte_order_mark)) body.remove_prefix(byte_order_mark.size());
  return read_min_version(body);
}

}  // namespace kestrafin::account
