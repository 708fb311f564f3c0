// The real program under Xvfb, driven over WebDriver: the page from the packed scheme, the
// message channel, the menu's shortcut, file watching, helper programs and the exit.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "e2e_support.hpp"

namespace kestrafin::shell::testing {
namespace {

namespace fs = std::filesystem;
using kestrafin::testing::TempDir;
using kestrafin::web::testing::read_file;
using kestrafin::web::testing::write_file;

// EVP_EncodeBlock ends its output with a NUL, which falls on the string's own terminator, so
// nothing has to be cut off: 3 bytes give exactly 4 characters.
std::string base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(bytes.data()),
                  static_cast<int>(bytes.size()));
  return out;
}

// The services the program talks to, on 127.0.0.1: the update manifest answers with the
// running version, so nothing is offered; every request is recorded.
class Services {
 public:
  // Logger and route are in place before the server starts, so even the first request is recorded.
  Services() {
    server_.server().set_logger([this](const httplib::Request& request, const httplib::Response&) {
      std::lock_guard lock(mutex_);
      // Recorded as path?version, for example /s3/release_notes?1.4.35; without that parameter the
      // text ends at the question mark.
      requests_.push_back(request.path + "?" + request.get_param_value("version"));
    });
    server_.server().Get("/s3/release_notes", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(R"({"version":"1.4.35","notes":"","pub_date":"","platforms":{}})", "application/json");
    });
    server_.start();
  }
  std::string url() const { return server_.url(""); }
  // Returns a copy made under the lock, so that callers can walk it while the server records
  // further requests.
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  kestrafin::testing::LocalServer server_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

// One session for the whole suite, on the program run under a small wrapper that records its
// pid and its exit status.
class Window : public kestrafin::web::testing::EndToEnd {
 protected:
  // The order matters: the services must run before their addresses go into the configuration, and
  // the configuration and the wrapper must exist before the driver opens a session on them.
  static void SetUpTestSuite() {
    services = new Services();
    TempDir keys;
    // -W makes the key without a password, so minisign does not stop to ask for one. Only the
    // public half goes into the configuration.
    auto key =
        kestrafin::testing::run_process({"/usr/bin/minisign", "-G", "-W", "-p", (keys.path() / "update.pub").string(),
                                         "-s", (keys.path() / "update.sec").string()});
    ASSERT_EQ(key.exit_status, 0) << key.standard_error;
    // Every outside service of the program under test is on this machine.
    set_up_home({{"crash_report_endpoint", "http://00000000000000000000000000000000@127.0.0.1:9/1"},
                 {"account_service_url", services->url()},
                 {"release_storage_url", services->url()},
                 {"issue_tracker_url", services->url()},
                 {"updater_public_key", base64(read_file(keys.path() / "update.pub"))}});
    auto wrapper = home->path() / "kestrafin-under-test";
    // The program runs in the background so that its pid is in $!; wait then gives its exit
    // status. The status file therefore appears only once the program has ended, which the
    // tear-down and the last test rely on.
    write_file(wrapper, "#!/bin/sh\n\"" KESTRAFIN_BINARY "\" \"$@\" &\necho $! > \"" + (home->path() / "pid").string() +
                            "\"\nwait $!\necho $? > \"" + (home->path() / "status").string() + "\"\n");
    ::chmod(wrapper.c_str(), 0755);
    start_driver("shell-webdriver.log");
    open_session(wrapper);
  }

  static void TearDownTestSuite() {
    // The session is ended first. A pid without a status file then means that the program has not
    // been seen to end and has to be killed; the services go last, since it may call them until
    // then.
    delete driver;
    driver = nullptr;
    auto pid = read_file(home->path() / "pid");
    if (!pid.empty() && !fs::exists(home->path() / "status")) ::kill(std::stoi(pid), SIGKILL);
    tear_down_program();
    delete services;
    services = nullptr;
  }

  // The runs share the suite's one session.
  void TearDown() override {}

  static bool page_ready() { return waits_for("ready"); }

  // The command's reply as the page gets it, or {error: text}.
  static Json invoke(const std::string& command, const Json& args = Json::object()) {
    return run_async("invoke", Json::array({command, args}));
  }

  static inline Services* services = nullptr;
};

TEST_F(Window, ThePageLoadsFromThePackedScheme) {
  ASSERT_TRUE(page_ready());
  EXPECT_EQ(driver->current_url(), "kestrafin://app/index.html");
  auto facts = run("window_facts");
  EXPECT_EQ(facts[0], "Kestrafin");
  EXPECT_EQ(facts[1], "13px") << "the style sheet was served with its content type";
  EXPECT_EQ(facts[2], "function");
  EXPECT_EQ(facts[3], "blocked") << "the content security policy allows no eval";
}

TEST_F(Window, BothCourierPrimeFacesLoadFromThePackedFonts) {
  ASSERT_TRUE(page_ready());
  auto loaded = run_async("courier_faces");
  // Each style must have exactly one face, and that face must be loaded.
  EXPECT_EQ(loaded, Json::parse(R"([["normal:loaded"], ["italic:loaded"]])"));
}

TEST_F(Window, TheTitleBarNamesWhatThePageNamesAndTheWindowKeepsItsPlacement) {
  ASSERT_TRUE(page_ready());
  // Asks the shell for the title of the window itself, not the page for its document title.
  auto title = [] { return invoke("module:Window|title", {{"label", "main"}}); };
  EXPECT_EQ(title(), "Kestrafin");
  run("set_document_title", Json::array({"shop-tests — Kestrafin"}));
  // The change can reach the window some time after the script returns, so this polls for about 40
  // * 50 ms = 2 seconds.
  for (int i = 0; i < 40 && title() != "shop-tests — Kestrafin"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(title(), "shop-tests — Kestrafin");
  // Other tests share the session, so the title is put back.
  run("set_document_title", Json::array({"Kestrafin"}));
  // The size the window was shown at is kept for the next start.
  auto kept = app_data() / "window.json";
  for (int i = 0; i < 60 && !fs::exists(kept); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(kept));
  auto placement = Json::parse(read_file(kept));
  EXPECT_EQ(placement["width"], 800) << placement.dump();
  EXPECT_EQ(placement["height"], 600) << placement.dump();
}

TEST_F(Window, TheUpdateCheckRunsOnceInTheBackgroundAtStart) {
  ASSERT_TRUE(page_ready());
  auto checks = [] {
    // Kept in a variable because begin and end must come from the same copy.
    auto all = services->requests();
    return std::count(all.begin(), all.end(), "/s3/release_notes?1.4.35");
  };
  // Waits about ten seconds at most for the first request; the exact count then also shows a
  // second check made by that moment.
  for (int i = 0; i < 200 && checks() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(checks(), 1);
}

TEST_F(Window, CallsReachTheDispatcherAndItsRepliesComeBack) {
  ASSERT_TRUE(page_ready());
  auto info = invoke("machine_info");
  ASSERT_TRUE(info.is_object()) << info.dump();
  EXPECT_FALSE(info.contains("error")) << info.dump();
  EXPECT_EQ(invoke("no_such_command"), Json({{"error", "command no_such_command not found"}}));
  EXPECT_EQ(invoke("kill_process_with_children"),
            Json({{"error",
                   "invalid args `pid` for command `kill_process_with_children`: "
                   "command kill_process_with_children missing required key pid"}}));
  EXPECT_EQ(run_async("app_version"), "1.4.35");
  auto refused = run_async("set_window_title", Json::array({"x"}));
  EXPECT_EQ(refused, "window.setTitle not allowed");
}

TEST_F(Window, CtrlNDeliversNewFileToThePage) {
  ASSERT_TRUE(page_ready());
  // Drops events left by earlier tests, so that positions 0 and 1 below belong to this key press.
  run("events_forget");
  press_with(kControl, "n");
  // new_file is the second of the two events, so once it is there the menu event has arrived as
  // well.
  ASSERT_TRUE(waits_for("events_received_past", Json::array({"new_file", 0}), std::chrono::seconds(10)));
  auto received = run("events");
  ASSERT_GE(received.size(), 2u);
  EXPECT_EQ(received[0], Json({{"event", "kestrafin://menu"}, {"payload", "new"}}));
  EXPECT_EQ(received[1], Json({{"event", "new_file"}, {"payload", ""}}));
}

TEST_F(Window, AFileWatchReportsAChangeOnceAfterTheDebounce) {
  ASSERT_TRUE(page_ready());
  auto folder = home->path() / "watched";
  fs::create_directories(folder);
  ASSERT_EQ(run_async("watch_folder", Json::array({folder.string(), 500})), "watching");
  // Each temporary stream closes at the end of its line, so these are two separate writes in quick
  // succession, meant to fall within one debounce time of 500 ms.
  std::ofstream(folder / "a.txt") << "one";
  std::ofstream(folder / "a.txt", std::ios::app) << "two";
  ASSERT_TRUE(waits_for("watch_reported", Json::array(), std::chrono::seconds(10)));
  // More than twice the debounce time, long enough for a second batch to show up if there were
  // one.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  auto batches = run("watch_batches");
  ASSERT_EQ(batches.size(), 1u) << batches.dump();
  EXPECT_EQ(batches[0][0]["path"], (folder / "a.txt").string());
}

TEST_F(Window, AShellCallStartsAScopedHelperAndStreamsItsLines) {
  ASSERT_TRUE(page_ready());
  // Helper names resolve only in the application's own helper folder.
  auto deps = app_data() / ".dependencies";
  fs::create_directories(deps);
  // Writes to both streams and ends with 2, so the result shows the argument passed, the split of
  // the streams and the exit code.
  std::ofstream(deps / "rmq") << "#!/bin/sh\necho \"first $1\"\necho second\necho oops >&2\nexit 2\n";
  ::chmod((deps / "rmq").c_str(), 0755);
  // The call says `cli`, while the lines expected below are those of the `rmq` file: the name in
  // the call is not the file name.
  auto result = run_async("command_lines", Json::array({"cli", Json::array({"run"}), deps.string()}));
  ASSERT_FALSE(result.contains("error")) << result.dump();
  EXPECT_EQ(result["code"], 2);
  auto lines = result["lines"].get<std::vector<std::string>>();
  // Stdout and stderr are separate streams with no fixed order between them, so the lines are
  // sorted first.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"err:oops", "out:first run", "out:second"}));

  auto refused = run_async("command_execute", Json::array({"bash", Json::array({"-c", "id"}), deps.string()}));
  EXPECT_EQ(refused, "invalid args for Shell.execute: program not allowed on the configured shell scope: bash");
}

TEST_F(Window, AScreenshotOfTheWindowIsSaved) {
  ASSERT_TRUE(page_ready());
  screenshot("shell-screenshot.png");
  auto png = read_file(fs::path(KESTRAFIN_BUILD_DIR) / "shell-screenshot.png");
  ASSERT_GT(png.size(), 100u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

// Last: the window closes and the process ends by itself with status 0.
TEST_F(Window, ClosingTheWindowEndsTheProcessWithZero) {
  ASSERT_TRUE(page_ready());
  try {
    run("close_window_later");
  } catch (const std::exception&) {
    // The process may end before the driver has the script's answer.
  }
  auto status_file = home->path() / "status";
  for (int i = 0; i < 200 && !fs::exists(status_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(status_file)) << "the program is still running";
  // The shell creates the file before echo writes to it, so a short pause lets the content arrive.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(read_file(status_file), "0\n");
}

}  // namespace
}  // namespace kestrafin::shell::testing
