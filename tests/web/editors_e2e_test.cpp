// The editors in the real program under Xvfb, driven over WebDriver, on a project with a page,
// a test case, an API file and a node graph in database.db (checked with the sqlite3 tool): a
// step added by typing is saved as the exact text, an unknown element is noted, a save with an
// invalid line is refused and leaves the file alone, a renamed page function and a deleted
// page carry their graph rows along, an API's chosen authorization file is saved as the exact
// text, an API authorization opened from the tree is saved with its secret sealed. Screenshots of the editors go into the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
    "    \"api_docs\": \"One user by id\",\n    \"valid_body\": true\n}\n^^\n"
    "\n#Adds a user; only the admin may\n^^createUser(name:text)\n{\n    \"method\": \"POST\",\n"
    "    \"baseUrl\": \"http://127.0.0.1:9\",\n    \"path\": \"/users\",\n    \"request\": {\n"
    "        \"body\": {\n            \"name\": \"${name}\"\n        }\n    },\n    \"responses\": [\n        {\n"
    "            \"status\": 201\n        }\n    ],\n    \"argumnets\": [],\n    \"api_docs\": \"\",\n"
    "    \"valid_body\": true,\n    \"authFile\": \"api-auth/admin.auth.zelt\"\n}\n^^\n";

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

TEST_F(Editors, TheApiEditorShowsEachApiAsAFormAndSavesTheChosenAuthorization) {
  write_file(project / "api-auth" / "admin.auth.zelt", "{\n  \"type\": \"basic\",\n  \"username\": \"admin\"\n}\n");
  write_file(project / "api-auth" / "reader.auth.zelt", "{\n  \"type\": \"bearer\",\n  \"token\": \"${token}\"\n}\n");
  auto api = project / "api" / "users.api.zelt";
  open(api, "api");
  ASSERT_TRUE(shows("[data-editor=api] [data-api=getUser]"));
  EXPECT_EQ(value_of("[data-api=getUser] [aria-label='Base address']"), "http://127.0.0.1:9");
  EXPECT_EQ(value_of("[data-api=createUser] select[aria-label=Authorization]"), "file:api-auth/admin.auth.zelt");
  ASSERT_TRUE(shows("[data-api=getUser] select[aria-label=Authorization] option[value='file:api-auth/reader.auth.zelt']"));
  fill("[data-api=getUser] select[aria-label=Authorization]", "file:api-auth/reader.auth.zelt");
  ASSERT_TRUE(shows(".dirty-mark"));
  press_button("Save •");
  ASSERT_TRUE(gone(".dirty-mark"));
  std::string expected = kApi;
  expected.replace(expected.find("\"valid_body\": true\n"), 19,
                   "\"valid_body\": true,\n    \"authFile\": \"api-auth/reader.auth.zelt\"\n");
  EXPECT_EQ(read_file(api), expected);
  screenshot("web-api-editor.png");
  EndToEnd::press_button("Open reader", "[data-api=getUser] button");
  ASSERT_TRUE(shows("[data-editor=auth] select[aria-label=Type]"));
  EXPECT_EQ(value_of("[data-editor=auth] select[aria-label=Type]"), "bearer");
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

// On demand, never in ctest's normal run: ctest --test-dir build -C bench -R web.editors_bench -V
// A 5,000-step test case in its editor, measured in the page: keystrokes typed into the summary,
// values typed into a step's chip and kept with Enter, Arrow Down and Up through the steps, a
// step added from the catalog with Enter, keystrokes typed into the source view; each from the
// input event to the frame painted after it (an animation frame asked for before the input, then
// a task queued in it, which runs first once that frame is painted; goal: under 50 ms at p95),
// with the share spent in the event's handlers and the drawing they queue as microtasks. Then the
// save from Ctrl+S to the clean tab. Peer in the same run: a click that changes nothing (the
// frame itself).
// The helpers every phase of the measure starts with; the figures gather in `window.benchRuns`
// (a script may run 30 s at most, so the measure goes in phases).
const char* const kMeasurePrelude = R"(
const done = arguments[arguments.length - 1];
const editor = document.querySelector('[data-editor=testCase]');
const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
const painted = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
const runs = (window.benchRuns ??= {});
const timed = async (name, act) => {
  const run = (runs[name] ??= { total: [], handler: [] });
  const start = performance.now();
  // Asked for before the input: the task queued in the frame runs first once it is painted.
  const shown = painted();
  act();
  await Promise.resolve();
  run.handler.push(performance.now() - start);
  await shown;
  run.total.push(performance.now() - start);
};
const setValue = (input, value) => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
  input.dispatchEvent(new Event('input', { bubbles: true }));
};
const key = (target, key, extra = {}) =>
  target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...extra }));
const settle = async () => { for (let i = 0; i < 4; i++) await painted(); };
)";

const char* const kMeasureTyping = R"(
(async () => {
  const summary = editor.querySelector('.metadata-form input');
  let text = summary.value;
  for (let i = 0; i < 120; i++) {
    text += 'typing a summary '[i % 17];
    await timed('typing', () => setValue(summary, text));
  }
  const box = editor.querySelector('.editor-scroll');
  box.scrollTop = box.scrollHeight / 2;
  await settle();
  // A value chip of a step in view, as a user would click it.
  const bounds = box.getBoundingClientRect();
  const inView = (element) => {
    const { top, bottom } = element.getBoundingClientRect();
    return top >= bounds.top && bottom <= bounds.bottom;
  };
  for (let i = 0; i < 40; i++) {
    const chip = [...editor.querySelectorAll('.step [data-chip=value]:not([disabled])')].find(inView);
    chip.click();
    await painted();
    const input = editor.querySelector('.step input.chip-input');
    setValue(input, `typed ${i}`);
    await painted();
    await timed('commit', () => key(input, 'Enter'));
  }
  done({});
})().catch((error) => done({ error: String(error) + ' ' + error.stack }));
)";

const char* const kMeasureMovingAndSaving = R"(
(async () => {
  editor.querySelector('.step .step-number').click();
  await settle();
  for (let i = 0; i < 80; i++) await timed('down', () => key(editor.querySelector('.step.selected'), 'ArrowDown'));
  for (let i = 0; i < 40; i++) await timed('up', () => key(editor.querySelector('.step.selected'), 'ArrowUp'));
  for (let i = 0; i < 40; i++) {
    await timed('peer', () => document.body.dispatchEvent(new MouseEvent('click', { bubbles: true })));
  }
  const drawn = editor.querySelectorAll('.step').length;
  const selected = Number(editor.querySelector('.step.selected').dataset.step);
  const start = performance.now();
  key(editor.querySelector('.step.selected'), 's', { ctrlKey: true });
  while (document.querySelector('.dirty-mark')) await frame();
  const save = performance.now() - start;
  done({ drawn, selected, save });
})().catch((error) => done({ error: String(error) + ' ' + error.stack }));
)";

const char* const kMeasureAddingAndSource = R"(
(async () => {
  // Steps added from the catalog after the selected one: typed into the picker, taken with Enter.
  for (let i = 0; i < 20; i++) {
    editor.querySelector('.step.selected').click();
    const picker = editor.querySelector("input[aria-label='Add a step']");
    picker.focus();
    setValue(picker, 'Reload page');
    await painted();
    await timed('add', () => key(picker, 'Enter'));
    await painted();
  }
  const added = editor.querySelector('.step.selected .step-text').textContent;
  // The source view: keystrokes inserted at the caret in the middle of the text.
  [...editor.querySelectorAll('[role=tab]')].find((tab) => tab.textContent === 'Source').click();
  await settle();
  const scroller = editor.querySelector('.cm-scroller');
  scroller.scrollTop = scroller.scrollHeight / 2;
  await settle();
  editor.querySelector('.cm-content').focus();
  const line = editor.querySelectorAll('.cm-line')[10];
  const caret = document.createRange();
  caret.selectNodeContents(line);
  caret.collapse(false);
  getSelection().removeAllRanges();
  getSelection().addRange(caret);
  await settle();
  for (let i = 0; i < 80; i++) await timed('source', () => document.execCommand('insertText', false, 'x'));
  const typedInSource = [...editor.querySelectorAll('.cm-line')].some((line) => line.textContent.includes('xxxx'));
  done({ runs, typedInSource, added });
})().catch((error) => done({ error: String(error) + ' ' + error.stack }));
)";

double percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

TEST_F(Editors, BenchTypingIntoAFiveThousandStepTestCase) {
  if (!std::getenv("KESTRAFIN_BENCH")) GTEST_SKIP() << "on demand: ctest -C bench -R web.editors_bench";
  constexpr int kSteps = 5000;
  auto test_case = project / "test" / "long.web.tc.zelt";
  std::string text = kHeader;
  for (int i = 0; i < kSteps; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 4) {
      case 0:
        text += "--Open URL-- [[http://127.0.0.1:9/item" + n + "]] \n";
        break;
      case 1:
        text += "--Input value-- [[user" + n + "]] --into-- {{login > user}} \n";
        break;
      case 2:
        text += "--Click on-- {{login > submit}} (( label: Go " + n + " )) \n";
        break;
      default:
        text += "::title" + n + " = --Get text of-- {{login > user}} \n";
        break;
    }
  }
  write_file(test_case, text + "\n");
  auto started = std::chrono::steady_clock::now();
  open(test_case);
  ASSERT_TRUE(shows("[data-editor=testCase] .step[data-step='1']", 60s));
  double shown_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  Json figures = Json::object();
  for (const char* phase : {kMeasureTyping, kMeasureMovingAndSaving, kMeasureAddingAndSource}) {
    Json found = driver->execute_async(std::string(kMeasurePrelude) + phase);
    ASSERT_FALSE(found.contains("error")) << found.dump();
    figures.update(found);
  }
  screenshot("web-editors-bench.png");
  std::string saved = read_file(test_case);
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), std::count(text.begin(), text.end(), '\n') + 1);
  EXPECT_NE(saved.find("[[typed 39]]"), std::string::npos);

  std::printf("test case of %d steps; rows in the page: %d; Arrow Down and Up reached step %d\n", kSteps,
              figures["drawn"].get<int>(), figures["selected"].get<int>());
  std::printf("  start, sign in and show the editor: %.1f s\n", shown_s);
  const auto& runs = figures["runs"];
  const double frame = percentile(runs["peer"]["total"].get<std::vector<double>>(), 0.5);
  for (const auto& [name, key] :
       {std::pair{"a keystroke in the summary", "typing"}, std::pair{"a step's value kept with Enter", "commit"},
        std::pair{"Arrow Down to the next step", "down"}, std::pair{"Arrow Up to the step before", "up"},
        std::pair{"a step added from the catalog with Enter", "add"},
        std::pair{"a keystroke in the source view", "source"}}) {
    auto values = runs[key]["total"].get<std::vector<double>>();
    auto handler = runs[key]["handler"].get<std::vector<double>>();
    const double p95 = percentile(values, 0.95);
    std::printf("  %s, input to painted frame (%zu runs): median %.1f ms, p95 %.1f ms, max %.1f ms (goal < 50 ms at "
                "p95: %s); in its handlers: median %.1f ms, p95 %.1f ms; %.2fx the peer\n",
                name, values.size(), percentile(values, 0.5), p95, percentile(values, 1.0), p95 < 50 ? "met" : "NOT met",
                percentile(handler, 0.5), percentile(handler, 0.95), percentile(values, 0.5) / std::max(0.1, frame));
  }
  std::printf("    peer, a click that changes nothing: median %.1f ms\n", frame);
  std::printf("  save, Ctrl+S to the clean tab: %.1f ms\n", figures["save"].get<double>());
  EXPECT_TRUE(figures["typedInSource"].get<bool>()) << "the keystrokes did not reach the source view";
  EXPECT_EQ(figures["added"], "Reload page") << "no step was added from the catalog";
}

}  // namespace
}  // namespace kestrafin::web::testing
