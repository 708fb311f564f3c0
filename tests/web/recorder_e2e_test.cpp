// The recorder, the agent sessions and the vector search in the real program under Xvfb, over
// WebDriver, with the stand-in tool playing the recorder, the browser agent and the vector
// search tool from scripts: recorded events become steps while recording and are saved as a
// new web test case (the page shown, a storage state saved); a mobile recording's markers become
// mobile steps saved in test/mobile; an agent session follows a fixture agent database as it
// grows and is stopped through the agent's standard input; the search indexes and finds
// functions by meaning. Screenshots of each go into the build folder.
#include <gtest/gtest.h>

#include <thread>

#include "e2e_support.hpp"
#include "standin/fake_tool_store.hpp"

namespace kestrafin::web::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kestrafin::testing::FakeToolStore;

// The recorder script selects its recording block by this address and repeats it in the PageData
// and navigate events. The start field, the script and the expected steps therefore have to share
// this one constant.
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
out [[RMQ PageData]] {"title":"Shop","url":")" +
                                    kShopUrl + R"("}
out [[RMQ Event]] {"action":"navigate","url":")" +
                                    kShopUrl + R"("}
sleep 200
out [[RMQ Event]] {"action":"input","value":"ann","element":{"locator":"#user","locatorType":"CSS"}}
sleep 200
out [[RMQ Event]] {"action":"click","element":{"locator":"button.go","name":"Sign in","labels":["Sign in"]}}
await stop_recording
exit 0
when mobile=android
sleep 300
out [[RMQ Mobile Opened]] {"device":"Pixel 7","os":"android"}
out [[RMQ Mobile State]] {"state":"recording","screen":"Cart"}
sleep 200
out [[RMQ Mobile State]] {"event":{"action":"tap","element":{"locator":"buy","locatorType":"accessibilityId","name":"Buy"}}}
sleep 200
out [[RMQ Mobile State]] {"event":{"action":"input","value":"2","element":{"locator":"qty","locatorType":"id","name":"Quantity"}}}
out [RECORDER-ERROR] The device locked its screen for a moment
await stop_recording
exit 0
)";

// The vector search tool: indexing and searching the functions answer; anything else is refused.
const char* const kVectorScript = R"(when index function
out [[RESULT]] {"status":0,"data":null}
exit 0
when search function
out [[RESULT]] {"status":0,"data":[{"id":"cart > Cart > addItem","name":"addItem","file":"page/cart/Cart.page.zelt","score":0.87,"text":"Puts a product in the cart"}]}
exit 0
when search test
out [[RESULT]] {"status":3,"data":"The test index is empty: index the test cases first."}
exit 1
)";

// Holds two functions, openCart and addItem, which is where the search test's "Indexed 2
// functions." and its two documents come from. The position matters too: addItem is second in the
// page and is expected as documents[1].
const char* const kCartPage =
    ">>summary: Cart\n\n==buy;CSS;#buy;Button;[];[];[];;==\n\n^^openCart()\n--Go back-- \n^^\n\n"
    "^^addItem(item:text)\n# Puts a product in the cart\n--Click on-- {{cart > Cart > buy}} \n^^\n";

// Reports its start, then blocks until a force-stop-test line comes in on standard input, so the
// session stays running for as long as the test needs. It writes no database; the test inserts
// those rows itself.
const char* const kAgentScript = R"(out [[kestrafin-agent-event]] {"event":"scenario_started"}
await force-stop-test::
out [[kestrafin-agent-event]] {"event":"session_ended"}
exit 0
)";

// Defines the element that the recorded input event is matched with: locator #user of type CSS.
// Stored as page/auth/Login.page.zelt, it is addressed as auth > Login > user.
const char* const kLoginPage = ">>summary: Login\n\n==user;CSS;#user;Input;[];[];[];;==\n";

// The agent's own tables, as far as the back end reads them.
const char* const kAgentSchema =
    "CREATE TABLE BrowserSession (id TEXT PRIMARY KEY, test_session_id TEXT);"
    "CREATE TABLE AgentStep (id TEXT PRIMARY KEY, browser_session_id TEXT, step_number INTEGER, type TEXT,"
    " thinking TEXT, evaluation_previous_goal TEXT, created_at TEXT);"
    "CREATE TABLE AgentStepAction (agent_step_id TEXT, action TEXT, created_at TEXT);"
    "CREATE TABLE AgentStepValidation (agent_step_id TEXT, status TEXT, actual_result TEXT, created_at TEXT);";

class Recorder : public EndToEnd {
 protected:
  static void SetUpTestSuite() {
    // The store has to exist first because its address goes into the configuration that the
    // program is set up with. The tools are installed last, but still before a test opens the
    // program.
    store = new FakeToolStore(KESTRAFIN_STANDIN);
    Json configuration = local_configuration(store->url());
    configuration["tool_store_url"] = store->url();
    set_up_program(configuration, "web-recorder-webdriver.log");
    install_standin();
  }

  static void TearDownTestSuite() {
    // The program goes before the store, so the server is still there for requests made while the
    // program shuts down.
    tear_down_program();
    delete store;
    store = nullptr;
  }

  static fs::path dependencies() { return app_data() / ".dependencies"; }
  static fs::path standin_log() { return dependencies() / "standin.log"; }

  // The stand-in as every tool, at the versions the fake store expects, so the start-up check
  // finds them installed.
  static void install_standin() {
    fs::create_directories(dependencies());
    // One executable is copied under four names. The log records carry the name it was started by,
    // which is how the helpers below tell the tools apart.
    for (const char* program : {"rmq", "rmq-recorder", "rmq-vector-db", "kestrafin-agent"}) {
      fs::copy_file(KESTRAFIN_STANDIN, dependencies() / program, fs::copy_options::overwrite_existing);
    }
    // These versions have to equal the ones the FakeToolStore constructor puts in expected_. With
    // a difference, the start-up check would download that tool again over the copy made here.
    write_file(dependencies() / "current-version.json",
               R"({"cli":"2.0.1","recorder":"1.9.0","rmq-vector-db":"0.4.2","kestrafin-agent":"0.7.0"})");
    write_file(dependencies() / "history.json",
               R"([{"time":1,"updated":["cli","recorder","rmq-vector-db","kestrafin-agent"],"version":"1.4.35"}])");
    // Scripts are found by the program's name plus .script. No script is written for rmq, as no
    // test in this suite runs a test case.
    write_file(dependencies() / "rmq-recorder.script", kRecorderScript);
    write_file(dependencies() / "kestrafin-agent.script", kAgentScript);
    write_file(dependencies() / "rmq-vector-db.script", kVectorScript);
  }

  // Gives the test a new project with one page and one web test. The test file named login is
  // there to collide with the name that the recording is saved under.
  void SetUp() override {
    root = std::make_unique<TempDir>();
    project = root->path() / "shop";
    write_file(project / "page" / "auth" / "Login.page.zelt", kLoginPage);
    write_file(project / "test" / "web" / "login.web.tc.zelt", ">>summary: kept\n");
    // The log is shared by the suite. Without this, started() would return a record of an earlier
    // test, because it takes the first match.
    fs::remove(standin_log());
  }

  // Starts the program on the project with the view `view` open, signed in, and waits for `screen`.
  void open(const std::string& view, const std::string& screen) {
    // Both preference files have to be in place before the program starts. The id p-rec comes back
    // in the tools' arguments as projId=p-rec and as a folder in the agent's video path.
    write_user_preferences(project, "p-rec");
    // The view's id and the name of its screen may differ: the view agent shows the screen
    // agent-session, which is why open takes both.
    write_project_preferences(project, {{"openFiles", Json::array()}, {"activeNavTab", view}});
    start_signed_in("[data-screen=" + screen + "]", "web-recorder-not-opened.png");
  }

  static bool count_is(const std::string& selector, int count) {
    return waits_for("count_is", Json::array({selector, count}));
  }

  // Every start record of `program` in the stand-in's log so far.
  static std::vector<Json> starts(const std::string& program) {
    std::vector<Json> found;
    for (const auto& record : read_json_lines(standin_log()))
      if (record.contains("args") && record["name"] == program) found.push_back(record);
    return found;
  }

  // The first start record of `program` in the stand-in's log, waited for.
  static Json started(const std::string& program) {
    // Polls up to 400 times at 25 ms, so about 10 seconds, and reads the whole log again on each
    // pass.
    for (int tries = 0; tries < 400; ++tries) {
      for (const auto& record : read_json_lines(standin_log()))
        if (record.contains("args") && record["name"] == program) return record;
      std::this_thread::sleep_for(25ms);
    }
    // Gives a null Json when nothing was started in time. Callers check is_object() before they
    // index into the result.
    return nullptr;
  }

  // Waits, for about 10 seconds at most, until `program` has logged exactly `line` from its
  // standard input. The whole line is compared, so a trailing space counts, as in
  // "force-stop-test::checkout ".
  static bool got_input(const std::string& program, const std::string& line) {
    for (int tries = 0; tries < 400; ++tries) {
      for (const auto& record : read_json_lines(standin_log()))
        if (record.contains("stdin") && record["name"] == program && record["stdin"] == line) return true;
      std::this_thread::sleep_for(25ms);
    }
    return false;
  }

  static inline FakeToolStore* store = nullptr;
  // Replaced in SetUp, which also removes the previous test's folder, if it was still held.
  std::unique_ptr<TempDir> root;
  fs::path project;
};

// Follows one web recording from start to saved file. The name login is used for both the
// recording and the save, so the file name collision is part of what is checked.
TEST_F(Recorder, RecordedEventsBecomeStepsAndAreSavedBesideAnExistingTest) {
  ASSERT_NO_FATAL_FAILURE(open("recorder", "recorder"));
  fill(".recorder-start input[name=url]", kShopUrl);
  fill(".recorder-start input[name=testName]", "login");
  // A second start while the browser is still opening is refused.
  ASSERT_TRUE(shows(".record-start"));
  // The clicks are 300 ms apart, while the script sleeps 1500 ms before it reports the browser as
  // opened. The second click therefore arrives during the launch.
  run("click_twice", Json::array({".record-start", 300}));
  ASSERT_TRUE(shows(".recorder-problem"));
  EXPECT_EQ(shown_text(".recorder-problem"), "Browser launch already in progress for test login");

  // Waits for all three events before the texts are compared. The script sends them 200 ms apart,
  // so reading at once could find a shorter list.
  ASSERT_TRUE(count_is(".recorded-steps li", 3)) << shown_text("[data-screen=recorder]");
  EXPECT_EQ(shown_text("[data-screen=recorder]").find("Sign in") != std::string::npos, true);
  auto steps = run("texts", Json::array({".recorded-steps li"}));
  // The input's locator #user is already in the Login page, so the step refers to that element.
  // The click's button.go is in no page of the project, so it becomes a new element in web >
  // Common, named after the event's "Sign in".
  EXPECT_EQ(steps, Json::array({std::string("--Open URL-- [[") + kShopUrl + "]]",
                                "--Input value-- [[ann]] --into-- {{auth > Login > user}}",
                                "--Click on-- {{web > Common > Sign in}}"}));
  // Title and address come from the script's PageData marker, not from the navigate event.
  EXPECT_TRUE(reads(".recorder-page", std::string("Page Shop ") + kShopUrl));
  // The recorder writes the storage state it is asked for; the test plays that part.
  fill(".recorder-storage input[name=storageStateName]", "shopper");
  click(".storage-save");
  const fs::path state = project / "storage-states" / "shopper.json";
  // The file may be written only after the program has asked for it, so the request is awaited
  // first. The screen reports it as saved once the file is there.
  EXPECT_TRUE(got_input("rmq-recorder", "get_storage_state::" + state.string() + "::"));
  write_file(state, R"({"cookies":[],"origins":[]})");
  EXPECT_TRUE(reads(".recorder-storage-saved", "Saved storage-states/shopper.json"));
  screenshot("web-recorder-recording.png");

  auto recorder = started("rmq-recorder");
  ASSERT_TRUE(recorder.is_object());
  // The quotes around chromiumDir are part of the argument itself. This command has no port word,
  // which is what separates a recording from an agent session's browser in the script.
  EXPECT_EQ(recorder["args"],
            Json::array({std::string("url=") + kShopUrl, "\"chromiumDir=" + dependencies().string() + "\"",
                         "targetPath=" + (app_data() / ".target").string(), "projId=p-rec"}));
  EXPECT_EQ(recorder["cwd"], dependencies().string());

  click(".record-stop");
  EXPECT_TRUE(got_input("rmq-recorder", "stop_recording::_::"));
  ASSERT_TRUE(waits_for("data_is", Json::array({"[data-screen=recorder]", "status", "stopped"})));

  fill(".recorder-save input[name=saveName]", "login");
  click(".record-save");
  ASSERT_TRUE(shows(".recorder-saved")) << shown_text("[data-screen=recorder]");
  // login.web.tc.zelt exists since SetUp, so the save moves on to login_1 and the next check finds
  // the old file unchanged.
  EXPECT_EQ(shown_text(".recorder-saved"), "Saved as test/web/login_1.web.tc.zelt");
  EXPECT_EQ(read_file(project / "test" / "web" / "login.web.tc.zelt"), ">>summary: kept\n");
  const std::string saved = read_file(project / "test" / "web" / "login_1.web.tc.zelt");
  // In the file a step ends with a space before the line break, while the list on the screen shows
  // it without one.
  EXPECT_NE(saved.find(std::string("--Open URL-- [[") + kShopUrl + "]] \n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("--Input value-- [[ann]] --into-- {{auth > Login > user}} \n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("--Click on-- {{web > Common > Sign in}} \n"), std::string::npos) << saved;
  const std::string common = read_file(project / "page" / "web" / "Common.component.zelt");
  // The click event named no locator type, and the element is stored as CSS. The event's labels
  // fill the second bracketed list.
  EXPECT_NE(common.find("==Sign in;CSS;button.go;;[];[Sign in];[];;=="), std::string::npos) << common;
  // The input step reused the element user, so this page must not gain a second entry for #user.
  EXPECT_EQ(read_file(project / "page" / "auth" / "Login.page.zelt"), kLoginPage);
}

TEST_F(Recorder, AnAgentSessionFollowsTheAgentDatabaseAndStops) {
  ASSERT_NO_FATAL_FAILURE(open("agent", "agent-session"));
  // The token has to be saved before the agent starts, because it is passed on the command line as
  // "Bearer agent-token".
  run_async("invoke", Json::array({"save_token", {{"token", {{"access_token", "agent-token"}}}}}));
  fill(".recorder-start input[name=agentUrl]", kAgentUrl);
  fill(".recorder-start input[name=agentTest]", "checkout");
  click(".agent-start");

  auto agent = started("kestrafin-agent");
  ASSERT_TRUE(agent.is_object()) << shown_text("[data-screen=agent-session]");
  const Json args = agent["args"];
  // Checked with ASSERT because the next line reads position 6, the session id. The program makes
  // up that id, so the test takes it from the arguments and writes it into the database later.
  ASSERT_EQ(args.size(), 11u) << args.dump();
  const std::string session = args[6].get<std::string>();
  EXPECT_EQ(args, Json::array({"run", "--workers", "1", "--url", kAgentUrl, "--test-session-id", session,
                               "--auth-token", "Bearer agent-token", "--agent-llm-provider", "browser_use"}));
  auto browser = started("rmq-recorder");
  ASSERT_TRUE(browser.is_object());
  ASSERT_EQ(browser["args"].size(), 6u) << browser["args"].dump();
  // The quotes belong to the argument, and the recorder script's first block matches them as well.
  // That block opens the browser at once and sends no recorded events.
  EXPECT_EQ(browser["args"][2], "\"port=9222\"");
  const std::string video = browser["args"][5].get<std::string>();
  const std::string videos = "\"videoPath=" + (app_data() / ".target" / "p-rec" / "qelo-ai-screen-recordings").string();
  // Only the beginning is compared: rfind from position 0 returns 0 when the text starts with the
  // prefix. What follows "checkout-" is left open.
  EXPECT_EQ(video.rfind(videos + "/checkout-", 0), 0u) << video;

  // The agent writes its database as it goes; the view follows it.
  const fs::path database = home->path() / "data" / "kestrafin" / "kestrafin" / "data" / "kestrafin.db";
  fs::create_directories(database.parent_path());
  // The view finds steps by two links: AgentStep points to the browser session b1, and b1 carries
  // the test session id from the agent's arguments. With another id in that row the steps would
  // not belong to this session.
  sqlite(database, std::string(kAgentSchema) + "INSERT INTO BrowserSession VALUES ('b1', '" + session +
                       "');"
                       "INSERT INTO AgentStep VALUES ('s1', 'b1', 1, 'action', 'Open the shop', 'Start', "
                       "'2026-01-01T10:00:00');"
                       "INSERT INTO AgentStepAction VALUES ('s1', 'Opened the shop', '2026-01-01T10:00:01');");
  // The first step has to be on the screen before the second is inserted. Otherwise both could be
  // read together and nothing would show that the view follows a growing database.
  ASSERT_TRUE(count_is(".agent-steps li", 1)) << shown_text("[data-screen=agent-session]");
  sqlite(database,
         "INSERT INTO AgentStep VALUES ('s2', 'b1', 2, 'action', 'Put a shirt in the cart', 'Shop open', "
         "'2026-01-01T10:00:05');"
         "INSERT INTO AgentStepAction VALUES ('s2', 'Added a shirt to the cart', '2026-01-01T10:00:06');");
  ASSERT_TRUE(count_is(".agent-steps li", 2));
  // "Shop open" is the second step's evaluation_previous_goal, so this shows that the newer row's
  // details arrived too.
  EXPECT_TRUE(waits_for("text_includes", Json::array({".agent-evaluation", "Shop open"})));
  auto summaries = run("texts", Json::array({".agent-step-summary"}));
  // The summaries are the action texts from AgentStepAction, not the thinking stored in AgentStep.
  EXPECT_EQ(summaries, Json::array({"Opened the shop", "Added a shirt to the cart"}));
  EXPECT_EQ(run("data", Json::array({"[data-screen=agent-session]", "sessionStatus"})), "running");
  screenshot("web-agent-session.png");

  click(".agent-stop");
  // The test name follows the command, with a space at the end. The script answers with
  // session_ended and exits, which brings the screen to ended.
  EXPECT_TRUE(got_input("kestrafin-agent", "force-stop-test::checkout "));
  EXPECT_TRUE(waits_for("data_is", Json::array({"[data-screen=agent-session]", "status", "ended"})))
      << shown_text("[data-screen=agent-session]");
  // Ending the agent has to stop the browser it used as well, and that browser belongs to a
  // separate recorder process.
  EXPECT_TRUE(got_input("rmq-recorder", "stop_recording::_::"));
  // The two events come from the agent's standard output, in the order the script sent them, not
  // from the database.
  EXPECT_NE(shown_text(".agent-meta").find("scenario_started → session_ended"), std::string::npos)
      << shown_text(".agent-meta");
}

// The mobile counterpart of the web recording, with state markers instead of page events. Its
// script also reports an error in the middle, which must not end the recording.
TEST_F(Recorder, AMobileRecordingShowsItsStepsAndFailuresAndIsSavedAsAMobileTestCase) {
  // Takes the name checkout, so that saving has to choose checkout_1.
  write_file(project / "test" / "mobile" / "checkout.mobile.tc.zelt", ">>summary: kept\n");
  ASSERT_NO_FATAL_FAILURE(open("mobile-recorder", "mobile-recorder"));
  fill(".recorder-start input[name=appPath]", "/apps/Shop.apk");
  fill(".recorder-start input[name=testName]", "checkout");
  click(".record-start");

  ASSERT_TRUE(count_is(".recorded-steps li", 2)) << shown_text("[data-screen=mobile-recorder]");
  // The project has no mobile pages, so both elements become new ones in mobile > Common, named
  // Buy and Quantity after the events.
  EXPECT_EQ(run("texts", Json::array({".recorded-steps li"})),
            Json::array({"--Tap on-- {{mobile > Common > Buy}}",
                         "--Input value-- [[2]] --into-- {{mobile > Common > Quantity}}"}));
  // Put together from two markers: device and system from Mobile Opened, recording and Cart from
  // the first Mobile State.
  EXPECT_TRUE(reads(".recorder-device", "Device Pixel 7 · android · recording · Cart"));
  EXPECT_TRUE(reads(".recorder-errors", "The device locked its screen for a moment"));
  screenshot("web-mobile-recorder.png");

  auto recorder = started("rmq-recorder");
  ASSERT_TRUE(recorder.is_object());
  // mobile=android is the word that selects the script's third block. The application path follows
  // it unquoted, unlike chromiumDir.
  EXPECT_EQ(recorder["args"], Json::array({"", "\"chromiumDir=" + dependencies().string() + "\"",
                                           "targetPath=" + (app_data() / ".target").string(), "projId=p-rec",
                                           "mobile=android", "appPath=/apps/Shop.apk"}));

  click(".record-stop");
  EXPECT_TRUE(got_input("rmq-recorder", "stop_recording::_::"));
  ASSERT_TRUE(waits_for("data_is", Json::array({"[data-screen=mobile-recorder]", "status", "stopped"})));
  // No save name is filled in here. The file is still called checkout, after the test name given
  // at the start.
  click(".record-save");
  ASSERT_TRUE(reads(".recorder-saved", "Saved as test/mobile/checkout_1.mobile.tc.zelt"))
      << shown_text("[data-screen=mobile-recorder]");
  EXPECT_EQ(read_file(project / "test" / "mobile" / "checkout.mobile.tc.zelt"), ">>summary: kept\n");
  const std::string saved = read_file(project / "test" / "mobile" / "checkout_1.mobile.tc.zelt");
  // The application's name is the file name without its folder and ending: /apps/Shop.apk gives
  // Shop.
  EXPECT_NE(saved.find(">>mobileApp: Shop\n>>mobileOs: android\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("--Tap on-- {{mobile > Common > Buy}} \n"), std::string::npos) << saved;
  const std::string common = read_file(project / "page" / "mobile" / "Common.mcomponent.zelt");
  // The locator types from the events, accessibilityId and id, are kept in the stored elements, so
  // the two entries differ in that field.
  EXPECT_NE(common.find("==Buy;accessibilityId;buy;;[];[];[];;=="), std::string::npos) << common;
  EXPECT_NE(common.find("==Quantity;id;qty;;[];[];[];;=="), std::string::npos) << common;
}

TEST_F(Recorder, TheSearchFindsFunctionsByMeaningThroughTheVectorTool) {
  // Written before the program opens, so the page is part of the project from the start.
  write_file(project / "page" / "cart" / "Cart.page.zelt", kCartPage);
  ASSERT_NO_FATAL_FAILURE(open("search", "search"));
  run_async("invoke", Json::array({"save_token", {{"token", {{"access_token", "vector-token"}}}}}));
  press_button("Meaning");
  click(".vector-index");
  ASSERT_TRUE(reads(".vector-indexed", "Indexed 2 functions.")) << shown_text("[data-screen=search]");

  auto index = started("rmq-vector-db");
  ASSERT_TRUE(index.is_object());
  const Json args = index["args"];
  // The fixed positions below depend on this count. Position 2 holds the value after --reqid and
  // is left unchecked.
  ASSERT_EQ(args.size(), 12u) << args.dump();
  EXPECT_EQ(args[0], "--token=vector-token");
  EXPECT_EQ(args[1], "--reqid");
  // Positions 3 to 8, six arguments, since the end of the range is not included. The search
  // further down is compared from position 3 as well.
  EXPECT_EQ(Json(std::vector<Json>(args.begin() + 3, args.begin() + 9)),
            Json::array({"--action", "index", "--index", "function", "--project_path", project.string()}));
  EXPECT_EQ(args[9], "--new_data");
  // All the functions travel as JSON text in a single argument, so it has to be parsed before its
  // entries can be checked.
  auto documents = Json::parse(args[10].get<std::string>());
  ASSERT_EQ(documents.size(), 2u) << documents.dump();
  EXPECT_EQ(documents[1]["id"], "cart > Cart > addItem");
  EXPECT_EQ(documents[1]["file"], "page/cart/Cart.page.zelt");
  EXPECT_EQ(args[11], "--reset");
  EXPECT_EQ(index["cwd"], dependencies().string());

  fill("[aria-label='Search by meaning']", "put a product in the cart");
  run("submit", Json::array({".meaning-search form"}));
  ASSERT_TRUE(reads(".vector-hit", "cart > Cart > addItem 0.87")) << shown_text("[data-screen=search]");
  // The log now holds the indexing start and the search start. back() picks the later one, where
  // started() would return the indexing again.
  auto search = starts("rmq-vector-db").back()["args"];
  // Compared to the very end of the list, so a search that also passed --new_data or --reset would
  // fail here.
  EXPECT_EQ(Json(std::vector<Json>(search.begin() + 3, search.end())),
            Json::array({"--action", "search", "--index", "function", "--project_path", project.string(), "--query",
                         "put a product in the cart"}));
  screenshot("web-vector-search.png");
  // The hit names its file relative to the project. Opening it is recognised by an element whose
  // title is the full path.
  click(".vector-hit");
  EXPECT_TRUE(shows("[title='" + (project / "page" / "cart" / "Cart.page.zelt").string() + "']"));

  // The tool's refusal is shown as it gave it.
  press_button("Test cases");
  // The query typed before is still in the form, so it is submitted again without filling it. With
  // the test cases chosen, the script's third block answers status 3 and exits with 1.
  run("submit", Json::array({".meaning-search form"}));
  EXPECT_TRUE(reads(".vector-error", "Search failed: The test index is empty: index the test cases first."))
      << shown_text("[data-screen=search]");
}

}  // namespace
}  // namespace kestrafin::web::testing
