// Creating function nodes and the graph's root off the UI thread, alone and against other
// writers of the same database.

#include <gtest/gtest.h>

#include <map>

#include "nodes_support.hpp"

namespace kestrafin::project {
namespace {

using test::NodesProject;
using test::Rows;

// Status is "1" only for the exact name "Root": the other four names show that case, a trailing
// space and an empty name all give "0", and that an empty name is still accepted.
TEST(NodeCreation, FunctionNodesGetKeysStatusAndIncreasingIds) {
  NodesProject project;
  project.initialize();
  // clang-format off
  const std::pair<const char*, const char*> names[] = {
      {"Root", "1"},
      {"root", "0"},
      {"Root ", "0"},
      {"", "0"},
      {"Open page", "0"},
  };
  // clang-format on
  std::int64_t previous = 0;
  int key = 0;
  for (const auto& [name, status] : names) {
    auto created = project.call("create_functions", {{"fnId", "k" + std::to_string(++key)}, {"fnName", name}});
    ASSERT_TRUE(created.ok) << created.error;
    // The comparison is strict and starts from 0, so the first id must be at least 1 and a
    // repeated id would fail too.
    EXPECT_GT(created.value.get<std::int64_t>(), previous);
    previous = created.value.get<std::int64_t>();
    EXPECT_EQ(project.rows("SELECT node_id, label, file_path, status, function_arguments FROM function_nodes "
                           "WHERE id = " +
                           std::to_string(previous)),
              (Rows{{"k" + std::to_string(key), name, "", status, "[]"}}));
  }
  // k1 went to the "Root" row in the first round of the loop. The clash must be answered as an
  // error and must not replace that row, so its label is read back.
  auto again = project.call("create_functions", {{"fnId", "k1"}, {"fnName", "other"}});
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.error, "UNIQUE constraint failed: function_nodes.node_id");
  EXPECT_EQ(project.rows("SELECT label FROM function_nodes WHERE node_id = 'k1'"), Rows{{"Root"}});

  auto missing = project.app().call("create_functions",
                                    {{"projPath", project.path() + "/missing"}, {"fnId", "x"}, {"fnName", "x"}});
  EXPECT_EQ(missing.error, "unable to open database file: " + project.path() + "/missing/./database.db");
}

TEST(NodeCreation, InitialNodeWritesBothRowsOrNeither) {
  const Json root = {{"nodeId", "1"}, {"nodeName", "Root"}};
  {
    NodesProject project;
    project.initialize();
    ASSERT_TRUE(project.call("create_initial_node", root).ok);
    EXPECT_EQ(project.rows("SELECT id, node_id, label, status FROM function_nodes"), (Rows{{"1", "1", "Root", "1"}}));
    EXPECT_EQ(project.rows("SELECT id, parent_id, function_node_id FROM test_step_nodes"), (Rows{{"1", "0", "1"}}));

    auto twice = project.call("create_initial_node", root);
    EXPECT_EQ(twice.error, "UNIQUE constraint failed: function_nodes.node_id");
    // Steps may share a function node, so the steps table would accept a second root step; the
    // count shows that the failed function insert stopped it.
    EXPECT_EQ(project.rows("SELECT count(*) FROM test_step_nodes"), Rows{{"1"}});
  }
  {
    // Without the steps table the function node must not stay behind: a retry would then
    // fail on its key for good.
    NodesProject project;
    project.initialize();
    // function_nodes stays usable, so its insert can succeed before the step insert fails. The
    // count of 0 below then depends on undoing it.
    project.execute("DROP TABLE test_step_nodes");
    auto failed = project.call("create_initial_node", root);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, "no such table: test_step_nodes");
    EXPECT_EQ(project.rows("SELECT count(*) FROM function_nodes"), Rows{{"0"}});
    // Puts back the dropped table and keeps the other one, so the retry with key 1 would clash
    // here if the function row had survived.
    project.initialize();
    EXPECT_TRUE(project.call("create_initial_node", root).ok);
  }
}

TEST(NodeCreation, AHeldLockFailsCleanlyAfterTheBusyTimeout) {
  NodesProject project;
  project.initialize();
  project.add_step(5, "1", "a");
  auto holder = project.open();
  holder.execute("BEGIN EXCLUSIVE");

  auto started = std::chrono::steady_clock::now();
  // send returns a call number without waiting, so this creation is still pending while the update
  // blocks on the same lock. wait collects its answer afterwards.
  auto creation = project.send("create_initial_node", {{"nodeId", "1"}, {"nodeName", "Root"}});
  auto update =
      project.call("update_node_values", {{"updateColumn", "comment"}, {"updateValue", "x"}, {"nodeId", "5"}});
  auto created = project.app().wait(creation);
  // Only a lower bound, since a slow machine may take longer: an immediate refusal would end far
  // below 4500 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4500));
  EXPECT_EQ(update.error, "database is locked");
  EXPECT_EQ(created.error, "database is locked");

  holder.execute("ROLLBACK");
  EXPECT_EQ(project.rows("SELECT count(*) FROM function_nodes"), Rows{{"0"}});
  EXPECT_EQ(project.rows("SELECT comment FROM test_step_nodes"), Rows{{""}});
}

TEST(NodeCreation, ConcurrentWritersNeverLoseAnAnsweredWrite) {
  NodesProject project;
  project.initialize();
  constexpr int writes = 24;
  for (int i = 1; i <= writes; ++i) project.add_step(i, "0", "s");

  std::map<std::uint64_t, std::string> creations;
  std::map<int, kestrafin::testing::CallResult> updates;
  for (int i = 1; i <= writes; ++i) {
    // The creation is not waited for, so it can compete for the lock with the update that follows
    // and with creations of earlier rounds.
    creations[project.send("create_functions", {{"fnId", "f" + std::to_string(i)}, {"fnName", ""}})] =
        "f" + std::to_string(i);
    updates[i] = project.call(
        "update_node_values",
        {{"updateColumn", "comment"}, {"updateValue", "c" + std::to_string(i)}, {"nodeId", std::to_string(i)}});
  }
  int created_rows = 0;
  for (const auto& [call, key] : creations) {
    auto result = project.app().wait(call);
    if (!result.ok) {
      EXPECT_EQ(result.error, "database is locked");
      continue;
    }
    ++created_rows;
    // dump turns the numeric id into digits for the query. The row must hold the key sent with
    // this very call, so answers mixed up between calls fail here.
    EXPECT_EQ(project.rows("SELECT node_id FROM function_nodes WHERE id = " + result.value.dump()), Rows{{key}});
  }
  // Catches the opposite case: a creation answered as locked that still left its row.
  EXPECT_EQ(project.rows("SELECT count(*) FROM function_nodes"), Rows{{std::to_string(created_rows)}});
  for (const auto& [step, result] : updates) {
    auto comment = project.rows("SELECT comment FROM test_step_nodes WHERE id = " + std::to_string(step));
    if (result.ok) {
      EXPECT_EQ(comment, Rows{{"c" + std::to_string(step)}});
    } else {
      EXPECT_EQ(result.error, "database is locked");
      EXPECT_EQ(comment, Rows{{""}});
    }
  }
}

}  // namespace
}  // namespace kestrafin::project
