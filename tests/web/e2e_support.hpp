// What the interface's end-to-end tests share: reading and writing fixture files, the project
// database through the sqlite3 tool, a configuration that points every outside address of the
// program under test at a local service, and the fixture that starts the program over WebDriver
// in a home of its own, signs in and drives the page with the scripts in scripts/ (waits, real
// key presses, fields set at once, screenshots).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/config.hpp"
#include "support/local_server.hpp"
#include "support/process.hpp"
#include "support/test_app.hpp"
#include "webdriver.hpp"

namespace kestrafin::web::testing {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Whether `file` exists within ten seconds (the program writes it on its own time).
inline bool appears(const std::filesystem::path& file) {
  for (int tries = 0; tries < 200 && !std::filesystem::exists(file); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::filesystem::exists(file);
}

inline std::string sqlite(const std::filesystem::path& database, const std::string& sql) {
  auto result = kestrafin::testing::run_process({"/usr/bin/sqlite3", database.string(), sql});
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  return result.standard_output;
}

// The tables as the back end creates them, for fixture graphs written before the program starts.
inline const char* const kSchema =
    "CREATE TABLE function_nodes (id INTEGER PRIMARY KEY, node_id TEXT NOT NULL UNIQUE, label TEXT NOT NULL,"
    " file_path TEXT NOT NULL, status TEXT NOT NULL, function_arguments TEXT NOT NULL);"
    "CREATE TABLE test_step_nodes (id INTEGER PRIMARY KEY, parent_id TEXT, function_node_id TEXT NOT NULL,"
    " test_case_path TEXT NOT NULL, comment TEXT NOT NULL);";

// Every built-in http(s) address of the configuration replaced by `base`.
inline Json local_configuration(const std::string& base) {
  Json overrides = Json::object();
  static const std::regex address(R"(^https?://.*$)");
  const Config built_in = Config::built_in();
  for (const auto& [key, value] : built_in.values().items()) {
    if (value.is_string() && std::regex_match(value.get<std::string>(), address)) overrides[key] = base;
  }
  return overrides;
}

// A user's preferences with the project of `project_entry` (as the project list holds it)
// last open, dark theme, no health checks or usage events, and the first-run hints seen.
inline Json user_preferences(const Json& project_entry) {
  return Json{{"theme", "dark"},
              {"lastOpenProject", project_entry["path"]},
              {"disableHealthCheck", true},
              {"disableTrackEvents", true},
              {"behaviourTracking", {{"firstTime", false}, {"runTooltipShown", true}, {"firstTimeRecording", false}}},
              {"projects", Json::array({project_entry})}};
}

// One JSON value a line (the stand-in tool's log); a line that is not JSON reads as discarded.
inline std::vector<Json> read_json_lines(const std::filesystem::path& file) {
  std::vector<Json> records;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) records.push_back(Json::parse(line, nullptr, false));
  return records;
}

// The program's home, data and cache folders inside `home`, and loopback traffic kept off any proxy.
inline void use_home(const std::filesystem::path& home) {
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  setenv("NO_PROXY", "127.0.0.1,localhost", 1);
}

// A page script from scripts/<name>.js: a function body that gets the runs' values as
// `arguments` (an asynchronous one gets its done callback last).
inline const std::string& page_script(const std::string& name) {
  static std::map<std::string, std::string> loaded;
  auto found = loaded.find(name);
  if (found != loaded.end()) return found->second;
  auto text = read_file(std::filesystem::path(KESTRAFIN_E2E_SCRIPTS) / (name + ".js"));
  if (text.empty()) throw std::runtime_error("no page script " + name + ".js");
  return loaded.emplace(name, std::move(text)).first->second;
}

// The account service most runs need on 127.0.0.1: it answers the page's cross-origin requests
// and finds Ann signed in. Add a run's own routes before start().
inline void serve_signed_in_account(httplib::Server& server) {
  server.set_default_headers(
      {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Allow-Headers", "Authorization, Content-Type"}});
  server.Options(".*", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
  server.Post("/oauth/ping", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"user":{"id":7,"email":"ann@example.test","name":"Ann"}})", "application/json");
  });
}

// What the stand-in services heard, a line a request, written from their own threads.
class HeardLines {
 public:
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }
  void add(const std::string& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  }
  std::vector<std::string> starting(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> found;
    std::copy_if(lines_.begin(), lines_.end(), std::back_inserter(found),
                 [&](const std::string& line) { return line.starts_with(prefix); });
    return found;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The program under test, started over WebDriver in a home folder of its own (HOME and the XDG
// folders) with a configuration that keeps it on this machine. A suite calls set_up_program()
// (or set_up_signed_in_program()) from its SetUpTestSuite and tear_down_program() from its
// TearDownTestSuite; its runs start the program with start() or start_signed_in() and drive the
// page with the scripts in scripts/.
class EndToEnd : public ::testing::Test {
 protected:
  using WebDriver = kestrafin::shell::testing::WebDriver;
  using TempDir = kestrafin::testing::TempDir;

  // A fresh home, `configuration` as the program's configuration file, and the WebDriver with its
  // log in the build folder under `log_name`.
  static void set_up_program(const Json& configuration, const std::string& log_name) {
    set_up_home(configuration);
    start_driver(log_name);
  }

  // The two halves of set_up_program(), for a suite that changes the environment in between:
  // the driver hands its environment to every program it starts.
  static void set_up_home(const Json& configuration) {
    home = new TempDir();
    use_home(home->path());
    setenv("XDG_CONFIG_HOME", (home->path() / "config").c_str(), 1);
    write_file(config_file(), configuration.dump());
    setenv("KESTRAFIN_CONFIG", config_file().c_str(), 1);
  }
  static void start_driver(const std::string& log_name) {
    driver = new WebDriver(std::filesystem::path(KESTRAFIN_BUILD_DIR) / log_name);
  }

  // The same with the signed-in account service of serve_signed_in_account() (plus what `routes`
  // adds) as every outside address; `configure` changes the configuration further (it may
  // name the service by `account->url()`).
  static void set_up_signed_in_program(const std::string& log_name,
                                       const std::function<void(httplib::Server&)>& routes = {},
                                       const std::function<void(Json&)>& configure = {}) {
    account = new kestrafin::testing::LocalServer();
    serve_signed_in_account(account->server());
    if (routes) routes(account->server());
    account->start();
    Json configuration = local_configuration(account->url(""));
    if (configure) configure(configuration);
    set_up_program(configuration, log_name);
  }

  static void tear_down_program() {
    delete driver;
    driver = nullptr;
    delete account;
    account = nullptr;
    delete home;
    home = nullptr;
  }

  // A run that failed half-way leaves its session open; the driver allows one at a time.
  void TearDown() override {
    if (driver) driver->delete_session();
  }

  static std::filesystem::path config_file() { return home->path() / "config.json"; }
  static std::filesystem::path app_data() { return home->path() / "data" / "com.kestrafin.desktop"; }
  static std::filesystem::path preferences_folder() { return app_data() / ".preferences"; }

  // `project` as the project list holds it; `project_id` names it to the account service (none
  // when empty).
  static Json project_entry(const std::filesystem::path& project, const std::string& project_id = "") {
    Json entry = {{"name", "Shop"}, {"path", project.string()}};
    if (!project_id.empty()) entry["project_uniq_id"] = project_id;
    return entry;
  }

  // User preferences with `project` open and its first-run hints seen.
  static void write_user_preferences(const std::filesystem::path& project, const std::string& project_id = "") {
    write_user_preferences(project_entry(project, project_id));
  }
  // The same with the project as `entry` gives it, and `changes` merged over the preferences.
  static void write_user_preferences(const Json& entry, const Json& changes = Json::object()) {
    Json preferences = user_preferences(entry);
    preferences.merge_patch(changes);
    write_file(preferences_folder() / "user.preference", preferences.dump(4));
  }

  // The preferences the page keeps for `project` (open files, the section showing...).
  static void write_project_preferences(const std::filesystem::path& project, const Json& preferences) {
    write_file(project_preferences_file(project), preferences.dump(4));
  }
  static std::filesystem::path project_preferences_file(const std::filesystem::path& project) {
    std::string name = project.string();
    std::replace(name.begin(), name.end(), '/', '_');
    return preferences_folder() / (name + ".preference");
  }
  // With `file` the one open file, `section` showing and the folders of `expanded` open.
  static void write_open_file(const std::filesystem::path& project, const std::filesystem::path& file,
                              const std::string& section = "test_case",
                              const std::vector<std::filesystem::path>& expanded = {}) {
    Json open_folders = Json::array();
    for (const auto& folder : expanded) open_folders.push_back(folder.string());
    write_project_preferences(project, {{"lastActiveFile", file.string()},
                                        {"openFiles", Json::array({file.string()})},
                                        {"activeNavTab", section},
                                        {"expandPreferences", open_folders}});
  }

  // Starts `binary` (the program unless told) and waits for the page to be ready.
  static void start(const std::filesystem::path& binary = KESTRAFIN_BINARY) {
    ASSERT_NO_FATAL_FAILURE(open_session(binary));
    ASSERT_TRUE(waits_for("ready", Json::array(), std::chrono::seconds(30))) << "the page did not get ready";
  }

  // Opens a session on `binary`. A driver once gave no answer to a new session for two minutes on
  // a loaded machine: one that gives none within a minute is replaced by a fresh one, asked once
  // more, and the failure shows what each driver wrote.
  static void open_session(const std::filesystem::path& binary) {
    const std::filesystem::path log = driver->log();
    std::string first_failure;
    try {
      driver->start_session(binary, "kestrafin", std::chrono::seconds(60));
      return;
    } catch (const std::exception& error) {
      first_failure = error.what();
    }
    const std::string first_log = read_file(log);
    std::cerr << "no session (" << first_failure << "); starting a fresh driver. Its log:\n" << first_log << "\n";
    delete driver;
    driver = nullptr;
    driver = new WebDriver(log);
    try {
      driver->start_session(binary, "kestrafin", std::chrono::seconds(60));
    } catch (const std::exception& error) {
      FAIL() << "no session from two drivers.\nFirst: " << first_failure << "\n"
             << first_log << "\nSecond: " << error.what() << "\n"
             << read_file(log);
    }
  }

  static void sign_in() { run_async("sign_in"); }

  // Starts the program and signs in until `selector` shows. Fails with the screenshot
  // `failure_shot` otherwise.
  static void start_signed_in(const std::string& selector, const std::string& failure_shot = "web-not-signed-in.png") {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(sign_in_until("shows", Json::array({selector}), failure_shot));
  }

  // Signs in until scripts/<name>.js returns true: the sign-in notice may arrive before the
  // start-up check settles, so it is sent again. Fails with the screenshot `failure_shot`
  // otherwise.
  static void sign_in_until(const std::string& name, const Json& args, const std::string& failure_shot) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      sign_in();
      if (waits_for(name, args, std::chrono::seconds(10))) return;
    }
    screenshot(failure_shot);
    FAIL() << name << " " << args.dump() << " did not hold after signing in: see " << failure_shot;
  }

  // Runs scripts/<name>.js in the page.
  static Json run(const std::string& name, const Json& args = Json::array()) {
    return driver->execute(page_script(name), args);
  }
  static Json run_async(const std::string& name, const Json& args = Json::array()) {
    return driver->execute_async(page_script(name), args);
  }
  // Runs scripts/<name>.js until it returns true or the time passes.
  static bool waits_for(const std::string& name, const Json& args = Json::array(),
                        std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return driver->wait_until(page_script(name), args, timeout);
  }

  static bool shows(const std::string& selector, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return waits_for("shows", Json::array({selector}), timeout);
  }
  static bool gone(const std::string& selector, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return waits_for("gone", Json::array({selector}), timeout);
  }
  // Whether the first element matching `selector` reads exactly `text` within the time.
  static bool reads(const std::string& selector, const std::string& text,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return waits_for("text_is", Json::array({selector, text}), timeout);
  }
  static bool shows_text(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return waits_for("shows_text", Json::array({text}), timeout);
  }
  static bool shows_notice(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    return waits_for("toast", Json::array({text}), timeout);
  }
  static Json text_of(const std::string& selector) { return run("text", Json::array({selector})); }
  // The same as plain text, empty when nothing matches.
  static std::string shown_text(const std::string& selector) {
    auto text = text_of(selector);
    return text.is_string() ? text.get<std::string>() : "";
  }
  static Json value_of(const std::string& selector) { return run("value", Json::array({selector})); }
  static Json count_of(const std::string& selector) { return run("count", Json::array({selector})); }

  static void click(const std::string& selector) {
    ASSERT_TRUE(shows(selector)) << selector;
    run("click", Json::array({selector}));
  }
  static void focus(const std::string& selector) {
    ASSERT_TRUE(shows(selector)) << selector;
    run("focus", Json::array({selector}));
  }
  // Types into a React-controlled field (or chooses in a select) at once.
  static void fill(const std::string& selector, const std::string& value) {
    ASSERT_TRUE(shows(selector)) << selector;
    run("fill", Json::array({selector, value}));
  }
  // Clicks the enabled button reading `text` among `buttons` once it shows.
  static void press_button(const std::string& text, const std::string& buttons = "button") {
    ASSERT_TRUE(waits_for("press_button", Json::array({text, buttons}))) << "no enabled button " << text;
  }
  // Emits `event` (with `payload`, when given) as the back end would.
  static void emit(const std::string& event) { run_async("emit", Json::array({event})); }
  static void emit(const std::string& event, const Json& payload) { run_async("emit", Json::array({event, payload})); }

  // Presses and releases each key in turn.
  static void press(const Json& keys) {
    Json actions = Json::array();
    for (const auto& key : keys) {
      actions.push_back({{"type", "keyDown"}, {"value", key}});
      actions.push_back({{"type", "keyUp"}, {"value", key}});
    }
    driver->press_keys(actions);
  }
  // Presses `key` while `modifier` is held.
  static void press_with(const char* modifier, const std::string& key) {
    driver->press_keys(Json::array({{{"type", "keyDown"}, {"value", modifier}},
                                    {{"type", "keyDown"}, {"value", key}},
                                    {{"type", "keyUp"}, {"value", key}},
                                    {{"type", "keyUp"}, {"value", modifier}}}));
  }
  // Types text with real key presses into the focused field.
  static void type(const std::string& text) {
    Json keys = Json::array();
    for (char c : text) keys.push_back(std::string(1, c));
    press(keys);
  }

  // The snapshot shows the last painted frame: let the page paint what the document holds first.
  static void screenshot(const std::string& name, std::chrono::milliseconds settle = std::chrono::milliseconds(500)) {
    run_async("painted");
    std::this_thread::sleep_for(settle);
    std::ofstream(std::filesystem::path(KESTRAFIN_BUILD_DIR) / name, std::ios::binary) << driver->screenshot_png();
  }

  // WebDriver's codes of the keys the runs press.
  static constexpr const char* kControl = "\xee\x80\x89";
  static constexpr const char* kEnter = "\xee\x80\x87";
  static constexpr const char* kArrowDown = "\xee\x80\x95";
  static constexpr const char* kArrowRight = "\xee\x80\x94";
  static constexpr const char* kTab = "\xee\x80\x84";
  static constexpr const char* kF2 = "\xee\x80\xb2";

  static inline TempDir* home = nullptr;
  static inline kestrafin::testing::LocalServer* account = nullptr;
  static inline WebDriver* driver = nullptr;
};

}  // namespace kestrafin::web::testing
