#pragma once

#include "net/url.hpp"

// What the BrowserStack and pCloudy clients share: the provider choice, the reading of the
// provider settings, the credentials header, the status test, the reply shapes and the few
// request-building rules (path segments, compact JSON, the app file's form part) both speak.

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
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
// Success for 200-299, else the error "Failed with status: {}".
Result<void> check_status(long status);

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

// The form part of the app file: named "file", sent under `sent_name` with no Content-Type
// of its own, the names quoted with backslashes as the providers read them. The file is
// read from disk while it is sent.
net::Multipart app_form(const std::string& file_path, const std::string& sent_name);

// Checks the app file before anything is sent: "File {} not found!" when nothing exists
// at the path, "Failed to read {}: not a regular file" for a folder, a device or a pipe,
// "Failed to open {}: {reason}" when it cannot be opened.
Result<void> check_app_file(const std::string& file_path);

// The last component of a path as the user wrote it.
std::string file_name_of(const std::string& file_path);

// "05Mar2025": day with two digits, English month abbreviation, four-digit year; the
// month names never depend on the locale.
std::string upload_date_text(const std::tm& local_date);
std::tm local_today();

// Sends a request whose answer's body does not matter and turns its outcome into a text
// reply: empty on success, else the status's or the transport's failure text.
std::string text_reply_for(net::Client& client, const net::Result<net::Request>& request);

// Sends a request and turns its outcome into a list reply: the body text under `data`
// ("[]" when the head passed but the body could not be read), any failure under `error`.
Json list_reply_for(net::Client& client, const net::Request& request);

}  // namespace kestrafin::cloud
