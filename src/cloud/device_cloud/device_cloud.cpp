/*
 * Holds the steps both provider clients share, from reading settings to shaping replies. A client
 * builds its request with basic_auth_header and, for uploads, app_form, then passes it to
 * text_reply_for or list_reply_for. Both judge the HTTP status through check_status, so the same
 * code gives the same message everywhere. No state is kept between calls; the net::Client belongs
 * to the caller.
 */
#include "cloud/device_cloud/device_cloud.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/unique_fd.hpp"
#include "security/secrets.hpp"

namespace kestrafin::cloud {

std::optional<DeviceCloudProvider> choose_provider(std::string_view name) {
  if (name == "BrowserStack") return DeviceCloudProvider::browserstack;
  if (name == "PCloudy") return DeviceCloudProvider::pcloudy;
  return std::nullopt;
}

std::string unsupported_provider_text(std::string_view name) {
  return "un-supported device cloud provider " + std::string(name);
}

// A missing setting is not reported here, so callers cannot tell it from one stored as an empty
// text.
std::string config_text(const Json& config, std::string_view key) {
  if (!config.is_object()) return "";
  auto it = config.find(key);
  if (it == config.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

std::string basic_auth_header(const Config& app_config, const Json& config) {
  return net::basic_authorization(security::decrypt_secret(app_config, config_text(config, "userName")),
                                  security::decrypt_secret(app_config, config_text(config, "accessKey")));
}

namespace {

// Returns a string literal that nobody frees, or null for a code outside the table, which
// status_text replaces with its own wording.
const char* reason_phrase(long status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return nullptr;
  }
}

}  // namespace

std::string status_text(long status) {
  const char* phrase = reason_phrase(status);
  return std::to_string(status) + " " + (phrase ? phrase : "<unknown status code>");
}

// Anything outside 200-299 fails, redirects included: 304 gives "Failed with status: 304 Not
// Modified".
Result<void> check_status(long status) {
  if (status >= 200 && status <= 299) return {};
  return Error{"Failed with status: " + status_text(status)};
}

// The body goes in as one JSON string and is not parsed, so a body of [1] becomes {"data": "[1]"}
// and the receiver has to parse it a second time.
Json DeviceCloudListReply::data(std::string body) {
  Json reply = Json::object();
  reply["data"] = std::move(body);
  return reply;
}

Json DeviceCloudListReply::error(std::string text) {
  Json reply = Json::object();
  reply["error"] = std::move(text);
  return reply;
}

net::Multipart app_form(const std::string& file_path, const std::string& sent_name) {
  net::Multipart form(net::NameQuoting::backslash);
  form.file("file", file_path, sent_name, std::nullopt);
  return form;
}

Result<void> check_app_file(const std::string& file_path) {
  namespace fs = std::filesystem;
  std::error_code error;
  // status() follows symbolic links, so a link to a regular file is accepted.
  auto status = fs::status(file_path, error);
  if (error || !fs::exists(status)) return Error{"File " + file_path + " not found!"};
  // Only a regular file is an app: a folder, a device or a pipe would hang or fail oddly.
  if (!fs::is_regular_file(status)) return Error{"Failed to read " + file_path + ": not a regular file"};
  // Opened only to prove that the file can be read; UniqueFd closes it on return and the upload
  // later works from the path. O_NONBLOCK keeps the open from waiting if a pipe has taken the
  // file's place since the check above, and O_NOCTTY keeps a terminal from becoming the
  // controlling one.
  UniqueFd file(::open(file_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.valid()) return Error{"Failed to open " + file_path + ": " + std::strerror(errno)};
  return {};
}

// "/tmp/app.apk" gives "app.apk"; a path that ends in a slash gives an empty name.
std::string file_name_of(const std::string& file_path) { return std::filesystem::path(file_path).filename().string(); }

std::string upload_date_text(const std::tm& local_date) {
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int day = local_date.tm_mday;
  // Pads by hand, so day 5 becomes "05" and day 12 stays "12".
  std::string day_text = (day < 10 ? "0" : "") + std::to_string(day);
  // tm_mon counts from 0, so March is 2. A value outside 0-11 falls back to January, which keeps
  // the index inside the array.
  int month = local_date.tm_mon >= 0 && local_date.tm_mon < 12 ? local_date.tm_mon : 0;
  // tm_year counts from 1900, so 125 is written as 2025.
  return day_text + months[month] + std::to_string(local_date.tm_year + 1900);
}

std::tm local_today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's struct, whereas localtime shares one static buffer that another
  // thread could overwrite.
  localtime_r(&now, &local);
  return local;
}

// Takes the request as a Result so that a caller can pass on a failed build unchecked; its message
// becomes the reply and nothing is sent.
std::string text_reply_for(net::Client& client, const net::Result<net::Request>& request) {
  if (!request) return request.error().message;
  auto response = client.send_head_only(*request);
  if (!response) return response.error().message;
  auto status = check_status(response->status);
  return status ? "" : status.error().message;
}

// Streams the answer so that the head is kept even when the body breaks off. A 401 head gives
// {"error": "Failed with status: 401 Unauthorized"} whether or not its body arrived, and a 200
// head followed by a lost connection gives {"data": "[]"}.
Json list_reply_for(net::Client& client, const net::Request& request) {
  // Filled by on_head during the send. Still empty afterwards, it means that no head was reported,
  // and the outcome of the send alone decides.
  std::optional<net::Response> head;
  std::string body;
  net::StreamHandlers handlers;
  handlers.on_head = [&](const net::Response& response) {
    head = response;
    return true;
  };
  handlers.on_chunk = [&](std::string_view chunk) {
    // Chunks are joined as raw bytes and decoded once at the end, because a multi-byte character
    // may be split between two of them.
    body.append(chunk);
    return true;
  };
  auto result = client.send_streaming(request, handlers);
  // A head that arrived decides: its status, then the body if the body came whole.
  if (head) {
    // The status is tested before the transport result; in the other order, a refused request with
    // a broken body would come back as an empty list.
    if (auto status = check_status(head->status); !status) return DeviceCloudListReply::error(status.error().message);
    if (!result) return DeviceCloudListReply::data("[]");
    return DeviceCloudListReply::data(net::decode_text(body, head->charset()));
  }
  // Without a head there is no status to prefer, so the transport's own message is the reply.
  if (!result) return DeviceCloudListReply::error(result.error().message);
  if (auto status = check_status(result->status); !status) return DeviceCloudListReply::error(status.error().message);
  return DeviceCloudListReply::data(net::decode_text(body, result->charset()));
}

}  // namespace kestrafin::cloud
