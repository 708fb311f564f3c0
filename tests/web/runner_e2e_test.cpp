// The helper programs in the real program under Xvfb, over WebDriver: the install and health
// check against a fake tool store on 127.0.0.1 that serves the stand-in tool as every tool,
// and a run of a test case read from the stand-in's scripted output. Screenshots of the
// dependencies screen mid-download and of a finished run go into the build folder.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <thread>

#include "core/config.hpp"
#include "e2e_support.hpp"
#include "standin/fake_tool_store.hpp"
#include "support/test_app.hpp"
#include "webdriver.hpp"

namespace kestrafin::web::testing {
namespace {

namespace fs = std::filesystem;
using kestrafin::shell::testing::WebDriver;
using kestrafin::testing::FakeToolStore;
using kestrafin::testing::TempDir;

bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

class Helpers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home = new TempDir();
    use_home(home->path());
    store = new FakeToolStore(KESTRAFIN_STANDIN);
    // Every outside address of the program on the fake store (unknown paths answer 404).
    Json overrides = Json::object();
    const Config built_in = Config::built_in();
    for (const auto& [key, value] : built_in.values().items()) {
      if (value.is_string() && std::regex_search(value.get<std::string>(), std::regex("^https?://"))) {
        overrides[key] = store->url();
      }
    }
    overrides["tool_store_url"] = store->url();
    write_file(home->path() / "config.json", overrides.dump());
    setenv("KESTRAFIN_CONFIG", (home->path() / "config.json").c_str(), 1);
    driver = new WebDriver(fs::path(KESTRAFIN_BUILD_DIR) / "web-runner-webdriver.log");
  }

  static void TearDownTestSuite() {
    delete driver;
    driver = nullptr;
    delete store;
    store = nullptr;
    delete home;
  }

  void TearDown() override { driver->delete_session(); }

  static fs::path dependencies() { return home->path() / "data" / "com.kestrafin.desktop" / ".dependencies"; }

  static void start() {
    driver->start_session(KESTRAFIN_BINARY);
    ASSERT_TRUE(driver->wait_until("return document.getElementById('root').dataset.ready === 'true'",
                                   std::chrono::seconds(30)));
  }

  static bool waits_for(const std::string& condition, int seconds = 30) {
    return driver->wait_until("return " + condition, std::chrono::seconds(seconds));
  }

  static std::string tool_status(const std::string& tool) {
    auto value = driver->execute(
        "const row = document.querySelector('[data-screen=dependencies] [data-tool=' + "
        "JSON.stringify(arguments[0]) + ']'); return row ? row.dataset.status : ''",
        Json::array({tool}));
    return value.is_string() ? value.get<std::string>() : "";
  }

  static bool all_installed() {
    return waits_for(
        "[...document.querySelectorAll('[data-screen=dependencies] [data-tool]')].length === 4 && "
        "[...document.querySelectorAll('[data-screen=dependencies] [data-tool]')].every(r => r.dataset.status === "
        "'Installed') && document.querySelector('[data-screen=dependencies]').dataset.phase === 'done'",
        90);
  }

  static void screenshot(const std::string& name) {
    driver->execute_async("requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](true)))");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::ofstream(fs::path(KESTRAFIN_BUILD_DIR) / name, std::ios::binary) << driver->screenshot_png();
  }

  static inline TempDir* home = nullptr;
  static inline FakeToolStore* store = nullptr;
  static inline WebDriver* driver = nullptr;
};

TEST_F(Helpers, FirstStartInstallsTheToolsAndTheSecondKeepsThem) {
  store->set_piece_delay(std::chrono::milliseconds(40));
  start();
  ASSERT_TRUE(
      waits_for("document.querySelector('[data-screen=dependencies] [data-status=Downloading] "
                "[role=progressbar]') !== null"))
      << tool_status("cli");
  EXPECT_TRUE(
      waits_for("document.querySelector('.dependencies-message')?.textContent === 'Setting up "
                "dependencies...'"));
  // Let the bar move before the picture is taken.
  waits_for(
      "Number(document.querySelector('[data-status=Downloading] [role=progressbar]')?.getAttribute("
      "'aria-valuenow')) > 5",
      10);
  screenshot("web-dependencies-download.png");
  store->set_piece_delay(std::chrono::milliseconds(0));
  ASSERT_TRUE(all_installed()) << tool_status("cli") << " " << tool_status("recorder") << " "
                               << tool_status("rmq-vector-db") << " " << tool_status("kestrafin-agent");

  EXPECT_EQ(store->downloads(),
            (std::vector<std::string>{"/linux/cli/2.0.1/Kestrafin.zip", "/linux/recorder/1.9.0/Kestrafin.zip",
                                      "/linux/rmq-vector-db/0.4.2/Kestrafin.zip",
                                      "/linux/kestrafin-agent/0.7.0/Kestrafin-Agent.zip"}));
  EXPECT_EQ(Json::parse(read_file(dependencies() / "current-version.json")),
            Json::parse(R"({"cli":"2.0.1","recorder":"1.9.0","rmq-vector-db":"0.4.2","kestrafin-agent":"0.7.0"})"));
  auto history = Json::parse(read_file(dependencies() / "history.json"));
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["updated"], Json::parse(R"(["cli","recorder","rmq-vector-db","kestrafin-agent"])"));
  EXPECT_EQ(history[0]["version"], "1.4.35");
  for (const char* program : {"rmq", "rmq-recorder", "rmq-vector-db", "kestrafin-agent"}) {
    EXPECT_TRUE(fs::exists(dependencies() / program)) << program;
  }
  // The set-up runs, each in the tools' folder.
  std::vector<Json> setups;
  for (const auto& record : read_json_lines(dependencies() / "standin.log"))
    if (record.contains("args")) setups.push_back({record["name"], record["args"], record["cwd"]});
  const std::string folder = dependencies().string();
  EXPECT_EQ(Json(setups), Json::array({
                              {"rmq", {"--target=" + dependencies().parent_path().string(), "setup"}, folder},
                              {"rmq-recorder", {"\"chromiumDir=" + folder + "\"", "setup"}, folder},
                              {"rmq-vector-db", {"--version"}, folder},
                              {"kestrafin-agent", {"--version"}, folder},
                          }));
  auto requests = store->requests();
  EXPECT_NE(std::find(requests.begin(), requests.end(), "GET /s3/dependency_version?ide_version=1.4.35"),
            requests.end())
      << Json(requests).dump();

  driver->delete_session();
  store->clear_log();
  start();
  ASSERT_TRUE(all_installed());
  EXPECT_TRUE(store->downloads().empty());
}

TEST_F(Helpers, AChangedExpectedVersionUpdatesOnlyThatTool) {
  store->set_expected("recorder", "1.9.5");
  store->clear_log();
  start();
  ASSERT_TRUE(all_installed());
  EXPECT_EQ(store->downloads(), std::vector<std::string>{"/linux/recorder/1.9.5/Kestrafin.zip"});
  EXPECT_EQ(Json::parse(read_file(dependencies() / "current-version.json"))["recorder"], "1.9.5");
  EXPECT_EQ(Json::parse(read_file(dependencies() / "history.json")).size(), 2u);
}

TEST_F(Helpers, AStoreThatIsDownShowsItAndTheProgramGoesOn) {
  store->set_down(true);
  start();
  EXPECT_TRUE(
      waits_for("document.querySelector('.dependencies-status')?.textContent === 'Unable to fetch stable "
                "version'"));
  EXPECT_TRUE(
      waits_for("document.querySelector('.dependencies-message')?.textContent === 'Error reading "
                "dependencies configuration! Check your internet connection and reload the app.'"));
  EXPECT_TRUE(waits_for("document.querySelector('[data-screen=login]') !== null"));
  store->set_down(false);
}

TEST_F(Helpers, ARunShowsItsResultsAndStoppingEndsTheWholeTree) {
  ASSERT_TRUE(fs::exists(dependencies() / "rmq")) << "the first test installs the tools";
  auto project = home->path() / "shop";
  write_file(project / "test" / "login.web.tc.zelt", "");
  auto preferences_folder = home->path() / "data" / "com.kestrafin.desktop" / ".preferences";
  Json user = Json::parse(read_file(preferences_folder / "user.preference"));
  user["lastOpenProject"] = project.string();
  user["projects"] = Json::array({{{"name", "Shop"}, {"path", project.string()}, {"project_uniq_id", "p-1"}}});
  write_file(preferences_folder / "user.preference", user.dump(4));
  std::string project_file = project.string();
  std::replace(project_file.begin(), project_file.end(), '/', '_');
  const auto test_case = (project / "test" / "login.web.tc.zelt").string();
  write_file(preferences_folder / (project_file + ".preference"),
             Json{{"lastActiveFile", test_case}, {"openFiles", {test_case}}}.dump(4));
  write_file(dependencies() / "rmq.script", R"(when run slow
child
out [[2024-05-01T10:00:00Z]] waiting::[START]
hang
when run --test
out [[2024-05-01T10:00:00Z]] [TOTAL-TESTS] 2
out [[2024-05-01T10:00:00Z]] login::[START]
out [[2024-05-01T10:00:00.100Z]] login::Open page::[START]
out [[2024-05-01T10:00:00.900Z]] login::Open page::[PASS]
out [[2024-05-01T10:00:01.200Z]] login::[PASS]
out [[2024-05-01T10:00:01.300Z]] checkout::[START]
err warning: slow network
out [[2024-05-01T10:00:02Z]] checkout::[FAIL] expected "Paid"
exit 1
)");
  fs::remove(dependencies() / "standin.log");

  start();
  driver->execute_async(
      "window.kestrafin.emit('login_complete', JSON.stringify({id: 7, email: 'a@b.test', name: 'A'}))"
      ".then(() => arguments[0](true))");
  ASSERT_TRUE(waits_for("document.querySelector('.run-bar .run-button') !== null"));
  auto run_in = [](const std::string& environment) {
    driver->execute(
        "const input = document.querySelector('.run-bar input[name=environment]');"
        "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, arguments[0]);"
        "input.dispatchEvent(new Event('input', {bubbles: true}));"
        "setTimeout(() => document.querySelector('.run-bar .run-button').click(), 50); return true",
        Json::array({environment}));
  };
  run_in("staging");
  ASSERT_TRUE(waits_for("document.querySelector('.run-detail')?.dataset.status === 'failed'"));
  auto counters =
      driver->execute("return [...document.querySelectorAll('.run-summary [data-counter]')].map(c => c.textContent)");
  EXPECT_EQ(counters, Json::array({"Passed 2", "Failed 1", "Total 3"}));
  auto tree = driver->execute(
      "return [...document.querySelectorAll('.results-tree [data-entry]')].map(e => e.dataset.entry + ' ' + "
      "e.dataset.status)");
  EXPECT_EQ(tree, Json::array({"login pass", "Open page pass", "checkout fail"}));
  EXPECT_TRUE(waits_for("document.querySelector('.raw-log')?.textContent.includes('[stderr] warning: slow network')"));
  screenshot("web-run-results.png");

  std::vector<Json> calls;
  for (const auto& record : read_json_lines(dependencies() / "standin.log"))
    if (record.contains("args")) calls.push_back(record["args"]);
  ASSERT_EQ(calls.size(), 1u) << read_file(dependencies() / "standin.log");
  const auto app_data = home->path() / "data" / "com.kestrafin.desktop";
  EXPECT_EQ(calls[0], Json::array({"--source", project.string(), "--target", app_data.string(), "--ide", "true",
                                   "--token-path", (home->path() / "cache" / "com.kestrafin.desktop").string(), "run",
                                   "--test", "test/login.web.tc.zelt", "--environment", "staging"}));

  // A run that does not end by itself, with a child of its own: Stop ends both.
  run_in("slow");
  Json root, child;
  for (int tries = 0; tries < 400 && child.is_null(); ++tries) {
    for (const auto& record : read_json_lines(dependencies() / "standin.log")) {
      if (record.contains("args") && record["args"].back() == "slow") root = record["pid"];
      if (record.contains("child") && record["pid"] == root) child = record["child"];
    }
    if (child.is_null()) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_TRUE(child.is_number());
  ASSERT_TRUE(waits_for("document.querySelector('.run-stop') !== null"));
  driver->execute("document.querySelector('.run-stop').click(); return true");
  auto gone = [](pid_t pid) {
    for (int tries = 0; tries < 400 && alive(pid); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return !alive(pid);
  };
  EXPECT_TRUE(gone(child.get<pid_t>()));
  EXPECT_TRUE(gone(root.get<pid_t>()));
  EXPECT_TRUE(waits_for("document.querySelector('.run-detail')?.dataset.status === 'stopped'"));
}

}  // namespace
}  // namespace kestrafin::web::testing
