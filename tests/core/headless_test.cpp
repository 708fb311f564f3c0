// The headless driver's line protocol, run as a real process.

#include <gtest/gtest.h>

#include <sstream>

#include "support/process.hpp"
#include "support/test_app.hpp"

namespace kestrafin {
namespace {

using testing::TempDir;

std::vector<Json> lines(const std::string& output) {
  std::vector<Json> parsed;
  std::istringstream stream(output);
  std::string line;
  while (std::getline(stream, line)) parsed.push_back(Json::parse(line));
  return parsed;
}

TEST(Headless, AnswersEachLineAndEndsAfterThePendingReplies) {
  TempDir home;
  auto result = testing::run_headless(
      "{\"id\":1,\"cmd\":\"nope\",\"args\":{}}\n"
      "{\"id\":2,\"cmd\":\"machine_info\",\"args\":{}}\n"
      "not json\n"
      "[1,2]\n"
      "{\"id\":{\"k\":[1]},\"cmd\":\"kill_process_with_children\",\"args\":{\"pid\":\"12\"}}\n"
      "{\"id\":\"no-cmd\"}\n"
      "{\"id\":5,\"cmd\":\"reset_ping_values\"}\n"
      "{\"id\":6,\"cmd\":\"machine_info\",\"args\":[]}\n",
      home.path().string());
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  auto replies = lines(result.standard_output);
  ASSERT_EQ(replies.size(), 8u) << result.standard_output;
  EXPECT_EQ(replies[0], (Json{{"id", 1}, {"ok", false}, {"error", "command nope not found"}}));
  EXPECT_EQ(replies[1]["id"], 2);
  EXPECT_TRUE(replies[1]["ok"].get<bool>());
  EXPECT_TRUE(replies[1]["value"].is_object());
  for (int i : {2, 3}) {
    EXPECT_TRUE(replies[i]["id"].is_null());
    EXPECT_FALSE(replies[i]["ok"].get<bool>());
  }
  EXPECT_EQ(replies[4]["id"], (Json{{"k", {1}}}));
  EXPECT_EQ(replies[4]["error"],
            "invalid args `pid` for command `kill_process_with_children`: invalid type: string \"12\", expected u32");
  EXPECT_EQ(replies[5]["id"], "no-cmd");
  EXPECT_FALSE(replies[5]["ok"].get<bool>());
  EXPECT_EQ(replies[6], (Json{{"id", 5}, {"ok", true}, {"value", nullptr}}));
  EXPECT_FALSE(replies[7]["ok"].get<bool>());
}

TEST(Headless, BadConfigurationEndsWithAClearMessage) {
  TempDir home;
  auto result = testing::run_headless("", home.path().string(), {"KESTRAFIN_CONFIG=" + (home / "missing").string()});
  EXPECT_EQ(result.exit_status, 101);
  EXPECT_NE(result.standard_error.find("KESTRAFIN_CONFIG"), std::string::npos);
  EXPECT_EQ(result.standard_output, "");
}

}  // namespace
}  // namespace kestrafin
