#pragma once

// Web addresses as the HTTP client layer takes them: parsed by curl's URL parser, http and
// https only, never guessed. A text without a scheme is refused rather than read as http,
// so "example.com/x" cannot silently go out in plain text.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/result.hpp"

namespace kestrafin::net {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// An absolute http or https address, parsed once.
struct Url {
  std::string text;        // the whole address, normalised
  std::string scheme;      // "http" or "https"
  std::string host;        // as written, an IPv6 address in brackets
  std::uint16_t port = 0;  // as written, else the scheme's own
  std::string path;        // "/" at least

  static Result<Url> parse(std::string_view text);
};

// The normalised text of an absolute http or https address.
Result<std::string> parse_url(std::string_view text);

// Resolves `reference` against `base` as a browser resolves a link (RFC 3986 section 5):
// "/oauth/ping" replaces the base's path, "x" replaces its last segment, "?q" keeps the
// path, an absolute address stands alone. The result must be http or https.
Result<std::string> resolve_reference(std::string_view base, std::string_view reference);

// application/x-www-form-urlencoded text of the pairs in their order: letters, digits and
// "*-._" stay, a blank becomes "+", every other byte "%XX".
std::string form_encode(const QueryPairs& pairs);
std::string form_encode_component(std::string_view text);

// Percent-encodes every byte but RFC 3986's unreserved characters, so the text stays one
// path segment ("group/tool" becomes "group%2Ftool").
std::string percent_encode_segment(std::string_view text);

// The reverse: "+" is a blank, "%XX" a byte; a pair without "=" has the empty value; a
// malformed escape stays as it is. Values keep any raw "=" after the first one.
QueryPairs form_decode(std::string_view text);

// `url` with the encoded pairs appended to its query (after "&" when it already has one).
Result<std::string> append_query(std::string_view url, const QueryPairs& pairs);

}  // namespace kestrafin::net
