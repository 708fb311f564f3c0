// Pages from a design and test cases from an issue, in the real program under Xvfb over
// WebDriver, against stand-ins on 127.0.0.1: a design tool's REST API whose file holds frames
// (the chosen ones become named page files, a taken name numbered), and the web service's
// issue-tracker helpers with the WebSocket AI service (the generated test cases are listed
// unsaved, then saved). Screenshots of both screens go into the build folder.
#include <gtest/gtest.h>

#include <thread>

#include "e2e_support.hpp"
#include "fake_ai_service.hpp"

namespace kestrafin::web::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The canvas holds two frames, a rectangle and a section. The nested nodes 1:7 and 1:6 are there
// to show that only the top level is offered, so three entries are expected.
const char* const kDesignFile = R"({
  "name": "Shop",
  "document": {"id": "0:0", "type": "DOCUMENT", "children": [
    {"id": "0:1", "name": "Page 1", "type": "CANVAS", "children": [
      {"id": "1:2", "name": "Login screen", "type": "FRAME",
       "children": [{"id": "1:7", "name": "Sign in button", "type": "INSTANCE"}]},
      {"id": "1:3", "name": "Cart", "type": "FRAME", "children": []},
      {"id": "1:4", "name": "Background", "type": "RECTANGLE"},
      {"id": "1:5", "name": "Checkout flow", "type": "SECTION",
       "children": [{"id": "1:6", "name": "Pay", "type": "FRAME"}]}
    ]}
  ]}
})";

class AiImports : public EndToEnd {
 protected:
  static void SetUpTestSuite() {
    // The order matters: the AI service logs into this folder, and both servers must exist before
    // the program is set up, because the configuration callback asks them for their addresses.
    ai_folder = new TempDir();
    ai = new FakeAiService(ai_folder->path() / "ai.log");
    design = new kestrafin::testing::LocalServer();
    serve_design_tool(design->server());
    design->start();
    // The callback needs no capture because `ai` and `design` are static members.
    set_up_signed_in_program("web-ai-imports-webdriver.log", serve_web_service, [](Json& config) {
      config["ai_websocket_url"] = ai->url();
      config["figma_api_url"] = design->url("/v1/");
    });
  }

  static void TearDownTestSuite() {
    // The program goes first, so that it never runs against servers that are already gone; the AI
    // service goes before the folder that holds its log.
    tear_down_program();
    delete design;
    design = nullptr;
    delete ai;
    ai = nullptr;
    delete ai_folder;
    ai_folder = nullptr;
  }

  // The design tool: one file and its frames' images, for the connection's token only.
  static void serve_design_tool(httplib::Server& server) {
    // A browser lets a page read answers from another origin only with these headers. Since the
    // page sends Authorization, the browser first asks with OPTIONS, and that request carries no
    // token, so the route below answers it without a check.
    server.set_default_headers(
        {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Allow-Headers", "Authorization, Content-Type"}});
    server.Options(".*", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
    // On a wrong token this writes the 403 answer itself, so a caller must return at once when it
    // gets false. The handlers capture it by copy because they outlive this function.
    auto authorized = [](const httplib::Request& request, httplib::Response& response) {
      if (request.get_header_value("Authorization") == "Bearer figma-token") return true;
      response.status = 403;
      response.set_content(R"({"status":403,"err":"Invalid token"})", "application/json");
      return false;
    };
    server.Get("/v1/files/KEY123", [authorized](const httplib::Request& request, httplib::Response& response) {
      if (!authorized(request, response)) return;
      // Recorded only after the token check, so a remembered line also proves that the right token
      // was sent.
      remember("design file");
      response.set_content(kDesignFile, "application/json");
    });
    server.Get("/v1/images/KEY123", [authorized](const httplib::Request& request, httplib::Response& response) {
      if (!authorized(request, response)) return;
      const std::string id = request.get_param_value("ids");
      remember("design image " + id);
      response.set_content(Json{{"images", {{id, "https://images.design.test/" + id + ".png"}}}}.dump(),
                           "application/json");
    });
  }

  // The web service: the user's design-tool connection, the issue-tracker helpers, the AI log.
  static void serve_web_service(httplib::Server& server) {
    server.Post("/oauth/integrations", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(R"([{"id":"i-figma","name":"Figma"},{"id":"i-jira","name":"Jira"}])", "application/json");
    });
    server.Post("/oauth/connections/i-figma", [](const httplib::Request&, httplib::Response& response) {
      // This is the token that serve_design_tool accepts; the two strings have to stay the same.
      response.set_content(R"([{"id":"c-f","name":"Ann's designs","details":{"token":"figma-token"}}])",
                           "application/json");
    });
    server.Get("/jira_ai_generation/fetch_configuration",
               [](const httplib::Request& request, httplib::Response& response) {
                 remember("configuration " + request.get_header_value("Authorization"));
                 response.set_content(R"([{"id":"c1","name":"Acme Jira","site":"https://acme.atlassian.net"}])",
                                      "application/json");
               });
    server.Post("/jira_ai_generation/fetch_issue", [](const httplib::Request& request, httplib::Response& response) {
      remember("issue " + request.body);
      // The description is a tree of document nodes, not plain text. The test expects its
      // paragraph to reach the AI service as a plain second line.
      Json description = {
          {"type", "doc"},
          {"content",
           Json::array(
               {{{"type", "paragraph"},
                 {"content", Json::array({{{"type", "text"}, {"text", "The buyer pays for the cart by card."}}})}}})}};
      // One image and one PDF, so that the later check can tell whether attachments are filtered
      // by type.
      Json attachments = Json::array({{{"id", "a1"}, {"filename", "checkout.png"}, {"mimeType", "image/png"}},
                                      {{"id", "a2"}, {"filename", "notes.pdf"}, {"mimeType", "application/pdf"}}});
      response.set_content(
          Json{{"key", "QA-12"},
               {"fields", {{"summary", "Checkout by card"}, {"description", description}, {"attachment", attachments}}}}
              .dump(),
          "application/json");
    });
    server.Post("/jira_ai_generation/fetch_bulk_attachments", [](const httplib::Request& request,
                                                                 httplib::Response& response) {
      remember("attachments " + request.body);
      response.set_content(R"([{"id":"a1","filename":"checkout.png","content":"iVBORw0KGgo="}])", "application/json");
    });
    server.Post("/create_ai_log", [](const httplib::Request& request, httplib::Response& response) {
      remember("ai_log " + request.body);
      response.set_content("{}", "application/json");
    });
  }

  void SetUp() override {
    root = std::make_unique<TempDir>();
    project = root->path() / "shop";
    fs::create_directories(project);
    // The record is static and outlives a test, so lines from the previous one would spoil the
    // exact comparisons.
    heard.clear();
  }

  // Starts the program on the project, signed in with a stored access token, and shows the
  // activity bar's view `view`.
  void open_view(const std::string& view) {
    // "p-ai" is the project id that the AI request and the AI log entry are later checked for.
    write_user_preferences(project, "p-ai");
    const std::string button = "[data-section=" + view + "]";
    // A failed assertion here leaves only this function, which is why the tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE as well.
    ASSERT_NO_FATAL_FAILURE(start_signed_in(button));
    // The web service and the AI service are asked with the stored access token.
    run_async("invoke", Json::array({"save_token", {{"token", {{"access_token", "good"}, {"refresh_token", "r1"}}}}}));
    // Clicked after the token is saved, so that the view's own first requests can carry it.
    click(button);
  }

  static void remember(const std::string& line) { heard.add(line); }
  static std::vector<std::string> seen_starting(const std::string& prefix) { return heard.starting(prefix); }

  static inline TempDir* ai_folder = nullptr;
  static inline FakeAiService* ai = nullptr;
  static inline kestrafin::testing::LocalServer* design = nullptr;
  // Static because the server handlers are static functions without a test object to write to.
  static inline HeardLines heard;
  std::unique_ptr<TempDir> root;
  fs::path project;
};

TEST_F(AiImports, ChosenDesignFramesBecomeNamedPageFiles) {
  // Takes the name Cart before the program starts, which sets up the clash checked at the end.
  write_file(project / "page" / "Cart.page.zelt", ">>summary: Our own cart\n");
  ASSERT_NO_FATAL_FAILURE(open_view("design-import"));
  fill("input[name=design-file]", "https://www.figma.com/design/KEY123/Shop?node-id=0-1");
  press_button("Read frames", "[data-view=design-import] button");
  ASSERT_TRUE(waits_for("count_is", Json::array({".design-frames li", 3}), 20s))
      << text_of("[data-view=design-import]");
  // The kept top-level nodes only: the rectangle is left out, the section's frame stays inside it.
  EXPECT_EQ(run("texts", Json::array({".design-frames .design-frame-name"})),
            Json::array({"Login screen", "Cart", "Checkout flow"}));

  // Two of the three frames are taken. Only the first gets a new name, so Cart keeps the one that
  // is already in use.
  click("input[aria-label='Take Login screen']");
  click("input[aria-label='Take Cart']");
  fill("input[aria-label='Page name for Login screen']", "Login");
  screenshot("web-design-import.png");
  press_button("Create pages", "[data-view=design-import] button");
  ASSERT_TRUE(shows_notice("Created 2 pages from the design.")) << text_of("[data-view=design-import]");

  ASSERT_TRUE(appears(project / "page" / "Login.page.zelt"));
  EXPECT_NE(read_file(project / "page" / "Login.page.zelt")
                .find(">>summary: Login screen (design: https://images.design.test/1:2.png)"),
            std::string::npos)
      << read_file(project / "page" / "Login.page.zelt");
  // The name taken by the project's own page gets the next free number; the own page is kept.
  ASSERT_TRUE(appears(project / "page" / "Cart_1.page.zelt"));
  EXPECT_NE(read_file(project / "page" / "Cart_1.page.zelt").find(">>summary: Cart (design:"), std::string::npos);
  EXPECT_EQ(read_file(project / "page" / "Cart.page.zelt"), ">>summary: Our own cart\n");
  EXPECT_FALSE(fs::exists(project / "page" / "Checkout_flow.page.zelt"));
  // The exact list shows that the file was read once, that images were asked for one frame at a
  // time in list order, and that none was fetched for the frame left unticked.
  EXPECT_EQ(seen_starting("design "),
            (std::vector<std::string>{"design file", "design image 1:2", "design image 1:3"}));
}

TEST_F(AiImports, TestCasesGeneratedFromAnIssueAreListedUnsavedThenSaved) {
  ASSERT_NO_FATAL_FAILURE(open_view("jira-ai"));
  // The connection list is filled from the web service's answer, so c1 being selected shows that
  // the answer has arrived before the issue is read.
  ASSERT_TRUE(waits_for("value_is", Json::array({"select[name=connection]", "c1"}), 20s))
      << text_of("[data-view=jira-ai]");
  fill("input[name=issue]", "https://acme.atlassian.net/browse/QA-12");
  press_button("Read issue", "[data-view=jira-ai] button");
  ASSERT_TRUE(shows_text("QA-12: Checkout by card")) << text_of("[data-view=jira-ai]");
  press_button("✦ Generate test cases", "[data-view=jira-ai] button");
  // FAIL leaves the test at once, so the screenshot has to be taken before it.
  if (!shows_text("Generated 2 test cases", 30s)) {
    screenshot("web-jira-ai-generation-failed.png");
    FAIL() << text_of("[data-view=jira-ai]").dump();
  }
  // The first case opened to show its steps, the list in view.
  run("click", Json::array({".jira-ai-results details summary"}));
  driver->execute("document.querySelector('.jira-ai-results').scrollIntoView(); return true");
  screenshot("web-jira-ai-generation.png");
  // Nothing is written before the user saves.
  EXPECT_FALSE(fs::exists(project / "test"));

  press_button("Save 2 test cases", "[data-view=jira-ai] button");
  if (!shows_notice("Saved 2 test cases generated from QA-12.")) {
    screenshot("web-jira-ai-save-failed.png");
    FAIL() << text_of("body").dump();
  }
  // The name joins the issue key and the case's title, with spaces turned into underscores: "Pays
  // by card" becomes QA-12_Pays_by_card.
  const fs::path saved = project / "test" / "jira-ai" / "QA-12_Pays_by_card.web.tc.zelt";
  ASSERT_TRUE(appears(saved));
  const std::string text = read_file(saved);
  EXPECT_NE(text.find(">>summary: Pays by card"), std::string::npos) << text;
  EXPECT_NE(text.find(">>testCaseId: QA-12"), std::string::npos) << text;
  EXPECT_NE(text.find(">>ticketUrl: https://acme.atlassian.net/browse/QA-12"), std::string::npos) << text;
  EXPECT_NE(text.find("--Open URL-- [[https://shop.test]]"), std::string::npos) << text;
  EXPECT_TRUE(appears(project / "test" / "jira-ai" / "QA-12_Refuses_an_expired_card.web.tc.zelt"));

  // The web service was asked with the stored token; only the image attachment was fetched.
  EXPECT_EQ(seen_starting("configuration "), (std::vector<std::string>{"configuration Bearer good"}));
  // The request holds the bare key, so QA-12 was cut out of the pasted link, and the connection is
  // the one selected above.
  EXPECT_EQ(seen_starting("issue "), (std::vector<std::string>{R"(issue {"connection_id":"c1","issue_key":"QA-12"})"}));
  ASSERT_EQ(seen_starting("attachments ").size(), 1u);
  // 12 is the length of "attachments " with its space, which leaves the JSON body.
  EXPECT_EQ(Json::parse(seen_starting("attachments ")[0].substr(12))["attachment_ids"], Json::array({"a1"}));
  // The AI service got the token first, then the issue's text and image in the last chunk.
  auto log = read_json_lines(ai_folder->path() / "ai.log");
  // The data may be split over several messages, so only the first and last are examined, and at
  // least two must exist for these to differ.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.front()["path"], "/api/v1/ws/generate_test_description_from_spec");
  EXPECT_EQ(log.front()["message"], (Json{{"token", "good"}}));
  ASSERT_EQ(log.back()["message"]["last_chunk"], true);
  // The data field is JSON text inside a JSON message and needs a second parse. Reading it from
  // the last message alone works as long as the request fits into one chunk.
  auto request = Json::parse(log.back()["message"]["data"].get<std::string>());
  // Issue key and summary form the first line, the description's text the second.
  EXPECT_EQ(request["input"], "QA-12: Checkout by card\nThe buyer pays for the cart by card.");
  EXPECT_EQ(request["images"], Json::array({"iVBORw0KGgo="}));
  EXPECT_EQ(request["project_id"], "p-ai");
  // The log entry is a separate request that may arrive after the screen has finished, so this
  // waits up to 100 times 100 ms, ten seconds. The assertion after it also rejects a second entry.
  for (int tries = 0; tries < 100 && seen_starting("ai_log ").empty(); ++tries) std::this_thread::sleep_for(100ms);
  ASSERT_EQ(seen_starting("ai_log ").size(), 1u);
  // 7 is the length of "ai_log " with its space.
  auto ai_log = Json::parse(seen_starting("ai_log ")[0].substr(7));
  EXPECT_EQ(ai_log["ai_action"], "qeloai_automate_test_jira_test_cases");
  EXPECT_EQ(ai_log["project_id"], "p-ai");
}

}  // namespace
}  // namespace kestrafin::web::testing
