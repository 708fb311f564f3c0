/*
 * Checks UTF-8 validation, lossy decoding and trimming against fixed byte strings. Each row of the
 * first test goes through both the validator and the decoder, so valid input must also come back
 * unchanged. The second test compares Unicode trimming of both ends, the start or the end with
 * ASCII trimming.
 */
#include "core/text.hpp"

#include <gtest/gtest.h>

namespace kestrafin {
namespace {

TEST(Text, Utf8ValidityAndLossyDecoding) {
  struct Row {
    std::string input;
    bool valid;
    std::string lossy;
  };
  // The replacement character U+FFFD in UTF-8, which stands in for undecodable input. A cut-off
  // but so far valid sequence such as E2 82 yields one, while ED A0 80 can never begin a character
  // that way and yields one for each byte.
  const std::string fffd = "\xEF\xBF\xBD";
  // clang-format off
  const Row rows[] = {
      {"", true, ""},
      {"plain", true, "plain"},
      {"\xC3\xA9t\xC3\xA9", true, "\xC3\xA9t\xC3\xA9"},
      {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
      {"a\xFF" "b", false, "a" + fffd + "b"},
      {"\xC3", false, fffd},  // truncated
      {"\xE2\x82", false, fffd},  // one maximal subpart
      {"\xED\xA0\x80", false, fffd + fffd + fffd},  // surrogate: each byte
      {"\xC0\xAF", false, fffd + fffd},  // overlong
      {"\xF4\x90\x80\x80", false, fffd + fffd + fffd + fffd},  // above U+10FFFF
      {std::string("nul\0in", 6), true, std::string("nul\0in", 6)},
  };
  // clang-format on
  for (const auto& row : rows) {
    EXPECT_EQ(is_valid_utf8(row.input), row.valid) << row.input;
    EXPECT_EQ(utf8_lossy(row.input), row.lossy) << row.input;
  }
}

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_unicode(" \t\n value \r\n"), "value");
  EXPECT_EQ(trim_unicode("\xC2\xA0\xE3\x80\x80value\xE2\x80\xA8"), "value");  // NBSP, ideographic, line sep.
  EXPECT_EQ(trim_unicode("\xE2\x80\x8Bvalue"), "\xE2\x80\x8Bvalue");          // zero-width space is not White_Space
  EXPECT_EQ(trim_unicode("   "), "");
  EXPECT_EQ(trim_unicode("a b"), "a b");
  EXPECT_EQ(trim_unicode_start("  a  "), "a  ");
  EXPECT_EQ(trim_unicode_end("  a  "), "  a");
  EXPECT_EQ(trim_unicode_end("a\xFF "), "a\xFF");  // invalid bytes stay
  // ASCII trimming stops at the no-break space, so the plain space in front of it stays too.
  EXPECT_EQ(trim_ascii("\t a \xC2\xA0"), "a \xC2\xA0");
}

}  // namespace
}  // namespace kestrafin
