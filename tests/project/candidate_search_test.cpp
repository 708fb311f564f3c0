// Proposing existing functions for a run of test steps, through the command.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_test_files.hpp"
#include "project/function_trie.hpp"
#include "support/test_app.hpp"

namespace kestrafin::project {
namespace {

using kestrafin::testing::TempDir;
using kestrafin::testing::TestApp;
using namespace kestrafin::project::testing;

// With pages left null the search covers the pages found under the project; an array limits it to
// the listed files.
Json candidates_args(const TempDir& project, const std::vector<std::string>& steps, Json pages = nullptr) {
  return Json{{"projPath", project.path().string()},
              {"testSteps", steps},
              {"syntaxPatterns", step_patterns_json()},
              {"testCaseType", "web"},
              {"pages", std::move(pages)}};
}

// The proposals of a successful call as (name, start, end) rows.
struct Row {
  std::string name;
  std::uint64_t start;
  std::uint64_t end;
  bool operator==(const Row&) const = default;
};

// Lets a failed comparison print rows as half-open ranges, such as "P > x [1, 2)".
std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << row.name << " [" << row.start << ", " << row.end << ")";
}

std::vector<Row> candidates(TestApp& app, const TempDir& project, const std::vector<std::string>& steps) {
  auto result = app.call("get_candidate_fns", candidates_args(project, steps));
  // EXPECT is used because ASSERT returns without a value, which does not compile in a function
  // that returns rows.
  EXPECT_TRUE(result.ok) << result.error;
  std::vector<Row> rows;
  for (const auto& proposal : result.value) {
    rows.push_back({proposal["funcName"], proposal["startIdx"], proposal["endIdx"]});
  }
  return rows;
}

TEST(CandidateSearch, WorkedExample) {
  TestApp app;
  TempDir project;
  // The first function has three steps. The second opens a page and calls the first, which makes
  // four: open, type, type, click. Against the five test steps it covers 1 to 4, reported as 1 and
  // 5, and the callee alone covers 2 to 4, reported as 2 and 5. The last step, "x", belongs to no
  // function.
  write_file(project / "page/login/LoginPage.page.zelt",
             page_file({function_block("Sign in()", {kType, kType, kClick}),
                        function_block("Visit and sign in(user:string)", {kOpen, "__Sign in__ (([[a]])) "})}));
  auto result = app.call("get_candidate_fns",
                         candidates_args(project, {"open_url", "type_text", "type_text", "click_on_element", "x"}));
  ASSERT_TRUE(result.ok) << result.error;
  const std::string file = (project / "page/login/LoginPage.page.zelt").string();
  // Names are built from the folder below page, the page and the function, without the parameter
  // list. The dependency is stored under the same full name although the call used the short one.
  const Json expected = Json::parse(R"([
    {"startIdx": 1, "endIdx": 5, "funcName": "login > LoginPage > Visit and sign in", "filepath": ")" +
                                    file +
                                    R"(", "dependencies": ["login > LoginPage > Sign in"]},
    {"startIdx": 2, "endIdx": 5, "funcName": "login > LoginPage > Sign in", "filepath": ")" +
                                    file + R"(", "dependencies": []}])");
  EXPECT_EQ(result.value, expected);
  // Key order is part of the reply.
  EXPECT_EQ(result.value.dump().find("\"startIdx\""), 2u);
  // Positions in the dumped text are compared, since looking members up by key would not show
  // their order.
  EXPECT_LT(result.value[0].dump().find("endIdx"), result.value[0].dump().find("funcName"));
  EXPECT_LT(result.value[0].dump().find("filepath"), result.value[0].dump().find("dependencies"));
}

TEST(CandidateSearch, ProposalOrderAndRepeats) {
  TestApp app;
  TempDir project;
  write_file(project / "page/P.page.zelt",
             page_file({function_block("x()", {kOpen}), function_block("xy()", {kOpen, kClick}),
                        function_block("xyAgain()", {kOpen, kClick}), function_block("yz()", {kClick, kType})}));
  // Shorter runs come first for the same start, and functions with the same steps are all
  // proposed, in the order they have in the file.
  EXPECT_EQ(candidates(app, project, {"open_url", "click_on_element"}),
            (std::vector<Row>{{"P > x", 1, 2}, {"P > xy", 1, 3}, {"P > xyAgain", 1, 3}}));
  // Here click and type at 2 and 3 match yz, and the second open_url brings x back at 4, so one
  // function may be proposed several times.
  EXPECT_EQ(
      candidates(app, project, {"open_url", "click_on_element", "type_text", "open_url"}),
      (std::vector<Row>{{"P > x", 1, 2}, {"P > xy", 1, 3}, {"P > xyAgain", 1, 3}, {"P > yz", 2, 4}, {"P > x", 4, 5}}));
  // Keys compare byte for byte; a test step holding ">" is never a step key.
  EXPECT_TRUE(candidates(app, project, {"Open_url", " open_url", "P > x"}).empty());
  EXPECT_TRUE(candidates(app, project, {}).empty());
}

TEST(CandidateSearch, CallsExpandOrLeaveTheCallerOut) {
  TestApp app;
  TempDir project;
  // A call may use the short name within its page or the full name. twoLeaves becomes click, type,
  // click and outer puts an open before it, four steps in all. The functions from callsMissing
  // down either reach a missing callee or run into a cycle.
  write_file(project / "page/a/Flows.page.zelt",
             page_file({
                 function_block("leaf()", {kClick}),
                 function_block("twoLeaves()", {"__leaf__ ", kType, "__a > Flows > leaf__ "}),
                 function_block("outer()", {kOpen, "__twoLeaves__ "}),
                 function_block("callsMissing()", {kClick, "__a > Gone > f__ "}),
                 function_block("callsCaller()", {"__callsMissing__ "}),
                 function_block("self()", {kClick, "__self__ "}),
                 function_block("ping()", {kClick, "__pong__ "}),
                 function_block("pong()", {kType, "__ping__ "}),
                 function_block("intoCycle()", {"__ping__ "}),
             }));
  auto rows = candidates(app, project, {"open_url", "click_on_element", "type_text", "click_on_element"});
  // Dropping an unresolved call instead of its caller would add rows here: callsMissing and self
  // would shrink to a single click and match at 2 and at 4.
  EXPECT_EQ(rows, (std::vector<Row>{{"a > Flows > outer", 1, 5},
                                    {"a > Flows > leaf", 2, 3},
                                    {"a > Flows > twoLeaves", 2, 5},
                                    {"a > Flows > leaf", 4, 5}}));
  auto result = app.call("get_candidate_fns",
                         candidates_args(project, {"open_url", "click_on_element", "type_text", "click_on_element"}));
  // Only direct calls are listed: outer names twoLeaves but not the leaf below it.
  EXPECT_EQ(result.value[0]["dependencies"], Json::parse(R"(["a > Flows > twoLeaves"])"));
  // Each call has its own entry, so leaf appears twice, and both spellings of the call end up as
  // the full name.
  EXPECT_EQ(result.value[2]["dependencies"], Json::parse(R"(["a > Flows > leaf", "a > Flows > leaf"])"));
}

TEST(CandidateSearch, ListedPagesOnly) {
  TestApp app;
  TempDir project;
  write_file(project / "page/Lib.page.zelt", page_file({function_block("f()", {kClick})}));
  write_file(project / "page/Use.page.zelt",
             page_file({function_block("g()", {kOpen, "__Lib > f__ "}), function_block("h()", {kOpen})}));
  const std::string use = (project / "page/Use.page.zelt").string();
  // Only the calling page is listed. Were Lib scanned anyway, g would expand to open and click and
  // match both test steps.
  auto result =
      app.call("get_candidate_fns", candidates_args(project, {"open_url", "click_on_element"}, Json::array({use})));
  ASSERT_TRUE(result.ok);
  // Without the page that defines f, g cannot be expanded.
  ASSERT_EQ(result.value.size(), 1u);
  EXPECT_EQ(result.value[0]["funcName"], "Use > h");

  // A listed page that does not exist is skipped and gives an empty reply, not an error.
  auto none = app.call("get_candidate_fns", candidates_args(project, {"open_url"}, Json::array({use + ".gone"})));
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.value, Json::array());
}

TEST(CandidateSearch, NeverFails) {
  TestApp app;
  TempDir project;
  write_file(project / "page/P.page.zelt", page_file({function_block("f()", {kOpen})}));
  Json args = candidates_args(project, {"open_url"});
  // Both patterns have an unclosed group and cannot compile as regular expressions; the command
  // must answer with an empty list.
  args["syntaxPatterns"] = Json{{"open_url", "(?<=x"}, {"function", "("}};
  auto result = app.call("get_candidate_fns", args);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.value, Json::array());

  args = candidates_args(project, {"open_url"});
  // A project folder that does not exist gives the same empty reply.
  args["projPath"] = (project / "no such folder").string();
  result = app.call("get_candidate_fns", args);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.value, Json::array());

  // Undecodable arguments are the only failure, and it is the task's own.
  args.erase("testSteps");
  result = app.call("get_candidate_fns", args);
  EXPECT_FALSE(result.ok);
}

// Call graphs that would take 10^10 expanded steps, a chain of 20,000 calls, and a long cycle.
TEST(CandidateSearch, AdversarialCallGraphsStayBounded) {
  TestApp app;
  TempDir project;
  std::vector<std::string> blocks;
  // f0 calls f1 eighteen times, ..., f8 calls f9 eighteen times; f9 is one click.
  for (int level = 0; level < 9; ++level) {
    // Each level multiplies the length by 18: f8 has 18 steps, f7 has 324 and f6 already 5,832,
    // more than the 325 test steps. Expansion has to stop once a function is too long to match.
    std::vector<std::string> calls(18, "__f" + std::to_string(level + 1) + "__ ");
    blocks.push_back(function_block("f" + std::to_string(level) + "()", calls));
  }
  blocks.push_back(function_block("f9()", {kClick}));
  write_file(project / "page/Wide.page.zelt", page_file(blocks));

  // c0 calls c1 ... calls c19999, which types; k0 .. k999 call each other in a ring.
  const int chain = 20000;
  blocks.clear();
  for (int index = 0; index + 1 < chain; ++index) {
    // Each link adds a call but no step, so all 20,000 functions expand to the single typing step
    // at the end. One level of recursion per call would go equally deep.
    blocks.push_back(function_block("c" + std::to_string(index) + "()", {"__c" + std::to_string(index + 1) + "__ "}));
  }
  blocks.push_back(function_block("c" + std::to_string(chain - 1) + "()", {kType}));
  for (int index = 0; index < 1000; ++index) {
    // The remainder closes the ring, with k999 calling k0, so none of these functions has a finite
    // expansion.
    blocks.push_back(function_block("k" + std::to_string(index) + "()",
                                    {kType, "__k" + std::to_string((index + 1) % 1000) + "__ "}));
  }
  write_file(project / "page/Deep.page.zelt", page_file(blocks));

  // 324 clicks take positions 1 to 324, and the one typing step sits at 325.
  std::vector<std::string> steps(18 * 18, "click_on_element");
  steps.push_back("type_text");
  auto result = app.call("get_candidate_fns", candidates_args(project, steps));
  ASSERT_TRUE(result.ok);
  // Runs of 1, 18 and 324 clicks: f9, f8 and f7; everything longer never fits.
  std::size_t f9 = 0, f8 = 0, f7 = 0, chained = 0;
  for (const auto& proposal : result.value) {
    std::string name = proposal["funcName"];
    std::uint64_t length = proposal["endIdx"].get<std::uint64_t>() - proposal["startIdx"].get<std::uint64_t>();
    if (name == "Wide > f9" && length == 1) ++f9;
    if (name == "Wide > f8" && length == 18) ++f8;
    if (name == "Wide > f7" && length == 324) ++f7;
    // The chained functions can match only at the typing step, so the position is checked along
    // with the length.
    if (name.starts_with("Deep > c") && proposal["startIdx"] == 325 && length == 1) ++chained;
  }
  EXPECT_EQ(f9, 324u);
  // A run of 18 clicks can start at positions 1 to 307 of the 324.
  EXPECT_EQ(f8, 324u - 17u);
  EXPECT_EQ(f7, 1u);
  EXPECT_EQ(chained, static_cast<std::size_t>(chain));
  // The total leaves no room for other proposals, which rules out the ring and the levels f0 to
  // f6. It comes to 324 + 307 + 1 + 20,000 = 20,632.
  EXPECT_EQ(result.value.size(), f9 + f8 + f7 + chained);
}

TEST(CandidateSearch, TrieLookup) {
  FunctionTrie trie;
  const std::vector<StepKeyId> ab{1, 2}, abc{1, 2, 3}, b{2};
  // The keys of ab begin those of abc, so one sequence ends on the path of the other, and 12 is
  // later added to the same keys as 10.
  trie.insert(ab, 10);
  trie.insert(abc, 11);
  trie.insert(ab, 12);
  trie.insert(b, 13);
  const std::vector<StepKeyId> keys{1, 2, 3, 4};
  auto found = [&](std::size_t start, std::size_t end) {
    // The range is half-open and counts positions in keys, not key values: 1 to 2 selects the
    // single key 2.
    auto functions = trie.lookup(keys, start, end);
    return std::vector<FunctionId>(functions.begin(), functions.end());
  };
  // Functions with the same keys come back in the order they were inserted.
  EXPECT_EQ(found(0, 2), (std::vector<FunctionId>{10, 12}));
  EXPECT_EQ(found(0, 3), std::vector<FunctionId>{11});
  EXPECT_EQ(found(1, 2), std::vector<FunctionId>{13});
  EXPECT_TRUE(found(0, 1).empty());  // a node on a path, with no function of its own
  // Key 4 continues no inserted sequence, and key 3 occurs only after 1 and 2, so neither lookup
  // may fall back to a shorter or partial match.
  EXPECT_TRUE(found(0, 4).empty());
  EXPECT_TRUE(found(2, 3).empty());
}

}  // namespace
}  // namespace kestrafin::project
