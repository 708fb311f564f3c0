#pragma once

#include "net/url.hpp"

// What the BrowserStack and pCloudy clients share: the provider choice, the reading of the
// provider settings, the credentials header, the status test, the reply shapes and the few
// request-building rules (path segments, compact JSON, multipart forms) both speak.

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config.hpp"
#include "core/json.hpp"
#include "net/http.hpp"

namespace kestrafin::cloud {

// An app upload may take long, but not forever: the whole request, file included.
inline constexpr std::chrono::seconds upload_timeout{600};

enum class DeviceCloudProvider { browserstack, pcloudy };

// Exact, case-sensitive match of the whole text: "BrowserStack" or "PCloudy".
std::optional<DeviceCloudProvider> choose_provider(std::string_view name);
std::string unsupported_provider_text(std::string_view name);

// The value of `key` when `config` is an object holding a JSON string there, else "".
std::string config_text(const Json& config, std::string_view key);

// "Basic " and the base64 of "user:key", both opened with decrypt_secret first.
std::string basic_auth_header(const Config& app_config, const Json& config);

// "404 Not Found"; "599 <unknown status code>" for a code without a standard phrase.
std::string status_text(long status);
// Nothing for 200-299, else "Failed with status: {}".
std::optional<std::string> check_status(long status);

// The replies: a list reply is {"data": body} or {"error": text}; the upload and delete
// reply is a text, empty on success.
struct DeviceCloudListReply {
  static Json data(std::string body);
  static Json error(std::string text);
};
using DeviceCloudTextReply = std::string;

// Percent-encodes everything but RFC 3986 unreserved characters, so the text stays one
// path segment whatever it holds.
using net::percent_encode_segment;

// One part of a multipart/form-data body; `file_name` marks a file part.
struct FormPart {
  std::string name;
  std::string content;
  std::optional<std::string> file_name;
};

struct MultipartBody {
  std::string content_type;  // multipart/form-data with its boundary
  std::string body;
};

// The quoted-string content of a file name: a backslash before "\" and "\"", and carriage
// return and line feed written as "\r" and "\n" so that the part's header stays one line.
std::string escape_file_name(std::string_view name);

// The parts in order, each with only its Content-Disposition header.
MultipartBody build_multipart(const std::vector<FormPart>& parts, const std::string& boundary);
std::string random_boundary();

// The app file's bytes, or the failure text: "File {} not found!" when nothing exists at
// the path, the file layer's text when it cannot be read (a folder is refused too).
struct FileRead {
  std::optional<std::string> bytes;
  std::string error;
};
FileRead read_app_file(const std::string& file_path);

// The last component of a path as the user wrote it.
std::string file_name_of(const std::string& file_path);

// "05Mar2025": day with two digits, English month abbreviation, four-digit year; the
// month names never depend on the locale.
std::string upload_date_text(const std::tm& local_date);
std::tm local_today();

// Sends a request and turns its outcome into a list reply: the body text under `data`
// ("[]" when the head passed but the body could not be read), any failure under `error`.
Json list_reply_for(net::Client& client, const net::Request& request);

}  // namespace kestrafin::cloud
