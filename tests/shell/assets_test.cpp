#include "shell/assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

namespace kestrafin::shell {
namespace {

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
  std::string page = compress("<!DOCTYPE html><html><body>page</body></html>");
  std::string font = compress(std::string("\x00\x01\x00\x00\x00\x0c", 6) + "font tables");
  std::string style = compress("body{}");
  std::string worker = compress("export {};");
  std::string settings = compress("<p>settings fragment</p>");
  std::string icon = compress("<svg xmlns='http://www.w3.org/2000/svg'/>");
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
  for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].path, table[i].path);
  auto page = find_asset(table, "/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->content_type, "text/html");
  EXPECT_NE(page->bytes.find("<title>Kestrafin</title>"), std::string::npos);
  for (const auto& entry : table) EXPECT_TRUE(brotli_decode(entry.brotli)) << entry.path;
}

}  // namespace
}  // namespace kestrafin::shell
