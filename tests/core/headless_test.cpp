// The headless driver's line protocol, run as a real process.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/process.hpp"
#include "support/test_app.hpp"

namespace kestrafin {
namespace {

using testing::TempDir;

// Keeps the replies in output order, so a test can match a reply to its request by index.
std::vector<Json> lines(const std::string& output) {
  std::vector<Json> parsed;
  std::istringstream stream(output);
  std::string line;
  while (std::getline(stream, line)) parsed.push_back(Json::parse(line));
  return parsed;
}

// Eight lines go in, good and bad mixed, and eight replies must come out in the same order. The
// input ends right after the last line, so replies still pending at that point must be written
// before the process exits with 0.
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
  // Stops the test here on a wrong count, because the checks below index the replies directly.
  ASSERT_EQ(replies.size(), 8u) << result.standard_output;
  // An unknown command is answered under its own id and does not end the run.
  EXPECT_EQ(replies[0], (Json{{"id", 1}, {"ok", false}, {"error", "command nope not found"}}));
  EXPECT_EQ(replies[1]["id"], 2);
  EXPECT_TRUE(replies[1]["ok"].get<bool>());
  EXPECT_TRUE(replies[1]["value"].is_object());
  // Indexes 2 and 3 are the lines "not json" and "[1,2]". Neither has an id to give back, so the
  // reply carries null.
  for (int i : {2, 3}) {
    EXPECT_TRUE(replies[i]["id"].is_null());
    EXPECT_FALSE(replies[i]["ok"].get<bool>());
  }
  // An id may be any JSON value: the object comes back unchanged, even though the command itself
  // is refused for a pid given as text.
  EXPECT_EQ(replies[4]["id"], (Json{{"k", {1}}}));
  EXPECT_EQ(replies[4]["error"],
            "invalid args `pid` for command `kill_process_with_children`: invalid type: string \"12\", expected u32");
  EXPECT_EQ(replies[5]["id"], "no-cmd");
  EXPECT_FALSE(replies[5]["ok"].get<bool>());
  // The request had no args member at all, which is accepted for this command, and a command
  // without a result answers with a null value.
  EXPECT_EQ(replies[6], (Json{{"id", 5}, {"ok", true}, {"value", nullptr}}));
  // Here args is an array and not an object, so the command that succeeded at index 1 is refused.
  EXPECT_FALSE(replies[7]["ok"].get<bool>());
}

// Lines built to break the driver: each is refused with a reason and the driver goes on
// answering the lines after it.
TEST(Headless, HostileLinesAreRefusedAndTheDriverGoesOn) {
  TempDir home;
  std::string many_keys = "{\"id\":2,\"cmd\":\"encrypt_secret\",\"args\":{";
  // Builds "k0":0,"k1":0 and so on; only the first member goes without a leading comma. With
  // 100,000 members the object is ten times over the limit named in the expected reason.
  for (int i = 0; i < 100'000; ++i) many_keys += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  many_keys += "}}";
  // An empty reason means that only the id is checked. The first three lines break a limit and are
  // answered with a null id, even where the text holds one. The third nests 600 arrays inside two
  // objects, 602 levels against 512. The fourth reaches 502, stays within the limit and gets its
  // id 4 back.
  struct Case {
    std::string line;
    Json id;
    std::string reason;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {std::string(50'000, '[') + std::string(50'000, ']'), nullptr, "nested deeper than 512 levels"},
      {many_keys, nullptr, "more than 10000 members"},
      {"{\"id\":3,\"cmd\":\"encrypt_secret\",\"args\":{\"secret\":" + std::string(600, '[') + std::string(600, ']') + "}}", nullptr, "nested deeper than 512 levels"},
      {"{\"id\":4,\"cmd\":\"save_token\",\"args\":{\"token\":" + std::string(500, '[') + std::string(500, ']') + "}}", 4, ""},
  };
  // clang-format on
  std::string input;
  for (const auto& c : cases) input += c.line + "\n";
  // An ordinary request after the bad ones; its reply proves that the driver still reads and
  // answers.
  input += "{\"id\":9,\"cmd\":\"reset_ping_values\"}\n";
  auto result = testing::run_headless(input, home.path().string());
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  auto replies = lines(result.standard_output);
  ASSERT_EQ(replies.size(), cases.size() + 1) << result.standard_error;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(replies[i]["id"], cases[i].id) << i;
    // The fourth line is within the limits, so whether its command succeeds is left open here.
    if (cases[i].reason.empty()) continue;
    EXPECT_FALSE(replies[i]["ok"].get<bool>()) << i;
    EXPECT_NE(replies[i]["error"].get<std::string>().find(cases[i].reason), std::string::npos) << replies[i]["error"];
  }
  EXPECT_EQ(replies.back(), (Json{{"id", 9}, {"ok", true}, {"value", nullptr}}));
}

// A reply written in pieces (the file tree) leaves the driver as the same one line the
// window gets whole, between the lines around it.
TEST(Headless, AReplyWrittenInPiecesIsTheSameLineAsTheWholeReply) {
  TempDir home;
  TempDir project;
  // Spreads 1500 files over 30 folders, 50 in each. The quotes in the file names must be escaped
  // in the reply, so the comparison covers escaping as well as length.
  for (int i = 0; i < 1500; ++i) {
    const auto folder = project.path() / ("folder " + std::to_string(i % 30));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / ("case \"" + std::to_string(i) + "\".page.zelt"));
  }
  // Both runs get these same arguments and read the same project folder, so their replies can be
  // compared byte for byte.
  const Json args = {{"dirPath", project.path().string()},
                     {"fileTypes", {{"PAGE", ".page.zelt"}}},
                     {"expandPreferences", Json::array()},
                     {"allowAllFiles", false},
                     {"hideEmptyDir", true},
                     {"expandAll", false}};
  testing::TestApp test;
  const auto id = test.send("get_file_tree", args);
  test.wait(id);
  const Reply* whole = test.window().reply_for(id);
  ASSERT_TRUE(whole != nullptr && whole->ok);
  // 4u << 16 is 262144 bytes. A shorter reply could leave the driver in one piece and the test
  // would prove nothing.
  ASSERT_GT(whole->json_text.size(), 4u << 16);  // several of the driver's pieces

  const std::string request = Json{{"id", 2}, {"cmd", "get_file_tree"}, {"args", args}}.dump();
  auto result = testing::run_headless(
      "{\"id\":1,\"cmd\":\"reset_ping_values\"}\n" + request + "\n{\"id\":3,\"cmd\":\"reset_ping_values\"}\n",
      home.path().string());
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  // Keeps the lines as raw text and does not parse them, since parsing would hide differences in
  // spacing or escaping.
  std::istringstream output(result.standard_output);
  std::vector<std::string> texts;
  for (std::string line; std::getline(output, line);) texts.push_back(line);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "{\"id\":1,\"ok\":true,\"value\":null}");
  // The driver's line must be the window's text wrapped in id and ok, with no byte added, lost or
  // reordered where two pieces meet.
  EXPECT_EQ(texts[1], "{\"id\":2,\"ok\":true,\"value\":" + whole->json_text + "}");
  EXPECT_EQ(texts[2], "{\"id\":3,\"ok\":true,\"value\":null}");
}

TEST(Headless, BadConfigurationEndsWithAClearMessage) {
  TempDir home;
  // Points the variable at a path inside the new home that was never created, so the start itself
  // has to fail, before any input matters.
  auto result = testing::run_headless("", home.path().string(), {"KESTRAFIN_CONFIG=" + (home / "missing").string()});
  EXPECT_EQ(result.exit_status, 101);
  EXPECT_NE(result.standard_error.find("KESTRAFIN_CONFIG"), std::string::npos);
  // The failure goes to standard error only; whoever reads the protocol from standard output never
  // meets a line that is not a reply.
  EXPECT_EQ(result.standard_output, "");
}

}  // namespace
}  // namespace kestrafin
