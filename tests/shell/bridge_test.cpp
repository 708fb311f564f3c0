/*
 * Posts messages to the shell through the harness and reads back the replies and the diagnostics
 * log. A message has to carry the right key and stay within the limits before its command is run;
 * one that does not is dropped with a log line, while a command that fails is answered with an
 * error. Two tests call the parser and the key maker directly.
 */
#include "shell/bridge.hpp"

#include <gtest/gtest.h>

#include "shell_harness.hpp"

namespace kestrafin::shell {
namespace {

using testing::ShellHarness;

TEST(Bridge, MessagesWithoutTheRightKeyOrBeyondTheLimitsAreDroppedWithOneLineAndNoReply) {
  ShellHarness shell;
  struct Case {
    const char* name;
    std::string text;
  };
  const std::string call = R"("cmd":"machine_info","callback":1,"error":2)";
  // Cases built on `call` differ from a good message only in the key or the size, so nothing else
  // can be the reason for the drop.
  for (const auto& [name, text] : std::initializer_list<Case>{
           {"missing key", "{" + call + "}"},
           {"wrong key", "{" + call + R"(,"__invokeKey":"ffffffffffffffffffffffffffffffff"})"},
           {"key of another length", "{" + call + R"(,"__invokeKey":"0123"})"},
           {"key not a text", "{" + call + R"(,"__invokeKey":7})"},
           {"not JSON", "machine_info"},
           {"deep without a key", std::string(70'000, '[') + std::string(70'000, ']')},
           {"deep with the key", "{" + call + R"(,"__invokeKey":")" + shell.key + R"(","x":)" +
                                     std::string(70'000, '[') + std::string(70'000, ']') + "}"},
           {"too many members", "{" + call + R"(,"__invokeKey":")" + shell.key + "\"" +
                                    [] {
                                      std::string members;
                                      for (int i = 0; i < 20'000; ++i) members += ",\"k" + std::to_string(i) + "\":0";
                                      return members;
                                    }() +
                                    "}"},
       }) {
    // Remembering the log so far lets each case look at only what it added.
    auto before = shell.diagnostics();
    shell.post_text(text);
    shell.test.ui().run_pending();
    auto added = shell.diagnostics().substr(before.size());
    EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << name << ": " << added;
    EXPECT_NE(added.find("dropped"), std::string::npos) << name;
  }
  // Shuts down and runs the queue once more before counting, so that a late reply would be seen
  // too.
  shell.test.app().runtime().shutdown();
  shell.test.ui().run_pending();
  EXPECT_EQ(shell.test.window().reply_count(), 0u);
}

TEST(Bridge, CallsWithTheKeyReachTheDispatcherWithItsReplies) {
  ShellHarness shell;
  auto info = shell.call("machine_info");
  ASSERT_TRUE(info.ok) << info.error;
  EXPECT_TRUE(info.value.is_object());

  auto unknown = shell.call("Machine_info");
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.error, "command Machine_info not found");

  auto missing = shell.call("kill_process_with_children");
  EXPECT_EQ(missing.error,
            "invalid args `pid` for command `kill_process_with_children`: "
            "command kill_process_with_children missing required key pid");
  // The errors went back in the replies; none of these calls left a line in the log.
  EXPECT_EQ(shell.diagnostics(), "");
}

TEST(Bridge, TheShellsOwnMembersAreTakenOutOfTheArguments) {
  auto parsed = parse_message(R"({"cmd":"x","callback":3,"error":4,"__invokeKey":"k","projPath":"/p"})", "k");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->command, "x");
  EXPECT_EQ(parsed->ids.success, 3u);
  EXPECT_EQ(parsed->ids.error, 4u);
  // Only projPath is left: cmd, both ids and the key are removed before a command sees its
  // arguments.
  EXPECT_EQ(parsed->args, Json({{"projPath", "/p"}}));

  EXPECT_EQ(parse_message(R"({"cmd":"x","__invokeKey":"k"})", "k").error().message, "the message has no callback ids");
  // A negative id counts as no id at all.
  EXPECT_EQ(parse_message(R"({"cmd":"x","callback":-1,"error":2,"__invokeKey":"k"})", "k").error().message,
            "the message has no callback ids");
}

TEST(Bridge, InvokeKeysAreFreshHexadecimalTexts) {
  auto first = make_invoke_key();
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(first, make_invoke_key());
}

TEST(Bridge, UnknownShellOperationsAreAnsweredWithAnError) {
  ShellHarness shell;
  // An unknown name of this form gets its own wording, unlike the "not found" of a plain command.
  auto result = shell.call("module:Fs|format");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "unknown shell operation module:Fs|format");
}

}  // namespace
}  // namespace kestrafin::shell
