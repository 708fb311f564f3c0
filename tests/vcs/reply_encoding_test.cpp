// The protocol table's reply encodings against real replies: every command the table marks
// json_text answers a real repository with a JSON string holding JSON text, so the interface
// may parse it once more.

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "core/registry.hpp"
#include "local_git_fixture.hpp"

namespace kestrafin::testing {
namespace {

TEST(ReplyEncoding, EveryJsonTextCommandAnswersWithJsonText) {
  GitFixture git;
  TestApp test;
  fs::path repo = git.init();
  git.commit_files(repo, {{"a.txt", "a\n"}});
  // An edit after the commit gives the commands a changed file to report.
  std::ofstream(repo / "a.txt") << "changed\n";
  // One value for each argument key, shared by all commands. A marked command with a new key fails
  // the lookup below until a value is added here.
  const std::map<std::string_view, Json> values = {{"repoPath", repo.string()},
                                                   {"projId", "encoding-test"},
                                                   {"branchName", "master"},
                                                   {"targetBranchName", "master"},
                                                   {"targetBranchType", "local"},
                                                   {"commitMessage", "m"},
                                                   {"filePath", "a.txt"},
                                                   {"option", "H"},
                                                   {"action", "add"}};
  int checked = 0;
  // The commands run in table order on the same repository, so each one sees what the earlier ones
  // left behind.
  for (const auto& spec : protocol::command_table) {
    if (spec.encoding != ReplyEncoding::json_text) continue;
    SCOPED_TRACE(std::string(spec.name));
    Json args = Json::object();
    for (const auto& arg : spec.args) {
      auto value = values.find(arg.key);
      ASSERT_NE(value, values.end()) << "no value for " << arg.key;
      args[std::string(arg.key)] = value->second;
    }
    auto result = test.call(std::string(spec.name), args);
    ASSERT_TRUE(result.ok) << result.value;
    ASSERT_TRUE(result.value.is_string()) << result.value;
    // The reply is a JSON string whose content is parsed a second time: the string "[]" becomes an
    // empty array. Text that does not parse is neither object nor array and fails the check.
    Json parsed = parse_json_or_discarded(result.value.get<std::string>());
    EXPECT_TRUE(parsed.is_object() || parsed.is_array()) << result.value;
    ++checked;
  }
  // The exact count keeps the test from passing on an empty loop, and has to be raised or lowered
  // whenever a command gains or loses the mark.
  EXPECT_EQ(checked, 15);
}

}  // namespace
}  // namespace kestrafin::testing
