// The section tree's runs in the real program under Xvfb over WebDriver: a home of their
// own, a local account service that finds Ann signed in, and a project whose files a run
// writes before the program opens it with the Test Cases section showing.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <thread>

#include "core/config.hpp"
#include "e2e_support.hpp"
#include "support/local_server.hpp"
#include "support/test_app.hpp"
#include "webdriver.hpp"

namespace kestrafin::web::testing {

namespace fs = std::filesystem;
using kestrafin::shell::testing::WebDriver;
using kestrafin::testing::TempDir;
using namespace std::chrono_literals;

constexpr const char* kEnter = "\xee\x80\x87";
constexpr const char* kF2 = "\xee\x80\xb2";
constexpr const char* kControl = "\xee\x80\x89";

class TreeRun : public ::testing::Test {
 protected:
  // Writes the project's files below `project`, then opens it: `open_file` in its tab,
  // `expanded` folders open.
  void open_project(const std::function<void()>& write_files, const fs::path& open_file,
                    const std::vector<fs::path>& expanded, const std::string& first_row) {
    use_home(home.path());
    services.server().set_default_headers(
        {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Allow-Headers", "Authorization, Content-Type"}});
    services.server().Options(".*",
                              [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
    services.server().Post("/oauth/ping", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(R"({"user":{"id":7,"email":"ann@example.test","name":"Ann"}})", "application/json");
    });
    services.start();
    write_file(home.path() / "config.json", local_configuration(services.url("")).dump());
    setenv("KESTRAFIN_CONFIG", (home.path() / "config.json").c_str(), 1);

    write_files();
    auto preferences_folder = home.path() / "data" / "com.kestrafin.desktop" / ".preferences";
    Json preferences = user_preferences({{"name", "Shop"}, {"path", project.string()}, {"project_uniq_id", "p-tree"}});
    write_file(preferences_folder / "user.preference", preferences.dump(4));
    Json open_folders = Json::array();
    for (const auto& folder : expanded) open_folders.push_back(folder.string());
    Json project_preferences = {{"lastActiveFile", open_file.string()},
                                {"openFiles", Json::array({open_file.string()})},
                                {"activeNavTab", "test_case"},
                                {"expandPreferences", open_folders}};
    write_file(preferences_folder / (std::regex_replace(project.string(), std::regex("/"), "_") + ".preference"),
               project_preferences.dump(4));

    driver = std::make_unique<WebDriver>(fs::path(KESTRAFIN_BUILD_DIR) / "web-tree-webdriver.log");
    driver->start_session(KESTRAFIN_BINARY);
    ASSERT_TRUE(driver->wait_until("return document.getElementById('root').dataset.ready === 'true'", 30s));
    // The sign-in notice may arrive before the start-up check settles: repeat it until the
    // tree shows.
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
      driver->execute_async(
          "window.kestrafin.emit('login_complete', JSON.stringify({id: 7, email: 'ann@example.test', name: 'Ann'}))"
          ".then(() => arguments[0](true))");
      opened = shows_row(first_row, 10s);
    }
    if (!opened) screenshot("web-tree-not-shown.png");
    ASSERT_TRUE(opened) << "the tree did not show: see web-tree-not-shown.png";
  }

  void TearDown() override {
    if (driver) driver->delete_session();
  }

  // The rows as the tree shows them: indented by level, folders marked by their arrow.
  Json rows() {
    return driver->execute(
        "return [...document.querySelectorAll('[role=treeitem]')].map(row =>"
        " '  '.repeat(row.getAttribute('aria-level') - 1) + row.textContent)");
  }

  bool shows_row(const std::string& name, std::chrono::milliseconds timeout = 20s) {
    return driver->wait_until("return [...document.querySelectorAll('[role=treeitem]')].some(r => r.textContent === " +
                                  Json(name).dump() + ")",
                              timeout);
  }

  void select(const std::string& name) {
    ASSERT_TRUE(shows_row(name)) << name;
    driver->execute(
        "const row = [...document.querySelectorAll('[role=treeitem]')].find(r => r.textContent === arguments[0]);"
        "row.click(); document.querySelector('[role=tree]').focus(); return true",
        Json::array({name}));
  }

  // Drags one row onto another the way the page sees a drag of the mouse.
  void drag(const std::string& from, const std::string& onto) {
    driver->execute(
        "const find = name => [...document.querySelectorAll('[role=treeitem]')].find(r => r.textContent === name);"
        "const data = new DataTransfer();"
        "const fire = (row, type) => row.dispatchEvent(new DragEvent(type, {bubbles: true, cancelable: true,"
        " dataTransfer: data}));"
        "const source = find(arguments[0]), target = find(arguments[1]);"
        "fire(source, 'dragstart'); fire(target, 'dragenter'); fire(target, 'dragover'); fire(target, 'drop');"
        "fire(source, 'dragend'); return true",
        Json::array({from, onto}));
  }

  void press(const Json& keys) {
    Json actions = Json::array();
    for (const auto& key : keys) actions.push_back({{"type", "keyDown"}, {"value", key}});
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) actions.push_back({{"type", "keyUp"}, {"value", *key}});
    driver->press_keys(actions);
  }

  void type(const std::string& text) {
    for (char c : text) press(Json::array({std::string(1, c)}));
  }

  void screenshot(const std::string& name) {
    driver->execute_async("requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](true)))");
    std::this_thread::sleep_for(300ms);
    std::ofstream(fs::path(KESTRAFIN_BUILD_DIR) / name, std::ios::binary) << driver->screenshot_png();
  }

  static bool appears(const fs::path& file) {
    for (int tries = 0; tries < 200 && !fs::exists(file); ++tries) std::this_thread::sleep_for(50ms);
    return fs::exists(file);
  }

  fs::path project_file(const std::string& relative) const { return project / relative; }

  TempDir home;
  fs::path project = home.path() / "shop";
  kestrafin::testing::LocalServer services;
  std::unique_ptr<WebDriver> driver;
};

}  // namespace kestrafin::web::testing
