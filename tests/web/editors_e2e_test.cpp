// The editors in the real program under Xvfb, driven over WebDriver, on a project with a page,
// a test case, an API file and a node graph in database.db (checked with the sqlite3 tool): a
// step added by typing is saved as the exact text, an unknown element is noted, a save with an
// invalid line is refused and leaves the file alone, a renamed page function and a deleted
// page carry their graph rows along, an API authorization opened from the tree is saved with its
// secret sealed. Screenshots of the editors go into the build folder.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <thread>

#include "e2e_support.hpp"

namespace kestrafin::web::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kHeader =
    ">>testDataType: NONE\n>>summary: Sign in with a known user\n>>tags: \n>>feature: Accounts\n>>ticketUrl: \n"
    ">>testCaseId: TC-12\n>>importSource: \n>>priority: 2\n>>aiRequestId: \n\n\n";

const char* const kLoginPage =
    ">>summary: Sign-in page\n\n"
    "==user;CSS;#user;Input;[];[];[];;==\n"
    "==secret;CSS;input[type=password];Input;[XPATH://input[2]];[];[];;==\n"
    "==submit;XPATH;//button[text()='${label}'];Button;[];[Sign in];[];;==\n\n\n"
    "^^signIn(name:text, password:text)\n"
    "\t--Input value-- ::name:: --into-- {{user}} \n"
    "\t--Click on-- {{submit}} \n"
    "^^\n\n"
    "^^signOut()\n"
    "\t--Click on-- {{submit}} \n"
    "^^\n";

const char* const kApi =
    ">>summary: Users\n\n\n^^getUser(id:number)\n{\n    \"method\": \"GET\",\n    \"baseUrl\": "
    "\"http://127.0.0.1:9\",\n    \"path\": \"/users/${id}\",\n    \"request\": {\n        \"headers\": {\n"
    "            \"Accept\": \"application/json\"\n        }\n    },\n    \"responses\": [],\n    \"argumnets\": [],\n"
    "    \"api_docs\": \"One user by id\",\n    \"valid_body\": true\n}\n^^\n";

class Editors : public EndToEnd {
 protected:
  static void SetUpTestSuite() { set_up_signed_in_program("web-editors-webdriver.log"); }
  static void TearDownTestSuite() { tear_down_program(); }

  void SetUp() override {
    root = std::make_unique<TempDir>();
    project = root->path() / "shop";
    write_file(project / "page" / "login.page.zelt", kLoginPage);
    write_file(project / "page" / "login_old.page.zelt", ">>summary: Old\n\n\n\n^^signIn()\n\t--Refresh page-- \n^^\n");
    write_file(project / "page" / "qv__autoheal" / "login" / "qv__snaps.json", "{}");
    write_file(project / "api" / "users.api.zelt", kApi);
    sqlite(project / "database.db",
           std::string(kSchema) +
               "INSERT INTO function_nodes (node_id, label, file_path, status, function_arguments) VALUES "
               "('1', 'Root', '', '1', '[]'), ('k2', 'signIn', 'login > signIn', '1', '[]'),"
               " ('k3', 'signOut', 'login > signOut', '1', '[]'), ('k4', 'signIn', 'login_old > signIn', '1', '[]');"
               "INSERT INTO test_step_nodes (id, parent_id, function_node_id, test_case_path, comment) VALUES "
               "(1, '0', '1', '', ''), (2, '1', 'k2', 'test/login.web.tc.zelt', ''),"
               " (3, '2', 'k3', 'test/login.web.tc.zelt', ''), (4, '1', 'k4', 'test/old.web.tc.zelt', '');");
  }

  // Starts the program on the project with `file` open in its editor and `section` shown.
  void open(const fs::path& file, const std::string& section = "test_case") {
    write_user_preferences(project, "p-ed");
    std::string name = std::regex_replace(project.string(), std::regex("/"), "_") + ".preference";
    Json project_preferences = {{"lastActiveFile", file.string()},
                                {"openFiles", Json::array({file.string()})},
                                {"activeNavTab", section},
                                {"expandPreferences", Json::array()}};
    write_file(preferences_folder() / name, project_preferences.dump(4));
    start_signed_in("[data-editor-root]");
  }

  static void press_button(const std::string& text) {
    EndToEnd::press_button(text, "[data-editor-root] button, .modal button");
  }

  static void press(const char* key, const char* modifier = nullptr) {
    if (modifier) {
      press_with(modifier, key);
    } else {
      EndToEnd::press(Json::array({key}));
    }
  }

  std::unique_ptr<TempDir> root;
  fs::path project;
};

TEST_F(Editors, AStepAddedByTypingIsSavedAsTheExactTextAndUnknownElementsAreNoted) {
  auto test_case = project / "test" / "login.web.tc.zelt";
  write_file(test_case, std::string(kHeader) +
                            "--Open URL-- [[http://127.0.0.1:9/login]] \n"
                            "__login > signIn__ (([[ann]], [[secret]])) \n"
                            "--Click on-- {{login > nobody}} \n"
                            "::title = --Get text of-- {{login > submit}} (( label: Sign in )) \n"
                            "# the account page follows\n"
                            "#--Click on-- {{login > user}} \n\n");
  open(test_case);
  ASSERT_TRUE(shows("[data-editor=testCase] .step"));
  EXPECT_TRUE(shows_text("Element \"login > nobody\" not found!"));

  focus("input[aria-label='Add a step']");
  type("verify page title");
  ASSERT_TRUE(shows(".picker-list li.active"));
  press(kEnter);
  ASSERT_TRUE(shows(".chip-input"));
  type("Shop");
  press(kEnter);
  ASSERT_TRUE(shows(".dirty-mark"));
  // Run, Test data and Record are in the editor's one toolbar row, not in rows above the steps.
  EXPECT_EQ(count_of(".editor-toolbar .run-button, .editor-toolbar .test-data-button, .editor-toolbar .record-button"),
            3);
  EXPECT_EQ(count_of(".editor-area > .run-bar, .editor-area > .test-data-button, .editor-area > .record-button"), 0);
  screenshot("web-test-case-editor.png");
  press("s", kControl);
  ASSERT_TRUE(gone(".dirty-mark"));
  EXPECT_EQ(read_file(test_case), std::string(kHeader) +
                                      "--Open URL-- [[http://127.0.0.1:9/login]] \n"
                                      "__login > signIn__ (([[ann]], [[secret]])) \n"
                                      "--Click on-- {{login > nobody}} \n"
                                      "::title = --Get text of-- {{login > submit}} (( label: Sign in )) \n"
                                      "# the account page follows \n"
                                      "#--Click on-- {{login > user}}\n"
                                      "--Verify page title-- equals [[Shop]] \n\n");
}

TEST_F(Editors, ASaveWithAnInvalidLineIsRefusedAndTheFileStaysAsItWas) {
  auto test_case = project / "test" / "broken.web.tc.zelt";
  const std::string text = std::string(kHeader) + "--Click on-- {{login > user}} \nClick the big button\n\n";
  write_file(test_case, text);
  open(test_case);
  ASSERT_TRUE(shows("[data-editor=testCase] .step"));
  fill("[data-editor=testCase] .metadata-form input", "Changed summary");
  press_button("Save •");
  ASSERT_TRUE(shows(".editor-error"));
  EXPECT_EQ(text_of(".editor-error .error-text"), "Invalid Step!! Line should begin with -- OR __ OR :: OR #");
  EXPECT_EQ(read_file(test_case), text);
  EXPECT_TRUE(shows(".dirty-mark"));
}

TEST_F(Editors, ARenamedPageFunctionAndADeletedPageKeepTheGraphRight) {
  auto page = project / "page" / "login.page.zelt";
  open(page);
  ASSERT_TRUE(shows("[data-editor=page] [data-function=signIn]"));
  screenshot("web-page-editor.png");
  fill("[data-function=signIn] input[aria-label='Function name']", "logIn");
  press_button("Save •");
  ASSERT_TRUE(gone(".dirty-mark"));
  EXPECT_NE(read_file(page).find("^^logIn(name:text, password:text)"), std::string::npos);
  auto db = project / "database.db";
  const std::string rows =
      "SELECT node_id, label, file_path, status, function_arguments FROM function_nodes ORDER BY id";
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(sqlite(db, rows),
            "1|Root||1|[]\n"
            "k2|logIn|login > logIn|1|[{\"name\":\"name\",\"type\":\"text\",\"value\":\"\"},"
            "{\"name\":\"password\",\"type\":\"text\",\"value\":\"\"}]\n"
            "k3|signOut|login > signOut|1|[]\n"
            "k4|signIn|login_old > signIn|1|[]\n");

  press_button("Delete…");
  press_button("Delete");
  ASSERT_TRUE(gone("[data-editor=page]"));
  EXPECT_FALSE(fs::exists(page));
  EXPECT_FALSE(fs::exists(project / "page" / "qv__autoheal" / "login"));
  for (int i = 0; i < 50 && sqlite(db, "SELECT status FROM function_nodes WHERE node_id='k3'") != "0\n"; ++i) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(sqlite(db, rows), "1|Root||1|[]\nk2|logIn||0|[]\nk3|signOut||0|[]\nk4|signIn|login_old > signIn|1|[]\n");
  EXPECT_EQ(sqlite(db, "SELECT id, test_case_path FROM test_step_nodes ORDER BY id"),
            "1|\n2|\n3|\n4|test/old.web.tc.zelt\n");
}

TEST_F(Editors, ASelectedRunOfStepsIsReplacedWithTheCallOfTheExistingPageFunctionThatDoesIt) {
  write_file(project / "page" / "cart.page.zelt",
             ">>summary: Cart\n\n==search;CSS;#q;Input;[];[];[];;==\n==add;CSS;#add;Button;[];[];[];;==\n\n\n"
             "^^addItem(item:text)\n\t--Input value-- ::item:: --into-- {{search}} \n\t--Click on-- {{add}} \n^^\n");
  auto test_case = project / "test" / "cart.web.tc.zelt";
  write_file(test_case, std::string(kHeader) +
                            "--Open URL-- [[http://127.0.0.1:9/shop]] \n"
                            "--Input value-- [[socks]] --into-- {{cart > search}} \n"
                            "--Click on-- {{cart > add}} \n\n");
  open(test_case);
  ASSERT_TRUE(shows("[data-editor=testCase] .step[data-step='3']"));
  // Step 2, then Shift+click on step 3: the run of the two.
  for (const auto& [step, shift] : {std::pair{"2", false}, std::pair{"3", true}}) {
    run("shift_click", Json::array({std::string(".step[data-step='") + step + "'] .step-number", shift}));
  }
  ASSERT_TRUE(shows_text("Steps 2–3 selected"));
  press_button("Extract to function…");
  ASSERT_TRUE(shows(".extract-proposals input[type=checkbox]:checked"));
  EXPECT_TRUE(shows_text("cart > addItem"));
  EXPECT_TRUE(shows_text("steps 2\u20133")) << "the run is named by the test case's step numbers";
  screenshot("web-extract-dialog.png");
  EndToEnd::press_button("Replace with calls", ".extract-dialog button");
  ASSERT_TRUE(gone(".extract-dialog"));
  focus(".step[data-step='1']");
  press("s", kControl);
  ASSERT_TRUE(gone(".dirty-mark"));
  EXPECT_EQ(read_file(test_case), std::string(kHeader) +
                                      "--Open URL-- [[http://127.0.0.1:9/shop]] \n"
                                      "__cart > addItem__ (([[socks]])) \n\n");
}

TEST_F(Editors, TheApiEditorShowsEachApiAsAForm) {
  open(project / "api" / "users.api.zelt");
  ASSERT_TRUE(shows("[data-editor=api] [data-api=getUser]"));
  EXPECT_EQ(value_of("[aria-label='Base address']"), "http://127.0.0.1:9");
  screenshot("web-api-editor.png");
}

TEST_F(Editors, AnAuthorizationOpensFromTheTreeAndItsSecretIsSavedSealed) {
  auto auth = project / "api-auth" / "admin.auth.zelt";
  write_file(auth,
             "{\n  \"type\": \"basic\",\n  \"summary\": \"The shop's admin\",\n  \"username\": \"admin\",\n"
             "  \"password\": \"\"\n}\n");
  open(project / "api" / "users.api.zelt", "api");
  click(".tree-title[data-type=API_AUTH]");
  ASSERT_TRUE(shows("[data-editor=auth] select[aria-label=Type]"));
  EXPECT_EQ(value_of("[data-editor=auth] input[aria-label='User name']"), "admin");
  focus("[data-editor=auth] input[aria-label=Password]");
  type("hunter2");
  press(kEnter);
  // Sealed by the back end: only then does the request carry a (masked) password.
  ASSERT_TRUE(reads("[aria-label='What a request carries']", "Authorization: Basic base64(admin:••••)"));
  ASSERT_TRUE(shows(".dirty-mark"));
  screenshot("web-auth-editor.png");
  press("s", kControl);
  ASSERT_TRUE(gone(".dirty-mark"));
  const std::string text = read_file(auth);
  EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
  auto saved = Json::parse(text);
  EXPECT_EQ(saved["type"], "basic");
  EXPECT_EQ(saved["username"], "admin");
  EXPECT_TRUE(std::regex_match(saved["password"].get<std::string>(), std::regex("[A-Za-z0-9+/]{40,}={0,2}"))) << text;
}

}  // namespace
}  // namespace kestrafin::web::testing
