// The real program under Xvfb, driven over WebDriver: the page from the packed scheme, the
// message channel, the menu's shortcut, file watching, helper programs and the exit.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <thread>

#include "support/local_server.hpp"
#include "support/process.hpp"
#include "support/test_app.hpp"
#include "webdriver.hpp"

namespace kestrafin::shell::testing {
namespace {

namespace fs = std::filesystem;
using kestrafin::testing::TempDir;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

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
  Services() {
    server_.server().set_logger([this](const httplib::Request& request, const httplib::Response&) {
      std::lock_guard lock(mutex_);
      requests_.push_back(request.path + "?" + request.get_param_value("version"));
    });
    server_.server().Get("/s3/release_notes", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(R"({"version":"1.4.35","notes":"","pub_date":"","platforms":{}})", "application/json");
    });
    server_.start();
  }
  std::string url() const { return server_.url(""); }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  kestrafin::testing::LocalServer server_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

class Window : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home = new TempDir();
    setenv("HOME", home->path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home->path() / "data").c_str(), 1);
    services = new Services();
    auto key =
        kestrafin::testing::run_process({"/usr/bin/minisign", "-G", "-W", "-p", (home->path() / "update.pub").string(),
                                         "-s", (home->path() / "update.sec").string()});
    ASSERT_EQ(key.exit_status, 0) << key.standard_error;
    // Every outside service of the program under test is on this machine.
    Json config = {{"crash_report_endpoint", "http://00000000000000000000000000000000@127.0.0.1:9/1"},
                   {"account_service_url", services->url()},
                   {"release_storage_url", services->url()},
                   {"issue_tracker_url", services->url()},
                   {"updater_public_key", base64(read_file(home->path() / "update.pub"))}};
    std::ofstream(home->path() / "config.json") << config.dump();
    setenv("KESTRAFIN_CONFIG", (home->path() / "config.json").c_str(), 1);
    // The program runs under a small wrapper that records its pid and its exit status.
    wrapper = home->path() / "kestrafin-under-test";
    std::ofstream(wrapper) << "#!/bin/sh\n\"" KESTRAFIN_BINARY "\" \"$@\" &\necho $! > \""
                           << (home->path() / "pid").string() << "\"\nwait $!\necho $? > \""
                           << (home->path() / "status").string() << "\"\n";
    ::chmod(wrapper.c_str(), 0755);
    driver = new WebDriver(fs::path(KESTRAFIN_BUILD_DIR) / "shell-webdriver.log");
    driver->start_session(wrapper);
  }

  static void TearDownTestSuite() {
    delete driver;
    driver = nullptr;
    auto pid = read_file(home->path() / "pid");
    if (!pid.empty() && !fs::exists(home->path() / "status")) ::kill(std::stoi(pid), SIGKILL);
    delete services;
    delete home;
  }

  static bool page_ready() {
    return driver->wait_until("return document.getElementById('root').dataset.ready === 'true'",
                              std::chrono::seconds(20));
  }

  // Runs `invoke(command, args)` in the page; gives {ok: value} or {err: text}.
  static Json invoke(const std::string& command, const Json& args = Json::object()) {
    return driver->execute_async(
        "const [cmd, args, done] = arguments;"
        "window.kestrafin.invoke(cmd, args).then(v => done({ok: v}), e => done({err: e}));",
        {command, args});
  }

  static inline TempDir* home = nullptr;
  static inline Services* services = nullptr;
  static inline fs::path wrapper;
  static inline WebDriver* driver = nullptr;
};

TEST_F(Window, ThePageLoadsFromThePackedScheme) {
  ASSERT_TRUE(page_ready());
  EXPECT_EQ(driver->current_url(), "kestrafin://app/index.html");
  auto facts = driver->execute(
      "return [document.title, getComputedStyle(document.body).fontSize, typeof window.kestrafin.invoke,"
      " typeof eval === 'function' && (() => { try { return eval('1'); } catch (e) { return 'blocked'; } })()]");
  EXPECT_EQ(facts[0], "Kestrafin");
  EXPECT_EQ(facts[1], "13px") << "the style sheet was served with its content type";
  EXPECT_EQ(facts[2], "function");
  EXPECT_EQ(facts[3], "blocked") << "the content security policy allows no eval";
}

TEST_F(Window, BothCourierPrimeFacesLoadFromThePackedFonts) {
  ASSERT_TRUE(page_ready());
  auto loaded = driver->execute_async(
      "const done = arguments[0];"
      "Promise.all([document.fonts.load('16px \"Courier Prime\"'), document.fonts.load('italic 16px \"Courier "
      "Prime\"')])"
      "  .then((faces) => done(faces.map((found) => found.map((face) => face.style + ':' + face.status))),"
      "        (error) => done(String(error)));");
  EXPECT_EQ(loaded, Json::parse(R"([["normal:loaded"], ["italic:loaded"]])"));
}

TEST_F(Window, TheTitleBarNamesWhatThePageNamesAndTheWindowKeepsItsPlacement) {
  ASSERT_TRUE(page_ready());
  auto title = [] {
    return driver->execute_async(
        "const done = arguments[0];"
        "window.kestrafin.invoke('module:Window|title', {label: 'main'}).then(done, (e) => done(String(e)));");
  };
  EXPECT_EQ(title(), "Kestrafin");
  driver->execute("document.title = 'shop-tests — Kestrafin'");
  for (int i = 0; i < 40 && title() != "shop-tests — Kestrafin"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(title(), "shop-tests — Kestrafin");
  driver->execute("document.title = 'Kestrafin'");
  // The size the window was shown at is kept for the next start.
  auto kept = home->path() / "data" / "com.kestrafin.desktop" / "window.json";
  for (int i = 0; i < 60 && !fs::exists(kept); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(kept));
  auto placement = Json::parse(read_file(kept));
  EXPECT_EQ(placement["width"], 800) << placement.dump();
  EXPECT_EQ(placement["height"], 600) << placement.dump();
}

TEST_F(Window, TheUpdateCheckRunsOnceInTheBackgroundAtStart) {
  ASSERT_TRUE(page_ready());
  auto checks = [] {
    auto all = services->requests();
    return std::count(all.begin(), all.end(), "/s3/release_notes?1.4.35");
  };
  for (int i = 0; i < 200 && checks() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(checks(), 1);
}

TEST_F(Window, CallsReachTheDispatcherAndItsRepliesComeBack) {
  ASSERT_TRUE(page_ready());
  auto info = invoke("machine_info");
  ASSERT_TRUE(info.contains("ok")) << info.dump();
  EXPECT_TRUE(info["ok"].is_object());
  EXPECT_EQ(invoke("no_such_command"), Json({{"err", "command no_such_command not found"}}));
  EXPECT_EQ(invoke("kill_process_with_children"),
            Json({{"err",
                   "invalid args `pid` for command `kill_process_with_children`: "
                   "command kill_process_with_children missing required key pid"}}));
  auto version = driver->execute_async("window.kestrafin.app.getVersion().then(arguments[0])");
  EXPECT_EQ(version, "1.4.35");
  auto refused = driver->execute_async(
      "const done = arguments[0]; window.kestrafin.appWindow.setTitle('x').then(() => done('done'), done)");
  EXPECT_EQ(refused, "window.setTitle not allowed");
}

TEST_F(Window, CtrlNDeliversNewFileToThePage) {
  ASSERT_TRUE(page_ready());
  driver->execute("window.kestrafin.received.length = 0");
  const std::string control = "\xee\x80\x89";  // U+E009, WebDriver's Control key
  driver->press_keys(Json::array({{{"type", "keyDown"}, {"value", control}},
                                  {{"type", "keyDown"}, {"value", "n"}},
                                  {{"type", "keyUp"}, {"value", "n"}},
                                  {{"type", "keyUp"}, {"value", control}}}));
  ASSERT_TRUE(driver->wait_until("return window.kestrafin.received.some(e => e.event === 'new_file')",
                                 std::chrono::seconds(10)));
  auto received = driver->execute("return window.kestrafin.received");
  ASSERT_GE(received.size(), 2u);
  EXPECT_EQ(received[0], Json({{"event", "kestrafin://menu"}, {"payload", "new"}}));
  EXPECT_EQ(received[1], Json({{"event", "new_file"}, {"payload", ""}}));
}

TEST_F(Window, AFileWatchReportsAChangeOnceAfterTheDebounce) {
  ASSERT_TRUE(page_ready());
  auto folder = home->path() / "watched";
  fs::create_directories(folder);
  auto started = driver->execute_async(
      "const [path, done] = arguments; window.watchBatches = [];"
      "window.kestrafin.fswatch.watch(path, b => window.watchBatches.push(b), {delayMs: 500})"
      ".then(() => done('watching'), e => done(String(e)));",
      {folder.string()});
  ASSERT_EQ(started, "watching");
  std::ofstream(folder / "a.txt") << "one";
  std::ofstream(folder / "a.txt", std::ios::app) << "two";
  ASSERT_TRUE(driver->wait_until("return window.watchBatches.length > 0", std::chrono::seconds(10)));
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  auto batches = driver->execute("return window.watchBatches");
  ASSERT_EQ(batches.size(), 1u) << batches.dump();
  EXPECT_EQ(batches[0][0]["path"], (folder / "a.txt").string());
}

TEST_F(Window, AShellCallStartsAScopedHelperAndStreamsItsLines) {
  ASSERT_TRUE(page_ready());
  // Helper names resolve only in the application's own helper folder.
  auto deps = home->path() / "data" / "com.kestrafin.desktop" / ".dependencies";
  fs::create_directories(deps);
  std::ofstream(deps / "rmq") << "#!/bin/sh\necho \"first $1\"\necho second\necho oops >&2\nexit 2\n";
  ::chmod((deps / "rmq").c_str(), 0755);
  auto result = driver->execute_async(
      "const [cwd, done] = arguments; const lines = [];"
      "const command = window.kestrafin.shell.Command.create('cli', ['run'], {cwd});"
      "command.stdout.on(l => lines.push('out:' + l)); command.stderr.on(l => lines.push('err:' + l));"
      "command.on('close', end => done({lines, code: end.code}));"
      "command.spawn().catch(e => done({error: String(e)}));",
      {deps.string()});
  ASSERT_FALSE(result.contains("error")) << result.dump();
  EXPECT_EQ(result["code"], 2);
  auto lines = result["lines"].get<std::vector<std::string>>();
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"err:oops", "out:first run", "out:second"}));

  auto refused = driver->execute_async(
      "const [cwd, done] = arguments;"
      "window.kestrafin.shell.Command.create('bash', ['-c', 'id'], {cwd}).execute().then(() => done('ran'), done);",
      {deps.string()});
  EXPECT_EQ(refused, "invalid args for Shell.execute: program not allowed on the configured shell scope: bash");
}

TEST_F(Window, AScreenshotOfTheWindowIsSaved) {
  ASSERT_TRUE(page_ready());
  auto png = driver->screenshot_png();
  ASSERT_GT(png.size(), 100u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::ofstream(fs::path(KESTRAFIN_BUILD_DIR) / "shell-screenshot.png", std::ios::binary) << png;
}

// Last: the window closes and the process ends by itself with status 0.
TEST_F(Window, ClosingTheWindowEndsTheProcessWithZero) {
  ASSERT_TRUE(page_ready());
  try {
    driver->execute("setTimeout(() => window.kestrafin.appWindow.close(), 100); return true");
  } catch (const std::exception&) {
    // The process may end before the driver has the script's answer.
  }
  auto status_file = home->path() / "status";
  for (int i = 0; i < 200 && !fs::exists(status_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(status_file)) << "the program is still running";
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(read_file(status_file), "0\n");
}

}  // namespace
}  // namespace kestrafin::shell::testing
