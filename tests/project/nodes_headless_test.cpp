// The node graph driven end to end through the headless driver, as the interface drives
// it, with the database file read back by the sqlite3 command-line tool.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "support/process.hpp"
#include "support/test_app.hpp"

namespace kestrafin::project {
namespace {

namespace fs = std::filesystem;
using kestrafin::testing::run_headless;
using kestrafin::testing::run_process;
using kestrafin::testing::TempDir;

// Drives a temporary project through separate driver processes and checks both the replies and the
// rows left in the database. A batch goes in as one JSON request per line, and its replies come
// back keyed by request number, to be unwrapped before comparison. Because each batch is a new
// process, only the two temporary folders carry state from one step to the next. The SQL checks
// read the file after the driver has finished with it.
class HeadlessProject {
 public:
  HeadlessProject() { fs::create_directory(project_); }

  // Sends the requests (numbered from 1) in one driver run and returns the replies by number.
  std::map<int, Json> run(const std::vector<std::pair<std::string, Json>>& requests) {
    std::string input;
    int id = 0;
    // Each request is copied, so adding projPath leaves the caller's list untouched.
    for (auto [command, args] : requests) {
      args["projPath"] = project_.string();
      // dump() escapes line feeds inside strings, so a request always stays on one line.
      input += Json{{"id", ++id}, {"cmd", command}, {"args", args}}.dump() + "\n";
    }
    auto result = run_headless(input, home_.path().string());
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    std::map<int, Json> replies;
    std::istringstream lines(result.standard_output);
    for (std::string line; std::getline(lines, line);) {
      // With exceptions turned off, a line that isn't JSON parses to a discarded value, which
      // fails is_object() and is skipped.
      auto reply = Json::parse(line, nullptr, false);
      if (reply.is_object() && reply.contains("id")) replies[reply["id"].get<int>()] = reply;
    }
    // The map counts distinct ids, so a missing or repeated reply shows up here as a shortfall.
    EXPECT_EQ(replies.size(), requests.size()) << result.standard_output;
    return replies;
  }

  // A reply without "ok" counts as failed, and one without "value" yields null, which is what the
  // tests expect of commands that return nothing.
  Json value(const Json& reply) {
    EXPECT_TRUE(reply.value("ok", false)) << reply.dump();
    return reply.value("value", Json());
  }

  // The tool's default output puts "|" between columns and a line feed after each row; NULL and
  // empty text both print as nothing.
  std::string sqlite3(const std::string& sql) {
    auto result = run_process({"/usr/bin/sqlite3", (project_ / "database.db").string(), sql});
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    return result.standard_output;
  }

  const fs::path& project() const { return project_; }

 private:
  TempDir home_;
  TempDir folder_;
  // Must stay declared after folder_, whose path its initializer reads.
  fs::path project_ = folder_ / "my project";
};

// Sorting makes the comparison independent of reply order. It is by text, so an id of 10 would
// come before 2.
std::vector<std::string> node_summaries(const Json& nodes) {
  std::vector<std::string> summaries;
  for (const auto& node : nodes) {
    summaries.push_back(node["id"].get<std::string>() + " " + node["type"].get<std::string>() + " " +
                        node["data"]["node_id"].get<std::string>() + " under " +
                        node["data"]["parent_id"].get<std::string>());
  }
  std::sort(summaries.begin(), summaries.end());
  return summaries;
}

std::vector<std::string> edge_ids(const Json& edges) {
  std::vector<std::string> ids;
  for (const auto& edge : edges) ids.push_back(edge["id"].get<std::string>());
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST(NodesHeadless, GraphLifecycleThroughTheDriver) {
  HeadlessProject driver;
  auto replies = driver.run({{"initial_nodes", {}}});
  // Reading a project that has no database yet gives an empty list and creates the file.
  EXPECT_EQ(driver.value(replies[1]), Json::array());
  ASSERT_TRUE(fs::exists(driver.project() / "database.db"));

  // Asynchronous replies may overtake later requests: each dependent step is its own run.
  replies = driver.run({{"create_initial_node", {{"nodeId", "1"}, {"nodeName", "Root"}}}});
  EXPECT_EQ(driver.value(replies[1]), nullptr);

  replies = driver.run({{"initial_nodes", {}}, {"initial_edges", {}}});
  // The root's parent is "0", which is not a node in the list yet still appears as the source of
  // edge "0->1".
  EXPECT_EQ(node_summaries(driver.value(replies[1])), std::vector<std::string>{"1 initialNode 1 under 0"});
  EXPECT_EQ(driver.value(replies[2]), Json::parse(R"([{"id":"0->1","source":"0","target":"1"}])"));

  replies = driver.run({{"create_functions", {{"fnId", "child"}, {"fnName", ""}}},
                        {"create_functions", {{"fnId", "grandchild"}, {"fnName", ""}}}});
  EXPECT_TRUE(driver.value(replies[1]).is_number_integer());
  // Kept to check after the deletion that this row still has the same id.
  const Json grandchild_fn_id = driver.value(replies[2]);
  EXPECT_TRUE(grandchild_fn_id.is_number_integer());

  replies = driver.run({{"create_nodes", {{"nodeId", "child"}, {"parentId", "1"}}},
                        {"create_nodes", {{"nodeId", "grandchild"}, {"parentId", "2"}}},
                        {"initial_nodes", {}},
                        {"initial_edges", {}}});
  // Step ids follow on from the root's 1, which is why the grandchild's request could name parent
  // "2" in advance.
  EXPECT_EQ(driver.value(replies[1]), 2);
  EXPECT_EQ(driver.value(replies[2]), 3);
  EXPECT_EQ(node_summaries(driver.value(replies[3])),
            (std::vector<std::string>{"1 initialNode 1 under 0", "2 customNode child under 1",
                                      "3 customNode grandchild under 2"}));
  EXPECT_EQ(edge_ids(driver.value(replies[4])), (std::vector<std::string>{"0->1", "1->2", "2->3"}));
  // function_node_id holds the function's text id, such as "child", not the integer its creation
  // returned.
  EXPECT_EQ(driver.sqlite3("SELECT id, parent_id, function_node_id FROM test_step_nodes ORDER BY id"),
            "1|0|1\n2|1|child\n3|2|grandchild\n");

  // Deleting the child as the interface does: its children move up, then its rows go.
  replies = driver.run({{"update_node_parent_ids", {{"parentId", "1"}, {"changeIds", {"3"}}}},
                        {"delete_nodes", {{"id", "child"}}},
                        {"delete_functions", {{"id", "child"}}},
                        {"initial_nodes", {}},
                        {"initial_edges", {}}});
  for (int id = 1; id <= 3; ++id) EXPECT_EQ(driver.value(replies[id]), nullptr);
  EXPECT_EQ(node_summaries(driver.value(replies[4])),
            (std::vector<std::string>{"1 initialNode 1 under 0", "3 customNode grandchild under 1"}));
  // Edges follow the parent ids: with 3 moved under 1, "1->3" replaces both "1->2" and "2->3".
  EXPECT_EQ(edge_ids(driver.value(replies[5])), (std::vector<std::string>{"0->1", "1->3"}));

  EXPECT_EQ(driver.sqlite3("SELECT node_id, label, file_path, status, function_arguments FROM function_nodes "
                           "ORDER BY node_id"),
            "1|Root||1|[]\ngrandchild|||0|[]\n");
  // dump() prints the integer without quotes, matching the tool's output.
  EXPECT_EQ(driver.sqlite3("SELECT id FROM function_nodes WHERE node_id = 'grandchild'"),
            grandchild_fn_id.dump() + "\n");
  EXPECT_EQ(driver.sqlite3("SELECT id, parent_id, function_node_id, test_case_path, comment FROM test_step_nodes "
                           "ORDER BY id"),
            "1|0|1||\n3|1|grandchild||\n");
}

}  // namespace
}  // namespace kestrafin::project
