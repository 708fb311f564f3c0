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

#include "e2e_support.hpp"
#include "standin/fake_tool_store.hpp"

namespace kestrafin::web::testing {
namespace {

namespace fs = std::filesystem;
using kestrafin::testing::FakeToolStore;

// Signal 0 delivers nothing and only asks whether the process can be signalled. A process that has
// ended but has not been reaped by its parent still counts as alive.
bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

// The tests build on each other through the shared store and tools' folder: the first installs the
// tools, the second expects one history entry from it, and the last runs the installed rmq. They
// have to run in the order written.
class Helpers : public EndToEnd {
 protected:
  static void SetUpTestSuite() {
    store = new FakeToolStore(KESTRAFIN_STANDIN);
    // Every outside address of the program on the fake store (unknown paths answer 404).
    Json configuration = local_configuration(store->url());
    configuration["tool_store_url"] = store->url();
    set_up_program(configuration, "web-runner-webdriver.log");
  }

  static void TearDownTestSuite() {
    // Ends the program while the store can still answer it; deleting the store first would take
    // the server away from under it.
    tear_down_program();
    delete store;
    store = nullptr;
  }

  static fs::path dependencies() { return app_data() / ".dependencies"; }

  // Gives an empty string when the page has no text for the tool, so it can be used directly in
  // failure messages.
  static std::string tool_status(const std::string& tool) {
    auto value = run("tool_status", Json::array({tool}));
    return value.is_string() ? value.get<std::string>() : "";
  }

  // The 90 seconds cover four downloads, unpacking and the set-up runs, so this wait is much
  // longer than the others.
  static bool all_installed() { return waits_for("tools_installed", Json::array({4}), std::chrono::seconds(90)); }

  static bool run_is(const std::string& status) {
    return waits_for("data_is", Json::array({".run-detail", "status", status}), std::chrono::seconds(30));
  }

  static inline FakeToolStore* store = nullptr;
};

TEST_F(Helpers, FirstStartInstallsTheToolsAndTheSecondKeepsThem) {
  // Slows the downloads down, 40 ms for a piece of at most 16 KiB, so that the progress bar stays
  // long enough to be found and photographed.
  store->set_piece_delay(std::chrono::milliseconds(40));
  start();
  ASSERT_TRUE(
      shows("[data-screen=dependencies] [data-status=Downloading] [role=progressbar]", std::chrono::seconds(30)))
      << tool_status("cli");
  EXPECT_TRUE(reads(".dependencies-message", "Setting up dependencies...", std::chrono::seconds(30)));
  // Let the bar move before the picture is taken.
  waits_for("download_moved", Json::array({5}), std::chrono::seconds(10));
  screenshot("web-dependencies-download.png");
  // A download copies the delay when it begins. The one under way stays slow, and those that start
  // afterwards run at full speed.
  store->set_piece_delay(std::chrono::milliseconds(0));
  ASSERT_TRUE(all_installed()) << tool_status("cli") << " " << tool_status("recorder") << " "
                               << tool_status("rmq-vector-db") << " " << tool_status("kestrafin-agent");

  // The order is checked as well as the paths: one request for each tool, cli first. Three tools
  // share the archive name Kestrafin.zip and differ by folder.
  EXPECT_EQ(store->downloads(),
            (std::vector<std::string>{"/linux/cli/2.0.1/Kestrafin.zip", "/linux/recorder/1.9.0/Kestrafin.zip",
                                      "/linux/rmq-vector-db/0.4.2/Kestrafin.zip",
                                      "/linux/kestrafin-agent/0.7.0/Kestrafin-Agent.zip"}));
  EXPECT_EQ(Json::parse(read_file(dependencies() / "current-version.json")),
            Json::parse(R"({"cli":"2.0.1","recorder":"1.9.0","rmq-vector-db":"0.4.2","kestrafin-agent":"0.7.0"})"));
  auto history = Json::parse(read_file(dependencies() / "history.json"));
  // Four tools installed in one go make one history entry, not four. The next test counts on this
  // when it expects two.
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["updated"], Json::parse(R"(["cli","recorder","rmq-vector-db","kestrafin-agent"])"));
  EXPECT_EQ(history[0]["version"], "1.4.35");
  for (const char* program : {"rmq", "rmq-recorder", "rmq-vector-db", "kestrafin-agent"}) {
    EXPECT_TRUE(fs::exists(dependencies() / program)) << program;
  }
  // The set-up runs, each in the tools' folder.
  std::vector<Json> setups;
  // Records without args, such as input lines, are not starts and are left out.
  for (const auto& record : read_json_lines(dependencies() / "standin.log"))
    if (record.contains("args")) setups.push_back({record["name"], record["args"], record["cwd"]});
  const std::string folder = dependencies().string();
  // rmq gets the parent of the tools' folder as its target, the recorder gets the folder itself in
  // quotes, and the other two are merely asked for their version.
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

  // The first session has to end before the log is cleared, so that what the store records from
  // here on belongs to the second start.
  driver->delete_session();
  store->clear_log();
  start();
  ASSERT_TRUE(all_installed());
  EXPECT_TRUE(store->downloads().empty());
}

TEST_F(Helpers, AChangedExpectedVersionUpdatesOnlyThatTool) {
  // Needs the tools from the test before. With three versions unchanged and the recorder's moved
  // from 1.9.0 to 1.9.5, exactly one download may follow.
  store->set_expected("recorder", "1.9.5");
  store->clear_log();
  start();
  ASSERT_TRUE(all_installed());
  EXPECT_EQ(store->downloads(), std::vector<std::string>{"/linux/recorder/1.9.5/Kestrafin.zip"});
  EXPECT_EQ(Json::parse(read_file(dependencies() / "current-version.json"))["recorder"], "1.9.5");
  // One entry from the first installation and one from this update.
  EXPECT_EQ(Json::parse(read_file(dependencies() / "history.json")).size(), 2u);
}

TEST_F(Helpers, AStoreThatIsDownShowsItAndTheProgramGoesOn) {
  // From here the store answers 503 to everything except OPTIONS, the version request included.
  store->set_down(true);
  start();
  EXPECT_TRUE(reads(".dependencies-status", "Unable to fetch stable version", std::chrono::seconds(30)));
  EXPECT_TRUE(reads(".dependencies-message",
                    "Error reading dependencies configuration! Check your internet connection and reload the app.",
                    std::chrono::seconds(30)));
  EXPECT_TRUE(shows("[data-screen=login]", std::chrono::seconds(30)));
  // The store is shared, so it has to be up again for the next test. The checks above are EXPECTs,
  // which do not leave the test early, so a failed one still lets this line run.
  store->set_down(false);
}

// Runs the test case twice with different environments: staging ends by itself with a failure,
// slow hangs until it is stopped.
TEST_F(Helpers, ARunShowsItsResultsAndStoppingEndsTheWholeTree) {
  ASSERT_TRUE(fs::exists(dependencies() / "rmq")) << "the first test installs the tools";
  auto project = home->path() / "shop";
  write_file(project / "test" / "login.web.tc.zelt", "");
  // Reads the existing user preferences and changes two entries, so the others in the file are
  // kept.
  Json user = Json::parse(read_file(preferences_folder() / "user.preference"));
  user["lastOpenProject"] = project.string();
  user["projects"] = Json::array({{{"name", "Shop"}, {"path", project.string()}, {"project_uniq_id", "p-1"}}});
  write_file(preferences_folder() / "user.preference", user.dump(4));
  std::string project_file = project.string();
  // The project's preference file is named after its path with underscores for slashes:
  // /tmp/a/shop becomes _tmp_a_shop.preference.
  std::replace(project_file.begin(), project_file.end(), '/', '_');
  const auto test_case = (project / "test" / "login.web.tc.zelt").string();
  write_file(preferences_folder() / (project_file + ".preference"),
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
  // Removes the records of the set-up runs, so that the count of calls below covers this test
  // alone.
  fs::remove(dependencies() / "standin.log");

  ASSERT_NO_FATAL_FAILURE(start_signed_in(".run-bar .run-button"));
  auto run_in = [](const std::string& environment) { run("run_in", Json::array({environment})); };
  run_in("staging");
  ASSERT_TRUE(run_is("failed"));
  // Steps are counted along with tests: login and its step Open page passed, checkout failed. That
  // makes 3, although the script's TOTAL-TESTS line says 2.
  EXPECT_EQ(run("texts", Json::array({".run-summary [data-counter]"})),
            Json::array({"Passed 2", "Failed 1", "Total 3"}));
  EXPECT_EQ(run("run_results"), Json::array({"login pass", "Open page pass", "checkout fail"}));
  EXPECT_TRUE(waits_for("text_includes", Json::array({".raw-log", "[stderr] warning: slow network"}),
                        std::chrono::seconds(30)));
  screenshot("web-run-results.png");

  std::vector<Json> calls;
  for (const auto& record : read_json_lines(dependencies() / "standin.log"))
    if (record.contains("args")) calls.push_back(record["args"]);
  ASSERT_EQ(calls.size(), 1u) << read_file(dependencies() / "standin.log");
  // The test is passed relative to the project given as --source, and the environment comes last.
  // The search for the slow run below relies on that last place.
  EXPECT_EQ(calls[0], Json::array({"--source", project.string(), "--target", app_data().string(), "--ide", "true",
                                   "--token-path", (home->path() / "cache" / "com.kestrafin.desktop").string(), "run",
                                   "--test", "test/login.web.tc.zelt", "--environment", "staging"}));

  // A run that does not end by itself, with a child of its own: Stop ends both.
  run_in("slow");
  Json root, child;
  // The child's record is accepted when its pid is that of the slow run, so the root has to be
  // found first. It is kept between passes, in case the child is logged later.
  for (int tries = 0; tries < 400 && child.is_null(); ++tries) {
    for (const auto& record : read_json_lines(dependencies() / "standin.log")) {
      if (record.contains("args") && record["args"].back() == "slow") root = record["pid"];
      if (record.contains("child") && record["pid"] == root) child = record["child"];
    }
    if (child.is_null()) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // Has to stop the test here, since a null child could not be read as a pid below.
  ASSERT_TRUE(child.is_number());
  click(".run-stop");
  // Ending takes a moment after the click, so the process is polled for about 10 seconds.
  auto ended = [](pid_t pid) {
    for (int tries = 0; tries < 400 && alive(pid); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return !alive(pid);
  };
  // Checked apart from the root, because a child can outlive the parent that started it.
  EXPECT_TRUE(ended(child.get<pid_t>()));
  EXPECT_TRUE(ended(root.get<pid_t>()));
  EXPECT_TRUE(run_is("stopped"));
}

}  // namespace
}  // namespace kestrafin::web::testing
