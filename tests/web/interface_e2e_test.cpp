// The interface in the real program under Xvfb, driven over WebDriver: first start, the
// sign-in screen, sign-in through the browser and the loopback callback, the project picker,
// a project's workspace and the minimum-version gate. Every outside address of the program
// points at fake services on 127.0.0.1, and the "browser" is a script that follows the
// authorize address there. Screenshots of the three screens are written into the build folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>

#include "core/config.hpp"
#include "e2e_support.hpp"
#include "support/local_server.hpp"
#include "support/test_app.hpp"
#include "webdriver.hpp"

namespace kestrafin::web::testing {
namespace {

namespace fs = std::filesystem;
using kestrafin::shell::testing::WebDriver;
using kestrafin::testing::TempDir;

// The account service (OAuth, ping, projects) and the release storage in one server. The
// page calls it from its own origin, so it answers CORS as the real service does.
class FakeServices {
 public:
  FakeServices() {
    auto& server = local_.server();
    server.set_default_headers({{"Access-Control-Allow-Origin", "*"},
                                {"Access-Control-Allow-Headers", "Authorization, Content-Type"},
                                {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"}});
    server.set_logger([this](const httplib::Request& request, const httplib::Response&) {
      std::lock_guard lock(mutex_);
      // The token exchange is told apart from renewals by its grant type.
      std::string grant = request.has_param("grant_type") ? " " + request.get_param_value("grant_type") : "";
      // The page's own requests carry its origin; the back end's none.
      seen_.push_back(request.method + " " + request.path + grant + " " + request.get_header_value("Authorization") +
                      " " + request.get_header_value("Origin"));
    });
    server.Options(".*", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
    // The browser's sign-in page: signs in at once and sends the browser to the callback.
    server.Get("/oauth/authorize", [this](const httplib::Request& request, httplib::Response& response) {
      if (abandon_sign_in_) {  // the user closes the page without signing in
        response.set_content("<html><body>Sign in</body></html>", "text/html");
        return;
      }
      auto redirect = request.get_param_value("redirect_uri");
      if (!redirect.starts_with("http://127.0.0.1:") || request.get_param_value("code_challenge_method") != "S256") {
        response.status = 400;
        return;
      }
      response.set_redirect(redirect + "?code=code-1&state=" + request.get_param_value("state"));
    });
    // The code exchange, and renewals of the refresh token "r1" by the program's own client.
    server.Post("/oauth/token", [](const httplib::Request& request, httplib::Response& response) {
      const Config built_in = Config::built_in();
      bool exchange =
          request.get_param_value("grant_type") == "authorization_code" && request.get_param_value("code") == "code-1";
      bool renewal = request.get_param_value("grant_type") == "refresh_token" &&
                     request.get_param_value("refresh_token") == "r1" &&
                     request.get_param_value("client_id") == built_in.text("oauth_client_id") &&
                     request.get_param_value("client_secret") == built_in.text("oauth_client_secret");
      if (!exchange && !renewal) {
        response.status = 400;
        return;
      }
      response.set_content(R"({"access_token":"good","token_type":"Bearer","expires_in":3600,"refresh_token":"r1"})",
                           "application/json");
    });
    server.Post("/oauth/ping", [](const httplib::Request& request, httplib::Response& response) {
      if (request.get_header_value("Authorization") != "Bearer good") {
        response.status = 401;
        return;
      }
      response.set_content(R"({"user":{"id":7,"email":"ann@example.test","name":"Ann"}})", "application/json");
    });
    server.Post("/oauth/projects", [](const httplib::Request& request, httplib::Response& response) {
      if (request.get_header_value("Authorization") != "Bearer good") {
        response.status = 401;
        return;
      }
      response.set_content(
          R"([{"name":"Checkout flows","project_uniq_id":"p-9","automation_types":{"web":true,"api":true},)"
          R"("test_case_management_config":{},"setup_complete":true,"mode":"native"}])",
          "application/json");
    });
    // The issue tracker: files issue 10042 and takes its attachments.
    server.Post("/rest/api/3/issue", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      issue_bodies_.push_back(request.body);
      response.status = 201;
      response.set_content(R"({"id":"10042","key":"KES-7"})", "application/json");
    });
    server.Post("/rest/api/3/issue/10042/attachments",
                [this](const httplib::Request& request, httplib::Response& response) {
                  std::lock_guard lock(mutex_);
                  auto file = request.get_file_value("file");
                  attachments_.push_back(file.filename + "\n" + file.content);
                  response.set_content("[]", "application/json");
                });
    // The crash-report service: keeps what the page's client sends.
    server.Post(R"(/api/\d+/envelope/)", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      crash_envelopes_.push_back(request.body);
      response.set_content("{}", "application/json");
    });
    server.Get("/rmq-versions/rmq-ide-version.json", [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      response.set_content(Json{{"min_version", min_version_}}.dump(), "application/json");
    });
    local_.start();
  }

  std::string url() const { return local_.url(""); }

  void set_abandon_sign_in(bool abandon) { abandon_sign_in_ = abandon; }

  void set_min_version(std::string version) {
    std::lock_guard lock(mutex_);
    min_version_ = std::move(version);
  }

  // "file name\ncontent" of each attachment.
  std::vector<std::string> attachments() {
    std::lock_guard lock(mutex_);
    return attachments_;
  }

  std::vector<std::string> crash_envelopes() {
    std::lock_guard lock(mutex_);
    return crash_envelopes_;
  }

  std::vector<std::string> issue_bodies() {
    std::lock_guard lock(mutex_);
    return issue_bodies_;
  }

  // "METHOD /path Authorization" of each request so far.
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  kestrafin::testing::LocalServer local_;
  std::mutex mutex_;
  std::string min_version_ = "1.4.35";
  std::atomic<bool> abandon_sign_in_ = false;
  std::vector<std::string> seen_;
  std::vector<std::string> issue_bodies_;
  std::vector<std::string> attachments_;
  std::vector<std::string> crash_envelopes_;
};

// The program's configuration with every outside address on the fake services: each
// built-in value that is an address moves there (the crash-report endpoint keeps its key).
Json local_configuration_keeping_keys(const std::string& base) {
  Json overrides = Json::object();
  static const std::regex address(R"(^https?://(([^@/]*)@)?[^/]*(.*)$)");
  const Config built_in = Config::built_in();
  for (const auto& [key, value] : built_in.values().items()) {
    std::smatch parts;
    if (!value.is_string()) continue;
    const std::string text = value.get<std::string>();
    if (!std::regex_match(text, parts, address)) continue;
    overrides[key] = parts[1].matched ? "http://" + parts[2].str() + "@" + base.substr(7) + parts[3].str() : base;
  }
  return overrides;
}

// Plays the system browser: records the address and follows it, only ever on 127.0.0.1.
const char* const browser_script = R"(#!/bin/sh
case "$1" in http://127.0.0.1:*) ;; *) exit 1 ;; esac
echo "$1" >> "$KESTRAFIN_TEST_OPENED"
exec curl -s -L --noproxy '*' --proto =http --proto-redir =http --max-time 20 -o /dev/null "$1"
)";

class Interface : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home = new TempDir();
    setenv("HOME", home->path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home->path() / "data").c_str(), 1);
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    services = new FakeServices();
    write_file(home->path() / "config.json", local_configuration_keeping_keys(services->url()).dump());
    setenv("KESTRAFIN_CONFIG", (home->path() / "config.json").c_str(), 1);

    auto bin = home->path() / "bin";
    write_file(bin / "xdg-open", browser_script);
    ::chmod((bin / "xdg-open").c_str(), 0755);
    setenv("KESTRAFIN_TEST_OPENED", opened_file().c_str(), 1);
    setenv("PATH", (bin.string() + ":" + getenv("PATH")).c_str(), 1);

    driver = new WebDriver(fs::path(KESTRAFIN_BUILD_DIR) / "web-webdriver.log");
  }

  static void TearDownTestSuite() {
    delete driver;
    driver = nullptr;
    delete services;
    services = nullptr;
    delete home;
  }

  // A run that failed half-way leaves its session open; the driver allows one at a time.
  void TearDown() override { driver->delete_session(); }

  static fs::path opened_file() { return home->path() / "opened.txt"; }

  static std::size_t count_seen(const std::string& prefix) {
    auto seen = services->seen();
    return std::count_if(seen.begin(), seen.end(), [&](const std::string& line) { return line.starts_with(prefix); });
  }

  static fs::path preferences_folder() { return home->path() / "data" / "com.kestrafin.desktop" / ".preferences"; }

  static void start() {
    driver->start_session(KESTRAFIN_BINARY);
    ASSERT_TRUE(driver->wait_until("return document.getElementById('root').dataset.ready === 'true'",
                                   std::chrono::seconds(30)));
  }

  static bool shows(const std::string& selector) {
    return driver->wait_until("return !!document.querySelector(" + Json(selector).dump() + ")",
                              std::chrono::seconds(15));
  }

  // The snapshot shows the last painted frame: let the page paint what the DOM holds first.
  static void screenshot(const std::string& name) {
    driver->execute_async("requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](true)))");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::ofstream(fs::path(KESTRAFIN_BUILD_DIR) / name, std::ios::binary) << driver->screenshot_png();
  }

  // Presses and releases each key in turn.
  static void press(const Json& keys) {
    Json actions = Json::array();
    for (const auto& key : keys) {
      actions.push_back({{"type", "keyDown"}, {"value", key}});
      actions.push_back({{"type", "keyUp"}, {"value", key}});
    }
    driver->press_keys(actions);
  }

  // Presses `key` with Control held.
  static void press_with_control(const std::string& key) {
    driver->press_keys(Json::array({{{"type", "keyDown"}, {"value", kControl}},
                                    {{"type", "keyDown"}, {"value", key}},
                                    {{"type", "keyUp"}, {"value", key}},
                                    {{"type", "keyUp"}, {"value", kControl}}}));
  }

  // WebDriver's codes of the keys the runs press.
  static constexpr const char* kControl = "\xee\x80\x89";
  static constexpr const char* kEnter = "\xee\x80\x87";
  static constexpr const char* kArrowDown = "\xee\x80\x95";
  static constexpr const char* kArrowRight = "\xee\x80\x94";
  static constexpr const char* kTab = "\xee\x80\x84";

  // The back end's sign-in notice, as its callback server sends it after a browser sign-in.
  static void sign_in() {
    driver->execute_async(
        "window.kestrafin.emit('login_complete', JSON.stringify({id: 7, email: 'ann@example.test', name: 'Ann'}))"
        ".then(() => arguments[0](true))");
  }

  static inline TempDir* home = nullptr;
  static inline FakeServices* services = nullptr;
  static inline WebDriver* driver = nullptr;
};

TEST_F(Interface, FirstStartWritesDefaultsShowsSignInAndThePicker) {
  start();
  auto stored = read_file(preferences_folder() / "user.preference");
  ASSERT_FALSE(stored.empty()) << "first start writes the user preferences";
  EXPECT_EQ(Json::parse(stored), Json::parse(R"({"theme": "dark", "lastOpenProject": "", "projects": [],
      "disableHealthCheck": false, "disableTrackEvents": false,
      "behaviourTracking": {"firstTime": true, "runTooltipShown": false, "firstTimeRecording": true}})"));
  EXPECT_NE(stored.find("\n    \"theme\": \"dark\""), std::string::npos) << stored;

  ASSERT_TRUE(shows("[data-screen=login]"));
  EXPECT_EQ(driver->execute("return document.documentElement.dataset.theme"), "dark");
  screenshot("web-login.png");

  // Hiding the sign-in steps is remembered in the user preferences.
  driver->execute("document.querySelector('.login-instructions button').click(); return true");
  ASSERT_TRUE(driver->wait_until("return !document.querySelector('.login-instructions')", std::chrono::seconds(5)));
  auto hidden = [] {
    auto now = Json::parse(read_file(preferences_folder() / "user.preference"), nullptr, false);
    return now.is_object() && now.value("hideLoginInstructions", false);
  };
  for (int tries = 0; tries < 100 && !hidden(); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(hidden()) << read_file(preferences_folder() / "user.preference");

  driver->execute_async("window.kestrafin.emit('about').then(() => arguments[0](true))");
  ASSERT_TRUE(shows(".about-dialog [data-version]"));
  EXPECT_EQ(driver->execute("return document.querySelector('.about-dialog [data-version]').textContent"), "1.4.35");
  driver->execute("document.querySelector('.about-dialog footer button').click(); return true");

  // Sign-in through the browser and the loopback callback.
  ASSERT_EQ(driver->execute("return window.__KESTRAFIN_INTERNALS__.config.webAppUrl"), services->url())
      << "the shell hands the program's service address to the page";
  driver->execute("document.querySelector('[data-screen=login] button.primary').click(); return true");
  ASSERT_TRUE(shows("[data-screen=project-picker]"));
  auto opened = read_file(opened_file());
  EXPECT_TRUE(opened.starts_with(services->url() + "/oauth/authorize?")) << opened;
  EXPECT_EQ(count_seen("POST /oauth/token authorization_code"), 1u);

  // The organisation's projects, asked for with the token the callback stored.
  ASSERT_TRUE(shows("[data-screen=project-picker] .project-list button.project"));
  EXPECT_TRUE(driver->wait_until(
      "return [...document.querySelectorAll('.project-list strong')].some(e => e.textContent === 'Checkout flows')",
      std::chrono::seconds(15)));
  EXPECT_GE(count_seen("POST /oauth/projects Bearer good"), 1u);
  EXPECT_EQ(driver->execute("return document.querySelector('.picker-header .muted').textContent"), "ann@example.test");
  screenshot("web-project-picker.png");
  driver->delete_session();
}

TEST_F(Interface, AProjectOpensWithItsSectionsTreesAndNewFileDialog) {
  auto project = home->path() / "shop";
  write_file(project / "test" / "checkout" / "login.web.tc.zelt", "");
  write_file(project / "test" / "search.api.tc.zelt", "");
  write_file(project / "page" / "home.page.zelt", "");
  write_file(project / "run-profile" / "nightly.profile.zelt", "");
  write_file(home->path() / "data" / "com.kestrafin.desktop" / "run-profile" / "mine.profile.zelt", "");
  Json preferences = Json::parse(read_file(preferences_folder() / "user.preference"));
  preferences["lastOpenProject"] = project.string();
  preferences["projects"] = Json::array({{{"name", "Shop"}, {"path", project.string()}, {"project_uniq_id", "p-1"}}});
  write_file(preferences_folder() / "user.preference", preferences.dump(4));

  start();
  sign_in();
  ASSERT_TRUE(shows("[data-screen=workspace] [role=treeitem]"));
  // The sections, then the views other features add (the node graph).
  auto sections =
      driver->execute("return [...document.querySelectorAll('.activity button')].map(b => b.dataset.section)");
  // Other features' views follow the sections; each is checked where its feature is.
  ASSERT_GE(sections.size(), 10u) << sections.dump();
  EXPECT_EQ(Json(std::vector<Json>(sections.begin(), sections.begin() + 10)),
            Json::array({"feature", "test_case", "test_page", "api", "library_functions", "test_profiles", "test_data",
                         "environments", "import_test_cases", "git"}));
  EXPECT_NE(std::find(sections.begin(), sections.end(), "graph"), sections.end()) << sections.dump();
  auto rows = driver->execute(
      "return [...document.querySelectorAll('[role=treeitem]')].map(row =>"
      " (row.hasAttribute('aria-expanded') ? '▸' : '·') + row.querySelector('.tree-title').textContent).sort()");
  EXPECT_EQ(rows, Json::array({"·search.api.tc.zelt", "▸checkout"}));
  // Each row knows its file type, worked out by the interface from the name.
  EXPECT_EQ(driver->execute("return [...document.querySelectorAll('.tree-title')].map(t => t.dataset.type).sort()"),
            Json::array({"API_TEST_CASE", "DIR"}));

  // The tree is driven by the keyboard: on the first row, down one row, Enter opens the file.
  driver->execute("document.querySelector('[role=tree]').focus(); return true");
  press(Json::array({kArrowDown}));
  auto focused = driver->execute("return document.querySelector('[role=treeitem][aria-selected=true]').textContent");
  press(Json::array({kEnter}));
  ASSERT_TRUE(shows("[data-file$='search.api.tc.zelt']")) << "focused: " << focused;

  press_with_control("n");
  ASSERT_TRUE(shows(".new-file-dialog input[name=file-name]"));
  // Another new_file while the dialog is open opens no second one.
  auto seen_new_file = "return window.kestrafin.received.filter(e => e.event === 'new_file').length";
  auto new_file_events = driver->execute(seen_new_file).get<int>();
  driver->execute_async("window.kestrafin.emit('new_file').then(() => arguments[0](true))");
  ASSERT_TRUE(driver->wait_until(std::string(seen_new_file) + " > " + std::to_string(new_file_events),
                                 std::chrono::seconds(10)));
  EXPECT_EQ(driver->execute("return document.querySelectorAll('.new-file-dialog').length"), 1);
  write_file(project / "test" / "login.web.tc.zelt", "");
  driver->execute(
      "const input = document.querySelector('.new-file-dialog input[name=file-name]');"
      "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, 'login');"
      "input.dispatchEvent(new Event('input', {bubbles: true}));"
      "document.querySelector('.new-file-dialog form').requestSubmit(); return true");
  ASSERT_TRUE(shows("[data-file$='login_1.web.tc.zelt']"));
  EXPECT_TRUE(fs::exists(project / "test" / "login_1.web.tc.zelt"));
  screenshot("web-workspace.png");

  std::string project_file = project.string();
  std::replace(project_file.begin(), project_file.end(), '/', '_');
  auto stored = Json::parse(read_file(preferences_folder() / (project_file + ".preference")));
  EXPECT_EQ(stored["lastActiveFile"], (project / "test" / "login_1.web.tc.zelt").string());

  // Files dropped on the window go into the open section's folder under a free name; a file
  // of another kind is refused with a notice.
  auto dropped = home->path() / "downloads";
  write_file(dropped / "signup.web.tc.zelt", "dropped");
  write_file(dropped / "notes.txt", "");
  auto drop = [&](const std::vector<std::string>& names) {
    Json paths = Json::array();
    for (const auto& name : names) paths.push_back((dropped / name).string());
    driver->execute_async("window.kestrafin.emit('kestrafin://file-drop', arguments[0]).then(() => arguments[1](true))",
                          Json::array({paths}));
  };
  auto appears = [](const fs::path& file) {
    for (int tries = 0; tries < 200 && !fs::exists(file); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return fs::exists(file);
  };
  drop({"signup.web.tc.zelt", "notes.txt"});
  EXPECT_TRUE(appears(project / "test" / "signup.web.tc.zelt"));
  EXPECT_EQ(read_file(project / "test" / "signup.web.tc.zelt"), "dropped");
  EXPECT_TRUE(driver->wait_until(
      "return [...document.querySelectorAll('[data-sonner-toast]')].some(t => t.textContent.includes('notes.txt is "
      "not a file of Test Cases.'))",
      std::chrono::seconds(15)));
  drop({"signup.web.tc.zelt"});
  EXPECT_TRUE(appears(project / "test" / "signup_1.web.tc.zelt"));
  EXPECT_FALSE(fs::exists(project / "test" / "notes.txt"));

  // Run profiles: the project's shared folder, then the user's own from the app data folder.
  driver->execute("document.querySelector('.activity button[data-section=test_profiles]').click(); return true");
  ASSERT_TRUE(driver->wait_until(
      "return [...document.querySelectorAll('.tree-title')].some(b => b.textContent === 'mine.profile.zelt')",
      std::chrono::seconds(15)));
  // One top row per folder, each holding its files.
  auto profile_trees = driver->execute(
      "return [...document.querySelectorAll('[role=treeitem]')].map(row => '  '.repeat(row.getAttribute('aria-level') "
      "- 1) +"
      " row.textContent.replace(/^[▸▾]/, ''))");
  EXPECT_EQ(profile_trees, Json::array({"test-suite — empty", "run-profile", "  nightly.profile.zelt",
                                        "My Profiles(visible only to you)", "  mine.profile.zelt"}));
  // The file panel is resized from the keyboard, and the next start keeps its size.
  const std::string sidebar_width =
      "return Math.round(document.querySelector('.sidebar').getBoundingClientRect().width)";
  auto before = driver->execute(sidebar_width).get<int>();
  driver->execute("document.querySelector('[role=separator]').focus(); return true");
  press(Json::array({kArrowRight, kArrowRight, kArrowRight}));
  ASSERT_TRUE(driver->wait_until(sidebar_width + " > " + std::to_string(before + 10), std::chrono::seconds(10)));
  auto widened = driver->execute(sidebar_width).get<int>();
  driver->delete_session();
  start();
  ASSERT_TRUE(shows("[data-screen=workspace] .sidebar"));
  EXPECT_TRUE(driver->wait_until(sidebar_width + " === " + std::to_string(widened), std::chrono::seconds(10)))
      << "was " << widened << ", now " << driver->execute(sidebar_width);

  // Preference files are replaced whole; no temporary file stays behind.
  for (const auto& entry : fs::directory_iterator(preferences_folder())) {
    EXPECT_EQ(entry.path().extension(), ".preference") << entry.path();
  }
  driver->delete_session();
}

TEST_F(Interface, SettingsAreStoredWhereTheBackEndReadsThem) {
  start();
  driver->execute("document.querySelector('.app').focus(); return true");
  press_with_control(",");
  ASSERT_TRUE(shows(".settings-dialog select"));
  struct Case {
    std::string theme;
    bool share_crash_logs;
  };
  for (const auto& [theme, share_crash_logs] : {Case{"light", false}, Case{"dark", true}}) {
    // One change at a time, as a user makes them.
    driver->execute(
        "const select = document.querySelector('.settings-dialog select');"
        "Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, arguments[0]);"
        "select.dispatchEvent(new Event('change', {bubbles: true})); return true",
        Json::array({theme}));
    ASSERT_TRUE(driver->wait_until("return document.documentElement.dataset.theme === " + Json(theme).dump(),
                                   std::chrono::seconds(10)));
    const std::string share_box =
        "[...document.querySelectorAll('.settings-dialog label.check')]"
        ".find(l => l.textContent.includes('Share logs for crashes and failures')).querySelector('input')";
    driver->execute("const box = " + share_box + "; if (box.checked !== arguments[0]) box.click(); return true",
                    Json::array({share_crash_logs}));
    ASSERT_TRUE(driver->wait_until("return " + share_box + ".checked === " + Json(share_crash_logs).dump(),
                                   std::chrono::seconds(10)));
    auto stored_as_wanted = [&] {
      auto now = Json::parse(read_file(preferences_folder() / "user.preference"), nullptr, false);
      return now.is_object() && now.value("theme", "") == theme &&
             now.value("disableHealthCheck", !share_crash_logs) == !share_crash_logs;
    };
    for (int tries = 0; tries < 100 && !stored_as_wanted(); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(stored_as_wanted()) << theme << ": " << read_file(preferences_folder() / "user.preference");
    EXPECT_EQ(driver->execute("return document.documentElement.dataset.theme"), theme);
  }
}

TEST_F(Interface, ResettingDependenciesAsksFirstAndCancelKeepsThem) {
  auto dependencies = home->path() / "data" / "com.kestrafin.desktop" / ".dependencies";
  write_file(dependencies / "rmq", "helper");
  start();
  driver->execute_async("window.kestrafin.emit('reset_dependency').then(() => arguments[0](true))");
  ASSERT_TRUE(shows("[role=dialog][aria-label='Reset dependencies'] p"));
  EXPECT_EQ(driver->execute("return document.querySelector(\"[role=dialog][aria-label='Reset dependencies'] p\")"
                            ".textContent"),
            "Resetting dependencies will remove cached files, dependant files and download the files again.");
  driver->execute(
      "[...document.querySelectorAll('[role=dialog] footer button')].find(b => b.textContent === 'Cancel').click();"
      "return true");
  ASSERT_TRUE(driver->wait_until("return !document.querySelector('[role=dialog]')", std::chrono::seconds(10)));
  EXPECT_TRUE(fs::exists(dependencies / "rmq")) << "Cancel removes nothing";
}

TEST_F(Interface, AnIssueReportIsFiledWithTheSystemInformation) {
  start();
  driver->execute_async("window.kestrafin.emit('report_issue', '{\"os\":\"Linux\"}').then(() => arguments[0](true))");
  ASSERT_TRUE(shows(".issue-dialog input"));
  driver->execute(
      "const input = document.querySelector('.issue-dialog input');"
      "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, 'Run hangs');"
      "input.dispatchEvent(new Event('input', {bubbles: true}));"
      "document.querySelector('.issue-dialog footer button.primary').click(); return true");
  ASSERT_TRUE(driver->wait_until(
      "return [...document.querySelectorAll('[data-sonner-toast]')].some(t => t.textContent.includes('the report was "
      "sent'))",
      std::chrono::seconds(15)))
      << Json(services->issue_bodies()).dump();
  EXPECT_TRUE(driver->wait_until("return !document.querySelector('.issue-dialog')", std::chrono::seconds(10)));

  auto bodies = services->issue_bodies();
  ASSERT_EQ(bodies.size(), 1u);
  auto fields = Json::parse(bodies[0])["fields"];
  EXPECT_EQ(fields["summary"], "Run hangs");
  EXPECT_EQ(fields["project"], Json({{"key", "KES"}}));
  EXPECT_EQ(fields["issuetype"], Json({{"name", "Bug"}}));
  auto content = fields["description"]["content"];
  ASSERT_FALSE(content.empty());
  EXPECT_EQ(content.back()["content"][0]["text"], "{\"os\":\"Linux\"}") << content.dump();
  EXPECT_EQ(count_seen("POST /rest/api/3/issue Basic"), 1u);
  EXPECT_TRUE(services->attachments().empty()) << "a plain report has no log";

  // Debug mode collects the page's log, and sharing it files a report with the log attached.
  driver->execute_async("window.kestrafin.emit('enable_debug_mode').then(() => arguments[0](true))");
  ASSERT_TRUE(driver->wait_until(
      "return [...document.querySelectorAll('[data-sonner-toast]')].some(t => t.textContent.includes('Debug mode is "
      "on'))",
      std::chrono::seconds(15)));
  driver->execute("console.log('marker-5d2'); return true");
  driver->execute_async(
      "window.kestrafin.emit('share_debug_logs', '{\"os\":\"Linux\"}').then(() => arguments[0](true))");
  ASSERT_TRUE(shows(".issue-dialog input"));
  driver->execute(
      "const input = document.querySelector('.issue-dialog input');"
      "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, 'Logs');"
      "input.dispatchEvent(new Event('input', {bubbles: true}));"
      "document.querySelector('.issue-dialog footer button.primary').click(); return true");
  for (int tries = 0; tries < 300 && services->attachments().empty(); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  auto attachments = services->attachments();
  ASSERT_EQ(attachments.size(), 1u);
  EXPECT_TRUE(attachments[0].starts_with("debug_logs.txt\n")) << attachments[0];
  EXPECT_NE(attachments[0].find("marker-5d2"), std::string::npos) << attachments[0];
  EXPECT_EQ(services->issue_bodies().size(), 2u);
}

TEST_F(Interface, ThePageRenewsARefusedSignInWithTheProgramsClient) {
  start();
  // A stored sign-in the service no longer accepts, then the back end's "check yourself" notice.
  driver->execute_async(
      "const done = arguments[0];"
      "window.kestrafin.invoke('save_token', {token: {access_token: 'expired', token_type: 'Bearer', refresh_token: "
      "'r1'}})"
      ".then(() => window.kestrafin.emit('login_complete', '')).then(() => done(true), done)");
  auto renewed = [] { return count_seen("POST /oauth/token refresh_token Bearer expired kestrafin:") > 0; };
  for (int tries = 0; tries < 300 && !renewed(); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(renewed()) << Json(services->seen()).dump(1);
  // The renewed record is stored (the page saves it, then asks again with it).
  Json stored = Json::object();
  for (int tries = 0; tries < 100 && stored.value("access_token", "") != "good"; ++tries) {
    stored = driver->execute_async("window.kestrafin.invoke('read_token').then(arguments[0])");
    if (stored.value("access_token", "") != "good") std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(stored.value("access_token", ""), "good") << stored.dump();
  EXPECT_EQ(count_seen("POST /oauth/token refresh_token Bearer expired kestrafin:"), 1u);
  driver->delete_session();
}

TEST_F(Interface, AMissingProjectAndTheProjectMenuReturnToThePicker) {
  auto last_open = [] {
    auto now = Json::parse(read_file(preferences_folder() / "user.preference"), nullptr, false);
    return now.is_object() ? now.value("lastOpenProject", "?") : "?";
  };
  // The page writes the file after it changed screens: look until it did.
  auto stored_becomes = [&](bool open) {
    for (int tries = 0; tries < 100 && (last_open() != "") != open; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return (last_open() != "") == open;
  };
  auto cleared = [&] { return stored_becomes(false); };
  auto gone = (home->path() / "gone").string();
  Json preferences = Json::parse(read_file(preferences_folder() / "user.preference"));
  preferences["lastOpenProject"] = gone;
  preferences["projects"].push_back({{"name", "Gone"}, {"path", gone}, {"project_uniq_id", "p-2"}});
  write_file(preferences_folder() / "user.preference", preferences.dump(4));

  start();
  ASSERT_TRUE(shows("[data-screen=project-picker]")) << "a project folder that is gone closes the project";
  EXPECT_TRUE(driver->wait_until(
      "return [...document.querySelectorAll('[data-sonner-toast]')].some(t => t.textContent.includes('is missing'))",
      std::chrono::seconds(10)));
  EXPECT_TRUE(cleared());

  for (std::string event : {"close_project", "open_project"}) {
    driver->execute(
        "[...document.querySelectorAll('.project-list button.project')].find(b => b.textContent.startsWith('Shop'))"
        ".click(); return true");
    ASSERT_TRUE(shows("[data-screen=workspace]")) << event;
    EXPECT_TRUE(stored_becomes(true)) << event;
    driver->execute_async("window.kestrafin.emit(arguments[0]).then(() => arguments[1](true))", Json::array({event}));
    ASSERT_TRUE(shows("[data-screen=project-picker]")) << event;
    EXPECT_TRUE(cleared()) << event;
  }
}

TEST_F(Interface, AnErrorInThePageIsReportedToTheConfiguredService) {
  start();
  auto reported = [] {
    auto envelopes = services->crash_envelopes();
    return std::any_of(envelopes.begin(), envelopes.end(), [](const std::string& envelope) {
      return envelope.find("crash-probe-7") != std::string::npos &&
             envelope.find("\"release\":\"Kestrafin-@1.4.35\"") != std::string::npos;
    });
  };
  // The client loads on its own after start; an error thrown before it runs goes unseen, so
  // the error is thrown again until a report arrives.
  for (int tries = 0; tries < 30 && !reported(); ++tries) {
    driver->execute("setTimeout(() => { throw new Error('crash-probe-7'); }, 0); return true");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  EXPECT_TRUE(reported()) << services->crash_envelopes().size() << " envelopes";
}

TEST_F(Interface, AnOldVersionIsBlockedWithTheExactText) {
  services->set_min_version("1.10.0");  // numerically above 1.4.35, textually below
  start();
  ASSERT_TRUE(shows("[data-screen=blocked] .blocked-text"));
  EXPECT_EQ(driver->execute("return document.querySelector('.blocked-text').textContent"),
            "The current version 1.4.35 is no longer supported. Please download the latest version of the Kestrafin "
            "IDE.");
  driver->delete_session();
  services->set_min_version("1.4.35");
}

// Clicks the first button whose text is `text` inside `scope`.
std::string click_button(const std::string& scope, const std::string& text) {
  return "const b = [...document.querySelectorAll(" + Json(scope + " button").dump() +
         ")].find(b => b.textContent.trim() === " + Json(text).dump() + "); if (b) b.click(); return !!b";
}

std::string toast_says(const std::string& text) {
  return "return [...document.querySelectorAll('[data-sonner-toast]')].some(t => t.textContent.includes(" +
         Json(text).dump() + "))";
}

TEST_F(Interface, TheMenuCannotOpenThePickerFromTheSignInOrVersionScreens) {
  start();
  driver->execute_async("window.kestrafin.invoke('log_out').then(() => arguments[0](true), () => arguments[0](false))");
  driver->delete_session();
  start();
  ASSERT_TRUE(shows("[data-screen=login]"));
  for (std::string event : {"open_project", "close_project"}) {
    driver->execute_async("window.kestrafin.emit(arguments[0]).then(() => arguments[1](true))", Json::array({event}));
    EXPECT_TRUE(driver->wait_until(toast_says("Sign in first to open a project."), std::chrono::seconds(10))) << event;
    EXPECT_EQ(driver->execute("return !!document.querySelector('[data-screen=project-picker]')"), false) << event;
    EXPECT_EQ(driver->execute("return !!document.querySelector('[data-screen=login]')"), true) << event;
  }
  driver->delete_session();

  services->set_min_version("1.10.0");
  start();
  ASSERT_TRUE(shows("[data-screen=blocked]"));
  driver->execute_async("window.kestrafin.emit('open_project').then(() => arguments[0](true))");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(driver->execute("return !!document.querySelector('[data-screen=project-picker]')"), false);
  EXPECT_EQ(driver->execute("return !!document.querySelector('[data-screen=blocked]')"), true);
  driver->delete_session();
  services->set_min_version("1.4.35");
}

TEST_F(Interface, ASignInAbandonedInTheBrowserIsCancelledAndRetried) {
  start();
  ASSERT_TRUE(shows("[data-screen=login]")) << "signed out by the test before";
  services->set_abandon_sign_in(true);
  driver->execute("document.querySelector('[data-screen=login] button.primary').click(); return true");
  ASSERT_TRUE(driver->wait_until(
      "return document.querySelector('[data-screen=login] button.primary').textContent === 'Waiting for the browser…'",
      std::chrono::seconds(10)));
  EXPECT_TRUE(driver->wait_until(
      "return [...document.querySelectorAll('[data-screen=login] button')].some(b => b.textContent === 'Cancel')",
      std::chrono::seconds(10)));
  screenshot("web-sign-in-wait.png");
  ASSERT_EQ(driver->execute(click_button("[data-screen=login]", "Cancel")), true);
  ASSERT_TRUE(driver->wait_until(
      "return document.querySelector('[data-screen=login] button.primary').textContent === 'Sign in'",
      std::chrono::seconds(10)));

  // A second try, with the browser finishing this time, signs in on the same callback port.
  services->set_abandon_sign_in(false);
  driver->execute("document.querySelector('[data-screen=login] button.primary').click(); return true");
  EXPECT_TRUE(shows("[data-screen=project-picker]"));
  EXPECT_EQ(count_seen("POST /oauth/token authorization_code"), 2u);
  driver->delete_session();
}

TEST_F(Interface, WithTheServiceDownLocalProjectsStillOpenAndMissingOnesCanBeRemoved) {
  auto project = home->path() / "offline-shop";
  write_file(project / "test" / "cart.web.tc.zelt", "");
  auto gone = home->path() / "moved-away";
  Json preferences = Json::parse(read_file(preferences_folder() / "user.preference"));
  preferences["lastOpenProject"] = "";
  preferences["projects"] =
      Json::array({{{"name", "Offline shop"}, {"path", project.string()}, {"project_uniq_id", "p-5"}},
                   {{"name", "Moved away"}, {"path", gone.string()}, {"project_uniq_id", "p-6"}}});
  write_file(preferences_folder() / "user.preference", preferences.dump(4));
  // Every outside address on a port where nothing listens: the service is down for this start.
  auto config = home->path() / "config.json";
  auto reachable = read_file(config);
  write_file(config, local_configuration_keeping_keys("http://127.0.0.1:9").dump());
  start();
  write_file(config, reachable);

  ASSERT_TRUE(shows("[data-screen=project-picker] .connection-state")) << "a stored sign-in reaches the picker";
  EXPECT_NE(driver->execute("return document.querySelector('.connection-state').textContent")
                .get<std::string>()
                .find("The Kestrafin service could not be reached."),
            std::string::npos);
  ASSERT_TRUE(shows("[data-folder-state=missing]"));
  EXPECT_EQ(driver->execute("return document.querySelector('[data-folder-state=missing] .folder-mark').textContent"),
            "Missing");
  screenshot("web-picker-service-down.png");

  ASSERT_EQ(driver->execute(click_button("[data-folder-state=missing]", "Remove")), true);
  ASSERT_TRUE(
      driver->wait_until("return !document.querySelector('[data-folder-state=missing]')", std::chrono::seconds(10)));
  driver->execute(
      "[...document.querySelectorAll('.project-list button.project')].find(b => b.textContent.startsWith('Offline "
      "shop')).click(); return true");
  ASSERT_TRUE(shows("[data-screen=workspace] [role=treeitem]")) << "a local project opens with the service down";
  driver->delete_session();
  auto stored = Json::parse(read_file(preferences_folder() / "user.preference"));
  EXPECT_EQ(stored["projects"].size(), 1u) << stored.dump();
}

TEST_F(Interface, OpenFilesFollowTheDiskAndADeletedProjectFolderReturnsToThePicker) {
  auto project = home->path() / "stale";
  auto notes = project / "notes.txt";
  auto other = project / "other.txt";
  write_file(notes, "first words");
  write_file(other, "other words");
  Json preferences = Json::parse(read_file(preferences_folder() / "user.preference"));
  preferences["lastOpenProject"] = project.string();
  preferences["projects"] = Json::array({{{"name", "Stale"}, {"path", project.string()}, {"project_uniq_id", "p-7"}}});
  write_file(preferences_folder() / "user.preference", preferences.dump(4));
  std::string project_file = project.string();
  std::replace(project_file.begin(), project_file.end(), '/', '_');
  write_file(preferences_folder() / (project_file + ".preference"),
             Json{{"openFiles", {notes.string(), other.string()}}, {"lastActiveFile", notes.string()}}.dump());

  start();
  ASSERT_TRUE(shows("[data-screen=workspace]"));
  const std::string body_has = "return document.querySelector('.editor-area').innerText.includes(arguments[0])";
  auto shows_text = [&](const std::string& text) {
    for (int tries = 0; tries < 150; ++tries) {
      if (driver->execute(body_has, Json::array({text})) == true) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  ASSERT_TRUE(shows_text("first words"));
  EXPECT_EQ(driver->execute_async("window.kestrafin.invoke('module:Window|title', {label: 'main'}).then(arguments[0])"),
            "Stale \u2014 Kestrafin");

  // Changed on disk (as a pull would): the open tab shows the new text.
  write_file(notes, "second words");
  EXPECT_TRUE(shows_text("second words"));

  // Ctrl+Tab goes to the next tab; Ctrl+W closes it.
  driver->execute("document.querySelector('.app').focus(); return true");
  press_with_control(kTab);
  EXPECT_TRUE(shows_text("other words"));
  press_with_control("w");
  EXPECT_TRUE(
      driver->wait_until("return document.querySelectorAll('[role=tab]').length === 1", std::chrono::seconds(10)));

  // Deleted on disk: the tab stays, marked.
  fs::remove(notes);
  EXPECT_TRUE(driver->wait_until(
      "return [...document.querySelectorAll('[role=tab]')].some(t => t.textContent.includes('(deleted)'))",
      std::chrono::seconds(15)));
  screenshot("web-deleted-file.png");

  // The project folder deleted: back to the picker, with a plain notice.
  fs::remove_all(project);
  ASSERT_TRUE(shows("[data-screen=project-picker]"));
  EXPECT_TRUE(driver->wait_until(toast_says("The folder of the project \"Stale\" was moved or deleted"),
                                 std::chrono::seconds(10)));
  EXPECT_TRUE(shows("[data-folder-state=missing]"));
  screenshot("web-project-folder-gone.png");
  driver->delete_session();
}

}  // namespace
}  // namespace kestrafin::web::testing
