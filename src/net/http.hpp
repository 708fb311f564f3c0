#pragma once

// The one HTTP client layer of the program, on libcurl. Every outside request (git hosting,
// the account service, downloads, the issue tracker, the device clouds) goes through it.
//
//   net::Client client({.timeout = std::chrono::seconds(15)});
//   net::Request request = net::Request::get(url);
//   request.headers.set("Accept", "application/json");
//   auto response = client.send(request);
//   if (!response) return response.error().message;   // never holds the URL
//   if (response->success()) use(response->text());
//
// A Client is made per call (it holds no connection between calls) and is used from one
// thread at a time. Only http and https are spoken, on the first request and on every
// redirect. Nothing is written to the log: no address, header or body.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.hpp"
#include "net/result.hpp"
#include "net/url.hpp"

namespace kestrafin::net {

// Header fields in the order given; names compare without regard to ASCII case.
class Headers {
 public:
  using Entry = std::pair<std::string, std::string>;

  void add(std::string name, std::string value);
  // Replaces every field of that name with one.
  void set(std::string name, std::string value);
  void remove(std::string_view name);
  // Appends to the last field's value (a folded head line continues it).
  void extend_last(std::string_view more);
  bool has(std::string_view name) const;
  // The first field of that name.
  std::optional<std::string> get(std::string_view name) const;
  std::vector<std::string> get_all(std::string_view name) const;

  const std::vector<Entry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<Entry> entries_;
};

bool equals_ignore_case(std::string_view a, std::string_view b);

// How a form's field and file names are written inside their quoted Content-Disposition
// values. Either way a name cannot end the header line or add header lines of its own.
enum class NameQuoting {
  percent,    // as browsers do: " CR LF become %22 %0D %0A
  backslash,  // a quoted string: \ and " get a backslash, CR and LF are written \r and \n
};

// A multipart/form-data body. File parts are read from disk while sending, a piece at a
// time, so a large upload is never held in memory.
class Multipart {
 public:
  struct Part {
    std::string name;
    std::string data;            // text or bytes, when not a file
    std::filesystem::path file;  // read while sending, when set
    std::optional<std::string> file_name;
    std::optional<std::string> content_type;  // no Content-Type line when unset
  };

  explicit Multipart(NameQuoting quoting = NameQuoting::percent) : quoting_(quoting) {}

  Multipart& text(std::string name, std::string value);
  // A file from disk; the file name sent defaults to the path's last component. Without a
  // content type the part has no Content-Type line (with percent quoting libcurl may still
  // name one from the file name's extension).
  Multipart& file(std::string name, std::filesystem::path path, std::optional<std::string> file_name = std::nullopt,
                  std::optional<std::string> content_type = "application/octet-stream");
  // Bytes in memory sent as a file.
  Multipart& bytes(std::string name, std::string data, std::string file_name,
                   std::string content_type = "application/octet-stream");

  const std::vector<Part>& parts() const { return parts_; }
  NameQuoting quoting() const { return quoting_; }

 private:
  std::vector<Part> parts_;
  NameQuoting quoting_;
};

// The quoted-string content of a name: \ and " get a backslash before them, and carriage
// return and line feed are written as the two characters \r and \n, so the header stays
// one line.
std::string backslash_quoted(std::string_view name);

enum class RedirectMode { follow, none };

struct RedirectPolicy {
  RedirectMode mode = RedirectMode::follow;
  long max_redirects = 10;  // more than this fails with too_many_redirects
};

struct Request {
  std::string method = "GET";
  std::string url;
  QueryPairs query;  // appended form-encoded to the address's own query
  Headers headers;
  // No body, raw bytes (Content-Type from `headers`) or a multipart form.
  std::variant<std::monostate, std::string, Multipart> body;
  std::optional<RedirectPolicy> redirects;           // the client's policy when unset
  std::optional<std::chrono::milliseconds> timeout;  // the client's time-out when unset

  static Request get(std::string url);
  static Request post(std::string url);

  // Body helpers; each sets the body and its Content-Type.
  Request& bytes(std::string data, std::string content_type);
  Request& json(const Json& value);        // compact JSON text, application/json
  Request& form(const QueryPairs& pairs);  // application/x-www-form-urlencoded
  Request& multipart(Multipart form);
  Request& bearer(std::string_view token);                                // Authorization: Bearer
  Request& basic_auth(std::string_view user, std::string_view password);  // RFC 7617
};

// The Authorization value of HTTP Basic (RFC 7617): "Basic " and the base64 of "user:password".
std::string basic_authorization(std::string_view user, std::string_view password);

struct Response {
  long status = 0;
  std::string reason;  // "Not Found"; empty when the server sent none (HTTP/2 never does)
  Headers headers;
  std::string body;  // empty in streaming and head-only modes

  bool success() const { return status >= 200 && status <= 299; }
  // The Content-Type's media type in lower case ("application/json"), or empty.
  std::string media_type() const;
  // The Content-Type's charset parameter, or empty.
  std::string charset() const;
  // The body decoded by its charset (UTF-8 when none or unknown), bad bytes as U+FFFD.
  std::string text() const;
  // The body read as JSON; nullopt when it is not JSON.
  std::optional<Json> json() const;
  // Content-Length, when sent and a number.
  std::optional<std::uint64_t> content_length() const;
};

// Decodes bytes in `charset` (as an HTTP charset label names it) to UTF-8; unknown labels
// are read as UTF-8. Invalid sequences become U+FFFD.
std::string decode_text(std::string_view bytes, std::string_view charset);

struct ClientOptions {
  // Zero means no limit. The whole-request time-out counts from the start of connecting
  // to the last body byte (to the end of the head in head-only mode).
  std::chrono::milliseconds connect_timeout = std::chrono::seconds(30);
  std::chrono::milliseconds timeout = std::chrono::milliseconds::zero();
  // Trusted certificates in PEM, in place of the system's (tests use their own CA).
  std::optional<std::filesystem::path> ca_file;
  // Sent on every request unless the request sets its own User-Agent.
  std::optional<std::string> user_agent;  // desktop_user_agent() when unset
  RedirectPolicy redirects;
};

// Stream handlers. `on_head` sees the final response head (after redirects) once, before
// any body byte; `on_chunk` each piece of the body as it arrives. Returning false from
// either stops the transfer, which then fails with ErrorKind::aborted.
struct StreamHandlers {
  std::function<bool(const Response& head)> on_head;
  std::function<bool(std::string_view chunk)> on_chunk;
};

class Client {
 public:
  explicit Client(ClientOptions options = {});

  // Buffered: the whole body in Response::body.
  Result<Response> send(const Request& request);

  // Streaming: the body goes to the handlers and is not kept.
  Result<Response> send_streaming(const Request& request, const StreamHandlers& handlers);

  // Head-only: returns as soon as the final response head has arrived; the body is never
  // read. For "does this address answer at all" probes.
  Result<Response> send_head_only(const Request& request);

  const ClientOptions& options() const { return options_; }

 private:
  enum class Mode { buffered, streaming, head_only };
  Result<Response> perform(const Request& request, Mode mode, const StreamHandlers* handlers);

  ClientOptions options_;
};

// "Kestrafin-DeskTop/0.0.0 ({os text}; x86_64)", the os text built from os-release.
const std::string& desktop_user_agent();

// The operating-system text of the User-Agent for an os-release file's content:
// "Linux 12.0.0", "Linux Rolling Release (name)", "Linux Unknown"...
std::string os_text_from_os_release(std::string_view os_release);

}  // namespace kestrafin::net
