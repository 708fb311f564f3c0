// Outside JSON is checked within its limits before a value is built.

#include <gtest/gtest.h>

#include "core/json.hpp"

namespace kestrafin {
namespace {

// A depth of 2 gives [[]], so the number passed is exactly the nesting level of the text.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Two members give {"k0":[],"k1":[]}. The keys all differ, so the member count is the same whether
// or not duplicates are merged.
std::string object_of(std::size_t members) {
  std::string text = "{";
  for (std::size_t i = 0; i < members; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":[]";
  return text + "}";
}

TEST(JsonLimits, TextsBeyondALimitAreRefusedWithTheLimitNamed) {
  // Limits this small let the rows sit right at each edge: 8 levels pass and 9 fail, 5 members
  // pass and 6 fail.
  const JsonLimits small{.max_bytes = 4096, .max_depth = 8, .max_members = 5};
  struct Case {
    std::string text;
    std::string refusal;  // empty: accepted
  };
  // An object counts as a level too, so 7 arrays inside one make 8. The 70,000 brackets break both
  // the size and the depth limit, and the size is what gets reported. Two objects of 5 members
  // pass together because members are counted per object.
  for (const auto& [text, refusal] : std::initializer_list<Case>{
           {nested(8), ""},
           {nested(9), "the text is nested deeper than 8 levels"},
           {"{\"a\":" + nested(7) + "}", ""},
           {"{\"a\":" + nested(8) + "}", "the text is nested deeper than 8 levels"},
           {std::string(70'000, '['), "the text is larger than 4096 bytes"},
           {object_of(5), ""},
           {object_of(6), "the text has an object of more than 5 members"},
           {"[" + object_of(5) + "," + object_of(5) + "]", ""},
           {"[1,2", "the text is not JSON"},
           {"", "the text is not JSON"},
           {"{} {}", "the text is not JSON"},
       }) {
    auto checked = check_json_text(text, small);
    EXPECT_EQ(checked ? "" : checked.error().message, refusal) << text.substr(0, 60);
    // The bounded parser must accept and refuse the same texts as the check alone.
    auto parsed = parse_json_bounded(text, small);
    EXPECT_EQ(parsed.ok(), refusal.empty()) << text.substr(0, 60);
  }
  // The defaults: 512 levels and 10,000 members; far beyond them nothing is built.
  EXPECT_TRUE(parse_json_bounded_or_discarded(nested(512)).is_array());
  EXPECT_TRUE(parse_json_bounded_or_discarded(nested(100'000)).is_discarded());
  EXPECT_TRUE(parse_json_bounded_or_discarded(object_of(10'000)).is_object());
  EXPECT_TRUE(parse_json_bounded_or_discarded(object_of(100'000)).is_discarded());
}

TEST(JsonLimits, OnlyTheOutermostTextMemberIsPicked) {
  struct Case {
    std::string text;
    std::optional<std::string> found;
  };
  for (const auto& [text, found] : std::initializer_list<Case>{
           {R"({"key":"a","x":1})", "a"},
           {R"({"x":{"key":"inner"},"key":"outer"})", "outer"},
           {R"({"x":{"key":"inner"}})", std::nullopt},
           {R"({"key":7})", std::nullopt},
           {R"({"key":["a"]})", std::nullopt},
           {R"({"other":"key"})", std::nullopt},
           {R"({"key":"first","key":"second"})", "first"},
           {R"(["key","a"])", std::nullopt},
           {R"({"key":"a",)", std::nullopt},  // not JSON: nothing is reported
       }) {
    // Declared inside the loop, so a value found in one row cannot pass for the result of the
    // next.
    std::optional<std::string> got;
    // The result of the check is not needed: the broken last row is judged by got staying empty.
    // Among duplicate keys the first one wins, and a member that is not a string counts as not
    // found.
    check_json_text(text, {}, "key", &got);
    EXPECT_EQ(got, found) << text;
  }
}

}  // namespace
}  // namespace kestrafin
