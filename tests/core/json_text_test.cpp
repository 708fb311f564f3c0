// Writing JSON text directly gives exactly what serialising the JSON value gives, and the
// streamed text hands over what was written as it fills, keeping what may still be cut.

#include "core/json_text.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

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

// Records each piece the streamed text hands over.
struct PieceSink final : TextSink {
  std::vector<std::string> pieces;
  void write(std::string_view piece) override { pieces.emplace_back(piece); }
  std::string whole() const {
    std::string text;
    for (const auto& piece : pieces) text += piece;
    return text;
  }
};

TEST(JsonText, StreamedTextHandsOverAsItFillsAndKeepsWhatIsHeld) {
  PieceSink sink;
  StreamedText text(sink, 16);
  std::string expected;
  for (int i = 0; i < 10; ++i) {
    text.append("abcdefgh");
    expected += "abcdefgh";
  }
  EXPECT_GE(sink.pieces.size(), 4u);  // handed over while written, not at the end
  EXPECT_EQ(text.size(), expected.size());

  const std::size_t held = text.size();
  text.hold_from(held);
  for (int i = 0; i < 10; ++i) text.append("0123456789");  // held: nothing before the hold is lost
  EXPECT_EQ(sink.whole(), expected.substr(0, sink.whole().size()));
  EXPECT_LE(sink.whole().size(), held);
  text.truncate(held + 5);  // taken back within the hold
  text.hold_from(StreamedText::no_hold);
  text.push_back('!');
  expected += "01234!";
  EXPECT_THROW(text.truncate(0), std::logic_error);  // below what the sink has
  text.finish();
  EXPECT_EQ(sink.whole(), expected);
  EXPECT_EQ(text.size(), expected.size());
}

}  // namespace
}  // namespace kestrafin
