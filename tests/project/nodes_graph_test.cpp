// Reading and changing the node graph through the commands: replies, stored rows, the
// texts of every refusal and the lines the caller-error cases write to standard output.

#include <gtest/gtest.h>

#include "nodes_support.hpp"
#include "project/node_function_utils.hpp"

namespace kestrafin::project {
namespace {

using test::NodesProject;
using test::Rows;

// Runs a command while capturing standard output.
struct Captured {
  kestrafin::testing::CallResult result;
  std::string out;
};
// The command has to be answered before the capture ends, or its lines would be missed. Braces
// evaluate from left to right, so the result is moved out first and the capture is read second.
Captured call_capturing(NodesProject& project, const std::string& command, Json args) {
  ::testing::internal::CaptureStdout();
  auto result = project.call(command, std::move(args));
  return {std::move(result), ::testing::internal::GetCapturedStdout()};
}

TEST(NodeQueries, NewProjectAnswersEmptyGraphThenTheRootAfterItsCreation) {
  NodesProject project;
  // No initialize_db comes first, so reading the graph must cope with a folder that has no tables
  // yet and answer an empty array, not an error.
  auto nodes = project.call("initial_nodes");
  ASSERT_TRUE(nodes.ok) << nodes.error;
  EXPECT_EQ(nodes.value, Json::array());
  EXPECT_EQ(project.call("initial_edges").value, Json::array());

  ASSERT_TRUE(project.call("create_initial_node", {{"nodeId", "1"}, {"nodeName", "Root"}}).ok);
  // Numeric row ids leave the graph as strings, and data joins both rows: label and status come
  // from the function node, parent_id and comment from the step.
  EXPECT_EQ(project.call("initial_nodes").value.dump(),
            R"([{"id":"1","type":"initialNode","position":{"x":0,"y":0},"data":{"id":"1","label":"Root",)"
            R"("fn_id":"1","node_id":"1","parent_id":"0","status":"1","file_path":"","function_arguments":[],)"
            R"("test_case_path":"","comment":""}}])");
  // The root's parent is 0, which no node carries, so the edge list holds an edge whose source is
  // not in the node list.
  EXPECT_EQ(project.call("initial_edges").value.dump(), R"([{"id":"0->1","source":"0","target":"1"}])");
}

TEST(NodeQueries, NodesFollowTheJoinAndEdgesEveryStep) {
  NodesProject project;
  project.initialize();
  project.add_function("a", "p > f");
  project.add_function("b", "p > g");
  project.add_step(1, "x y", "b");  // the step with id 1 is the initial node, whatever it uses
  project.add_step(5, "1", "a");
  project.add_step(6, "1", "a");     // a function node used twice gives two nodes
  project.add_step(7, "5", "gone");  // its function node was deleted: an edge, no node
  auto nodes = project.call("initial_nodes").value;
  // Four steps give three nodes but four edges: a node needs both a step and its function node,
  // while edges are built from the steps alone.
  ASSERT_EQ(nodes.size(), 3u);
  std::vector<std::string> described;
  for (const auto& node : nodes) {
    described.push_back(node["id"].get<std::string>() + ":" + node["type"].get<std::string>() + ":" +
                        node["data"]["node_id"].get<std::string>() + ":" + node["data"]["fn_id"].get<std::string>());
  }
  // The nodes are sorted before comparing, so this test does not pin the order in which the join
  // returns them. The edges below are compared as they come.
  std::sort(described.begin(), described.end());
  EXPECT_EQ(described, (std::vector<std::string>{"1:initialNode:b:2", "5:customNode:a:1", "6:customNode:a:1"}));

  auto edges = project.call("initial_edges").value;
  EXPECT_EQ(edges, Json::parse(R"([{"id":"x y->1","source":"x y","target":"1"},{"id":"1->5","source":"1","target":"5"},
                                   {"id":"1->6","source":"1","target":"6"},{"id":"5->7","source":"5","target":"7"}])"));
}

TEST(NodeQueries, UnreadableRowsFailTheGraphButNotTheFunctionLists) {
  struct Case {
    // An SQL statement run on a project of one function node and one step. The column numbers in
    // the errors fit a count from 0 across both records: the six function columns take 0 to 5, the
    // step id 6, parent_id 7 and comment 10.
    const char* corruption;
    const char* nodes_error;
  };
  // clang-format off
  const Case cases[] = {
      {"UPDATE function_nodes SET function_arguments = 'not json'", "the argument list of function node 1 is not a JSON array"},
      {"UPDATE function_nodes SET function_arguments = '{}'", "the argument list of function node 1 is not a JSON array"},
      {"UPDATE test_step_nodes SET parent_id = NULL", "column 7 (parent_id) holds NULL, expected text"},
      {"UPDATE test_step_nodes SET comment = x'00'", "column 10 (comment) holds a blob, expected text"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.corruption);
    NodesProject project;
    project.initialize();
    project.add_function("a", "p > f");
    project.add_step(1, "0", "a");
    project.execute(c.corruption);
    auto nodes = project.call("initial_nodes");
    EXPECT_FALSE(nodes.ok);
    EXPECT_EQ(nodes.error, c.nodes_error);
    auto found = project.call("find_functions", {{"name", "p > f"}});
    ASSERT_TRUE(found.ok);
    ASSERT_EQ(found.value.size(), 1u);
    // An argument list that cannot be read is shown as empty instead of failing the lookup. In the
    // two step cases the stored list is [] anyway.
    EXPECT_EQ(found.value[0]["function_arguments"], Json::array());
  }
}

TEST(NodeQueries, FindFunctionsMatchesExactlyAndPagesByLiteralPrefix) {
  NodesProject project;
  project.initialize();
  // Near misses around login: another case, a longer word, no " > " at all, a percent sign or
  // underscore where a LIKE pattern would see a wildcard, and login in the middle of the path.
  const char* bound[] = {"login > submit",  "login > open", "login_old > submit",
                         "LoginX > submit", "login% > x",   "LOGIN > submit",
                         "loginpage",       "login",        "other > login > submit"};
  int key = 0;
  for (const char* file_path : bound) project.add_function(std::to_string(++key), file_path);

  auto keys = [&](const char* command, Json args) {
    std::vector<std::string> found;
    auto result = project.call(command, std::move(args));
    EXPECT_TRUE(result.ok);
    for (const auto& node : result.value) found.push_back(node["file_path"].get<std::string>());
    return found;
  };
  EXPECT_EQ(keys("find_functions", {{"name", "login > submit"}}), std::vector<std::string>{"login > submit"});
  EXPECT_EQ(keys("find_functions", {{"name", "LOGIN > SUBMIT"}}), std::vector<std::string>{});
  // Only two of the nine match: the given name must be at the start and be followed by " > ",
  // which rules out "login" itself, "loginpage" and "login_old > submit".
  EXPECT_EQ(keys("find_functions_in_files", {{"filePath", "login"}}),
            (std::vector<std::string>{"login > submit", "login > open"}));
  // As a wildcard, login% would also find login > submit and login_old > submit; in the next check
  // log_n would match login.
  EXPECT_EQ(keys("find_functions_in_files", {{"filePath", "login%"}}), std::vector<std::string>{"login% > x"});
  EXPECT_EQ(keys("find_functions_in_files", {{"filePath", "log_n"}}), std::vector<std::string>{});
  EXPECT_EQ(keys("find_functions_in_files", {{"filePath", "' OR 1=1 --"}}), std::vector<std::string>{});

  // The interface renames a page by updating every node found: the neighbours stay.
  for (const auto& node : project.call("find_functions_in_files", {{"filePath", "login"}}).value) {
    ASSERT_TRUE(
        project.call("update_fnnodes_by_id", {{"updatedParams", {{"fn_id", node["id"]}, {"file_path", ""}}}}).ok);
  }
  EXPECT_EQ(project.rows("SELECT file_path FROM function_nodes WHERE file_path <> '' ORDER BY id"),
            (Rows{{"login_old > submit"},
                  {"LoginX > submit"},
                  {"login% > x"},
                  {"LOGIN > submit"},
                  {"loginpage"},
                  {"login"},
                  {"other > login > submit"}}));
}

TEST(NodeUpdates, CreateAndDeleteNodes) {
  NodesProject project;
  project.initialize();
  // No function node a exists yet: a step may name a key that is not stored, and the same key
  // twice makes two steps with ids 1 and 2.
  auto first = project.call("create_nodes", {{"nodeId", "a"}, {"parentId", "1"}});
  auto second = project.call("create_nodes", {{"nodeId", "a"}, {"parentId", "1"}});
  ASSERT_TRUE(first.ok && second.ok);
  EXPECT_EQ(first.value, 1);
  EXPECT_EQ(second.value, 2);
  project.add_function("a", "");
  project.add_function("b", "");
  ASSERT_TRUE(project.call("create_nodes", {{"nodeId", "b"}, {"parentId", "2"}}).ok);

  // The id given here is the function node's key and not a step's id. Steps 1 and 2 go; step 3
  // keeps parent 2 although that step no longer exists, so the deletion does not cascade to
  // children.
  EXPECT_TRUE(project.call("delete_nodes", {{"id", "a"}}).ok);  // every step of function node a
  EXPECT_EQ(project.rows("SELECT id, parent_id, function_node_id, test_case_path, comment FROM test_step_nodes"),
            (Rows{{"3", "2", "b", "", ""}}));
  EXPECT_TRUE(project.call("delete_functions", {{"id", "b"}}).ok);  // its steps stay
  EXPECT_EQ(project.rows("SELECT node_id FROM function_nodes"), Rows{{"a"}});
  EXPECT_EQ(project.rows("SELECT count(*) FROM test_step_nodes"), Rows{{"1"}});
}

TEST(NodeUpdates, StatementFailuresAreAnsweredNotDropped) {
  NodesProject project;
  // Creating some table makes the file exist, so the open succeeds and the failure comes from the
  // statement itself. The commands below do not create the node tables on their own.
  project.execute("CREATE TABLE unrelated (x)");  // a database without the node tables
  const std::pair<const char*, Json> calls[] = {
      {"create_nodes", {{"nodeId", "a"}, {"parentId", "1"}}},
      {"delete_nodes", {{"id", "a"}}},
      {"update_test_case_path", {{"newValue", ""}, {"nodeId", "a"}}},
      {"update_node_values", {{"updateColumn", "comment"}, {"updateValue", "x"}, {"nodeId", "1"}}},
      {"update_node_parent_ids", {{"parentId", "1"}, {"changeIds", {"2"}}}},
  };
  for (const auto& [command, args] : calls) {
    auto result = project.call(command, args);
    EXPECT_FALSE(result.ok) << command;
    EXPECT_EQ(result.error, "no such table: test_step_nodes") << command;
  }
  for (const auto& [command, args] : std::vector<std::pair<const char*, Json>>{
           {"delete_functions", {{"id", "a"}}},
           {"update_fnnodes_by_id", {{"updatedParams", {{"fn_id", 1}, {"label", "x"}}}}}}) {
    auto result = project.call(command, args);
    EXPECT_EQ(result.error, "no such table: function_nodes") << command;
  }
  // A value the column cannot take is a failure as well.
  project.initialize();
  project.add_step(3, "1", "a");
  // id is an accepted column, so the refusal comes from SQLite: an integer primary key takes no
  // text that is not a number. nodeId itself is valid here.
  auto bad_id = project.call("update_node_values", {{"updateColumn", "id"}, {"updateValue", "x"}, {"nodeId", "3"}});
  EXPECT_EQ(bad_id.error, "datatype mismatch");
}

// A character is checked as a digit before the number grows, and the range is checked as it grows.
// A run of nines passes INT64_MAX at the nineteenth digit, so the x behind it is not reached; in
// the last case the number before the x still fits, so the x is reported.
TEST(NodeUpdates, IntegerReadingFollowsTheLeftToRightRule) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
    const char* error;
  };
  // INT64_MIN has no positive counterpart in 64 bits, so the minus sign has to count while the
  // digits are read, not be applied at the end.
  const Case cases[] = {
      {"12", 12, ""},
      {"+7", 7, ""},
      {"007", 7, ""},
      {"-1", -1, ""},
      {"9223372036854775807", INT64_MAX, ""},
      {"-9223372036854775808", INT64_MIN, ""},
      {"", {}, "cannot parse integer from empty string"},
      {"+", {}, "invalid digit found in string"},
      {"-", {}, "invalid digit found in string"},
      {"12a", {}, "invalid digit found in string"},
      {" 1", {}, "invalid digit found in string"},
      {"1 ", {}, "invalid digit found in string"},
      {"+-1", {}, "invalid digit found in string"},
      {"1.0", {}, "invalid digit found in string"},
      {"9223372036854775808", {}, "number too large to fit in target type"},
      {"-9223372036854775809", {}, "number too small to fit in target type"},
      {"99999999999999999999x", {}, "number too large to fit in target type"},
      {"-99999999999999999999x", {}, "number too small to fit in target type"},
      {"1000000000000000000x", {}, "invalid digit found in string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_i64(c.text);
    if (c.value) {
      ASSERT_TRUE(parsed) << parsed.error().message;
      EXPECT_EQ(*parsed, *c.value);
    } else {
      ASSERT_FALSE(parsed) << *parsed;
      EXPECT_EQ(parsed.error().message, c.error);
    }
  }
}

TEST(NodeUpdates, UpdateNodeValuesSetsOneAllowedColumnOfOneStep) {
  NodesProject project;
  project.initialize();
  project.add_step(12, "1", "a");
  project.add_step(13, "1", "a");
  auto set = [&](const std::string& column, const std::string& value, const std::string& id) {
    return call_capturing(project, "update_node_values",
                          {{"updateColumn", column}, {"updateValue", value}, {"nodeId", id}});
  };
  auto comments = [&] { return project.rows("SELECT comment, test_case_path FROM test_step_nodes ORDER BY id"); };

  EXPECT_TRUE(set("comment", "first", "12").result.ok);
  EXPECT_TRUE(set("test_case_path", "smoke > a", "+13").result.ok);
  EXPECT_EQ(comments(), (Rows{{"first", ""}, {"", "smoke > a"}}));
  // A well-formed id that matches no step is no error: zero rows change and the reply is null.
  auto none = set("comment", "x", "-1");
  EXPECT_TRUE(none.result.ok && none.result.value.is_null());

  auto bad_id = set("comment", "x", "12a");
  EXPECT_EQ(bad_id.result.error, "invalid digit found in string");
  EXPECT_EQ(set("comment", "x", "").result.error, "cannot parse integer from empty string");

  // A column name cannot be bound as an SQL parameter, so it has to equal an allowed name exactly.
  // A plural, a capital, a trailing space and pieces of SQL are refused alike.
  for (const std::string column : {"comments", "Comment", "comment ", "comment = 'x', parent_id",
                                   "comment = ?1; DROP TABLE test_step_nodes; --"}) {
    auto refused = set(column, "x", "12");
    // Unlike a bad id, a refused column is answered with success and null; the line on standard
    // output is the only sign of it.
    EXPECT_TRUE(refused.result.ok && refused.result.value.is_null()) << column;
    EXPECT_EQ(refused.out, "Invalid column name: " + column + "\n");
  }
  EXPECT_EQ(comments(), (Rows{{"first", ""}, {"", "smoke > a"}}));

  // The open comes first: a bad project folder outranks a bad id.
  auto both = project.app().call(
      "update_node_values",
      {{"projPath", project.path() + "/missing"}, {"updateColumn", "comment"}, {"updateValue", "x"}, {"nodeId", "x"}});
  EXPECT_EQ(both.error, "unable to open database file: " + project.path() + "/missing/./database.db");
}

TEST(NodeUpdates, UpdateFunctionNodeByIdSetsAllowedColumnsOnly) {
  NodesProject project;
  project.initialize();
  // Row ids follow the insert order, so key c is row 3, the one changed below; a and b are there
  // to catch a statement that reaches too far.
  for (const char* key : {"a", "b", "c"}) project.add_function(key, "p > f", "old");
  auto row3 = [&] {
    return project.rows(
        "SELECT node_id, label, file_path, status, function_arguments "
        "FROM function_nodes WHERE id = 3");
  };
  const Rows untouched{{"c", "old", "p > f", "1", "[]"}};
  auto update = [&](Json params) {
    return call_capturing(project, "update_fnnodes_by_id", {{"updatedParams", params}});
  };

  auto no_id = update(Json::object());
  EXPECT_TRUE(no_id.result.ok && no_id.result.value.is_null());
  EXPECT_EQ(no_id.out, "No id is provided\n");
  EXPECT_EQ(update({{"label", "x"}}).out, "No id is provided\n");
  EXPECT_TRUE(update({{"fn_id", 3}}).result.ok);
  // SQLite would convert a plain bound text 3 to a number when comparing it with an integer id, so
  // the string must not reach the query in that form.
  EXPECT_TRUE(update({{"fn_id", "3"}, {"label", "quoted ids match nothing"}}).result.ok);
  EXPECT_EQ(row3(), untouched);

  for (const char* bad_key : {"id", "comment", "label = 'x' --", "Label"}) {
    // label is valid and still must not be written: one bad key refuses the whole update. id is
    // refused here although update_node_values accepts it as a column.
    auto refused = update({{"fn_id", 3}, {"label", "new"}, {bad_key, "x"}});
    EXPECT_TRUE(refused.result.ok && refused.result.value.is_null());
    EXPECT_EQ(refused.out, std::string("Invalid column name: ") + bad_key + "\n");
  }
  EXPECT_EQ(row3(), untouched);

  // fn_id sits between other keys, so its place does not matter. The number 0 and the empty array
  // are stored as the texts 0 and [].
  auto applied = update(Json::parse(
      R"({"status": 0, "fn_id": 3, "file_path": "", "function_arguments": [], "label": "Open", "node_id": "c2"})"));
  EXPECT_TRUE(applied.result.ok);
  EXPECT_EQ(applied.out, "");
  EXPECT_EQ(row3(), (Rows{{"c2", "Open", "", "0", "[]"}}));
  EXPECT_EQ(project.rows("SELECT label FROM function_nodes WHERE id <> 3"), (Rows{{"old"}, {"old"}}));

  // Renaming onto an existing key breaks the unique constraint: answered, row unchanged.
  auto clash = update({{"fn_id", 3}, {"node_id", "a"}});
  EXPECT_EQ(clash.result.error, "UNIQUE constraint failed: function_nodes.node_id");
}

TEST(NodeUpdates, JsonValuesBecomeStoredTexts) {
  // Strings lose their quotes and escapes; other values are stored as compact JSON with the member
  // order kept. JSON null becomes the four-letter text null and not an SQL NULL.
  const std::pair<const char*, const char*> cases[] = {
      {"null", "null"},
      {"true", "true"},
      {"false", "false"},
      {"0", "0"},
      {"-12", "-12"},
      {"1.5", "1.5"},
      {R"("a \"b\"")", R"(a "b")"},
      {"[]", "[]"},
      {R"([ {"b": 1, "a": [null]} ])", R"([{"b":1,"a":[null]}])"},
      {"{}", "{}"},
  };
  for (const auto& [json, text] : cases) EXPECT_EQ(json_value_to_sql_text(Json::parse(json)), text) << json;
}

TEST(NodeUpdates, TestCasePathsAndParentsChangeByTheirKeys) {
  NodesProject project;
  project.initialize();
  project.add_step(2, "1", "a");
  project.add_step(3, "1", "a");
  project.add_step(4, "1", "b");
  project.execute("UPDATE test_step_nodes SET test_case_path = 'old'");
  // nodeId is the function node's key here, unlike in update_node_values, so both steps of a
  // change at once.
  EXPECT_TRUE(project.call("update_test_case_path", {{"newValue", ""}, {"nodeId", "a"}}).ok);
  EXPECT_EQ(project.rows("SELECT test_case_path FROM test_step_nodes ORDER BY id"), (Rows{{""}, {""}, {"old"}}));

  auto parents = [&] { return project.rows("SELECT parent_id FROM test_step_nodes ORDER BY id"); };
  // The valid 2 comes first and still must not be applied: one bad id refuses the whole list, as
  // the unchanged parents below show.
  auto refused = project.call("update_node_parent_ids", {{"parentId", "9"}, {"changeIds", {"2", "x"}}});
  EXPECT_EQ(refused.error, "invalid digit found in string");
  EXPECT_TRUE(project.call("update_node_parent_ids", {{"parentId", "9"}, {"changeIds", Json::array()}}).ok);
  EXPECT_EQ(parents(), (Rows{{"1"}, {"1"}, {"1"}}));
  // +2 and 004 are read as the numbers 2 and 4; step 3 is not listed and keeps its parent.
  EXPECT_TRUE(project.call("update_node_parent_ids", {{"parentId", "9"}, {"changeIds", {"+2", "004"}}}).ok);
  EXPECT_EQ(parents(), (Rows{{"9"}, {"1"}, {"9"}}));

  // Ids are read before the open is looked at.
  auto missing = project.path() + "/missing";
  // Both the folder and the second id are bad, and the id is what gets reported.
  // update_node_values answers such a pair the other way round.
  EXPECT_EQ(project.app()
                .call("update_node_parent_ids", {{"projPath", missing}, {"parentId", "1"}, {"changeIds", {"1", ""}}})
                .error,
            "cannot parse integer from empty string");
  EXPECT_EQ(project.app()
                .call("update_node_parent_ids", {{"projPath", missing}, {"parentId", "1"}, {"changeIds", {"1"}}})
                .error,
            "unable to open database file: " + missing + "/./database.db");
}

}  // namespace
}  // namespace kestrafin::project
