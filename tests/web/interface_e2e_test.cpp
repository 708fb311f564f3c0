// The interface in the real program under Xvfb, driven over WebDriver: first start, the
// sign-in screen, the project picker and a project's workspace. Screenshots of the three
// screens are written into the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "support/test_app.hpp"
#include "webdriver.hpp"

namespace kestrafin::web::testing {
namespace {

namespace fs = std::filesystem;
using kestrafin::shell::testing::WebDriver;
using kestrafin::testing::TempDir;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class Interface : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home = new TempDir();
    setenv("HOME", home->path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home->path() / "data").c_str(), 1);
    driver = new WebDriver(fs::path(KESTRAFIN_BUILD_DIR) / "web-webdriver.log");
  }

  static void TearDownTestSuite() {
    delete driver;
    driver = nullptr;
    delete home;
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

  // The back end's sign-in notice, as its callback server sends it after a browser sign-in.
  static void sign_in() {
    driver->execute_async(
        "window.kestrafin.emit('login_complete', JSON.stringify({id: 7, email: 'ann@example.test', name: 'Ann'}))"
        ".then(() => arguments[0](true))");
  }

  static inline TempDir* home = nullptr;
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

  driver->execute_async("window.kestrafin.emit('about').then(() => arguments[0](true))");
  ASSERT_TRUE(shows(".about-dialog [data-version]"));
  EXPECT_EQ(driver->execute("return document.querySelector('.about-dialog [data-version]').textContent"), "1.4.35");
  driver->execute("document.querySelector('.about-dialog footer button').click(); return true");

  sign_in();
  ASSERT_TRUE(shows("[data-screen=project-picker]"));
  screenshot("web-project-picker.png");
  driver->delete_session();
}

TEST_F(Interface, AProjectOpensWithItsSectionsTreesAndNewFileDialog) {
  auto project = home->path() / "shop";
  write_file(project / "test" / "checkout" / "login.web.tc.zelt", "");
  write_file(project / "test" / "search.api.tc.zelt", "");
  write_file(project / "page" / "home.page.zelt", "");
  Json preferences = Json::parse(read_file(preferences_folder() / "user.preference"));
  preferences["lastOpenProject"] = project.string();
  preferences["projects"] = Json::array({{{"name", "Shop"}, {"path", project.string()}, {"project_uniq_id", "p-1"}}});
  write_file(preferences_folder() / "user.preference", preferences.dump(4));

  start();
  sign_in();
  ASSERT_TRUE(shows("[data-screen=workspace] .tree-row"));
  auto sections =
      driver->execute("return [...document.querySelectorAll('.activity button')].map(b => b.dataset.section)");
  EXPECT_EQ(sections, Json::array({"feature", "test_case", "test_page", "api", "library_functions", "test_profiles",
                                   "test_data", "environments", "import_test_cases", "git"}));
  auto rows = driver->execute("return [...document.querySelectorAll('.tree-row')].map(r => r.textContent).sort()");
  EXPECT_EQ(rows, Json::array({"·search.api.tc.zelt", "▸checkout"}));

  const std::string control = "\xee\x80\x89";  // WebDriver's Control key
  driver->press_keys(Json::array({{{"type", "keyDown"}, {"value", control}},
                                  {{"type", "keyDown"}, {"value", "n"}},
                                  {{"type", "keyUp"}, {"value", "n"}},
                                  {{"type", "keyUp"}, {"value", control}}}));
  ASSERT_TRUE(shows(".new-file-dialog input[name=file-name]"));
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
  driver->delete_session();
}

}  // namespace
}  // namespace kestrafin::web::testing
