/*
 * Checks how request paths map to packed, Brotli-compressed files, which content type each gets,
 * and whether the set built into the program is consistent. The helpers at the top recompute
 * digests and font checksums from the decoded bytes. The first tests run on small hand-made
 * tables, where each fallback can be provoked; the later ones walk the real packed table and
 * compare its names, script hashes and fonts with what the entries decode to.
 */
#include "shell/assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <regex>
#include <set>
#include <string>

#include "shell/page_script.hpp"

namespace kestrafin::shell {
namespace {

std::string sha256(std::string_view bytes) {
  std::string digest(SHA256_DIGEST_LENGTH, '\0');
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
         reinterpret_cast<unsigned char*>(digest.data()));
  return digest;
}

std::string hex(std::string_view bytes) {
  std::string text;
  char pair[3];
  for (unsigned char byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

std::string base64(std::string_view bytes) {
  // Four characters for each started group of three bytes, and one more for the NUL that
  // EVP_EncodeBlock writes. A 32-byte digest needs 4 * 11 + 1 = 45; the resize then leaves the 44
  // that count.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                               reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// Reads four bytes at `at`, most significant first, so 00 01 00 00 gives 65536. There is no bounds
// check: callers make sure that at + 4 stays within the bytes.
std::uint32_t big_endian(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The TrueType checksum: the sum of the big-endian 32-bit words, the last one zero-padded.
std::uint32_t sfnt_sum(std::string_view bytes) {
  std::string padded(bytes);
  // Rounds up to whole words, so 5 bytes become 8 and big_endian never reads past the end. The sum
  // wraps modulo 2^32, as the format wants.
  padded.resize((padded.size() + 3) / 4 * 4, '\0');
  std::uint32_t sum = 0;
  for (std::size_t at = 0; at < padded.size(); at += 4) sum += big_endian(padded, at);
  return sum;
}

// Whether every table of a TrueType font matches its recorded checksum (the head table with
// its adjustment word taken as zero) and the whole font sums to the magic number.
bool font_checksums_hold(std::string_view font) {
  // The 12-byte header holds the table count in bytes 4 and 5; after it comes one 16-byte record
  // per table with tag, checksum, offset and length.
  if (font.size() < 12) return false;
  std::size_t tables = static_cast<unsigned char>(font[4]) << 8 | static_cast<unsigned char>(font[5]);
  if (font.size() < 12 + 16 * tables) return false;
  for (std::size_t i = 0; i < tables; ++i) {
    std::size_t record = 12 + 16 * i;
    auto tag = font.substr(record, 4);
    std::uint32_t recorded = big_endian(font, record + 4);
    std::size_t offset = big_endian(font, record + 8);
    std::size_t length = big_endian(font, record + 12);
    if (offset + length > font.size()) return false;
    std::string table(font.substr(offset, length));
    // The adjustment word is filled in after the table sums are known, so the recorded sum of head
    // counts bytes 8 to 11 as zero. The copy is changed, not the font, whose total below needs the
    // word in place.
    if (tag == "head" && table.size() >= 12) std::fill(table.begin() + 8, table.begin() + 12, '\0');
    if (sfnt_sum(table) != recorded) return false;
  }
  return sfnt_sum(font) == 0xB1B0AFBA;
}

std::string compress(std::string_view bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64, '\0');
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, bytes.size(),
                                    reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// A small packed set, sorted by path like the generated one.
struct Fixture {
  // The strings stand before the table because members are initialised in the order of declaration
  // and the table is built from them.
  std::string page = compress("<!DOCTYPE html><html><body>page</body></html>");
  // The length is given because the literal starts with a NUL, which would otherwise end it at
  // once.
  std::string font = compress(std::string("\x00\x01\x00\x00\x00\x0c", 6) + "font tables");
  std::string style = compress("body{}");
  std::string worker = compress("export {};");
  std::string settings = compress("<p>settings fragment</p>");
  std::string icon = compress("<svg xmlns='http://www.w3.org/2000/svg'/>");
  // Has neither a known signature nor an extension, so it exercises the default type.
  std::string blob = compress("plain bytes");
  std::array<PackedAsset, 7> table{{
      {"/assets/blob", blob},
      {"/assets/font.b4da920f.ttf", font},
      {"/assets/icon.svg", icon},
      {"/assets/index.css", style},
      {"/assets/pdf.worker.min.mjs", worker},
      {"/docs/index.html", settings},
      {"/index.html", page},
  }};
};

TEST(Assets, RequestPathsResolveWithTheFallbacksInOrder) {
  Fixture f;
  struct Case {
    std::string_view request;
    std::string_view entry;
  };
  // The cases cover an exact path, both added endings and the page as the last resort. Query and
  // fragment do not take part in the lookup, and a missing script gets the page rather than
  // nothing.
  for (auto [request, entry] : std::initializer_list<Case>{
           {"", "/index.html"},
           {"/", "/index.html"},
           {"/index.html", "/index.html"},
           {"/index", "/index.html"},      // path + ".html"
           {"/docs", "/docs/index.html"},  // path + "/index.html"
           {"/docs/", "/docs/index.html"},
           {"/settings", "/index.html"},  // single-page route: the page
           {"/assets/index.css?v=2#x", "/assets/index.css"},
           {"/assets/missing.js", "/index.html"},
       }) {
    const PackedAsset* found = resolve_asset(f.table, request);
    ASSERT_NE(found, nullptr) << request;
    EXPECT_EQ(found->path, entry) << request;
  }
}

TEST(Assets, ContentTypeComesFromTheSignatureBeforeTheExtension) {
  Fixture f;
  struct Case {
    std::string_view request;
    std::string_view type;
  };
  // The type belongs to the entry found, not to the request: /settings has no extension and still
  // gets text/html from the page it falls back to.
  for (auto [request, type] : std::initializer_list<Case>{
           {"/", "text/html"},
           {"/settings", "text/html"},
           {"/assets/font.b4da920f.ttf", "application/font-sfnt"},
           {"/assets/index.css", "text/css"},
           {"/assets/pdf.worker.min.mjs", "text/javascript"},
           {"/assets/icon.svg", "image/svg+xml"},
           {"/assets/blob", "application/octet-stream"},
           {"/docs", "text/html"},  // by extension: the fragment has no document type
       }) {
    auto asset = find_asset(f.table, request);
    ASSERT_TRUE(asset) << request;
    EXPECT_EQ(asset->content_type, type) << request;
  }
  // A font is recognised by its bytes even under a misleading name.
  EXPECT_EQ(content_type_for("/assets/font.css", std::string("\x00\x01\x00\x00", 4)), "application/font-sfnt");
  EXPECT_EQ(content_type_for("/x.html", "  <!doctype HTML>"), "text/html");
}

TEST(Assets, DecodesCompleteStreamsAndRejectsDamagedOnes) {
  std::string text(100000, 'k');
  auto stream = compress(text);
  EXPECT_EQ(brotli_decode(stream), text);
  // Half a stream gives an empty result, not the part decoded so far; bytes after the end of a
  // stream are refused as well.
  EXPECT_FALSE(brotli_decode(stream.substr(0, stream.size() / 2)));
  EXPECT_FALSE(brotli_decode(stream + "trailing"));

  // Without a page, an unknown path finds nothing.
  std::string style = compress("body{}");
  std::array<PackedAsset, 1> no_page{{{"/assets/index.css", style}}};
  EXPECT_FALSE(find_asset(no_page, "/settings"));
}

TEST(Assets, ThePackedInterfaceHasItsPageAndEveryEntryDecodes) {
  auto table = packed_assets();
  ASSERT_FALSE(table.empty());
  // Strictly less, so this catches a repeated path as well as a wrong order.
  for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].path, table[i].path);
  auto page = find_asset(table, "/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->content_type, "text/html");
  EXPECT_NE(page->bytes.find("<title>Kestrafin</title>"), std::string::npos);
  for (const auto& entry : table) EXPECT_TRUE(brotli_decode(entry.brotli)) << entry.path;
}

TEST(Assets, PackedNamesCarryTheirContentStampAndEveryScriptItsPolicyHash) {
  // Captures the stamp: b4da920f in /assets/font.b4da920f.ttf. A path with a further folder below
  // /assets/ does not match.
  static const std::regex stamped(R"(/assets/[^/]+\.([0-9a-f]{8})\.[a-z0-9]+)");
  auto hashes = packed_script_hashes();
  // Repeated hashes collapse in a set; comparing both sizes with the number of scripts below shows
  // that none is repeated.
  std::set<std::string_view> recorded(hashes.begin(), hashes.end());
  std::size_t scripts = 0;
  std::size_t fonts = 0;
  for (const auto& entry : packed_assets()) {
    if (!entry.path.starts_with("/assets/")) continue;
    SCOPED_TRACE(std::string(entry.path));
    std::cmatch name;
    ASSERT_TRUE(std::regex_match(entry.path.begin(), entry.path.end(), name, stamped));
    auto asset = find_asset(packed_assets(), entry.path);
    ASSERT_TRUE(asset);
    auto digest = sha256(asset->bytes);
    // Scripts are checked through their policy hash and their stamp needs only the right form
    // here, while other files must carry the first eight digits of their own digest.
    if (entry.path.ends_with(".js") || entry.path.ends_with(".mjs")) {
      ++scripts;
      EXPECT_TRUE(recorded.contains("'sha256-" + base64(digest) + "'"));
      EXPECT_EQ(asset->content_type, "text/javascript");
    } else {
      EXPECT_EQ(name[1].str(), hex(digest).substr(0, 8)) << "images, fonts and style sheets: SHA-256 of their bytes";
    }
    if (entry.path.ends_with(".ttf")) {
      ++fonts;
      EXPECT_EQ(asset->content_type, "application/font-sfnt");
      EXPECT_TRUE(font_checksums_hold(asset->bytes));
    }
  }
  EXPECT_EQ(hashes.size(), scripts);
  EXPECT_EQ(recorded.size(), scripts) << "one recorded hash per script";
  EXPECT_EQ(fonts, 2u);

  // The policy the window sends names every recorded script, and allows no inline code.
  auto policy = content_security_policy(hashes);
  for (auto hash : hashes) EXPECT_NE(policy.find(hash), std::string::npos) << hash;
  EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
  auto script_src = policy.substr(policy.find("script-src"));
  // Only the text up to the next semicolon counts, so unsafe-inline in a later directive does not
  // fail this.
  EXPECT_EQ(script_src.substr(0, script_src.find(';')).find("unsafe-inline"), std::string::npos);
}

TEST(Assets, TheStyleSheetDeclaresCourierPrimeFromThePackedFonts) {
  std::string styles;
  std::vector<std::string_view> fonts;
  for (const auto& entry : packed_assets()) {
    if (entry.path.ends_with(".css")) styles += find_asset(packed_assets(), entry.path)->bytes;
    if (entry.path.ends_with(".ttf")) fonts.push_back(entry.path);
  }
  ASSERT_EQ(fonts.size(), 2u);
  // [^}]* keeps a match inside one block. Family, style and url must come in that order; group 1
  // is the style and group 2 the url, which must have no quotes because it is compared with a
  // packed path as it stands.
  static const std::regex face(
      R"(@font-face\{[^}]*font-family:\s*"?'?Courier Prime"?'?[^}]*font-style:\s*(normal|italic)[^}]*url\(([^)]+)\))");
  std::set<std::string> styles_found;
  std::set<std::string_view> urls;
  for (std::sregex_iterator it(styles.begin(), styles.end(), face), end; it != end; ++it) {
    styles_found.insert((*it)[1].str());
    auto url = (*it)[2].str();
    auto packed = std::find(fonts.begin(), fonts.end(), url);
    ASSERT_NE(packed, fonts.end()) << url;
    // Stores the view of the packed path, not of `url`, which is gone after this round. Two faces
    // using one file would leave a single entry here.
    urls.insert(*packed);
  }
  EXPECT_EQ(styles_found, (std::set<std::string>{"normal", "italic"}));
  EXPECT_EQ(urls.size(), 2u);
}

}  // namespace
}  // namespace kestrafin::shell
