// The interface's own outside traffic in the real program under Xvfb, driven over WebDriver,
// against stand-ins on 127.0.0.1: an issue-tracker import of 250 issues in three pages
// creates the test cases; an AI generation of steps from a description lands in the test case
// editor for review; invalid-type cases for a chosen API land in an API test case without the
// API's credential ever reaching the service; with usage sharing off the analytics collector
// receives nothing, on it receives the event with its exact properties. Screenshots of the
// import form and the AI results go into the build folder.
#include <gtest/gtest.h>

#include <thread>

#include "core/config.hpp"
#include "e2e_support.hpp"
#include "fake_ai_service.hpp"

namespace kestrafin::web::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kIssues = 250;

class OutsideTraffic : public EndToEnd {
 protected:
  static void SetUpTestSuite() {
    ai_folder = new TempDir();
    ai = new FakeAiService(ai_log_file());
    auto routes = [](httplib::Server& server) {
      server.Post("/create_ai_log", [](const httplib::Request& request, httplib::Response& response) {
        remember("ai_log " + request.body);
        response.set_content("{}", "application/json");
      });
      // The issue tracker: 250 issues, a hundred a page, for the tester's basic credential only.
      server.Get("/rest/api/3/search", [](const httplib::Request& request, httplib::Response& response) {
        if (request.get_header_value("Authorization") != "Basic YW5uQGV4YW1wbGUudGVzdDp0cmFja2VyLXRva2Vu") {
          response.status = 401;
          return;
        }
        remember("search " + request.get_param_value("startAt") + " " + request.get_param_value("jql"));
        int start = std::stoi(request.get_param_value("startAt"));
        Json issues = Json::array();
        for (int i = start; i < std::min(start + 100, kIssues); ++i) {
          issues.push_back(
              {{"id", std::to_string(10000 + i)},
               {"key", "QA-" + std::to_string(i + 1)},
               {"fields",
                {{"summary", "Checkout case " + std::to_string(i + 1)},
                 {"priority", {{"id", "2"}, {"name", "High"}}},
                 {"labels", Json::array({"smoke"})},
                 {"description",
                  {{"type", "doc"},
                   {"content",
                    Json::array({{{"type", "paragraph"},
                                  {"content", Json::array({{{"type", "text"}, {"text", "Open the cart"}}})}}})}}}}}});
        }
        response.set_content(
            Json{{"startAt", start}, {"maxResults", 100}, {"total", kIssues}, {"issues", issues}}.dump(),
            "application/json");
      });
      // The analytics collector: every event it is sent.
      server.Post(R"(/v1/(\w+))", [](const httplib::Request& request, httplib::Response& response) {
        remember("analytics " + request.path + " " + request.body);
        response.set_content(R"({"success":true})", "application/json");
      });
    };
    set_up_signed_in_program("web-outside-traffic-webdriver.log", routes, [](Json& config) {
      config["ai_websocket_url"] = ai->url();
      config["analytics_write_key"] = "wk-test";
      config["analytics_endpoint"] = account->url("/v1");
      config["http_scope_extra_origins"] = account->url("");
    });
  }

  static void TearDownTestSuite() {
    tear_down_program();
    delete ai;
    ai = nullptr;
    delete ai_folder;
    ai_folder = nullptr;
  }

  // What the AI stand-in was sent, a JSON line a message.
  static fs::path ai_log_file() { return ai_folder->path() / "ai.log"; }

  void SetUp() override {
    root = std::make_unique<TempDir>();
    project = root->path() / "shop";
    heard.clear();
  }

  static void remember(const std::string& line) { heard.add(line); }
  static std::vector<std::string> seen_starting(const std::string& prefix) { return heard.starting(prefix); }

  // Starts the program on the project with `file` open (its editor shows `editor`), usage
  // sharing on or off.
  void open(const fs::path& file, bool share_usage, const std::string& editor) {
    write_user_preferences(project_entry(project, "p-out"), {{"disableTrackEvents", !share_usage}});
    write_open_file(project, file);
    ASSERT_NO_FATAL_FAILURE(start());
    // The AI service is asked with the stored access token.
    run_async("invoke", Json::array({"save_token", {{"token", {{"access_token", "good"}, {"refresh_token", "r1"}}}}}));
    ASSERT_NO_FATAL_FAILURE(sign_in_until("shows", Json::array({editor}), "web-outside-not-opened.png"));
  }

  // Asks for steps from a description in the open test case's AI dialog.
  static void generate_steps(const std::string& description) {
    click("[data-action=ai-generate]");
    fill(".ai-dialog textarea", description);
    click(".ai-dialog button[type=submit]");
  }

  static inline TempDir* ai_folder = nullptr;
  static inline FakeAiService* ai = nullptr;
  static inline HeardLines heard;
  std::unique_ptr<TempDir> root;
  fs::path project;
};

const char* const kTestCase =
    ">>testDataType: NONE\n>>summary: Buy a book\n>>tags: \n>>feature: \n>>ticketUrl: \n"
    ">>testCaseId: \n>>importSource: \n>>priority: \n>>aiRequestId: \n\n\n";

TEST_F(OutsideTraffic, AnIssueTrackerImportOf250IssuesReadsThreePagesAndCreatesTheTestCases) {
  auto config = project / "jira-config" / "qa.jira.import.zelt";
  // A token that is not sealed text reads back as it is (as the secret helpers do).
  write_file(config, Json{{"site", account->url("")},
                          {"email", "ann@example.test"},
                          {"apiToken", "tracker-token"},
                          {"jql", "project = QA"},
                          {"targetFolder", "from-tracker"}}
                         .dump(4));
  open(config, false, "[data-editor=jira-import]");
  ASSERT_TRUE(waits_for("value_is", Json::array({"input[name=apiToken]", "tracker-token"}), 10s));
  screenshot("web-jira-import-form.png");
  click("[data-editor=jira-import] [data-action=import]");
  ASSERT_TRUE(shows_text("Imported 250 test cases into test/from-tracker.", 60s));
  screenshot("web-jira-import-done.png");

  EXPECT_EQ(seen_starting("search "),
            (std::vector<std::string>{"search 0 project = QA", "search 100 project = QA", "search 200 project = QA"}));
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(project / "test" / "from-tracker"))
    if (entry.path().string().ends_with(".web.tc.zelt")) ++count;
  EXPECT_EQ(count, 250u);
  auto first = read_file(project / "test" / "from-tracker" / "QA-1_Checkout_case_1.web.tc.zelt");
  EXPECT_NE(first.find(">>summary: Checkout case 1"), std::string::npos) << first;
  EXPECT_NE(first.find(">>priority: 2"), std::string::npos) << first;
  EXPECT_NE(first.find("Open the cart"), std::string::npos) << first;
  // The token is kept sealed, never in the clear.
  auto stored = Json::parse(read_file(config));
  EXPECT_NE(stored["apiToken"], "tracker-token");
  EXPECT_FALSE(stored["apiToken"].get<std::string>().empty());

  // Usage sharing is off: whatever the user does, the collector hears nothing.
  EXPECT_TRUE(seen_starting("analytics ").empty());
}

TEST_F(OutsideTraffic, GeneratedStepsLandInTheEditorForReviewAndTheClickIsTrackedWithItsProperties) {
  auto test_case = project / "test" / "buy.web.tc.zelt";
  write_file(test_case, kTestCase);
  open(test_case, true, "[data-editor=testCase]");
  generate_steps("Buy the first book");
  if (!shows_text("Open URL", 30s)) {
    screenshot("web-ai-generation-failed.png");
    FAIL() << "no generated step shown: see web-ai-generation-failed.png";
  }
  EXPECT_TRUE(shows(".dirty-mark"));
  run("scroll_into_view", Json::array({"[data-editor=testCase] .step"}));
  screenshot("web-ai-generation.png");
  // Nothing is saved until the user saves.
  EXPECT_EQ(read_file(test_case), kTestCase);

  auto log = read_json_lines(ai_log_file());
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.front()["path"], "/api/v1/ws/generate_test_description_from_spec");
  EXPECT_EQ(log.front()["message"], (Json{{"token", "good"}}));
  EXPECT_EQ(log.back()["message"]["last_chunk"], true);
  for (int tries = 0; tries < 100 && seen_starting("ai_log ").empty(); ++tries) std::this_thread::sleep_for(100ms);
  ASSERT_EQ(seen_starting("ai_log ").size(), 1u);
  auto ai_log = Json::parse(seen_starting("ai_log ")[0].substr(7));
  EXPECT_EQ(ai_log["ai_action"], "qeloai_automate_test_test_description");
  EXPECT_EQ(ai_log["project_id"], "p-out");

  // The collector receives the click with the properties every event carries.
  auto tracked = [] {
    for (const auto& line : seen_starting("analytics /v1/t ")) {
      auto body = Json::parse(line.substr(std::string("analytics /v1/t ").size()), nullptr, false);
      if (body.is_object() && body.value("event", "") == "generate_automation_clicked") return body;
    }
    return Json();
  };
  Json event;
  for (int tries = 0; tries < 150 && event.is_null(); ++tries) {
    event = tracked();
    if (event.is_null()) std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(event.is_null()) << "collector saw: " << Json(seen_starting("analytics ")).dump(1);
  const Json& properties = event["properties"];
  EXPECT_EQ(properties["task"], "steps-from-spec");
  EXPECT_EQ(properties["userId"], "7");
  EXPECT_EQ(properties["email"], "ann@example.test");
  EXPECT_EQ(properties["source"], "ide");
  EXPECT_EQ(properties["ide_version"], Config::built_in().text("app_version"));
  EXPECT_EQ(properties["os"], "linux");
  EXPECT_FALSE(properties.value("os_version", "").empty());
  EXPECT_EQ(event["writeKey"], "wk-test");
}

// An API whose request carries the tester's credential, and an API test case without steps.
const char* const kUsersApi =
    "\n^^getUser(id:number)\n{\n    \"method\": \"GET\",\n    \"baseUrl\": \"https://shop.test\",\n"
    "    \"path\": \"/users/${id}\",\n    \"request\": {\n        \"headers\": {\n"
    "            \"Authorization\": \"Bearer e2e-credential\"\n        }\n    },\n    \"responses\": [],\n"
    "    \"argumnets\": [],\n    \"api_docs\": \"\",\n    \"valid_body\": true\n}\n^^\n";
const char* const kApiTestCase =
    ">>testDataType: NONE\n>>summary: Users\n>>tags: api\n>>feature: \n>>ticketUrl: \n"
    ">>testCaseId: \n>>importSource: \n>>priority: \n>>aiRequestId: \n\n\n";

TEST_F(OutsideTraffic, InvalidTypeCasesForAChosenApiLandInTheApiTestCaseForReviewWithoutItsCredential) {
  write_file(project / "api" / "users.api.zelt", kUsersApi);
  auto test_case = project / "test" / "users.api.tc.zelt";
  write_file(test_case, kApiTestCase);
  open(test_case, false, "[data-editor=testCase]");
  click("[data-action=ai-api]");
  fill(".ai-api-dialog select", "invalid-type");
  ASSERT_TRUE(shows_text("users > getUser"));
  click(".ai-api-choice input[type=checkbox]");
  fill(".ai-api-dialog input[type=number]", "2");
  screenshot("web-ai-api-dialog.png");
  click(".ai-api-dialog button[type=submit]");
  if (!shows_text("users > getUser with a negative id", 30s)) {
    screenshot("web-ai-api-cases-failed.png");
    FAIL() << "no generated case shown: see web-ai-api-cases-failed.png";
  }
  EXPECT_TRUE(shows(".dirty-mark"));
  EXPECT_TRUE(shows_text("2 test cases added for 1 API — review and save."));
  run("scroll_last_into_view", Json::array({"[data-editor=testCase] .step"}));
  screenshot("web-ai-api-cases.png");
  // Nothing is saved until the user saves.
  EXPECT_EQ(read_file(test_case), kApiTestCase);

  // The service was asked on its path about the chosen API, and never saw the credential.
  EXPECT_EQ(read_file(ai_log_file()).find("e2e-credential"), std::string::npos);
  Json asked;
  for (const auto& entry : read_json_lines(ai_log_file()))
    if (entry["path"] == "/api/v1/ws/generate_invalid_type_tc" && entry["message"].contains("data"))
      asked = Json::parse(entry["message"]["data"].get<std::string>());
  ASSERT_TRUE(asked.is_object());
  EXPECT_EQ(asked["apis"][0]["name"], "users > getUser");
  EXPECT_EQ(asked["apis"][0]["definition"]["request"]["headers"]["Authorization"], "[redacted]");
  EXPECT_EQ(asked["max_test_cases"], 2);
  for (int tries = 0; tries < 100 && seen_starting("ai_log ").empty(); ++tries) std::this_thread::sleep_for(100ms);
  ASSERT_EQ(seen_starting("ai_log ").size(), 1u);
  EXPECT_EQ(Json::parse(seen_starting("ai_log ")[0].substr(7))["ai_action"], "qeloai_automate_test_invalid_type_cases");
}

}  // namespace
}  // namespace kestrafin::web::testing
