// Writing JSON text directly gives exactly what serialising the JSON value gives, and the
// chunked text keeps, cuts and hands over what was written across its chunk seams.

#include "core/json_text.hpp"

#include <gtest/gtest.h>

#include "core/json.hpp"

namespace kestrafin {
namespace {

TEST(JsonText, StringsAreEscapedAsTheSerialiserEscapesThem) {
  std::string every_ascii;
  for (int c = 0; c < 0x80; ++c) every_ascii.push_back(static_cast<char>(c));
  for (const std::string& text : {std::string(), every_ascii, std::string("caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x80\xA8"),
                                  std::string("path/with \"quotes\" and \\back\\slashes\\")}) {
    std::string written;
    append_json_string(written, text);
    EXPECT_EQ(written, to_json_text(Json(text))) << text;
  }
  for (std::uint64_t number : {std::uint64_t{0}, std::uint64_t{7}, std::uint64_t{18446744073709551615u}}) {
    std::string written;
    append_json_number(written, number);
    EXPECT_EQ(written, to_json_text(Json(number)));
  }
}

TEST(JsonText, ChunkedTextKeepsCutsAndHandsOverAcrossSeams) {
  ChunkedText text;
  std::string expected;
  const std::string piece(300'000, 'x');
  for (int i = 0; i < 8; ++i) {  // more than two chunks
    text.append(piece);
    text.push_back(static_cast<char>('a' + i));
    expected += piece;
    expected.push_back(static_cast<char>('a' + i));
  }
  EXPECT_EQ(text.size(), expected.size());
  const std::size_t cut = 1'500'000;  // inside the second chunk
  text.truncate(cut);
  expected.resize(cut);
  text.append("end");
  expected += "end";
  EXPECT_EQ(text.take(), expected);
  EXPECT_EQ(text.size(), 0u);
  EXPECT_EQ(text.take(), "");
}

}  // namespace
}  // namespace kestrafin
