/*
 * Builds HTTP requests, runs them through libcurl and turns what comes back into a Response or an
 * Error. A Request gathers method, address, headers and body; Client::perform translates it into
 * options of a fresh easy handle and blocks until the transfer ends. Meanwhile curl calls
 * on_header_line and on_body_bytes, which share one Transfer on perform's stack, and
 * read_file_piece, which feeds file parts from the FileSource objects held by Form. Because curl
 * keeps plain pointers to all of these, they must stay alive and in place until easy_perform
 * returns. The result is then judged from the shared state first and from curl's code last. The
 * end of the file derives the default User-Agent from the system's os-release text.
 */
#include "net/http.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/base64.hpp"
#include "core/files.hpp"
#include "core/text.hpp"
#include "core/unique_fd.hpp"
#include "net/curl_library.hpp"

namespace kestrafin::net {

// ---- Headers ----

bool equals_ignore_case(std::string_view a, std::string_view b) {
  // The sizes are compared first because this form of std::equal reads as many characters of `b`
  // as `a` has. Only A to Z are folded, whatever the locale; other bytes must match exactly.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

void Headers::add(std::string name, std::string value) { entries_.emplace_back(std::move(name), std::move(value)); }

// Replaces every field of that name, in any letter case, with a single one at the end of the list.
// `name` is moved from only after remove() has used it.
void Headers::set(std::string name, std::string value) {
  remove(name);
  add(std::move(name), std::move(value));
}

void Headers::remove(std::string_view name) {
  std::erase_if(entries_, [&](const Entry& entry) { return equals_ignore_case(entry.first, name); });
}

// Does nothing on an empty list, since there is no field to continue.
void Headers::extend_last(std::string_view more) {
  if (!entries_.empty()) entries_.back().second += more;
}

bool Headers::has(std::string_view name) const { return get(name).has_value(); }

// Gives a copy of the first match; get_all() is for fields that may repeat, such as Set-Cookie.
std::optional<std::string> Headers::get(std::string_view name) const {
  for (const auto& [key, value] : entries_) {
    if (equals_ignore_case(key, name)) return value;
  }
  return std::nullopt;
}

std::vector<std::string> Headers::get_all(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : entries_) {
    if (equals_ignore_case(key, name)) values.push_back(value);
  }
  return values;
}

// ---- Multipart ----

Multipart& Multipart::text(std::string name, std::string value) {
  parts_.push_back(Part{std::move(name), std::move(value), {}, std::nullopt, std::nullopt});
  return *this;
}

Multipart& Multipart::file(std::string name, std::filesystem::path path, std::optional<std::string> file_name,
                           std::optional<std::string> content_type) {
  // Has to come before `path` is moved into the part below. Without a given name the last path
  // component is announced, so /tmp/a.txt is sent as a.txt.
  if (!file_name) file_name = path.filename().string();
  parts_.push_back(Part{std::move(name), {}, std::move(path), std::move(file_name), std::move(content_type)});
  return *this;
}

Multipart& Multipart::bytes(std::string name, std::string data, std::string file_name, std::string content_type) {
  parts_.push_back(Part{std::move(name), std::move(data), {}, std::move(file_name), std::move(content_type)});
  return *this;
}

// Escapes a name for use between double quotes in a header line: a"b becomes a\"b. A carriage
// return or line feed becomes a backslash and a letter, so a name cannot end the header line
// early.
std::string backslash_quoted(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    switch (c) {
      case '\\':
      case '"':
        out += '\\';
        out += c;
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// ---- Request ----

Request Request::get(std::string url) {
  Request request;
  request.url = std::move(url);
  return request;
}

Request Request::post(std::string url) {
  Request request;
  request.method = "POST";
  request.url = std::move(url);
  return request;
}

// Replaces a body set earlier, of whichever kind, along with its Content-Type; json() and form()
// both end here.
Request& Request::bytes(std::string data, std::string content_type) {
  body = std::move(data);
  headers.set("Content-Type", std::move(content_type));
  return *this;
}

Request& Request::json(const Json& value) { return bytes(value.dump(), "application/json"); }

Request& Request::form(const QueryPairs& pairs) {
  return bytes(form_encode(pairs), "application/x-www-form-urlencoded");
}

Request& Request::multipart(Multipart form) {
  body = std::move(form);
  headers.remove("Content-Type");  // the library writes it with the boundary
  return *this;
}

Request& Request::bearer(std::string_view token) {
  headers.set("Authorization", "Bearer " + std::string(token));
  return *this;
}

// User "a" with password "b" gives the base64 of "a:b", so the result is "Basic YTpi".
std::string basic_authorization(std::string_view user, std::string_view password) {
  return "Basic " + base64_encode(std::string(user) + ":" + std::string(password));
}

Request& Request::basic_auth(std::string_view user, std::string_view password) {
  headers.set("Authorization", basic_authorization(user, password));
  return *this;
}

// ---- Response ----

namespace {

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

// Cuts at the first semicolon, so "Text/HTML; charset=x" gives "text/html". Without one, find
// returns npos and the whole value is kept. A missing header gives an empty string.
std::string Response::media_type() const {
  auto type = headers.get("Content-Type");
  if (!type) return {};
  std::string_view text = *type;
  return lower_ascii(trim_ascii(text.substr(0, text.find(';'))));
}

// Walks the parameters after the media type and returns the value of the first one called charset,
// without its double quotes: text/html; a=b; charset="UTF-8" gives UTF-8. Empty when the header or
// the parameter is missing.
std::string Response::charset() const {
  auto type = headers.get("Content-Type");
  if (!type) return {};
  std::string_view rest = *type;
  while (true) {
    std::size_t semicolon = rest.find(';');
    if (semicolon == std::string_view::npos) return {};
    // Moved past the semicolon before the checks below, so each `continue` goes on with the next
    // parameter and the loop comes to an end.
    rest = rest.substr(semicolon + 1);
    std::string_view parameter = trim_ascii(rest.substr(0, rest.find(';')));
    std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos) continue;
    if (!equals_ignore_case(trim_ascii(parameter.substr(0, equals)), "charset")) continue;
    std::string_view value = trim_ascii(parameter.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
}

// Converts a body to UTF-8 through ICU; the byte E9 labelled iso-8859-1 becomes the two bytes C3
// A9. Text with no label or a UTF-8 label skips ICU, and so does text longer than INT32_MAX bytes,
// because ICU takes the length as an int32_t.
std::string decode_text(std::string_view bytes, std::string_view charset) {
  std::string label = lower_ascii(trim_ascii(charset));
  if (label.empty() || label == "utf-8" || label == "utf8" || bytes.size() > INT32_MAX) return utf8_lossy(bytes);
  icu::UnicodeString decoded(bytes.data(), static_cast<int32_t>(bytes.size()), label.c_str());
  if (decoded.isBogus()) return utf8_lossy(bytes);  // a label the converter does not know
  std::string out;
  decoded.toUTF8String(out);
  return out;
}

std::string Response::text() const { return decode_text(body, charset()); }

// Parses without exceptions: a malformed body gives nullopt, while a body holding just `null`
// gives a Json value that is null. The charset is not consulted.
std::optional<Json> Response::json() const {
  Json value = Json::parse(body, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> Response::content_length() const {
  auto value = headers.get("Content-Length");
  if (!value) return std::nullopt;
  std::string_view digits = trim_ascii(*value);
  // Nineteen digits are at most 9,999,999,999,999,999,999, which fits in 64 unsigned bits, so the
  // sum below cannot overflow. A sign or any other non-digit gives nullopt.
  if (digits.empty() || digits.size() > 19) return std::nullopt;
  std::uint64_t length = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    length = length * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return length;
}

// ---- Client ----

namespace {

// The deleters go through curl() again. A unique_ptr skips its deleter when it is null, and a
// handle exists only once the library has loaded, so curl() does not throw here.
struct EasyDeleter {
  void operator()(CURL* handle) const { curl().easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl().slist_free_all(list); }
};
struct MimeDeleter {
  void operator()(curl_mime* mime) const { curl().mime_free(mime); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;
using Mime = std::unique_ptr<curl_mime, MimeDeleter>;

// What the callbacks share during one transfer.
struct Transfer {
  bool head_only = false;
  const StreamHandlers* handlers = nullptr;  // streaming when set
  bool follow_redirects = true;
  Response response;  // the head being read, then the final one
  // Set when the final head has ended. perform() needs it to tell a head-only stop that went as
  // planned from a real failure.
  bool head_complete = false;
  // Set when a handler returned false, since curl's own code for that looks like an ordinary write
  // error.
  bool stopped_by_handler = false;
};

// Has to match curl's own choice to follow, or an intermediate head would be reported as the
// answer. A 304 without Location is not a redirect to follow and counts as final.
bool is_redirect_to_follow(const Transfer& transfer) {
  const auto status = transfer.response.status;
  return transfer.follow_redirects && status >= 300 && status <= 399 && transfer.response.headers.has("Location");
}

// Reads "HTTP/1.1 404 Not Found" into status and reason.
void start_head(Transfer& transfer, std::string_view line) {
  // Starting afresh drops the fields of an earlier redirect or 1xx head, so the caller sees those
  // of the last head alone.
  transfer.response = Response{};
  std::size_t first_space = line.find(' ');
  if (first_space == std::string_view::npos) return;
  std::string_view rest = line.substr(first_space + 1);
  std::size_t second_space = rest.find(' ');
  // Without a second space, second_space is npos and the code is the rest of the line, leaving the
  // reason empty.
  std::string_view code = rest.substr(0, second_space);
  long status = 0;
  for (char c : code) {
    if (c < '0' || c > '9') break;
    status = status * 10 + (c - '0');
  }
  transfer.response.status = status;
  if (second_space != std::string_view::npos)
    transfer.response.reason = std::string(trim_ascii(rest.substr(second_space + 1)));
}

// Called by curl for every head line of every response (redirects and 1xx included).
std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  // Any return value other than this length makes curl end the transfer, so lines that are skipped
  // still report it in full.
  const std::size_t length = size * count;
  std::string_view raw(data, length);
  std::string_view line = raw;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

  if (line.starts_with("HTTP/")) {
    start_head(transfer, line);
    return length;
  }
  // An empty line ends a head. For the final one, on_head runs here, before curl delivers the
  // first body bytes to on_chunk.
  if (line.empty()) {
    const long status = transfer.response.status;
    if ((status >= 100 && status <= 199) || is_redirect_to_follow(transfer)) return length;  // another head follows
    transfer.head_complete = true;
    if (transfer.head_only) return 0;  // stop before any body byte
    if (transfer.handlers && transfer.handlers->on_head && !transfer.handlers->on_head(transfer.response)) {
      transfer.stopped_by_handler = true;
      return 0;
    }
    return length;
  }
  auto& entries = transfer.response.headers;
  if ((line.front() == ' ' || line.front() == '\t') && !entries.empty()) {
    // An obsolete folded line continues the previous field.
    entries.extend_last(" " + std::string(trim_ascii(line)));
    return length;
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  // Splits at the first colon, so "Host: a:80" gives the name "Host" and the value "a:80".
  entries.add(std::string(trim_ascii(line.substr(0, colon))), std::string(trim_ascii(line.substr(colon + 1))));
  return length;
}

// Collects the body in the response when buffering. When streaming, the bytes go to on_chunk, or
// are dropped if it is not set, and the returned response's body stays empty. `data` is valid just
// for this call.
std::size_t on_body_bytes(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (transfer.head_only) return 0;
  if (transfer.handlers) {
    if (transfer.handlers->on_chunk && !transfer.handlers->on_chunk(std::string_view(data, length))) {
      transfer.stopped_by_handler = true;
      return 0;
    }
    return length;
  }
  transfer.response.body.append(data, length);
  return length;
}

// Folds curl's many codes into the kinds callers can act on; a code not listed counts as a general
// transfer failure.
ErrorKind kind_of(CURLcode code) {
  switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return ErrorKind::invalid_url;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return ErrorKind::connect;
    case CURLE_OPERATION_TIMEDOUT:
      return ErrorKind::timed_out;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
      return ErrorKind::tls;
    case CURLE_TOO_MANY_REDIRECTS:
      return ErrorKind::too_many_redirects;
    case CURLE_READ_ERROR:
      return ErrorKind::file;
    default:
      return ErrorKind::transfer;
  }
}

// A text for the failure from curl's own words. curl's detail names at most a host and
// port, never the path, query, headers or body.
Error transfer_error(CURLcode code, const char* detail) {
  std::string message = curl().easy_strerror(code);
  // The caller zeroes the buffer, so an empty text means curl added no detail and its general
  // message stands alone.
  if (detail != nullptr && detail[0] != '\0') {
    std::string_view text = trim_ascii(detail);
    message += ": ";
    message += text;
  }
  return Error{kind_of(code), std::move(message)};
}

// easy_setopt is variadic and converts nothing, so T must be exactly the type curl reads for the
// option: long, curl_off_t or a pointer. That is why callers write 1L and curl_off_t{0}; a plain
// int would be read wrongly where long is wider.
template <class T>
bool set(CURL* easy, CURLoption option, T value) {
  return curl().easy_setopt(easy, option, value) == CURLE_OK;
}

// A file part's source: the file opened when the form is built, read a piece at a time
// as curl asks for the body. Only the size seen at opening is sent, which the part's
// length already announced.
struct FileSource {
  UniqueFd fd;
  std::string name;  // the file's last path component, for error texts
  curl_off_t size = 0;
  // Position of the next read; read_file_piece advances it and seek_file_piece sets it anew.
  curl_off_t offset = 0;
  std::string failure;  // why reading stopped, when it did
};

// Hands curl at most what is left of the announced size: with size 10 and offset 8, a request for
// 64 bytes reads 2. Bytes added to the file after opening are not sent.
std::size_t read_file_piece(char* buffer, std::size_t size, std::size_t count, void* arg) {
  auto& source = *static_cast<FileSource*>(arg);
  const curl_off_t left = source.size - source.offset;
  // Marks the regular end. Reaching read() with nothing left would return 0 and be taken for a
  // file that shrank.
  if (left <= 0) return 0;
  const std::size_t wanted = std::min<std::size_t>(size * count, static_cast<std::size_t>(left));
  while (true) {
    ssize_t got = ::read(source.fd.get(), buffer, wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // End of file before the announced size is an error, not an end. The reason is stored
      // because curl's code cannot carry it; files_sent_whole() picks it up after the transfer.
      source.failure = got < 0 ? std::strerror(errno) : "the file got shorter while it was sent";
      return CURL_READFUNC_ABORT;
    }
    source.offset += got;
    return static_cast<std::size_t>(got);
  }
}

// curl rewinds a body it has to send again (a redirect that keeps the method).
int seek_file_piece(void* arg, curl_off_t offset, int origin) {
  auto& source = *static_cast<FileSource*>(arg);
  off_t at = ::lseek(source.fd.get(), static_cast<off_t>(offset), origin);
  if (at < 0) return CURL_SEEKFUNC_FAIL;
  // lseek returns the absolute position whatever the origin. The offset must follow it: after 10
  // of 10 bytes were sent, a rewind to 0 makes all 10 due again, where a stale offset would send
  // nothing.
  source.offset = at;
  return CURL_SEEKFUNC_OK;
}

// Opens the file and fixes the size to announce. The source lives on the heap because curl is
// given its address, which must not change when the owner moves. Error texts name the last path
// component, not the directories.
Result<std::unique_ptr<FileSource>> open_file_source(const std::filesystem::path& path) {
  auto refused = [&](std::string why) {
    std::string message = "cannot read the file to upload: " + path.filename().string();
    if (!why.empty()) message += ": " + why;
    return Error{ErrorKind::file, std::move(message)};
  };
  auto source = std::make_unique<FileSource>();
  source->name = path.filename().string();
  // Without blocking, so a FIFO at the path is refused instead of hanging the request.
  source->fd.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!source->fd.valid()) return refused(std::strerror(errno));
  struct stat info {};
  // Asks the open descriptor rather than the path, so type and size belong to the very file that
  // will be read, even if the path is replaced meanwhile. Directories are refused below as well.
  if (::fstat(source->fd.get(), &info) != 0) return refused(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return refused("not a regular file");
  source->size = static_cast<curl_off_t>(info.st_size);
  return source;
}

// The form handed to curl and the files it reads from; the files outlive the transfer.
struct Form {
  // Declared before `mime` and so destroyed after it, because the parts in `mime` hold plain
  // pointers to these sources.
  std::vector<std::unique_ptr<FileSource>> files;
  Mime mime;

  // Fails as the request does when a file part stopped short.
  Result<void> files_sent_whole() const {
    for (const auto& file : files) {
      if (!file->failure.empty()) {
        return Error{ErrorKind::file, "cannot read the file to upload: " + file->name + ": " + file->failure};
      }
    }
    return {};
  }
};

// The part's Content-Disposition, written here when curl's own escaping is not the one asked.
bool set_backslash_disposition(curl_mimepart* piece, const Multipart::Part& part) {
  // A part named a"b yields name="a\"b". curl leaves out its own Content-Disposition when the
  // part's headers bring one.
  std::string line = "Content-Disposition: form-data; name=\"" + backslash_quoted(part.name) + "\"";
  if (part.file_name) line += "; filename=\"" + backslash_quoted(*part.file_name) + "\"";
  curl_slist* headers = curl().slist_append(nullptr, line.c_str());
  if (headers == nullptr) return false;
  // The 1 hands the list to the part, which frees it later. That holds only on success, so the
  // failure path frees it here.
  if (curl().mime_headers(piece, headers, 1) != CURLE_OK) {
    curl().slist_free_all(headers);
    return false;
  }
  return true;
}

// Adds the parts in the order they were given and stops at the first failure; the half-built form
// is then freed on return. A part with a path is read from its file during the transfer, while
// other data is copied into the form now.
Result<Form> build_form(CURL* easy, const Multipart& multipart) {
  Form form;
  form.mime.reset(curl().mime_init(easy));
  if (!form.mime) return Error{ErrorKind::transfer, "out of memory"};
  const Error cannot_build{ErrorKind::transfer, "cannot build the form"};
  for (const auto& part : multipart.parts()) {
    curl_mimepart* piece = curl().mime_addpart(form.mime.get());
    if (piece == nullptr) return cannot_build;
    if (!part.file.empty()) {
      auto source = open_file_source(part.file);
      if (!source) return source.error();
      // The plain pointer is taken before the unique_ptr moves into the vector. The object itself
      // stays where it is, even when the vector grows, so curl may keep this address.
      FileSource* file = source->get();
      form.files.push_back(std::move(*source));
      if (curl().mime_data_cb(piece, file->size, read_file_piece, seek_file_piece, nullptr, file) != CURLE_OK) {
        return cannot_build;
      }
    } else if (curl().mime_data(piece, part.data.data(), part.data.size()) != CURLE_OK) {
      return cannot_build;
    }
    // With backslash quoting one header line carries both names. Otherwise curl writes and escapes
    // them, and a null file name means the part has none.
    bool named = multipart.quoting() == NameQuoting::backslash
                     ? set_backslash_disposition(piece, part)
                     : curl().mime_name(piece, part.name.c_str()) == CURLE_OK &&
                           curl().mime_filename(piece, part.file_name ? part.file_name->c_str() : nullptr) == CURLE_OK;
    if (!named || (part.content_type && curl().mime_type(piece, part.content_type->c_str()) != CURLE_OK)) {
      return cannot_build;
    }
  }
  return form;
}

// Turns the fields into curl's list of lines, keeping order and duplicates. The list must outlive
// the transfer, because curl stores the pointer and not a copy.
Result<HeaderList> build_headers(const Headers& headers) {
  HeaderList list;
  auto append = [&](const std::string& line) {
    curl_slist* grown = curl().slist_append(list.get(), line.c_str());
    if (grown == nullptr) return false;
    (void)list.release();
    // slist_append returns the head of the list, the same pointer as before once the list has an
    // entry. It was released first because reset() would otherwise free the list just extended. On
    // failure the old list is still owned and is freed as usual.
    list.reset(grown);
    return true;
  };
  for (const auto& [name, value] : headers.entries()) {
    auto bad = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
    // A line break would start another header line, a zero byte would cut the line at c_str(), and
    // a colon in the name would move the border between name and value.
    if (name.empty() || std::any_of(name.begin(), name.end(), bad) || std::any_of(value.begin(), value.end(), bad) ||
        name.find(':') != std::string::npos) {
      return Error{ErrorKind::transfer, "a header field holds a line break or a bad name"};
    }
    // "Name;" is curl's way of sending a field with an empty value.
    if (!append(value.empty() ? name + ";" : name + ": " + value)) return Error{ErrorKind::transfer, "out of memory"};
  }
  // Without this curl waits up to a second for "100 Continue" before large bodies.
  if (!headers.has("Expect") && !append("Expect:")) return Error{ErrorKind::transfer, "out of memory"};
  return list;
}

}  // namespace

// Loads libcurl now, so a client that cannot work fails where it is made.
Client::Client(ClientOptions options) : options_(std::move(options)) { curl(); }

Result<Response> Client::send(const Request& request) { return perform(request, Mode::buffered, nullptr); }

Result<Response> Client::send_streaming(const Request& request, const StreamHandlers& handlers) {
  return perform(request, Mode::streaming, &handlers);
}

Result<Response> Client::send_head_only(const Request& request) { return perform(request, Mode::head_only, nullptr); }

// Runs one request from start to end in the given mode. Any final HTTP status, 404 included, comes
// back as a Response; an Error means that no complete answer was had. The easy handle lives for
// this call alone, so no connection is carried over to the next request.
Result<Response> Client::perform(const Request& request, Mode mode, const StreamHandlers* handlers) {
  auto url = append_query(request.url, request.query);
  if (!url) return url.error();

  Easy easy(curl().easy_init());
  if (!easy) return Error{ErrorKind::transfer, "cannot start an HTTP request"};
  CURL* handle = easy.get();

  Transfer transfer;
  transfer.head_only = mode == Mode::head_only;
  transfer.handlers = mode == Mode::streaming ? handlers : nullptr;
  // Redirects and timeout set on the request win over those of the client.
  const RedirectPolicy redirects = request.redirects.value_or(options_.redirects);
  transfer.follow_redirects = redirects.mode == RedirectMode::follow;
  const auto timeout = request.timeout.value_or(options_.timeout);
  const std::string& user_agent = options_.user_agent ? *options_.user_agent : desktop_user_agent();

  char detail[CURL_ERROR_SIZE] = {};
  auto headers = build_headers(request.headers);
  if (!headers) return headers.error();

  // The chain stops at the first option curl refuses. Redirects too are held to http and https.
  // NOSIGNAL keeps curl from using signals, which act on the whole process.
  // SUPPRESS_CONNECT_HEADERS matters to on_header_line, which would otherwise take a proxy's
  // CONNECT answer for the server's head.
  bool configured =
      set(handle, CURLOPT_URL, url->c_str()) && set(handle, CURLOPT_PROTOCOLS_STR, "http,https") &&
      set(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") && set(handle, CURLOPT_NOSIGNAL, 1L) &&
      set(handle, CURLOPT_ERRORBUFFER, detail) &&
      set(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count())) &&
      set(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count())) &&
      set(handle, CURLOPT_USERAGENT, user_agent.c_str()) &&
      set(handle, CURLOPT_FOLLOWLOCATION, transfer.follow_redirects ? 1L : 0L) &&
      set(handle, CURLOPT_MAXREDIRS, redirects.max_redirects) && set(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) &&
      set(handle, CURLOPT_HTTPHEADER, headers->get()) && set(handle, CURLOPT_HEADERFUNCTION, on_header_line) &&
      set(handle, CURLOPT_HEADERDATA, static_cast<void*>(&transfer)) &&
      set(handle, CURLOPT_WRITEFUNCTION, on_body_bytes) &&
      set(handle, CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
  if (configured && options_.ca_file) configured = set(handle, CURLOPT_CAINFO, options_.ca_file->c_str());

  // Declared outside the block below so that the form and its open files last through
  // easy_perform.
  Form form;
  if (configured) {
    if (const auto* multipart = std::get_if<Multipart>(&request.body)) {
      auto built = build_form(handle, *multipart);
      if (!built) return built.error();
      form = std::move(*built);
      // MIMEPOST, like POSTFIELDS below, already makes the request a POST; CUSTOMREQUEST then
      // changes just the method word, for PUT for example.
      configured = set(handle, CURLOPT_MIMEPOST, form.mime.get());
      if (configured && request.method != "POST")
        configured = set(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (const auto* bytes = std::get_if<std::string>(&request.body)) {
      // The explicit size lets the body hold zero bytes. POSTFIELDS is not copied, so the string
      // in `request` must stay unchanged during the transfer.
      configured = set(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes->size())) &&
                   set(handle, CURLOPT_POSTFIELDS, bytes->data());
      if (configured && request.method != "POST")
        configured = set(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method == "GET") {
      configured = set(handle, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
      configured = set(handle, CURLOPT_NOBODY, 1L);
    } else if (request.method == "POST") {
      // An empty POST needs both options: without fields curl would ask its read callback for a
      // body, which by default reads standard input.
      configured = set(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0}) && set(handle, CURLOPT_POSTFIELDS, "");
    } else {
      configured = set(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
  }
  if (!configured) return Error{ErrorKind::transfer, "this libcurl cannot make the request as asked"};

  CURLcode code = curl().easy_perform(handle);
  // The order of these checks matters. A head-only run ends with a curl error because the callback
  // returned 0, yet it succeeded. A handler's stop and a file that could not be read also surface
  // as curl errors, and their own reasons say more than curl's code.
  if (transfer.head_only && transfer.head_complete) return std::move(transfer.response);
  if (transfer.stopped_by_handler) return Error{ErrorKind::aborted, "the transfer was stopped"};
  if (auto sent = form.files_sent_whole(); !sent) return sent.error();
  if (code != CURLE_OK) return transfer_error(code, detail);
  return std::move(transfer.response);
}

// ---- User-Agent ----

namespace {

// Finds the first line of the form key=value and strips one pair of matching single or double
// quotes: VERSION_ID="22.04" gives 22.04. Empty when the key is absent.
std::string os_release_value(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = trim_ascii(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // The character after the key must be '=', so looking for VERSION does not stop at VERSION_ID.
    // The size test comes first so that this character exists.
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
    std::string_view value = line.substr(key.size() + 1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
  }
  return {};
}

// "12" -> "12.0.0", "22.04" -> "22.4.0"; nullopt when not dotted numbers.
std::optional<std::string> semantic_version(std::string_view text) {
  std::vector<unsigned long> numbers;
  while (true) {
    std::size_t dot = text.find('.');
    std::string_view piece = text.substr(0, dot);
    // Nine digits are at most 999,999,999, which fits any unsigned long, so stoul cannot throw. An
    // empty piece, as in "12." or "1..2", is refused.
    if (piece.empty() || piece.size() > 9 ||
        !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    numbers.push_back(std::stoul(std::string(piece)));
    if (dot == std::string_view::npos) break;
    text = text.substr(dot + 1);
  }
  if (numbers.size() > 3) return std::nullopt;
  numbers.resize(3, 0);
  return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]);
}

// A file that cannot be read gives an empty string, which callers treat like a missing one.
std::string read_small_file(const char* path) { return read_file(path, {.max_bytes = 64 * 1024}).value_or(""); }

}  // namespace

// Picks the first description the text supports. VERSION_ID 22.04 gives "Linux 22.4.0", and a
// version that is not dotted numbers is used as it stands. Without one, a BUILD_ID of "rolling"
// gives the rolling text, with the codename in brackets if there is one.
std::string os_text_from_os_release(std::string_view os_release) {
  std::string version = os_release_value(os_release, "VERSION_ID");
  if (!version.empty()) {
    if (auto dotted = semantic_version(version)) return "Linux " + *dotted;
    return "Linux " + version;
  }
  std::string build = os_release_value(os_release, "BUILD_ID");
  if (build == "rolling") {
    std::string codename = os_release_value(os_release, "VERSION_CODENAME");
    return codename.empty() ? "Linux Rolling Release" : "Linux Rolling Release (" + codename + ")";
  }
  return "Linux Unknown";
}

// Built on the first call and kept until the program ends, so the reference stays valid and later
// changes to the os-release files go unnoticed. The second path is tried when the first file is
// missing or empty.
const std::string& desktop_user_agent() {
  static const std::string text = [] {
    std::string os_release = read_small_file("/etc/os-release");
    if (os_release.empty()) os_release = read_small_file("/usr/lib/os-release");
    return "Kestrafin-DeskTop/0.0.0 (" + os_text_from_os_release(os_release) + "; x86_64)";
  }();
  return text;
}

}  // namespace kestrafin::net
