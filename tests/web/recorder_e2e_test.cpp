// The recorder and the agent sessions in the real program under Xvfb, over WebDriver, with
// the stand-in tool playing the recorder and the browser agent from scripts: recorded events
// become steps while recording and are saved as a new web test case; an agent session follows
// a fixture agent database as it grows and is stopped through the agent's standard input.
// Screenshots of the recorder mid-recording and of the agent session go into the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "e2e_support.hpp"
#include "standin/fake_tool_store.hpp"
#include "support/test_app.hpp"
#include "webdriver.hpp"

namespace kestrafin::web::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kestrafin::shell::testing::WebDriver;
using kestrafin::testing::FakeToolStore;
using kestrafin::testing::TempDir;

constexpr const char* kShopUrl = "http://127.0.0.1:9/shop";
constexpr const char* kAgentUrl = "http://127.0.0.1:9/agent";

// The recorder's script: an agent session's browser (its quoted port word) opens at once and
// waits; a recording opens after a pause (so a second launch meets it starting), records three
// actions and ends when told to stop.
const std::string kRecorderScript = std::string(R"(when "port=9222"
out [[RMQ Browser Opened]] {"debugPort":9222}
await stop_recording
exit 0
when url=)") + kShopUrl + R"(
sleep 1500
out [[RMQ Browser Opened]] {"debugPort":9222}
out [[RMQ Event]] {"action":"navigate","url":")" +
                                    kShopUrl + R"("}
sleep 200
out [[RMQ Event]] {"action":"input","value":"ann","element":{"locator":"#user","locatorType":"CSS"}}
sleep 200
out [[RMQ Event]] {"action":"click","element":{"locator":"button.go","name":"Sign in","labels":["Sign in"]}}
await stop_recording
exit 0
)";

const char* const kAgentScript = R"(out [[kestrafin-agent-event]] {"event":"scenario_started"}
await force-stop-test::
out [[kestrafin-agent-event]] {"event":"session_ended"}
exit 0
)";

const char* const kLoginPage = ">>summary: Login\n\n==user;CSS;#user;Input;[];[];[];;==\n";

// The agent's own tables, as far as the back end reads them.
const char* const kAgentSchema =
    "CREATE TABLE BrowserSession (id TEXT PRIMARY KEY, test_session_id TEXT);"
    "CREATE TABLE AgentStep (id TEXT PRIMARY KEY, browser_session_id TEXT, step_number INTEGER, type TEXT,"
    " thinking TEXT, evaluation_previous_goal TEXT, created_at TEXT);"
    "CREATE TABLE AgentStepAction (agent_step_id TEXT, action TEXT, created_at TEXT);"
    "CREATE TABLE AgentStepValidation (agent_step_id TEXT, status TEXT, actual_result TEXT, created_at TEXT);";

class Recorder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home = new TempDir();
    use_home(home->path());
    store = new FakeToolStore(KESTRAFIN_STANDIN);
    Json overrides = local_configuration(store->url());
    overrides["tool_store_url"] = store->url();
    write_file(home->path() / "config.json", overrides.dump());
    setenv("KESTRAFIN_CONFIG", (home->path() / "config.json").c_str(), 1);
    install_standin();
    driver = new WebDriver(fs::path(KESTRAFIN_BUILD_DIR) / "web-recorder-webdriver.log");
  }

  static void TearDownTestSuite() {
    delete driver;
    driver = nullptr;
    delete store;
    store = nullptr;
    delete home;
  }

  void TearDown() override { driver->delete_session(); }

  static fs::path app_data() { return home->path() / "data" / "com.kestrafin.desktop"; }
  static fs::path dependencies() { return app_data() / ".dependencies"; }
  static fs::path standin_log() { return dependencies() / "standin.log"; }

  // The stand-in as every tool, at the versions the fake store expects, so the start-up check
  // finds them installed.
  static void install_standin() {
    fs::create_directories(dependencies());
    for (const char* program : {"rmq", "rmq-recorder", "rmq-vector-db", "kestrafin-agent"}) {
      fs::copy_file(KESTRAFIN_STANDIN, dependencies() / program, fs::copy_options::overwrite_existing);
    }
    write_file(dependencies() / "current-version.json",
               R"({"cli":"2.0.1","recorder":"1.9.0","rmq-vector-db":"0.4.2","kestrafin-agent":"0.7.0"})");
    write_file(dependencies() / "history.json",
               R"([{"time":1,"updated":["cli","recorder","rmq-vector-db","kestrafin-agent"],"version":"1.4.35"}])");
    write_file(dependencies() / "rmq-recorder.script", kRecorderScript);
    write_file(dependencies() / "kestrafin-agent.script", kAgentScript);
  }

  void SetUp() override {
    root = std::make_unique<TempDir>();
    project = root->path() / "shop";
    write_file(project / "page" / "auth" / "Login.page.zelt", kLoginPage);
    write_file(project / "test" / "web" / "login.web.tc.zelt", ">>summary: kept\n");
    fs::remove(standin_log());
  }

  // Starts the program on the project with the view `view` open, signed in, and waits for `screen`.
  void open(const std::string& view, const std::string& screen) {
    auto preferences_folder = app_data() / ".preferences";
    Json preferences = user_preferences({{"name", "Shop"}, {"path", project.string()}, {"project_uniq_id", "p-rec"}});
    write_file(preferences_folder / "user.preference", preferences.dump(4));
    std::string name = project.string();
    std::replace(name.begin(), name.end(), '/', '_');
    write_file(preferences_folder / (name + ".preference"),
               Json{{"openFiles", Json::array()}, {"activeNavTab", view}}.dump(4));
    driver->start_session(KESTRAFIN_BINARY);
    ASSERT_TRUE(driver->wait_until("return document.getElementById('root').dataset.ready === 'true'", 30s));
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
      driver->execute_async(
          "window.kestrafin.emit('login_complete', JSON.stringify({id: 7, email: 'ann@example.test', name: 'Ann'}))"
          ".then(() => arguments[0](true))");
      opened = shows("[data-screen=" + screen + "]", 10s);
    }
    if (!opened) {
      screenshot("web-recorder-not-opened.png");
      FAIL() << "the " << view << " view did not open: see web-recorder-not-opened.png";
    }
  }

  static bool shows(const std::string& selector, std::chrono::milliseconds timeout = 20s) {
    return driver->wait_until("return !!document.querySelector(" + Json(selector).dump() + ")", timeout);
  }

  static bool waits_for(const std::string& condition, std::chrono::milliseconds timeout = 20s) {
    return driver->wait_until("return " + condition, timeout);
  }

  static std::string text_of(const std::string& selector) {
    auto value = driver->execute("return document.querySelector(arguments[0])?.textContent ?? ''", {selector});
    return value.is_string() ? value.get<std::string>() : "";
  }

  // Types into a React-controlled input.
  static void type_into(const std::string& selector, const std::string& text) {
    driver->execute(
        "const input = document.querySelector(arguments[0]);"
        "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, arguments[1]);"
        "input.dispatchEvent(new Event('input', {bubbles: true})); return true",
        {selector, text});
  }

  static void click(const std::string& selector) {
    driver->execute("document.querySelector(arguments[0]).click(); return true", {selector});
  }

  static void screenshot(const std::string& name) {
    driver->execute_async("requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](true)))");
    std::this_thread::sleep_for(300ms);
    std::ofstream(fs::path(KESTRAFIN_BUILD_DIR) / name, std::ios::binary) << driver->screenshot_png();
  }

  // The first start record of `program` in the stand-in's log, waited for.
  static Json started(const std::string& program) {
    for (int tries = 0; tries < 400; ++tries) {
      for (const auto& record : read_json_lines(standin_log()))
        if (record.contains("args") && record["name"] == program) return record;
      std::this_thread::sleep_for(25ms);
    }
    return nullptr;
  }

  static bool got_input(const std::string& program, const std::string& line) {
    for (int tries = 0; tries < 400; ++tries) {
      for (const auto& record : read_json_lines(standin_log()))
        if (record.contains("stdin") && record["name"] == program && record["stdin"] == line) return true;
      std::this_thread::sleep_for(25ms);
    }
    return false;
  }

  static inline TempDir* home = nullptr;
  static inline FakeToolStore* store = nullptr;
  static inline WebDriver* driver = nullptr;
  std::unique_ptr<TempDir> root;
  fs::path project;
};

TEST_F(Recorder, RecordedEventsBecomeStepsAndAreSavedBesideAnExistingTest) {
  ASSERT_NO_FATAL_FAILURE(open("recorder", "recorder"));
  type_into(".recorder-start input[name=url]", kShopUrl);
  type_into(".recorder-start input[name=testName]", "login");
  // A second start while the browser is still opening is refused.
  driver->execute(
      "document.querySelector('.record-start').click();"
      "setTimeout(() => document.querySelector('.record-start')?.click(), 300); return true");
  ASSERT_TRUE(waits_for("document.querySelector('.recorder-problem') !== null"));
  EXPECT_EQ(text_of(".recorder-problem"), "Browser launch already in progress for test login");

  ASSERT_TRUE(waits_for("document.querySelectorAll('.recorded-steps li').length === 3"))
      << text_of("[data-screen=recorder]");
  EXPECT_EQ(text_of("[data-screen=recorder]").find("Sign in") != std::string::npos, true);
  auto steps = driver->execute("return [...document.querySelectorAll('.recorded-steps li')].map(li => li.textContent)");
  EXPECT_EQ(steps, Json::array({std::string("--Open URL-- [[") + kShopUrl + "]]",
                                "--Input value-- [[ann]] --into-- {{auth > Login > user}}",
                                "--Click on-- {{web > Common > Sign in}}"}));
  screenshot("web-recorder-recording.png");

  auto recorder = started("rmq-recorder");
  ASSERT_TRUE(recorder.is_object());
  EXPECT_EQ(recorder["args"],
            Json::array({std::string("url=") + kShopUrl, "\"chromiumDir=" + dependencies().string() + "\"",
                         "targetPath=" + (app_data() / ".target").string(), "projId=p-rec"}));
  EXPECT_EQ(recorder["cwd"], dependencies().string());

  click(".record-stop");
  EXPECT_TRUE(got_input("rmq-recorder", "stop_recording::_::"));
  ASSERT_TRUE(waits_for("document.querySelector('[data-screen=recorder]').dataset.status === 'stopped'"));

  type_into(".recorder-save input[name=saveName]", "login");
  click(".record-save");
  ASSERT_TRUE(waits_for("document.querySelector('.recorder-saved') !== null")) << text_of("[data-screen=recorder]");
  EXPECT_EQ(text_of(".recorder-saved"), "Saved as test/web/login_1.web.tc.zelt");
  EXPECT_EQ(read_file(project / "test" / "web" / "login.web.tc.zelt"), ">>summary: kept\n");
  const std::string saved = read_file(project / "test" / "web" / "login_1.web.tc.zelt");
  EXPECT_NE(saved.find(std::string("--Open URL-- [[") + kShopUrl + "]] \n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("--Input value-- [[ann]] --into-- {{auth > Login > user}} \n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("--Click on-- {{web > Common > Sign in}} \n"), std::string::npos) << saved;
  const std::string common = read_file(project / "page" / "web" / "Common.component.zelt");
  EXPECT_NE(common.find("==Sign in;CSS;button.go;;[];[Sign in];[];;=="), std::string::npos) << common;
  EXPECT_EQ(read_file(project / "page" / "auth" / "Login.page.zelt"), kLoginPage);
}

TEST_F(Recorder, AnAgentSessionFollowsTheAgentDatabaseAndStops) {
  ASSERT_NO_FATAL_FAILURE(open("agent", "agent-session"));
  driver->execute_async(
      "window.__KESTRAFIN_INTERNALS__.invoke('save_token', {token: {access_token: 'agent-token'}})"
      ".then(() => arguments[0](true), (e) => arguments[0](String(e)))");
  type_into(".recorder-start input[name=agentUrl]", kAgentUrl);
  type_into(".recorder-start input[name=agentTest]", "checkout");
  click(".agent-start");

  auto agent = started("kestrafin-agent");
  ASSERT_TRUE(agent.is_object()) << text_of("[data-screen=agent-session]");
  const Json args = agent["args"];
  ASSERT_EQ(args.size(), 11u) << args.dump();
  const std::string session = args[6].get<std::string>();
  EXPECT_EQ(args, Json::array({"run", "--workers", "1", "--url", kAgentUrl, "--test-session-id", session,
                               "--auth-token", "Bearer agent-token", "--agent-llm-provider", "browser_use"}));
  auto browser = started("rmq-recorder");
  ASSERT_TRUE(browser.is_object());
  ASSERT_EQ(browser["args"].size(), 6u) << browser["args"].dump();
  EXPECT_EQ(browser["args"][2], "\"port=9222\"");
  const std::string video = browser["args"][5].get<std::string>();
  const std::string videos = "\"videoPath=" + (app_data() / ".target" / "p-rec" / "qelo-ai-screen-recordings").string();
  EXPECT_EQ(video.rfind(videos + "/checkout-", 0), 0u) << video;

  // The agent writes its database as it goes; the view follows it.
  const fs::path database = home->path() / "data" / "kestrafin" / "kestrafin" / "data" / "kestrafin.db";
  fs::create_directories(database.parent_path());
  sqlite(database, std::string(kAgentSchema) + "INSERT INTO BrowserSession VALUES ('b1', '" + session +
                       "');"
                       "INSERT INTO AgentStep VALUES ('s1', 'b1', 1, 'action', 'Open the shop', 'Start', "
                       "'2026-01-01T10:00:00');"
                       "INSERT INTO AgentStepAction VALUES ('s1', 'Opened the shop', '2026-01-01T10:00:01');");
  ASSERT_TRUE(waits_for("document.querySelectorAll('.agent-steps li').length === 1"))
      << text_of("[data-screen=agent-session]");
  sqlite(database,
         "INSERT INTO AgentStep VALUES ('s2', 'b1', 2, 'action', 'Put a shirt in the cart', 'Shop open', "
         "'2026-01-01T10:00:05');"
         "INSERT INTO AgentStepAction VALUES ('s2', 'Added a shirt to the cart', '2026-01-01T10:00:06');");
  ASSERT_TRUE(waits_for("document.querySelectorAll('.agent-steps li').length === 2"));
  EXPECT_TRUE(waits_for("document.querySelector('.agent-evaluation')?.textContent.includes('Shop open')"));
  auto summaries =
      driver->execute("return [...document.querySelectorAll('.agent-step-summary')].map(s => s.textContent)");
  EXPECT_EQ(summaries, Json::array({"Opened the shop", "Added a shirt to the cart"}));
  EXPECT_EQ(driver->execute("return document.querySelector('[data-screen=agent-session]').dataset.sessionStatus"),
            "running");
  screenshot("web-agent-session.png");

  click(".agent-stop");
  EXPECT_TRUE(got_input("kestrafin-agent", "force-stop-test::checkout "));
  EXPECT_TRUE(waits_for("document.querySelector('[data-screen=agent-session]').dataset.status === 'ended'"))
      << text_of("[data-screen=agent-session]");
  EXPECT_TRUE(got_input("rmq-recorder", "stop_recording::_::"));
  EXPECT_NE(text_of(".agent-meta").find("scenario_started → session_ended"), std::string::npos)
      << text_of(".agent-meta");
}

}  // namespace
}  // namespace kestrafin::web::testing
