// Reply record, failure numbering and failure texts shared by the git commands.

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "local_git_fixture.hpp"
#include "vcs/gitutils.hpp"

namespace kestrafin::vcs {
namespace {

// Pins both numberings of libgit2 codes. In the numbered form -3 gives 3 - 2 = 1 and -22 gives 20,
// while from -33 on the offset is 10, giving 23. The raw form keeps the code itself. Codes outside
// a form's table become -1, and -30 to -32 are known to the raw form only.
TEST(GitReplyCodes, NumberedAndRawCodesFollowTheTable) {
  struct Case {
    int libgit2_code;
    int numbered;
    int raw;
  };
  // clang-format off
  const Case cases[] = {
      {-1, -1, -1},
      {-2, -1, -1},
      {-3, 1, -3},
      {-4, 2, -4},
      {-9, 7, -9},
      {-12, 10, -12},
      {-13, 11, -13},
      {-14, 12, -14},
      {-16, 14, -16},
      {-22, 20, -22},
      {-23, -1, -1},
      {-24, -1, -1},
      {-29, -1, -1},
      {-30, -1, -30},
      {-31, -1, -31},
      {-32, -1, -32},
      {-33, 23, -33},
      {-35, 25, -35},
      {-36, 26, -36},
      {-37, -1, -1},
      {-100, -1, -1},
      {5, -1, -1},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(git_error_number(c.libgit2_code), c.numbered) << c.libgit2_code;
    EXPECT_EQ(git_raw_code(c.libgit2_code), c.raw) << c.libgit2_code;
  }
  // Zero means success in a reply, so no failure may be numbered 0, not even for input 0 or a
  // positive code. 21 and 22 are the gap between -22's 20 and -33's 23.
  for (int code = -200; code <= 200; ++code) {
    int number = git_error_number(code);
    EXPECT_NE(number, 0) << code;
    EXPECT_NE(number, 21) << code;
    EXPECT_NE(number, 22) << code;
  }
}

// The class comes before the code, and each is left out when it has no name to show: class 0, the
// unknown class 35, and codes -1 and -31 add nothing.
TEST(GitReplyCodes, ErrorTextAddsKnownClassAndCodeNames) {
  struct Case {
    GitFailure failure;
    std::string text;
  };
  // clang-format off
  const Case cases[] = {
      {{-3, 6, "could not find repository at '/x'"}, "could not find repository at '/x'; class=Repository (6); code=NotFound (-3)"},
      {{-1, 0, "plain"}, "plain"},
      {{-1, 34, "http"}, "http; class=Http (34)"},
      {{-1, 35, "grafts"}, "grafts"},
      {{-36, 1, "owner"}, "owner; class=NoMemory (1); code=Owner (-36)"},
      {{-33, 33, "sum"}, "sum; class=Sha1 (33); code=HashsumMismatch (-33)"},
      {{-31, 0, "over"}, "over"},
      {{-22, 20, "dirty"}, "dirty; class=Checkout (20); code=Uncommitted (-22)"},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(git_error_text(c.failure), c.text);
}

TEST(GitReplyCodes, FailureFormsCarryTheMessageAlone) {
  GitFailure not_found{GIT_ENOTFOUND, GIT_ERROR_REFERENCE, "reference 'refs/heads/x' not found"};
  EXPECT_EQ(GitCommandReply::numbered(not_found).text(),
            R"({"code":1,"message":"reference 'refs/heads/x' not found"})");
  EXPECT_EQ(GitCommandReply::raw(not_found).text(), R"({"code":-3,"message":"reference 'refs/heads/x' not found"})");
  // The x delimiter is needed because the text contains a parenthesis followed by a quote, which
  // would end a plain raw string.
  EXPECT_EQ(
      GitCommandReply::open_failed(not_found).text(),
      R"x({"code":-1,"message":"failed to init: reference 'refs/heads/x' not found; class=Reference (4); code=NotFound (-3)"})x");
  // -24 is in neither table, so even the raw form falls back to -1.
  GitFailure merge_conflict{-24, GIT_ERROR_MERGE, "conflict"};
  EXPECT_EQ(GitCommandReply::numbered(merge_conflict).code, -1);
  EXPECT_EQ(GitCommandReply::raw(merge_conflict).code, -1);
}

TEST(GitReplyCodes, ReplyTextIsCompactOrderedAndSurvivesOddText) {
  GitCommandReply with_data = GitCommandReply::ok("success", Json{{"fileContent", "a\"b\\c\n\xC3\xA9"}});
  EXPECT_EQ(with_data.text(),
            "{\"code\":0,\"message\":\"success\",\"data\":{\"fileContent\":\"a\\\"b\\\\c\\n\xC3\xA9\"}}");
  Json parsed = Json::parse(with_data.text());
  EXPECT_EQ(parsed["data"]["fileContent"], "a\"b\\c\n\xC3\xA9");

  // 0xFF is never valid UTF-8. It must come out as the replacement character, EF BF BD, instead of
  // making the serializer throw.
  GitCommandReply broken{-1, std::string("bad \xFF byte"), std::nullopt};
  std::string text;
  ASSERT_NO_THROW(text = broken.text());
  EXPECT_EQ(Json::parse(text)["message"], "bad \xEF\xBF\xBD byte");
}

TEST(GitReplyCodes, NulBytesNeverReachLibgit2) {
  // The explicit length keeps the NUL and the x; built from the bare literal, the string would end
  // at "repo".
  std::string with_nul("repo\0x", 6);
  try {
    open_repo(with_nul);
    FAIL() << "a path with a NUL byte opened";
  } catch (const RepoOpenError& error) {
    EXPECT_EQ(open_failure_text(error.failure()),
              "failed to init: data contained a nul byte that could not be represented as a string");
    EXPECT_EQ(GitCommandReply::numbered(error.failure()).code, -1);
  }
  EXPECT_THROW(c_text(with_nul), GitError);
}

TEST(GitReplyCodes, CommitTimesAreWrittenInUtc) {
  struct Case {
    std::int64_t seconds;
    std::optional<std::string> text;
  };
  // The edges are the years 0000 and 9999: one second beyond either gives no text. -1 checks that
  // times before 1970 round down into the previous day, and the two dates around February's end
  // check leap years.
  const Case cases[] = {
      {0, "1970-01-01 00:00:00 UTC"},
      {-1, "1969-12-31 23:59:59 UTC"},
      {951782400, "2000-02-29 00:00:00 UTC"},
      {1709287200, "2024-03-01 10:00:00 UTC"},
      {-62167219200, "0000-01-01 00:00:00 UTC"},
      {-62167219201, std::nullopt},
      {253402300799, "9999-12-31 23:59:59 UTC"},
      {253402300800, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(utc_time_text(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace kestrafin::vcs
