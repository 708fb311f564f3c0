/*
 * Runs the security commands through the headless driver, with one JSON call per input line and
 * one JSON reply per output line. Runs that share a home folder show that a later process can open
 * what an earlier one sealed or saved, so nothing may depend on the first one's memory. Replies
 * are matched to calls by id. The token test also opens the settings file itself, to check that
 * its text is hidden and its mode private.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "core/json.hpp"
#include "security/machine_id.hpp"
#include "support/process.hpp"
#include "support/test_app.hpp"

namespace kestrafin::security {
namespace {

using testing::run_headless;
using testing::TempDir;

// The reply line with the given id from the driver's output.
Json reply_with_id(const std::string& output, int id) {
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // With exceptions turned off, a line that is not JSON becomes a discarded value, which is no
    // object, so other output between the replies is skipped.
    Json message = Json::parse(line, nullptr, false);
    // The object check comes first because value() throws on other types. A message without an id
    // falls back to null, which equals no number.
    if (message.is_object() && message.value("id", Json()) == id) return message;
  }
  // This marks the test as failed but does not stop it, so a null value still has to be returned.
  ADD_FAILURE() << "no reply " << id << " in: " << output;
  return Json();
}

std::string call_line(int id, const std::string& command, const Json& args) {
  // dump escapes line breaks inside strings, so the call stays on one line even for a secret that
  // contains a newline; the one added here ends the call.
  return Json{{"id", id}, {"cmd", command}, {"args", args}}.dump() + "\n";
}

TEST(SecurityThroughTheDriver, SealedSecretOpensInAnotherProcess) {
  TempDir home;
  const std::string secret = "pässwörd with \"quotes\" and\nnewline";
  auto sealed = run_headless(call_line(1, "encrypt_secret", Json{{"secret", secret}}), home.path().string());
  ASSERT_EQ(sealed.exit_status, 0) << sealed.standard_error;
  Json reply = reply_with_id(sealed.standard_output, 1);
  ASSERT_EQ(reply.value("ok", false), true) << reply.dump();
  std::string text = reply["value"].get<std::string>();
  EXPECT_EQ(text.find("pässwörd"), std::string::npos);

  // Two calls go to one process and are told apart by their ids. The second was never sealed and
  // has to come back unchanged.
  auto opened = run_headless(call_line(2, "decrypt_secret", Json{{"secret", text}}) +
                                 call_line(3, "decrypt_secret", Json{{"secret", "plain value!"}}),
                             home.path().string());
  EXPECT_EQ(reply_with_id(opened.standard_output, 2)["value"], secret);
  EXPECT_EQ(reply_with_id(opened.standard_output, 3)["value"], "plain value!");
}

TEST(SecurityThroughTheDriver, SavedTokenIsReadByTheNextProcess) {
  if (!read_machine_guid()) GTEST_SKIP() << "this machine has no machine-id file to key the settings";
  TempDir home;
  Json token = Json::parse(
      R"({"token_type":"bearer","access_token":"access-SECRET-123","expires_in":3600,"refresh_token":"refresh-SECRET-456","scope":"offline_access"})");
  auto saved = run_headless(call_line(1, "save_token", Json{{"token", token}}), home.path().string());
  ASSERT_EQ(saved.exit_status, 0) << saved.standard_error;
  Json save_reply = reply_with_id(saved.standard_output, 1);
  ASSERT_EQ(save_reply.value("ok", false), true) << save_reply.dump();
  EXPECT_TRUE(save_reply["value"].is_null());

  // The id can be 1 again, since each run's output is searched separately.
  auto read = run_headless(call_line(1, "read_token", Json::object()), home.path().string());
  Json read_reply = reply_with_id(read.standard_output, 1);
  EXPECT_EQ(read_reply["value"].dump(), token.dump()) << "same value, same member order";

  auto path = home.path() / ".local/share/com.kestrafin.desktop/.rmq-settings.dat";
  // A missing file would leave the bytes empty and satisfy both searches; the stat that follows is
  // what proves the file exists.
  std::ifstream in(path, std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(bytes.find("SECRET"), std::string::npos) << "the file is not plain text";
  EXPECT_EQ(bytes.find("access_token"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(saved.standard_error.find("SECRET"), std::string::npos) << "no secret is logged";
}

}  // namespace
}  // namespace kestrafin::security
