// The page scan's literal block finder and decoration removal against the regular
// expressions that define them, on random texts made of the characters that matter.

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <random>

#include "project/page_function_utils.hpp"

namespace kestrafin::project {
namespace {

// Feeds the same random texts to the project's scanning functions and to RE2 patterns, and
// requires equal results. Whole pieces are appended until the length is reached, so a text can
// overshoot: a final "^!^" adds up to two extra bytes.
std::string random_text(std::mt19937& random, std::size_t length) {
  static const std::vector<std::string> pieces = {"\n", "^", "^^", "^!^", "!", "a", "(", ")", "::", ":", " ", "\xC3\xA9"};
  std::string text;
  while (text.size() < length) text += pieces[random() % pieces.size()];
  return text;
}

std::vector<std::string> blocks_by_pattern(const std::string& text) {
  // Inside a block a caret is accepted only as "^!^"; the capture leaves out the surrounding
  // markers.
  static const RE2 pattern(R"(\n\^\^((?:[^\^]|\^(!\^))*)\^\^\n)");
  std::vector<std::string> blocks;
  re2::StringPiece rest(text);
  // Each match also consumes its closing line feed, so a header directly after it lacks the one it
  // needs.
  re2::StringPiece block;
  while (RE2::FindAndConsume(&rest, pattern, &block)) blocks.emplace_back(block.data(), block.size());
  return blocks;
}

std::string removed_by_pattern(std::string text, bool parameter_lists) {
  static const RE2 runs("::.*::");
  static const RE2 runs_and_lists(R"((\(.*?\))|(::.*::))");
  RE2::GlobalReplace(&text, parameter_lists ? runs_and_lists : runs, "");
  return text;
}

TEST(PageScanOracle, LiteralScansAgreeWithThePatterns) {
  // The fixed seed makes every run test the same texts.
  std::mt19937 random(2106);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = random_text(random, 1 + random() % 60);
    std::vector<std::string> found;
    for (auto block : function_blocks(text)) found.emplace_back(block);
    ASSERT_EQ(found, blocks_by_pattern(text)) << testing::PrintToString(text);
    for (bool lists : {false, true})
      ASSERT_EQ(remove_call_decorations(text, lists), removed_by_pattern(text, lists)) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace kestrafin::project
