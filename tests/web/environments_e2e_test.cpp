// Environments, device clouds and test data in the real program under Xvfb, driven over
// WebDriver, with BrowserStack and pCloudy played by one local service (the configuration
// points every outside address there): a secret typed into the secrets table reaches the file
// only sealed and shows again on reveal; apps are listed, uploaded and deleted and devices
// listed at both providers; a test data table edited in the grid is saved as the exact text.
// Screenshots of the environment editor, the device-cloud screen and a test data table go
// into the build folder.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "e2e_support.hpp"

namespace kestrafin::web::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One request as the local service received it, copied into plain strings so that a test can read
// it after the handler has returned.
struct Seen {
  std::string method;
  std::string path;
  std::string authorization;
  std::string body;
};

class Environments : public EndToEnd {
 protected:
  // The program and the service are shared by the whole suite, so `seen` also carries over from
  // test to test; only the project folder is new for each test.
  static void SetUpTestSuite() { set_up_signed_in_program("web-environments-webdriver.log", serve_device_clouds); }
  static void TearDownTestSuite() { tear_down_program(); }

  // A page at the service's root, and BrowserStack and pCloudy.
  static void serve_device_clouds(httplib::Server& server) {
    server.Get(
        "/", [](const httplib::Request&, httplib::Response& response) { response.set_content("shop", "text/plain"); });
    // BrowserStack: the apps and devices of the account "ann" with the key "key".
    const std::string basic = "Basic YW5uOmtleQ==";
    // `basic` is captured by value because the handlers run long after serve_device_clouds has
    // returned and its local string is gone.
    server.Get("/app-automate/recent_apps", [basic](const httplib::Request& request, httplib::Response& response) {
      // Recording comes before the credential check, so a request answered with 401 is also found
      // by requested().
      record(request);
      if (request.get_header_value("Authorization") != basic) return void(response.status = 401);
      response.set_content(
          R"([{"app_name":"Shop","app_version":"2.1","app_id":"bs-1","uploaded_at":"2026-12-01 10:00:00"},)"
          R"({"app_name":"Admin","app_version":"1.0","app_id":"bs-2","uploaded_at":"2026-11-20 09:30:00"}])",
          "application/json");
    });
    server.Post("/app-automate/upload", [basic](const httplib::Request& request, httplib::Response& response) {
      record(request);
      if (request.get_header_value("Authorization") != basic) return void(response.status = 401);
      response.set_content(R"({"app_url":"bs://new"})", "application/json");
    });
    // The path is a regular expression, so one handler serves every app id, while request.path
    // still holds the real path, such as ".../delete/bs-2", for the test to compare.
    server.Delete(R"(/app-automate/app/delete/(.+))", [](const httplib::Request& request, httplib::Response& response) {
      record(request);
      response.set_content(R"({"success":true})", "application/json");
    });
    // The answer holds both an Android and an iOS device whatever the query asks, so a list
    // showing only one of them was narrowed by the program.
    server.Get("/app-automate/devices.json", [](const httplib::Request& request, httplib::Response& response) {
      record(request);
      response.set_content(R"([{"os":"android","os_version":"14.0","device":"Google Pixel 8","realMobile":true},)"
                           R"({"os":"ios","os_version":"17","device":"iPhone 15","realMobile":true}])",
                           "application/json");
    });
    // pCloudy: a token for the account, then the drive, devices, upload and delete.
    server.Get("/api/access", [](const httplib::Request& request, httplib::Response& response) {
      record(request);
      response.set_content(R"({"result":{"token":"pc-token"}})", "application/json");
    });
    // The version exists only inside the file name here: "Shop__v__3.0.apk" is what the program
    // later reports as "Shop 3.0".
    server.Post("/api/drive", [](const httplib::Request& request, httplib::Response& response) {
      record(request);
      response.set_content(
          R"({"result":{"token":"pc-token","files":[{"file":"Shop__v__3.0.apk","time":"2026-12-02"}]}})",
          "application/json");
    });
    server.Post("/api/devices", [](const httplib::Request& request, httplib::Response& response) {
      record(request);
      response.set_content(
          R"({"result":{"models":[{"manufacturer":"Samsung","model":"Galaxy S23","version":"13","platform":"android","available":true}]}})",
          "application/json");
    });
    server.Post("/api/upload_file", [](const httplib::Request& request, httplib::Response& response) {
      record(request);
      response.set_content(R"({"result":{"file":"ok"}})", "application/json");
    });
    server.Post("/api/delete_file", [](const httplib::Request& request, httplib::Response& response) {
      record(request);
      response.set_content(R"({"result":{"msg":"deleted"}})", "application/json");
    });
  }

  // Runs on the service's threads. httplib keeps multipart parts in request.files and not in the
  // body, so each is appended as a line "name=filename:content". An uploaded file gives
  // "file=Shop.apk:apk bytes"; a plain field has no file name and gives
  // "custom_id=:Shop__android".
  static void record(const httplib::Request& request) {
    std::string body = request.body;
    for (const auto& [name, file] : request.files) body += "\n" + name + "=" + file.filename + ":" + file.content;
    std::lock_guard lock(seen_mutex);
    seen.push_back({request.method, request.path, request.get_header_value("Authorization"), body});
  }

  // Returns a copy made under the lock, so a test can loop over it while handlers go on adding to
  // `seen`.
  static std::vector<Seen> requests() {
    std::lock_guard lock(seen_mutex);
    return seen;
  }

  // Polls up to 100 times with 100 ms between tries, about 10 seconds, because the browser's click
  // returns before the program's request has arrived. It looks through everything recorded since
  // the suite began, and the path must match exactly.
  static bool requested(const std::string& method, const std::string& path) {
    for (int i = 0; i < 100; ++i) {
      for (const auto& request : requests()) {
        if (request.method == method && request.path == path) return true;
      }
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  void SetUp() override {
    root = std::make_unique<TempDir>();
    project = root->path() / "shop";
    fs::create_directories(project / "test");
  }

  // Starts the program on a web and mobile project with `file` open in its editor.
  void open(const fs::path& file, const std::string& section = "environments") {
    // The preferences and the open file are written before the start, and a test has to write
    // `file` itself before calling this, so that the editor has something to load.
    Json entry = project_entry(project, "p-env");
    entry["automation_types"] = {{"web", true}, {"mobile", true}};
    write_user_preferences(entry);
    write_open_file(project, file, section);
    start_signed_in("[data-editor=data] .data-form", "web-environments-not-opened.png");
  }

  // Hides the base version and looks only at buttons inside the editor; a button elsewhere needs
  // the qualified EndToEnd::press_button with its own selector.
  static void press_button(const std::string& text) { EndToEnd::press_button(text, "[data-editor-root] button"); }
  static void press(const char* key, const char* modifier = nullptr) {
    if (modifier) {
      press_with(modifier, key);
    } else {
      EndToEnd::press(Json::array({key}));
    }
  }

  // Types a secret into a sealed field with real key presses and leaves it, which seals it.
  static void type_secret(const std::string& label, const std::string& value) {
    // The label goes into a single-quoted CSS string, so it must not contain an apostrophe.
    const std::string selector = "input[aria-label='" + label + "']";
    focus(selector);
    type(value);
    run("blur", Json::array({selector}));
    // Waiting here keeps a following save from running before the sealing is done. A failed ASSERT
    // leaves only this helper, not the test that called it.
    ASSERT_TRUE(waits_for("sealed", Json::array({selector}), 10s)) << label << " was not sealed";
  }

  static void save_and_wait() {
    press_button("Save •");
    // The mark's disappearance is the sign that the save has finished; reading the file earlier
    // could give the old text.
    ASSERT_TRUE(gone(".dirty-mark"));
  }

  // Static because the handlers are installed once per suite and have no fixture object; the mutex
  // guards `seen` between the service's threads and the test.
  static inline std::mutex seen_mutex;
  static inline std::vector<Seen> seen;
  std::unique_ptr<TempDir> root;
  fs::path project;
};

TEST_F(Environments, AnEnvironmentAnswersAndASecretReachesTheFileOnlySealed) {
  auto environments = project / "environment" / "environment.env.zelt";
  // The base URL is the local service's root page, so the "Check" button gets an answer without
  // any outside host.
  write_file(
      environments,
      Json({{"environments", Json::array({{{"name", "staging"},
                                           {"baseUrl", account->url("/")},
                                           {"variables", Json::array({{{"name", "user"}, {"value", "ann"}}})}}})}})
          .dump(2));
  auto secrets = project / "global-data" / "secrets" / "main.secrets.zelt";
  write_file(secrets, "");
  open(environments);
  ASSERT_TRUE(shows("[data-environment=staging]"));
  press_button("+ Environment");
  ASSERT_TRUE(shows("[data-environment=environment2]"));
  press_button("Check");
  ASSERT_TRUE(shows_text("Reachable"));
  screenshot("web-environment-editor.png");
  save_and_wait();
  EXPECT_NE(read_file(environments).find("\"name\": \"environment2\""), std::string::npos);

  // The secrets file, from the Environments section.
  ASSERT_TRUE(shows("[data-entry='main']"));
  click("[data-entry='main']");
  ASSERT_TRUE(shows("[data-file$='main.secrets.zelt'] .data-form"));
  press_button("+ Add");
  // The name comes first because the labels of the value fields are built from it: "password
  // default", and "password in staging" for the environment in the file above.
  fill("input[aria-label='Name 1']", "password");
  type_secret("password default", "hunter2");
  type_secret("password in staging", "staging-pass");
  save_and_wait();

  // Searching the raw text, not one parsed field, catches a plain secret left anywhere in the
  // file.
  const std::string stored = read_file(secrets);
  EXPECT_EQ(stored.find("hunter2"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("staging-pass"), std::string::npos) << stored;
  Json file = Json::parse(stored);
  const std::string sealed = file["secrets"][0]["value"];
  // At least 40 base64 characters are required, so the seven characters of "hunter2" could not
  // pass as a sealed value.
  EXPECT_TRUE(std::regex_match(sealed, std::regex("^[A-Za-z0-9+/]{40,}={0,2}$"))) << sealed;
  EXPECT_EQ(file["secrets"][0]["values"]["staging"].get<std::string>().size() > 40, true);

  EndToEnd::press_button("Reveal", ".secret-toggle");
  ASSERT_TRUE(waits_for("value_is", Json::array({"input[aria-label='password default']", "hunter2"}), 10s));
  // A masked input reports the same value to a script, so only the type "text" shows that the
  // secret can be read on screen.
  EXPECT_EQ(run("property", Json::array({"input[aria-label='password default']", "type"})), "text");
  screenshot("web-secrets-revealed.png");
}

TEST_F(Environments, DeviceCloudAppsAreListedUploadedAndDeletedAndDevicesListedAtBothProviders) {
  auto settings = project / "environment" / "device-cloud.dc.config.zelt";
  write_file(settings, "");
  auto app = root->path() / "Shop.apk";
  write_file(app, "apk bytes");
  open(settings);

  // Together these must form "ann:key", the pair the service's expected header encodes; anything
  // else gets a 401 and no apps.
  type_secret("User name", "ann");
  type_secret("Access key", "key");
  press_button("List apps");
  ASSERT_TRUE(shows("[data-app='bs-1']"));
  EXPECT_TRUE(shows_text("Admin"));
  fill("input[aria-label='App file']", app.string());
  fill("input[aria-label='App name']", "Shop");
  press_button("Upload");
  ASSERT_TRUE(shows_text("Uploaded Shop"));
  ASSERT_TRUE(requested("POST", "/app-automate/upload"));
  press_button("List devices");
  ASSERT_TRUE(shows_text("Google Pixel 8"));
  // Checked only after the Pixel has appeared, so the list is already there. The wait is cut to
  // one second because a passing check uses all of it.
  EXPECT_FALSE(shows_text("iPhone 15", 1s));
  screenshot("web-device-cloud.png");
  click("[data-app='bs-2'] button");
  ASSERT_TRUE(shows_text("Deleted Admin 1.0"));
  EXPECT_TRUE(requested("DELETE", "/app-automate/app/delete/bs-2"));
  // The loop alone would pass with no upload recorded; the requested() assertion above guarantees
  // there is one to examine.
  for (const auto& request : requests()) {
    if (request.path == "/app-automate/upload") {
      EXPECT_NE(request.body.find("custom_id=:Shop__android"), std::string::npos) << request.body;
      EXPECT_NE(request.body.find("file=Shop.apk:apk bytes"), std::string::npos) << request.body;
    }
  }

  // pCloudy, with the same account: a token first, then its own requests.
  fill("select[aria-label='Provider']", "PCloudy");
  // This field belongs to the pCloudy form, so waiting for it keeps the next click off the
  // BrowserStack form.
  ASSERT_TRUE(shows("select[aria-label='Data centre']"));
  press_button("List apps");
  ASSERT_TRUE(shows("[data-app='Shop__v__3.0.apk']"));
  press_button("List devices");
  ASSERT_TRUE(shows_text("Samsung Galaxy S23"));
  // The upload's name is put together from the app name, this version and the extension: "Shop",
  // "3.1" and ".apk" give "Shop__v__3.1.apk", though the file on disk is Shop.apk.
  fill("input[aria-label='App version']", "3.1");
  press_button("Upload");
  ASSERT_TRUE(requested("POST", "/api/upload_file"));
  ASSERT_TRUE(shows_text("Uploaded Shop"));
  click("[data-app='Shop__v__3.0.apk'] button");
  ASSERT_TRUE(shows_text("Deleted Shop 3.0"));
  EXPECT_TRUE(requested("POST", "/api/delete_file"));
  for (const auto& request : requests()) {
    if (request.path == "/api/delete_file") {
      // Compared as a whole string, so the order of the keys counts too; the token is the one
      // handed out by /api/access.
      EXPECT_EQ(request.body, R"({"token":"pc-token","filename":"Shop__v__3.0.apk","filter":"ALL","dir":"data"})");
    }
    if (request.path == "/api/upload_file") {
      EXPECT_NE(request.body.find("file=Shop__v__3.1.apk:apk bytes"), std::string::npos) << request.body;
    }
  }

  save_and_wait();
  const std::string stored = read_file(settings);
  // The quotes limit the search to a complete JSON string, so a longer word that merely contains
  // "key" does not fail the test.
  EXPECT_EQ(stored.find("\"ann\""), std::string::npos) << stored;
  EXPECT_EQ(stored.find("\"key\""), std::string::npos) << stored;
  EXPECT_EQ(Json::parse(stored)["provider"], "PCloudy");
}

TEST_F(Environments, ATestDataTableEditedInTheGridIsSavedAsTheExactText) {
  auto data = project / "test-data" / "users.td.zelt";
  const std::string text =
      "{\n  \"columns\": [\"user\", \"password\"],\n  \"rows\": [\n    [\"ann\", \"a1\"],\n    [\"bob\", \"b2\"]\n  "
      "]\n}\n";
  write_file(data, text);
  open(data, "test_data");
  ASSERT_TRUE(shows("[role=grid] [role=gridcell]"));
  run("double_click_text", Json::array({"[role=gridcell]", "bob"}));
  ASSERT_TRUE(shows("input.datagrid-editor"));
  // Selecting the old text makes the typing replace "bob" instead of adding to it.
  run("select_text", Json::array({"input.datagrid-editor"}));
  type("carol");
  press(kEnter);
  ASSERT_TRUE(shows_text("carol"));
  // Ctrl+Enter adds a row when the grid itself has the focus, not a cell's input.
  focus("[role=grid]");
  press(kEnter, kControl);
  // Four rows are the header, ann, carol and the new empty one.
  ASSERT_TRUE(waits_for("count_is", Json::array({"[role=row]", 4}), 10s));
  screenshot("web-test-data-table.png");
  press("s", kControl);
  ASSERT_TRUE(gone(".dirty-mark"));
  // Compared byte for byte: the layout of one row per line stays, only the edited cell changes,
  // and the new row is stored with an empty string for each of the two columns.
  EXPECT_EQ(
      read_file(data),
      "{\n  \"columns\": [\"user\", \"password\"],\n  \"rows\": [\n    [\"ann\", \"a1\"],\n    [\"carol\", \"b2\"],\n"
      "    [\"\", \"\"]\n  ]\n}\n");
}

}  // namespace
}  // namespace kestrafin::web::testing
