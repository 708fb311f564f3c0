#include "app/update/updater.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "app/update/minisign.hpp"
#include "support/local_server.hpp"
#include "support/process.hpp"
#include "support/test_app.hpp"

namespace kestrafin::app {
namespace {

namespace fs = std::filesystem;
using kestrafin::testing::LocalServer;
using kestrafin::testing::TempDir;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string base64(const std::string& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    for (int shift : {18, 12, 6, 0}) out += alphabet[(n >> shift) & 63];
  }
  if (i < bytes.size()) {
    unsigned n = (unsigned char)bytes[i] << 16 | (i + 1 < bytes.size() ? (unsigned char)bytes[i + 1] << 8 : 0);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

const std::string minisign_program = "/usr/bin/minisign";

// A minisign key pair made with the minisign tool, and signatures made with it.
struct SigningKey {
  TempDir folder;
  SigningKey() {
    auto result = kestrafin::testing::run_process(
        {minisign_program, "-G", "-W", "-p", (folder / "key.pub").string(), "-s", (folder / "key.sec").string()});
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  }
  std::string public_key_file() const { return read_text(folder / "key.pub"); }
  std::string sign(const std::string& data, bool prehashed = true) const {
    write_text(folder / "data", data);
    std::vector<std::string> argv{minisign_program,
                                  "-S",
                                  "-s",
                                  (folder / "key.sec").string(),
                                  "-m",
                                  (folder / "data").string(),
                                  "-x",
                                  (folder / "data.minisig").string()};
    if (!prehashed) argv.push_back("-l");
    auto result = kestrafin::testing::run_process(argv);
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    return read_text(folder / "data.minisig");
  }
};

TEST(Minisign, VerifiesBothFormsAndRejectsAnyChange) {
  SigningKey key;
  auto public_key = parse_minisign_public_key(key.public_key_file());
  ASSERT_TRUE(public_key);
  for (bool prehashed : {true, false}) {
    SCOPED_TRACE(prehashed ? "prehashed" : "legacy");
    std::string signature = key.sign("package bytes", prehashed);
    EXPECT_TRUE(verify_minisign("package bytes", signature, *public_key));
    EXPECT_FALSE(verify_minisign("package bytes!", signature, *public_key));
    std::string forged_comment = signature;
    forged_comment.replace(forged_comment.find("\ntrusted comment: ") + 18, 1, "X");
    EXPECT_FALSE(verify_minisign("package bytes", forged_comment, *public_key));
  }
  SigningKey other;
  EXPECT_FALSE(verify_minisign("x", other.sign("x"), *public_key));
  EXPECT_FALSE(verify_minisign("x", "garbage", *public_key));
  EXPECT_FALSE(parse_minisign_public_key("untrusted comment: x\nAAAA"));
}

TEST(Updater, VersionOrder) {
  EXPECT_EQ(compare_versions("1.4.36", "1.4.35"), 1);
  EXPECT_EQ(compare_versions("1.10.0", "1.9.9"), 1);
  EXPECT_EQ(compare_versions("1.4.35", "1.4.35"), 0);
  EXPECT_EQ(compare_versions("1.4.35-beta", "1.4.35"), -1);
  EXPECT_EQ(compare_versions("v2.0.0", "1.4.35"), 1);
  EXPECT_EQ(compare_versions("1.4", "1.4.35"), std::nullopt);
  EXPECT_EQ(compare_versions("1.4.x", "1.4.35"), std::nullopt);
}

// The update service on 127.0.0.1 over TLS: a manifest and a package.
class UpdateService : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder / "tls");
    certificates = kestrafin::testing::make_test_certificates(folder / "tls");
    server = std::make_unique<LocalServer>(certificates.certificate, certificates.key);
    server->server().Get("/s3/release_notes", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex);
      asked_versions.push_back(request.get_param_value("version"));
      response.set_content(manifest.dump(), "application/json");
    });
    server->server().Get("/package", [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard lock(mutex);
      response.set_content(package, "application/octet-stream");
    });
    server->start();
    executable = folder / "bin" / "kestrafin";
    fs::create_directories(executable.parent_path());
    write_text(executable, "old program");
    ::chmod(executable.c_str(), 0755);
  }

  void offer(const std::string& version, const std::string& bytes, const std::string& signature) {
    std::lock_guard lock(mutex);
    package = bytes;
    manifest = {
        {"version", version},
        {"notes", "Faster runs"},
        {"pub_date", "2026-12-01T00:00:00Z"},
        {"platforms", {{"linux-x86_64", {{"url", server->url("/package")}, {"signature", base64(signature)}}}}}};
  }

  UpdaterOptions options() {
    UpdaterOptions result;
    result.endpoint = server->url("/s3/release_notes?version={{current_version}}");
    result.current_version = "1.4.35";
    result.public_key = base64(key.public_key_file());
    result.executable = executable;
    result.http.ca_file = certificates.ca;
    result.ask = [this](const UpdateOffer& offer) {
      offers.push_back(offer);
      return answer;
    };
    result.restart = [this](const fs::path& path) { restarted.push_back(path); };
    return result;
  }

  TempDir folder;
  SigningKey key;
  kestrafin::testing::TestCertificates certificates;
  std::unique_ptr<LocalServer> server;
  std::mutex mutex;
  Json manifest;
  std::string package;
  std::vector<std::string> asked_versions;
  fs::path executable;
  bool answer = true;
  std::vector<UpdateOffer> offers;
  std::vector<fs::path> restarted;
};

TEST_F(UpdateService, NewerSignedVersionIsOfferedVerifiedAndInstalled) {
  offer("1.4.36", "new program", key.sign("new program"));
  EXPECT_EQ(check_for_update(options()), UpdateOutcome::installed);
  EXPECT_EQ(asked_versions, std::vector<std::string>{"1.4.35"});
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].version, "1.4.36");
  EXPECT_EQ(offers[0].notes, "Faster runs");
  EXPECT_EQ(read_text(executable), "new program");
  struct stat mode {};
  ASSERT_EQ(::stat(executable.c_str(), &mode), 0);
  EXPECT_EQ(mode.st_mode & 0777, 0755u);
  EXPECT_EQ(restarted, std::vector<fs::path>{executable});
  EXPECT_EQ(std::distance(fs::directory_iterator(executable.parent_path()), fs::directory_iterator()), 1)
      << "no temporary file is left";
}

TEST_F(UpdateService, NothingIsInstalledWithoutAGoodSignatureANewerVersionOrAYes) {
  struct Case {
    const char* name;
    std::string version;
    std::string signature;
    bool answer;
    UpdateOutcome outcome;
    std::size_t offers;
  };
  SigningKey stranger;
  const std::vector<Case> cases = {
      {"signature of other bytes", "1.4.36", key.sign("other program"), true, UpdateOutcome::bad_signature, 1},
      {"signed by another key", "1.4.36", stranger.sign("new program"), true, UpdateOutcome::bad_signature, 1},
      {"same version", "1.4.35", key.sign("new program"), true, UpdateOutcome::up_to_date, 0},
      {"older version", "1.3.0", key.sign("new program"), true, UpdateOutcome::up_to_date, 0},
      {"declined", "1.4.36", key.sign("new program"), false, UpdateOutcome::declined, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    offers.clear();
    answer = c.answer;
    offer(c.version, "new program", c.signature);
    EXPECT_EQ(check_for_update(options()), c.outcome);
    EXPECT_EQ(offers.size(), c.offers);
    EXPECT_EQ(read_text(executable), "old program");
    EXPECT_TRUE(restarted.empty());
  }
}

TEST_F(UpdateService, UnreachableOrUnreadableServiceShowsNothing) {
  auto unreachable = options();
  unreachable.endpoint =
      "https://127.0.0.1:" + std::to_string(kestrafin::testing::closed_port()) + "/s3/release_notes?version=x";
  EXPECT_EQ(check_for_update(unreachable), UpdateOutcome::check_failed);
  {
    std::lock_guard lock(mutex);
    manifest = "not a manifest";
  }
  EXPECT_EQ(check_for_update(options()), UpdateOutcome::up_to_date);
  EXPECT_TRUE(offers.empty());
  EXPECT_EQ(read_text(executable), "old program");
}

TEST_F(UpdateService, BackgroundCheckAsksOnTheUiThreadWithTheReleaseNotes) {
  kestrafin::testing::TestApp app;
  offer("1.4.36", "new program", key.sign("new program"));
  auto background = options();
  std::string question;
  bool asked_on_ui_thread = false;
  background.ask = [&](const UpdateOffer& offered) {
    asked_on_ui_thread = app.ui().in_ui_thread();
    question = update_question(offered, "1.4.35");
    return false;
  };
  auto outcome = start_update_check(app.app(), background);
  ASSERT_TRUE(app.ui().run_until([&] { return outcome.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                 std::chrono::seconds(30)));
  EXPECT_EQ(outcome.get(), UpdateOutcome::declined);
  EXPECT_TRUE(asked_on_ui_thread);
  EXPECT_EQ(question,
            "Kestrafin 1.4.36 is available. You have 1.4.35.\n\nRelease notes:\nFaster runs\n\n"
            "Do you want to install it now?");
  EXPECT_EQ(read_text(executable), "old program");
}

}  // namespace
}  // namespace kestrafin::app
