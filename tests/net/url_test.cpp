// Addresses: what the client accepts, how references resolve, form encoding.

#include "net/url.hpp"

#include <gtest/gtest.h>

namespace kestrafin::net {
namespace {

TEST(Url, OnlyAbsoluteHttpAddressesAreAccepted) {
  // Each text must give the listed verdict, and a refusal must carry the kind invalid_url, so
  // callers see one kind of error for a missing scheme, another scheme, an empty host, a space or
  // a line break.
  struct Case {
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/a?b=c", true},
      {"https://example.com", true},
      {"HTTPS://Example.COM/x", true},
      {"example.com/path", false},  // never guessed as http
      {"not a url", false},
      {"", false},
      {"file:///etc/passwd", false},
      {"ftp://example.com/x", false},
      {"javascript:alert(1)", false},
      {"http://", false},
      {"http://exa mple.com/", false},
      {"http://example.com/\r\nHost: evil", false},
  };
  for (const auto& c : cases) {
    auto result = parse_url(c.text);
    EXPECT_EQ(result.ok(), c.accepted) << c.text;
    if (!result.ok()) {
      EXPECT_EQ(result.error().kind, ErrorKind::invalid_url);
    }
  }
  // Normalizing lowers the scheme, keeps the case of the host and turns an empty path into "/".
  EXPECT_EQ(*parse_url("HTTPS://Example.COM"), "https://Example.COM/");
}

TEST(Url, PartsOfAnAddress) {
  // With no port in the text the scheme decides: 443 for https, 80 for http. The path stops before
  // "?" or "#", and an IPv6 host keeps its brackets.
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    std::uint16_t port;
    const char* path;
  };
  // clang-format off
  const Case cases[] = {
      {"HTTPS://Example.COM",           "https", "Example.COM", 443,  "/"},
      {"http://127.0.0.1:8080/a?b=c",   "http",  "127.0.0.1",   8080, "/a"},
      {"http://[::1]/x/y#z",            "http",  "[::1]",       80,   "/x/y"},
      {"https://site.atlassian.net:8443/rest/api", "https", "site.atlassian.net", 8443, "/rest/api"},
  };
  // clang-format on
  for (const auto& c : cases) {
    auto url = Url::parse(c.text);
    // Stops the test on a failed parse, because the lines below dereference url.
    ASSERT_TRUE(url) << c.text;
    // Both entry points must normalize to the same text.
    EXPECT_EQ(url->text, *parse_url(c.text)) << c.text;
    EXPECT_EQ(url->scheme, c.scheme) << c.text;
    EXPECT_EQ(url->host, c.host) << c.text;
    EXPECT_EQ(url->port, c.port) << c.text;
    EXPECT_EQ(url->path, c.path) << c.text;
  }
  EXPECT_FALSE(Url::parse("ftp://example.com/x"));
}

TEST(Url, ReferencesResolveAsLinks) {
  struct Case {
    const char* base;
    const char* reference;
    const char* expected;
  };
  // A relative path replaces what follows the last "/" of the base, query included: "../b" on
  // /v1/a starts in /v1/, goes up to / and gives /b. A lone query keeps the base path, and "//"
  // keeps only the scheme.
  const Case cases[] = {
      {"https://api.example.com/v1/base?x=1", "/oauth/ping", "https://api.example.com/oauth/ping"},
      {"https://api.example.com/v1/base", "next", "https://api.example.com/v1/next"},
      {"https://api.example.com/v1/", "next", "https://api.example.com/v1/next"},
      {"https://api.example.com/v1/a", "../b", "https://api.example.com/b"},
      {"https://api.example.com/v1/a", "?page=2", "https://api.example.com/v1/a?page=2"},
      {"https://api.example.com/v1/a", "http://other.test/z", "http://other.test/z"},
      {"https://api.example.com/v1/a", "//cdn.test/f", "https://cdn.test/f"},
  };
  for (const auto& c : cases) {
    auto result = resolve_reference(c.base, c.reference);
    ASSERT_TRUE(result.ok()) << c.reference << ": " << result.error().message;
    EXPECT_EQ(*result, c.expected) << c.reference;
  }
  // The scheme rule also holds for the resolved result, so an absolute file reference fails, as
  // does a base without a scheme.
  EXPECT_FALSE(resolve_reference("https://api.example.com/", "file:///etc/passwd").ok());
  EXPECT_FALSE(resolve_reference("api.example.com", "/x").ok());
}

TEST(Url, FormEncodingRoundTripsEveryByte) {
  std::string all_bytes;
  // The counter is an int because an unsigned char would wrap at 255 and never end the loop.
  for (int c = 0; c < 256; ++c) all_bytes += static_cast<char>(c);
  QueryPairs pairs = {{"a b", "c=d&e"}, {"bytes", all_bytes}, {"empty", ""}, {"ü", "+%"}};
  std::string encoded = form_encode(pairs);
  // Byte 0 comes first in all_bytes and encodes as %00; the 22 characters end in the middle of it.
  EXPECT_EQ(encoded.substr(0, 22), "a+b=c%3Dd%26e&bytes=%0");
  EXPECT_EQ(form_decode(encoded), pairs);
  EXPECT_EQ(form_encode_component("Az09*-._~!"), "Az09*-._%7E%21");

  // A raw "=" inside a value stays part of it; "%zz" stays as written.
  QueryPairs expected = {{"code", "abc=="}, {"state", "%zz"}, {"flag", ""}};
  // The empty piece between the two "&" yields no pair, while "flag" without "=" yields an empty
  // value.
  EXPECT_EQ(form_decode("code=abc==&state=%zz&&flag"), expected);
}

TEST(Url, QueryPairsAreAppendedEncoded) {
  EXPECT_EQ(*append_query("http://h.test/p", {{"q", "a b&c"}, {"n", "1"}}), "http://h.test/p?q=a+b%26c&n=1");
  EXPECT_EQ(*append_query("http://h.test/p?x=1", {{"y", "2"}}), "http://h.test/p?x=1&y=2");
  // No pairs means no change, so no stray "&" is left at the end.
  EXPECT_EQ(*append_query("http://h.test/p?x=1", {}), "http://h.test/p?x=1");
}

}  // namespace
}  // namespace kestrafin::net
