// The node graph in the real program under Xvfb, driven over WebDriver: a fresh project shows its
// Root step; steps added, inserted and deleted on screen are exactly the rows of the project's
// database.db (read with the sqlite3 tool) and are drawn the same after a restart; a 50-step
// graph is laid out on screen. Every outside address of the program points at a stand-in
// service on 127.0.0.1. Screenshots go into the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <thread>

#include "e2e_support.hpp"

namespace kestrafin::web::testing {
namespace {

namespace fs = std::filesystem;

class Graph : public EndToEnd {
 protected:
  static void SetUpTestSuite() {
    set_up_signed_in_program("web-graph-webdriver.log", [](httplib::Server& server) {
      server.Get(".*", [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
    });
  }
  static void TearDownTestSuite() { tear_down_program(); }

  // Starts the program on `project`, signed in, and opens its graph.
  static void open_graph(const fs::path& project) {
    write_user_preferences(project);
    ASSERT_NO_FATAL_FAILURE(start_signed_in("[data-screen=workspace] .activity button[data-section=graph]"));
    click(".activity button[data-section=graph]");
    ASSERT_TRUE(waits_for("graph_ready"));
  }

  // "id|parent|label" of every step drawn, and "source->target" of every edge drawn, by id,
  // once the canvas has drawn the edges of the steps it shows.
  static std::string drawn(int edges_expected) {
    EXPECT_TRUE(waits_for("graph_edges_drawn", Json::array({edges_expected}), std::chrono::seconds(15)));
    return run("graph_drawn").get<std::string>();
  }

  // The same picture from the database rows.
  static std::string stored(const fs::path& project) {
    auto rows = sqlite(project / "database.db",
                       "SELECT t.id || '|' || t.parent_id || '|' || f.label FROM test_step_nodes t"
                       " JOIN function_nodes f ON f.node_id = t.function_node_id ORDER BY t.id");
    auto edges = sqlite(project / "database.db",
                        "SELECT group_concat(e, ',') FROM (SELECT parent_id || '->' || id AS e FROM test_step_nodes"
                        " WHERE parent_id IN (SELECT id FROM test_step_nodes) ORDER BY e)");
    while (!rows.empty() && rows.back() == '\n') rows.pop_back();
    while (!edges.empty() && edges.back() == '\n') edges.pop_back();
    return rows + "\n" + edges;
  }

  // Clicks a step, then a toolbar button, and waits for the back end's answers to be drawn.
  static void act(const std::string& step_id, const std::string& button) {
    click(".graph-step[data-step-id='" + step_id + "']");
    ASSERT_TRUE(shows(".graph-step.selected[data-step-id='" + step_id + "']", std::chrono::seconds(5)));
    press_button(button, ".graph-toolbar button");
    ASSERT_TRUE(gone(".graph-view[data-busy]"));
  }

  static std::string selected() { return run("graph_selected").get<std::string>(); }

  // The canvas settles its layout after the frame is painted.
  static void screenshot(const std::string& name) { EndToEnd::screenshot(name, std::chrono::milliseconds(700)); }
};

TEST_F(Graph, StepsEditedOnScreenAreTheDatabaseRowsAndSurviveARestart) {
  auto project = home->path() / "fresh";
  fs::create_directories(project);
  open_graph(project);
  ASSERT_TRUE(shows(".graph-step[data-step-id='1']"));
  EXPECT_EQ(drawn(0), "1|0|Root\n");
  EXPECT_EQ(stored(project), "1|0|Root\n");

  // Three steps, each under the one added before it.
  act("1", "Add step");
  auto a = selected();
  act(a, "Add step");
  auto b = selected();
  act(b, "Add step");
  auto c = selected();
  ASSERT_EQ(count_of(".graph-step"), 4);
  // One between b and c, then b, now in the middle, goes.
  act(c, "Insert above");
  auto m = selected();
  EXPECT_EQ(run("graph_parent", Json::array({c})), m);
  act(b, "Delete");
  EXPECT_EQ(count_of(".graph-step"), 4);
  EXPECT_EQ(count_of(".graph-errors"), 0);

  // Rows by step id: what is left is Root -> a -> m -> c.
  std::vector<std::pair<int, std::string>> rows = {{1, "1|0|Root\n"},
                                                   {std::stoi(a), a + "|1|\n"},
                                                   {std::stoi(m), m + "|" + a + "|\n"},
                                                   {std::stoi(c), c + "|" + m + "|\n"}};
  std::sort(rows.begin(), rows.end());
  std::string expected;
  for (const auto& row : rows) expected += row.second;
  auto sorted_edges = std::vector<std::string>{"1->" + a, a + "->" + m, m + "->" + c};
  std::sort(sorted_edges.begin(), sorted_edges.end());
  const std::string expected_edges = sorted_edges[0] + "," + sorted_edges[1] + "," + sorted_edges[2];
  EXPECT_EQ(drawn(3), expected + expected_edges);
  EXPECT_EQ(stored(project), expected + expected_edges);
  EXPECT_EQ(sqlite(project / "database.db", "SELECT count(*) FROM function_nodes"), "4\n")
      << "the deleted step's function node is gone too";
  screenshot("web-graph-edited.png");

  driver->delete_session();
  open_graph(project);
  ASSERT_TRUE(shows(".graph-step[data-step-id='" + c + "']"));
  EXPECT_EQ(drawn(3), expected + expected_edges);
}

TEST_F(Graph, AFiftyStepGraphIsLaidOutWithoutOverlaps) {
  auto project = home->path() / "large";
  fs::create_directories(project);
  std::string sql = kSchema;
  const char* const names[] = {"Open shop", "Search item", "Add to cart", "Check out", "Pay by card", "Sign in"};
  for (int id = 1; id <= 50; ++id) {
    std::string key = id == 1 ? "1" : "k" + std::to_string(id);
    std::string label = id == 1 ? "Root" : std::string(names[id % 6]) + " " + std::to_string(id);
    std::string file_path = id % 4 == 0 ? "shop > Cart > " + std::string(names[id % 6]) : "";
    // Flows of a few steps each, every sixth one branching off an earlier step.
    int parent_id = id <= 2 ? 1 : (id % 6 == 0 ? (id * 7) % (id - 1) + 1 : id - 1);
    std::string parent = id == 1 ? "0" : std::to_string(parent_id);
    sql += "INSERT INTO function_nodes (node_id, label, file_path, status, function_arguments) VALUES ('" + key +
           "', '" + label + "', '" + file_path + "', '" + (file_path.empty() && id != 1 ? "0" : "1") + "', '[]');";
    sql += "INSERT INTO test_step_nodes (id, parent_id, function_node_id, test_case_path, comment) VALUES (" +
           std::to_string(id) + ", '" + parent + "', '" + key + "', '', '" + (id % 9 == 0 ? "flaky" : "") + "');";
  }
  sqlite(project / "database.db", sql);

  open_graph(project);
  ASSERT_TRUE(waits_for("graph_steps_drawn", Json::array({50}), std::chrono::seconds(15)));
  // No two boxes share screen space, and the overview map is there for a graph this size.
  auto overlapping = run("graph_overlapping_steps");
  EXPECT_EQ(overlapping, 0);
  EXPECT_TRUE(shows(".react-flow__minimap"));
  screenshot("web-graph-50.png");
  click(".graph-step[data-step-id='8']");
  ASSERT_TRUE(shows(".graph-details"));
  EXPECT_EQ(value_of(".graph-details input[placeholder]"), "shop > Cart > Add to cart");
}

TEST_F(Graph, APathBecomesATestCaseAndABoundFunctionOpensInItsPage) {
  auto project = home->path() / "paths";
  write_file(project / "page" / "shop" / "Cart.page.zelt",
             ">>summary: Cart\n\n==search;CSS;#q;Input;[];[];[];;==\n\n\n"
             "^^open()\n\t--Open URL-- [[http://127.0.0.1:9/cart]] \n^^\n\n"
             "^^add(item:text)\n\t--Input value-- ::item:: --into-- {{search}} \n^^\n");
  sqlite(project / "database.db",
         std::string(kSchema) +
             "INSERT INTO function_nodes (node_id, label, file_path, status, function_arguments) VALUES "
             "('1', 'Root', '', '1', '[]'), ('k2', 'open', 'shop > Cart > open', '1', '[]'),"
             " ('k3', 'Pay', '', '0', '[]'),"
             " ('k4', 'add', 'shop > Cart > add', '1', '[{\"name\":\"item\",\"type\":\"text\",\"value\":\"socks\"}]');"
             "INSERT INTO test_step_nodes (id, parent_id, function_node_id, test_case_path, comment) VALUES "
             "(1, '0', '1', '', ''), (2, '1', 'k2', '', ''), (3, '2', 'k3', '', ''), (4, '3', 'k4', '', '');");
  open_graph(project);
  click(".graph-step[data-step-id='4']");
  ASSERT_TRUE(shows(".graph-generate"));
  fill(".graph-generate input", "checkout/buy socks");
  press_button("Generate test case", ".graph-generate button");
  ASSERT_TRUE(shows(".graph-step[data-step-id='4'] [aria-label='Has a test case']"));
  EXPECT_EQ(read_file(project / "test" / "checkout" / "buy socks.web.tc.zelt"),
            ">>testDataType: NONE\n>>summary: open \u2192 Pay \u2192 add\n>>tags: \n>>feature: \n>>ticketUrl: \n"
            ">>testCaseId: \n>>importSource: \n>>priority: \n>>aiRequestId: \n\n\n"
            "__shop > Cart > open__ \n# Pay: not bound to a function \n__shop > Cart > add__ (([[socks]])) \n\n");
  EXPECT_EQ(sqlite(project / "database.db", "SELECT test_case_path FROM test_step_nodes WHERE id = 4"),
            "checkout > buy socks.web.tc.zelt\n");
  screenshot("web-graph-test-case.png");

  press_button("Open function", ".graph-details button");
  ASSERT_TRUE(shows("[data-editor=page] [data-function='add'].revealed"));
  EXPECT_EQ(run("shows", Json::array({"[data-function=\"open\"].revealed"})), false);
  screenshot("web-graph-open-function.png");
}

}  // namespace
}  // namespace kestrafin::web::testing
