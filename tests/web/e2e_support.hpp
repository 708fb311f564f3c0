// What the interface's end-to-end tests share: reading and writing fixture files, the project
// database through the sqlite3 tool, a configuration that points every outside address of the
// program under test at a local service, and driving the page (waits, real key presses, fields
// set at once, screenshots).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/config.hpp"
#include "support/process.hpp"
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

// The page of a WebDriver session, as a tester drives it.
class Page {
 public:
  static constexpr const char* kControl = "\xee\x80\x89";
  static constexpr const char* kEnter = "\xee\x80\x87";

  explicit Page(kestrafin::shell::testing::WebDriver& driver) : driver_(driver) {}

  bool shows(const std::string& selector, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return driver_.wait_until("return !!document.querySelector(" + Json(selector).dump() + ")", timeout);
  }

  bool shows_text(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return driver_.wait_until("return document.body.innerText.includes(" + Json(text).dump() + ")", timeout);
  }

  // Clicks the first enabled button under `scope` whose text is `text`; false when none shows.
  bool click_button(const std::string& scope, const std::string& text) {
    const std::string find = "[...document.querySelectorAll(" + Json(scope + " button").dump() +
                             ")].find(b => b.textContent.trim() === " + Json(text).dump() + " && !b.disabled)";
    if (!driver_.wait_until("return !!" + find, std::chrono::seconds(20))) return false;
    driver_.execute(find + ".click(); return true");
    return true;
  }

  bool focus(const std::string& selector) {
    if (!shows(selector)) return false;
    driver_.execute("document.querySelector(arguments[0]).focus(); return true", Json::array({selector}));
    return true;
  }

  // Types text with real key presses into the focused field.
  void type(const std::string& text) {
    Json actions = Json::array();
    for (char c : text) {
      actions.push_back({{"type", "keyDown"}, {"value", std::string(1, c)}});
      actions.push_back({{"type", "keyUp"}, {"value", std::string(1, c)}});
    }
    driver_.press_keys(actions);
  }

  void press(const char* key, const char* modifier = nullptr) {
    Json actions = Json::array();
    if (modifier) actions.push_back({{"type", "keyDown"}, {"value", modifier}});
    actions.push_back({{"type", "keyDown"}, {"value", key}});
    actions.push_back({{"type", "keyUp"}, {"value", key}});
    if (modifier) actions.push_back({{"type", "keyUp"}, {"value", modifier}});
    driver_.press_keys(actions);
  }

  // Sets a React-controlled input or select at once; false when it does not show.
  bool fill(const std::string& selector, const std::string& value) {
    if (!shows(selector)) return false;
    driver_.execute(
        "const field = document.querySelector(arguments[0]);"
        "const select = field instanceof HTMLSelectElement;"
        "const proto = select ? HTMLSelectElement.prototype : HTMLInputElement.prototype;"
        "Object.getOwnPropertyDescriptor(proto, 'value').set.call(field, arguments[1]);"
        "field.dispatchEvent(new Event(select ? 'change' : 'input', {bubbles: true})); return true",
        Json::array({selector, value}));
    return true;
  }

  // Writes a screenshot into `folder` once the page has drawn.
  void screenshot(const std::filesystem::path& folder, const std::string& name) {
    driver_.execute_async("requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](true)))");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::ofstream(folder / name, std::ios::binary) << driver_.screenshot_png();
  }

 private:
  kestrafin::shell::testing::WebDriver& driver_;
};

}  // namespace kestrafin::web::testing
