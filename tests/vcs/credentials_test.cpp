// The per-project credentials file: byte-exact contents across store, reset and read.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/files.hpp"
#include "security/secrets.hpp"
#include "support/test_app.hpp"
#include "vcs/git_credentials.hpp"

namespace kestrafin::vcs {
namespace {

namespace fs = std::filesystem;
using testing::TestApp;

class Credentials : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(folder()); }
  fs::path folder() { return test.app().paths().app_roaming_data; }
  fs::path own_file() { return folder() / "p7__gitconfig.json"; }
  std::string file_text(const fs::path& path) { return read_file(path).value_or("<missing>"); }
  std::string open(const Json& sealed) {
    return security::decrypt_secret(test.app().config(), sealed.get<std::string>());
  }
  Json store(Json args) {
    args["projId"] = "p7";
    auto result = test.call("store_creds", args);
    EXPECT_TRUE(result.ok) << result.error;
    return result.value;
  }

  TestApp test;
  const Json added = Json::parse(R"({"code":0,"message":"Git Credentials added Successfully"})");
  const Json add_failed = Json::parse(R"({"code":-1,"message":"Git Credentials addition Failed"})");
};

TEST_F(Credentials, StoreMergesInOrderAndSealsSecrets) {
  EXPECT_EQ(store({{"username", " alice"}, {"password", " s3cret\n"}}), added);
  Json first = Json::parse(file_text(own_file()));
  EXPECT_EQ(first.begin().key(), "password");  // set before the user name
  EXPECT_EQ(first["username"], " alice");      // the user name is kept as given
  EXPECT_EQ(open(first["password"]), "s3cret");
  EXPECT_NE(first["password"], "s3cret");

  // A blank password leaves both keys alone; a token is appended after them.
  EXPECT_EQ(store({{"username", "bob"}, {"password", "   "}, {"apiToken", "\ttok\n"}, {"projectId", " "}}), added);
  std::string text = file_text(own_file());
  Json second = Json::parse(text);
  EXPECT_EQ(second["username"], " alice");
  EXPECT_EQ(open(second["api_token"]), "tok");
  EXPECT_EQ(second["project_id"], " ");
  std::vector<std::string> keys;
  for (auto it = second.begin(); it != second.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"password", "username", "api_token", "project_id"}));
  EXPECT_EQ(text, second.dump());  // compact, no line end

  // An empty project id is not stored; nothing is ever deleted.
  EXPECT_EQ(store({{"projectId", ""}}), added);
  EXPECT_EQ(Json::parse(file_text(own_file()))["project_id"], " ");

  struct stat info {};
  ASSERT_EQ(stat(own_file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(Credentials, KeyFilesAreStoredByContent) {
  std::ofstream(test.home() / "id.pub") << "ssh-ed25519 AAAA key\n";
  std::ofstream(test.home() / "id") << "-----BEGIN KEY-----\nabc\n-----END KEY-----\n";
  EXPECT_EQ(
      store({{"publicKeyFile", (test.home() / "id.pub").string()}, {"privateKeyFile", (test.home() / "id").string()}}),
      added);
  Json stored = Json::parse(file_text(own_file()));
  EXPECT_EQ(open(stored["passphrase"]), "");  // stored even when none is given
  EXPECT_EQ(stored["public_key"], "ssh-ed25519 AAAA key");
  EXPECT_EQ(open(stored["private_key"]), "-----BEGIN KEY-----\nabc\n-----END KEY-----");
  // An unreadable key file stores the empty text and still succeeds.
  EXPECT_EQ(store({{"publicKeyFile", "/no/such.pub"}, {"privateKeyFile", "/no/such"}, {"passphrase", " pw "}}), added);
  stored = Json::parse(file_text(own_file()));
  EXPECT_EQ(stored["public_key"], "");
  EXPECT_EQ(open(stored["passphrase"]), "pw");
}

TEST_F(Credentials, SharedFileIsReadUntilTheProjectHasItsOwn) {
  std::ofstream(folder() / "gitconfig.json") << R"({"username":"shared"})";
  EXPECT_EQ(test.call("read_git_creds", {{"projId", "p7"}}).value, (Json{{"username", "shared"}}));
  EXPECT_EQ(store({{"apiToken", "t"}}), added);
  Json own = test.call("read_git_creds", {{"projId", "p7"}}).value;
  EXPECT_FALSE(own.contains("username"));
  EXPECT_TRUE(own.contains("api_token"));
  // A write killed before its rename left a complete copy of the credentials.
  fs::copy_file(own_file(), folder() / "p7__gitconfig.json.Xy12Zw");
  std::ofstream(folder() / "p8__gitconfig.json.Xy12Zw") << "{}";
  EXPECT_EQ(test.call("reset_creds", {{"projId", "p7"}}).value,
            Json::parse(R"({"code":0,"message":"Git Credentials deleted Successfully"})"));
  EXPECT_EQ(file_text(own_file()), "{}");
  EXPECT_FALSE(fs::exists(folder() / "p7__gitconfig.json.Xy12Zw"));
  EXPECT_TRUE(fs::exists(folder() / "p8__gitconfig.json.Xy12Zw")) << "another project's copy waits for the start";
  remove_stale_credentials_copies(test.app());
  EXPECT_FALSE(fs::exists(folder() / "p8__gitconfig.json.Xy12Zw"));
  EXPECT_EQ(test.call("read_git_creds", {{"projId", "p7"}}).value, Json::object());
  EXPECT_EQ(file_text(folder() / "gitconfig.json"), R"({"username":"shared"})");
}

TEST_F(Credentials, CorruptFilesAndUnusableIdsChangeNothing) {
  std::ofstream(own_file()) << "{not json";
  EXPECT_EQ(store({{"apiToken", "t"}}), add_failed);
  EXPECT_EQ(file_text(own_file()), "{not json");
  EXPECT_EQ(test.call("read_git_creds", {{"projId", "p7"}}).value, Json::object());
  std::ofstream(own_file()) << "[1,2]";
  EXPECT_EQ(test.call("read_git_creds", {{"projId", "p7"}}).value, Json::parse("[1,2]"));
  EXPECT_EQ(store({{"apiToken", "t"}}), add_failed);
  EXPECT_EQ(test.call("reset_creds", {{"projId", "p7"}}).value["code"], 0);  // a reset repairs it

  for (const char* id : {"../escape", "a/b", "a\\b", "c:d", ".."}) {
    auto result = test.call("store_creds", {{"projId", id}, {"apiToken", "t"}});
    EXPECT_EQ(result.value, add_failed) << id;
    EXPECT_EQ(test.call("reset_creds", {{"projId", id}}).value["code"], -1) << id;
    EXPECT_EQ(test.call("read_git_creds", {{"projId", id}}).value, Json::object()) << id;
  }
  EXPECT_FALSE(fs::exists(folder().parent_path() / "escape__gitconfig.json"));
  // Without the application folder the write fails; the folder is not created.
  fs::remove_all(folder());
  EXPECT_EQ(store({{"apiToken", "t"}}), add_failed);
  EXPECT_FALSE(fs::exists(folder()));
}

}  // namespace
}  // namespace kestrafin::vcs
