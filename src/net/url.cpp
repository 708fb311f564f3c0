/*
 * Parses, checks and rewrites web addresses through a curl URL handle, and encodes and decodes
 * form text by hand. Parsing, resolving and appending each build a handle with parsed() and pass
 * it to checked_text(), which enforces the scheme and host rules and writes the address back.
 * Edits are made on that same handle and checked again, so a returned address has passed the rules
 * in its final form. Failures carry a reason but do not quote the address.
 */
#include "net/url.hpp"

#include <cstdlib>
#include <memory>
#include <optional>

#include "net/curl_library.hpp"

namespace kestrafin::net {
namespace {

// Gives the handle back to curl on every return path, early errors included.
struct UrlHandleDeleter {
  void operator()(CURLU* handle) const { curl().url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

Error invalid(std::string_view why) { return Error{ErrorKind::invalid_url, "invalid address: " + std::string(why)}; }

// curl's parser rejects an embedded NUL itself only by seeing a shorter text.
bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// curl allocates the text, so it is copied and returned through curl's own free. An absent part
// and a failed read both give nullopt.
std::optional<std::string> get_part(CURLU* handle, CURLUPart part) {
  char* raw = nullptr;
  if (curl().url_get(handle, part, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  std::string text(raw);
  curl().free(raw);
  return text;
}

// Checks what curl parsed: an http or https scheme and a host; returns the whole address.
Result<std::string> checked_text(CURLU* handle) {
  auto scheme = get_part(handle, CURLUPART_SCHEME);
  if (!scheme || (*scheme != "http" && *scheme != "https")) return invalid("only http and https are supported");
  auto host = get_part(handle, CURLUPART_HOST);
  if (!host || host->empty()) return invalid("no host");
  auto text = get_part(handle, CURLUPART_URL);
  if (!text) return invalid("cannot be written back");
  return *text;
}

Result<UrlHandle> parsed(std::string_view text) {
  if (has_nul(text)) return invalid("contains a NUL byte");
  UrlHandle handle(curl().url());
  if (!handle) return Error{ErrorKind::transfer, "out of memory"};
  // No CURLU_GUESS_SCHEME / CURLU_DEFAULT_SCHEME: a text without a scheme is an error.
  CURLUcode code = curl().url_set(handle.get(), CURLUPART_URL, std::string(text).c_str(), 0);
  if (code != CURLUE_OK) return invalid(curl().url_strerror(code));
  return handle;
}

}  // namespace

Result<Url> Url::parse(std::string_view text) {
  auto handle = parsed(text);
  if (!handle) return handle.error();
  auto whole = checked_text(handle->get());
  if (!whole) return whole.error();
  Url url{.text = std::move(*whole),
          .scheme = get_part(handle->get(), CURLUPART_SCHEME).value_or(""),
          .host = get_part(handle->get(), CURLUPART_HOST).value_or(""),
          .port = 0,
          .path = get_part(handle->get(), CURLUPART_PATH).value_or("/")};
  char* port = nullptr;
  if (curl().url_get(handle->get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK && port != nullptr) {
    url.port = static_cast<std::uint16_t>(std::strtoul(port, nullptr, 10));
    curl().free(port);
  }
  return url;
}

Result<std::string> parse_url(std::string_view text) {
  auto url = Url::parse(text);
  if (!url) return url.error();
  return std::move(url->text);
}

Result<std::string> resolve_reference(std::string_view base, std::string_view reference) {
  auto handle = parsed(base);
  if (!handle) return handle.error();
  // Checked before use, because an absolute reference replaces the base and would hide a bad one.
  if (auto base_check = checked_text(handle->get()); !base_check) return base_check.error();
  if (has_nul(reference)) return invalid("contains a NUL byte");
  // Setting a relative address on a handle that holds one resolves it as a redirect would.
  CURLUcode code = curl().url_set(handle->get(), CURLUPART_URL, std::string(reference).c_str(), 0);
  if (code != CURLUE_OK) return invalid(curl().url_strerror(code));
  return checked_text(handle->get());
}

std::string form_encode_component(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Unsigned, because a byte from 0x80 up could be negative as a plain char and c >> 4 would then
  // index before the table.
  for (unsigned char c : text) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
                c == '.' || c == '_';
    if (keep) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

std::string form_encode(const QueryPairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // After the first pair the text is never empty, even for an empty name and value, since "=" is
    // always written.
    if (!out.empty()) out += '&';
    out += form_encode_component(name);
    out += '=';
    out += form_encode_component(value);
  }
  return out;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string form_decode_component(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      // Skips the two digits; the loop steps over the percent sign. "%2Bx" gives "+x", and the
      // decoded plus is not read again as a blank.
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

QueryPairs form_decode(std::string_view text) {
  QueryPairs pairs;
  while (!text.empty()) {
    std::size_t end = text.find('&');
    std::string_view piece = text.substr(0, end);
    // Moves on before the empty check, so the continue cannot meet the same piece twice;
    // "a=1&&b=2" gives two pairs.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (piece.empty()) continue;
    // Splitting comes before decoding, so an escaped separator stays data: "a%3D1=2" is the name
    // "a=1" with the value "2".
    std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) {
      pairs.emplace_back(form_decode_component(piece), std::string());
    } else {
      pairs.emplace_back(form_decode_component(piece.substr(0, equals)),
                         form_decode_component(piece.substr(equals + 1)));
    }
  }
  return pairs;
}

Result<std::string> append_query(std::string_view url, const QueryPairs& pairs) {
  auto handle = parsed(url);
  if (!handle) return handle.error();
  if (auto check = checked_text(handle->get()); !check || pairs.empty()) return check;
  // The pairs are already encoded, so curl is not asked to encode them; that would turn each "%"
  // into "%25".
  CURLUcode code = curl().url_set(handle->get(), CURLUPART_QUERY, form_encode(pairs).c_str(), CURLU_APPENDQUERY);
  if (code != CURLUE_OK) return invalid(curl().url_strerror(code));
  return checked_text(handle->get());
}

std::string percent_encode_segment(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // Differs from the form encoding: "~" stays, "*" is escaped and a blank becomes "%20", since
    // "+" in a path is a literal plus.
    bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

}  // namespace kestrafin::net
