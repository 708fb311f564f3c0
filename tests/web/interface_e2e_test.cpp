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

namespace kestrafin::web::testing {
namespace {

namespace fs = std::filesystem;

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

class Interface : public EndToEnd {
 protected:
  static void SetUpTestSuite() {
    services = new FakeServices();
    set_up_home(local_configuration_keeping_keys(services->url()));
    auto bin = home->path() / "bin";
    write_file(bin / "xdg-open", browser_script);
    ::chmod((bin / "xdg-open").c_str(), 0755);
    setenv("KESTRAFIN_TEST_OPENED", opened_file().c_str(), 1);
    setenv("PATH", (bin.string() + ":" + getenv("PATH")).c_str(), 1);
    start_driver("web-webdriver.log");
  }

  static void TearDownTestSuite() {
    tear_down_program();
    delete services;
    services = nullptr;
  }

  static fs::path opened_file() { return home->path() / "opened.txt"; }

  static std::size_t count_seen(const std::string& prefix) {
    auto seen = services->seen();
    return std::count_if(seen.begin(), seen.end(), [&](const std::string& line) { return line.starts_with(prefix); });
  }

  // Whether the page shows an element matching `selector` now.
  static bool showing(const std::string& selector) { return run("shows", Json::array({selector})) == true; }

  static inline FakeServices* services = nullptr;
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
  EXPECT_EQ(run("theme"), "dark");
  screenshot("web-login.png");

  // Hiding the sign-in steps is remembered in the user preferences.
  click(".login-instructions button");
  ASSERT_TRUE(gone(".login-instructions", std::chrono::seconds(5)));
  auto hidden = [] {
    auto now = Json::parse(read_file(preferences_folder() / "user.preference"), nullptr, false);
    return now.is_object() && now.value("hideLoginInstructions", false);
  };
  for (int tries = 0; tries < 100 && !hidden(); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(hidden()) << read_file(preferences_folder() / "user.preference");

  emit("about");
  ASSERT_TRUE(shows(".about-dialog [data-version]"));
  EXPECT_EQ(text_of(".about-dialog [data-version]"), "1.4.35");
  click(".about-dialog footer button");

  // Sign-in through the browser and the loopback callback.
  ASSERT_EQ(run("web_app_url"), services->url()) << "the shell hands the program's service address to the page";
  click("[data-screen=login] button.primary");
  ASSERT_TRUE(shows("[data-screen=project-picker]"));
  auto opened = read_file(opened_file());
  EXPECT_TRUE(opened.starts_with(services->url() + "/oauth/authorize?")) << opened;
  EXPECT_EQ(count_seen("POST /oauth/token authorization_code"), 1u);

  // The organisation's projects, asked for with the token the callback stored.
  ASSERT_TRUE(shows("[data-screen=project-picker] .project-list button.project"));
  EXPECT_TRUE(
      waits_for("some_text", Json::array({".project-list strong", "Checkout flows"}), std::chrono::seconds(15)));
  EXPECT_GE(count_seen("POST /oauth/projects Bearer good"), 1u);
  EXPECT_EQ(text_of(".picker-header .muted"), "ann@example.test");
  screenshot("web-project-picker.png");
  driver->delete_session();
}

TEST_F(Interface, AProjectOpensWithItsSectionsTreesAndNewFileDialog) {
  auto project = home->path() / "shop";
  write_file(project / "test" / "checkout" / "login.web.tc.zelt", "");
  write_file(project / "test" / "search.api.tc.zelt", "");
  write_file(project / "page" / "home.page.zelt", "");
  write_file(project / "run-profile" / "nightly.profile.zelt", "");
  write_file(app_data() / "run-profile" / "mine.profile.zelt", "");
  Json preferences = Json::parse(read_file(preferences_folder() / "user.preference"));
  preferences["lastOpenProject"] = project.string();
  preferences["projects"] = Json::array({{{"name", "Shop"}, {"path", project.string()}, {"project_uniq_id", "p-1"}}});
  write_file(preferences_folder() / "user.preference", preferences.dump(4));

  start();
  sign_in();
  ASSERT_TRUE(shows("[data-screen=workspace] [role=treeitem]"));
  // The sections, then the views other features add (the node graph).
  auto sections = run("sections");
  // Other features' views follow the sections; each is checked where its feature is.
  ASSERT_GE(sections.size(), 10u) << sections.dump();
  EXPECT_EQ(Json(std::vector<Json>(sections.begin(), sections.begin() + 10)),
            Json::array({"feature", "test_case", "test_page", "api", "library_functions", "test_profiles", "test_data",
                         "environments", "import_test_cases", "git"}));
  EXPECT_NE(std::find(sections.begin(), sections.end(), "graph"), sections.end()) << sections.dump();
  EXPECT_EQ(run("tree_rows"), Json::array({"·search.api.tc.zelt", "▸checkout"}));
  // Each row knows its file type, worked out by the interface from the name.
  EXPECT_EQ(run("tree_types"), Json::array({"API_TEST_CASE", "DIR"}));

  // The tree is driven by the keyboard: on the first row, down one row, Enter opens the file.
  focus("[role=tree]");
  press(Json::array({kArrowDown}));
  auto focused = text_of("[role=treeitem][aria-selected=true]");
  press(Json::array({kEnter}));
  ASSERT_TRUE(shows("[data-file$='search.api.tc.zelt']")) << "focused: " << focused;

  press_with(kControl, "n");
  ASSERT_TRUE(shows(".new-file-dialog input[name=file-name]"));
  // Another new_file while the dialog is open opens no second one.
  auto new_file_events = run("events_received", Json::array({"new_file"})).get<int>();
  emit("new_file");
  ASSERT_TRUE(waits_for("events_received_past", Json::array({"new_file", new_file_events}), std::chrono::seconds(10)));
  EXPECT_EQ(count_of(".new-file-dialog"), 1);
  write_file(project / "test" / "login.web.tc.zelt", "");
  fill(".new-file-dialog input[name=file-name]", "login");
  run("submit", Json::array({".new-file-dialog form"}));
  ASSERT_TRUE(shows("[data-file$='login_1.web.tc.zelt']"));
  EXPECT_TRUE(fs::exists(project / "test" / "login_1.web.tc.zelt"));
  screenshot("web-workspace.png");

  auto stored = Json::parse(read_file(project_preferences_file(project)));
  EXPECT_EQ(stored["lastActiveFile"], (project / "test" / "login_1.web.tc.zelt").string());

  // Files dropped on the window go into the open section's folder under a free name; a file
  // of another kind is refused with a notice.
  auto dropped = home->path() / "downloads";
  write_file(dropped / "signup.web.tc.zelt", "dropped");
  write_file(dropped / "notes.txt", "");
  auto drop = [&](const std::vector<std::string>& names) {
    Json paths = Json::array();
    for (const auto& name : names) paths.push_back((dropped / name).string());
    emit("kestrafin://file-drop", paths);
  };
  drop({"signup.web.tc.zelt", "notes.txt"});
  EXPECT_TRUE(appears(project / "test" / "signup.web.tc.zelt"));
  EXPECT_EQ(read_file(project / "test" / "signup.web.tc.zelt"), "dropped");
  EXPECT_TRUE(shows_notice("notes.txt is not a file of Test Cases.", std::chrono::seconds(15)));
  drop({"signup.web.tc.zelt"});
  EXPECT_TRUE(appears(project / "test" / "signup_1.web.tc.zelt"));
  EXPECT_FALSE(fs::exists(project / "test" / "notes.txt"));

  // Run profiles: the project's shared folder, then the user's own from the app data folder.
  click(".activity button[data-section=test_profiles]");
  ASSERT_TRUE(waits_for("some_text", Json::array({".tree-title", "mine.profile.zelt"}), std::chrono::seconds(15)));
  // One top row per folder, each holding its files.
  EXPECT_EQ(run("tree_outline"), Json::array({"test-suite — empty", "run-profile", "  nightly.profile.zelt",
                                              "My Profiles(visible only to you)", "  mine.profile.zelt"}));
  // The file panel is resized from the keyboard, and the next start keeps its size.
  auto before = run("width", Json::array({".sidebar"})).get<int>();
  focus("[role=separator]");
  press(Json::array({kArrowRight, kArrowRight, kArrowRight}));
  ASSERT_TRUE(waits_for("wider_than", Json::array({".sidebar", before + 10}), std::chrono::seconds(10)));
  auto widened = run("width", Json::array({".sidebar"})).get<int>();
  driver->delete_session();
  start();
  ASSERT_TRUE(shows("[data-screen=workspace] .sidebar"));
  EXPECT_TRUE(waits_for("width_is", Json::array({".sidebar", widened}), std::chrono::seconds(10)))
      << "was " << widened << ", now " << run("width", Json::array({".sidebar"}));

  // Preference files are replaced whole; no temporary file stays behind.
  for (const auto& entry : fs::directory_iterator(preferences_folder())) {
    EXPECT_EQ(entry.path().extension(), ".preference") << entry.path();
  }
  driver->delete_session();
}

TEST_F(Interface, SettingsAreStoredWhereTheBackEndReadsThem) {
  start();
  focus(".app");
  press_with(kControl, ",");
  ASSERT_TRUE(shows(".settings-dialog select"));
  struct Case {
    std::string theme;
    bool share_crash_logs;
  };
  for (const auto& [theme, share_crash_logs] : {Case{"light", false}, Case{"dark", true}}) {
    // One change at a time, as a user makes them.
    fill(".settings-dialog select", theme);
    ASSERT_TRUE(waits_for("theme_is", Json::array({theme}), std::chrono::seconds(10)));
    const Json share_box = {".settings-dialog label.check", "Share logs for crashes and failures", share_crash_logs};
    run("check", share_box);
    ASSERT_TRUE(waits_for("checked_is", share_box, std::chrono::seconds(10)));
    auto stored_as_wanted = [&] {
      auto now = Json::parse(read_file(preferences_folder() / "user.preference"), nullptr, false);
      return now.is_object() && now.value("theme", "") == theme &&
             now.value("disableHealthCheck", !share_crash_logs) == !share_crash_logs;
    };
    for (int tries = 0; tries < 100 && !stored_as_wanted(); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(stored_as_wanted()) << theme << ": " << read_file(preferences_folder() / "user.preference");
    EXPECT_EQ(run("theme"), theme);
  }
}

TEST_F(Interface, ResettingDependenciesAsksFirstAndCancelKeepsThem) {
  auto dependencies = app_data() / ".dependencies";
  write_file(dependencies / "rmq", "helper");
  start();
  emit("reset_dependency");
  ASSERT_TRUE(shows("[role=dialog][aria-label='Reset dependencies'] p"));
  EXPECT_EQ(text_of("[role=dialog][aria-label='Reset dependencies'] p"),
            "Resetting dependencies will remove cached files, dependant files and download the files again.");
  press_button("Cancel", "[role=dialog] footer button");
  ASSERT_TRUE(gone("[role=dialog]"));
  EXPECT_TRUE(fs::exists(dependencies / "rmq")) << "Cancel removes nothing";
}

TEST_F(Interface, AnIssueReportIsFiledWithTheSystemInformation) {
  start();
  emit("report_issue", "{\"os\":\"Linux\"}");
  ASSERT_TRUE(shows(".issue-dialog input"));
  fill(".issue-dialog input", "Run hangs");
  click(".issue-dialog footer button.primary");
  ASSERT_TRUE(shows_notice("the report was sent")) << Json(services->issue_bodies()).dump();
  EXPECT_TRUE(gone(".issue-dialog"));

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
  emit("enable_debug_mode");
  ASSERT_TRUE(shows_notice("Debug mode is on"));
  run("log", Json::array({"marker-5d2"}));
  emit("share_debug_logs", "{\"os\":\"Linux\"}");
  ASSERT_TRUE(shows(".issue-dialog input"));
  fill(".issue-dialog input", "Logs");
  click(".issue-dialog footer button.primary");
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
  run_async(
      "invoke",
      Json::array({"save_token",
                   {{"token", {{"access_token", "expired"}, {"token_type", "Bearer"}, {"refresh_token", "r1"}}}}}));
  emit("login_complete", "");
  auto renewed = [] { return count_seen("POST /oauth/token refresh_token Bearer expired kestrafin:") > 0; };
  for (int tries = 0; tries < 300 && !renewed(); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(renewed()) << Json(services->seen()).dump(1);
  // The renewed record is stored (the page saves it, then asks again with it).
  Json stored = Json::object();
  for (int tries = 0; tries < 100 && stored.value("access_token", "") != "good"; ++tries) {
    stored = run_async("invoke", Json::array({"read_token"}));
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
  auto missing = (home->path() / "gone").string();
  Json preferences = Json::parse(read_file(preferences_folder() / "user.preference"));
  preferences["lastOpenProject"] = missing;
  preferences["projects"].push_back({{"name", "Gone"}, {"path", missing}, {"project_uniq_id", "p-2"}});
  write_file(preferences_folder() / "user.preference", preferences.dump(4));

  start();
  ASSERT_TRUE(shows("[data-screen=project-picker]")) << "a project folder that is gone closes the project";
  EXPECT_TRUE(shows_notice("is missing", std::chrono::seconds(10)));
  EXPECT_TRUE(cleared());

  for (std::string event : {"close_project", "open_project"}) {
    run("click_starting", Json::array({".project-list button.project", "Shop"}));
    ASSERT_TRUE(shows("[data-screen=workspace]")) << event;
    EXPECT_TRUE(stored_becomes(true)) << event;
    emit(event);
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
    run("throw_later", Json::array({"crash-probe-7"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  EXPECT_TRUE(reported()) << services->crash_envelopes().size() << " envelopes";
}

TEST_F(Interface, AnOldVersionIsBlockedWithTheExactText) {
  services->set_min_version("1.10.0");  // numerically above 1.4.35, textually below
  start();
  ASSERT_TRUE(shows("[data-screen=blocked] .blocked-text"));
  EXPECT_EQ(text_of(".blocked-text"),
            "The current version 1.4.35 is no longer supported. Please download the latest version of the Kestrafin "
            "IDE.");
  driver->delete_session();
  services->set_min_version("1.4.35");
}

TEST_F(Interface, TheMenuCannotOpenThePickerFromTheSignInOrVersionScreens) {
  start();
  run_async("invoke", Json::array({"log_out"}));
  driver->delete_session();
  start();
  ASSERT_TRUE(shows("[data-screen=login]"));
  for (std::string event : {"open_project", "close_project"}) {
    emit(event);
    EXPECT_TRUE(shows_notice("Sign in first to open a project.", std::chrono::seconds(10))) << event;
    EXPECT_FALSE(showing("[data-screen=project-picker]")) << event;
    EXPECT_TRUE(showing("[data-screen=login]")) << event;
  }
  driver->delete_session();

  services->set_min_version("1.10.0");
  start();
  ASSERT_TRUE(shows("[data-screen=blocked]"));
  emit("open_project");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(showing("[data-screen=project-picker]"));
  EXPECT_TRUE(showing("[data-screen=blocked]"));
  driver->delete_session();
  services->set_min_version("1.4.35");
}

TEST_F(Interface, ASignInAbandonedInTheBrowserIsCancelledAndRetried) {
  start();
  ASSERT_TRUE(shows("[data-screen=login]")) << "signed out by the test before";
  services->set_abandon_sign_in(true);
  click("[data-screen=login] button.primary");
  ASSERT_TRUE(reads("[data-screen=login] button.primary", "Waiting for the browser…"));
  EXPECT_TRUE(waits_for("some_text", Json::array({"[data-screen=login] button", "Cancel"}), std::chrono::seconds(10)));
  screenshot("web-sign-in-wait.png");
  press_button("Cancel", "[data-screen=login] button");
  ASSERT_TRUE(reads("[data-screen=login] button.primary", "Sign in"));

  // A second try, with the browser finishing this time, signs in on the same callback port.
  services->set_abandon_sign_in(false);
  click("[data-screen=login] button.primary");
  EXPECT_TRUE(shows("[data-screen=project-picker]"));
  EXPECT_EQ(count_seen("POST /oauth/token authorization_code"), 2u);
  driver->delete_session();
}

TEST_F(Interface, WithTheServiceDownLocalProjectsStillOpenAndMissingOnesCanBeRemoved) {
  auto project = home->path() / "offline-shop";
  write_file(project / "test" / "cart.web.tc.zelt", "");
  auto moved = home->path() / "moved-away";
  Json preferences = Json::parse(read_file(preferences_folder() / "user.preference"));
  preferences["lastOpenProject"] = "";
  preferences["projects"] =
      Json::array({{{"name", "Offline shop"}, {"path", project.string()}, {"project_uniq_id", "p-5"}},
                   {{"name", "Moved away"}, {"path", moved.string()}, {"project_uniq_id", "p-6"}}});
  write_file(preferences_folder() / "user.preference", preferences.dump(4));
  // Every outside address on a port where nothing listens: the service is down for this start.
  auto reachable = read_file(config_file());
  write_file(config_file(), local_configuration_keeping_keys("http://127.0.0.1:9").dump());
  start();
  write_file(config_file(), reachable);

  ASSERT_TRUE(shows("[data-screen=project-picker] .connection-state")) << "a stored sign-in reaches the picker";
  EXPECT_NE(shown_text(".connection-state").find("The Kestrafin service could not be reached."), std::string::npos);
  ASSERT_TRUE(shows("[data-folder-state=missing]"));
  EXPECT_EQ(text_of("[data-folder-state=missing] .folder-mark"), "Missing");
  screenshot("web-picker-service-down.png");

  press_button("Remove", "[data-folder-state=missing] button");
  ASSERT_TRUE(gone("[data-folder-state=missing]"));
  run("click_starting", Json::array({".project-list button.project", "Offline shop"}));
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
  write_project_preferences(project,
                            {{"openFiles", {notes.string(), other.string()}}, {"lastActiveFile", notes.string()}});

  start();
  ASSERT_TRUE(shows("[data-screen=workspace]"));
  auto shows_text = [](const std::string& text) {
    return waits_for("shows_text_in", Json::array({".editor-area", text}), std::chrono::seconds(15));
  };
  ASSERT_TRUE(shows_text("first words"));
  EXPECT_EQ(run_async("invoke", Json::array({"module:Window|title", {{"label", "main"}}})), "Stale \u2014 Kestrafin");

  // Changed on disk (as a pull would): the open tab shows the new text.
  write_file(notes, "second words");
  EXPECT_TRUE(shows_text("second words"));

  // Ctrl+Tab goes to the next tab; Ctrl+W closes it.
  focus(".app");
  press_with(kControl, kTab);
  EXPECT_TRUE(shows_text("other words"));
  press_with(kControl, "w");
  EXPECT_TRUE(waits_for("count_is", Json::array({"[role=tab]", 1}), std::chrono::seconds(10)));

  // Deleted on disk: the tab stays, marked.
  fs::remove(notes);
  EXPECT_TRUE(waits_for("some_includes", Json::array({"[role=tab]", "(deleted)"}), std::chrono::seconds(15)));
  screenshot("web-deleted-file.png");

  // The project folder deleted: back to the picker, with a plain notice.
  fs::remove_all(project);
  ASSERT_TRUE(shows("[data-screen=project-picker]"));
  EXPECT_TRUE(shows_notice("The folder of the project \"Stale\" was moved or deleted", std::chrono::seconds(10)));
  EXPECT_TRUE(shows("[data-folder-state=missing]"));
  screenshot("web-project-folder-gone.png");
  driver->delete_session();
}

}  // namespace
}  // namespace kestrafin::web::testing
