/*
 * Exercises architecture detection and machine identity with made-up inputs, and program running
 * and process killing with real processes. Architecture tests put a table-driven runner behind the
 * ProgramRunner interface, once directly and once through the app's command. The kill tests fork
 * shells, wait until the process list shows the expected shape, kill, then check the outcome
 * through waitpid or /proc. Process changes are asynchronous, so those checks mostly poll, and a
 * test that leaves a process running on purpose must end it itself.
 */
#include "platform/system.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "support/test_app.hpp"

namespace kestrafin::platform {
namespace {

using namespace std::chrono_literals;

// Matching is exact and case-sensitive: "ARM64" passes through unchanged, as do unknown names and
// the empty string.
TEST(Architecture, NormalizesRawNames) {
  // clang-format off
  const std::pair<const char*, const char*> rows[] = {
      {"arm", "arm64"},
      {"aarch64", "arm64"},
      {"arm64", "arm64"},
      {"i386", "x86"},
      {"i686", "x86"},
      {"amd64", "x86_64"},
      {"x86_64", "x86_64"},
      {"", ""},
      {"ARM64", "ARM64"},
      {"riscv64", "riscv64"},
  };
  // clang-format on
  for (auto [raw, name] : rows) EXPECT_EQ(normalize_arch(raw), name) << raw;
}

// A runner answering from a table: program + arguments -> output, or a start error.
class FakeRunner final : public ProgramRunner {
 public:
  std::map<std::string, ProgramOutput> answers;
  std::vector<std::string> calls;
  Result<ProgramOutput> run(const std::string& program, const std::vector<std::string>& arguments) override {
    // Program and arguments are joined with single spaces, so run("sysctl", {"hw.machine"}) looks
    // up "sysctl hw.machine". A key in the table must be spelled exactly that way.
    std::string key = program;
    for (const auto& argument : arguments) key += " " + argument;
    calls.push_back(key);
    auto it = answers.find(key);
    // A command left out of the table acts like a program that cannot start, so a row need only
    // list the commands that do.
    if (it == answers.end()) return Error{"program not found"};
    return it->second;
  }
};

ProgramOutput out(std::string text) { return ProgramOutput{std::move(text), "", 0}; }

// The translation probe decides the path: an answer of 1 leads to the arch call, while 0 or a
// failed probe leads to the plain call. The name is the second piece of the output split at ": ",
// so "a: b: c" gives b. Without a separator it is "unknown"; "key: " loses its space to trimming
// and falls into that case, but "key: : x" still splits and gives an empty name.
TEST(Architecture, ProbesLikeTheInterfaceExpects) {
  struct Row {
    std::map<std::string, ProgramOutput> answers;
    bool ok;
    std::string text;
  };
  // In the row where arch answers arm64, plain is set to "x: y", so a result of arm64 can only
  // have come from the arch call.
  const std::string probe = "sysctl sysctl.proc_translated", plain = "sysctl hw.machine",
                    arch = "arch -arm64 sysctl hw.machine";
  // clang-format off
  const Row rows[] = {
      {{{plain, out("hw.machine: arm64\n")}}, true, "Build Architecture: x86_64, Runtime Architecture: arm64"},
      {{{plain, out("hw.machine: aarch64")}}, true, "Build Architecture: x86_64, Runtime Architecture: arm64"},
      {{{plain, out("no separator here")}}, true, "Build Architecture: x86_64, Runtime Architecture: unknown"},
      {{{plain, out("a: b: c")}}, true, "Build Architecture: x86_64, Runtime Architecture: b"},
      {{{plain, out("key: ")}}, true, "Build Architecture: x86_64, Runtime Architecture: unknown"},  // trimmed first
      {{{plain, out("key: : x")}}, true, "Build Architecture: x86_64, Runtime Architecture: "},
      {{{probe, out("sysctl.proc_translated: 0")}, {plain, out("hw.machine: x86_64")}}, true, "Build Architecture: x86_64, Runtime Architecture: x86_64"},
      {{{probe, out("  sysctl.proc_translated: 1\n")}, {arch, out("hw.machine: arm64")}, {plain, out("x: y")}}, true, "Build Architecture: x86_64, Runtime Architecture: arm64"},
      // Translated, but arch cannot start: the plain call decides.
      {{{probe, out("sysctl.proc_translated: 1")}, {plain, out("hw.machine: i686")}}, true, "Build Architecture: x86_64, Runtime Architecture: x86"},
      {{}, false, "program not found"},
  };
  // clang-format on
  for (const auto& row : rows) {
    FakeRunner runner;
    runner.answers = row.answers;
    auto outcome = system_architecture(runner);
    EXPECT_EQ(outcome.ok(), row.ok);
    // The text column holds the value of a success or the error of a failure; row.ok tells which
    // one is meant.
    EXPECT_EQ(outcome.ok() ? outcome.value().get<std::string>() : outcome.error(), row.text);
  }
}

TEST(Architecture, CommandUsesTheManagedRunner) {
  testing::TestApp test;
  auto runner = std::make_shared<FakeRunner>();
  runner->answers["sysctl hw.machine"] = out("hw.machine: arm64");
  // The template argument names the interface, so the fake is registered as a ProgramRunner and
  // not under its own type.
  test.app().manage<ProgramRunner>(runner);
  auto result = test.call("get_system_architecture");
  EXPECT_EQ(result.value, "Build Architecture: x86_64, Runtime Architecture: arm64");
}

TEST(SystemProgramRunner, CapturesOutputAndReportsStartErrors) {
  SystemProgramRunner runner;
  auto echo = runner.run("echo", {"one", "two words"});
  ASSERT_TRUE(echo.ok());
  EXPECT_EQ(echo->standard_output, "one two words\n");
  auto both = runner.run("sh", {"-c", "echo out; echo err >&2; exit 3"});
  // A non-zero exit still counts as a successful run; the status is part of the output. Only a
  // program that cannot be started gives an error.
  ASSERT_TRUE(both.ok());
  EXPECT_EQ(both->standard_error, "err\n");
  EXPECT_EQ(both->exit_status, 3);
  auto missing = runner.run("kestrafin-no-such-program", {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "program not found");
}

TEST(MachineInfo, FirstNonZeroAdapterAndHostName) {
  using Bytes = std::vector<std::uint8_t>;
  // The all-zero address and the two-byte one are passed over, so eth0 is taken, and eth1 is
  // ignored because the first usable one wins.
  std::vector<HardwareAddress> adapters = {{"lo", Bytes(6, 0)},
                                           {"short", Bytes{1, 2}},
                                           {"eth0", Bytes{0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f}},
                                           {"eth1", Bytes{1, 1, 1, 1, 1, 1}}};
  EXPECT_EQ(machine_info_from(adapters, "host").dump(), R"({"mac":"0A:1B:2C:3D:4E:5F","name":"host"})");
  // Without a usable address the reply is an empty object; the host name is dropped too.
  EXPECT_EQ(machine_info_from(std::vector<HardwareAddress>{{"lo", Bytes(6, 0)}}, "host"), Json::object());
  EXPECT_EQ(machine_info_from(std::nullopt, "host"), Json::object());
  EXPECT_EQ(choose_host_name("dns", "node"), "dns");
  // The byte 0xff cannot occur in UTF-8, so the first name is refused and the second is used. When
  // neither is usable, the fixed name "LocalHost" stands in.
  EXPECT_EQ(choose_host_name(std::string("bad\xff"), "node"), "node");
  EXPECT_EQ(choose_host_name(std::nullopt, std::string("")), "LocalHost");
  EXPECT_FALSE(read_host_name().empty());
}

// ---- Process trees ----

bool alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  if (text.empty()) return false;
  // The command name in the stat line is in parentheses and may hold ")" itself, so the last one
  // is searched for. The state letter follows after a space; Z is a zombie, which counts as dead
  // here.
  auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

std::vector<pid_t> descendants(pid_t root) {
  std::vector<pid_t> found;
  // One snapshot serves the whole walk, so all parent links come from the same reading.
  auto snapshot = process_snapshot();
  for (const auto& entry : snapshot) {
    if (entry.pid != root && descends_from(snapshot, entry.pid, root)) found.push_back(entry.pid);
  }
  return found;
}

bool eventually(const std::function<bool()>& condition) {
  // Waits about four seconds at most, 200 rounds of 20 ms, and then checks one last time.
  for (int i = 0; i < 200; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

pid_t spawn(const char* script) {
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", script, static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit ends the child without running the exit handlers or
    // flushing the buffers copied from the test process.
    _exit(127);
  }
  return pid;
}

TEST(KillProcessTree, EndsAThreeLevelTree) {
  // sh -> sh (subshell) -> sleep, plus a second direct child. The root then becomes a
  // sleep that never waits for its children, so it cannot end on its own once they are
  // killed (children go first) before its own signal arrives.
  pid_t root = spawn("(sleep 300 & wait) & sleep 300 & exec sleep 300");
  // The three are the subshell, its sleep and the second sleep. Killing earlier could miss one
  // that has not been forked yet.
  ASSERT_TRUE(eventually([&] { return descendants(root).size() >= 3; }));
  // Must be read before the kill, since the parent links that lead to these processes are lost
  // once their parents die.
  auto below = descendants(root);
  kill_process_with_children(static_cast<std::uint32_t>(root));
  int status = 0;
  ASSERT_EQ(waitpid(root, &status, 0), root);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  // These are not children of the test, so waitpid cannot collect them and their state is polled
  // instead.
  for (pid_t pid : below) EXPECT_TRUE(eventually([&] { return !alive(pid); })) << pid;
}

TEST(KillProcessTree, RefusesProcessesThatAreNotOurs) {
  // A process that was orphaned belongs to someone else now.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  pid_t middle = fork();
  if (middle == 0) {
    pid_t orphan = fork();
    if (orphan == 0) {
      execl("/bin/sleep", "sleep", "300", static_cast<char*>(nullptr));
      _exit(127);
    }
    (void)!write(pipe_fds[1], &orphan, sizeof orphan);
    // The exit of the middle process is what orphans the sleep; its pid has already gone through
    // the pipe, since the test could not learn it otherwise.
    _exit(0);
  }
  pid_t orphan = 0;
  ASSERT_EQ(read(pipe_fds[0], &orphan, sizeof orphan), static_cast<ssize_t>(sizeof orphan));
  waitpid(middle, nullptr, 0);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  ASSERT_TRUE(eventually([&] {
    for (const auto& entry : process_snapshot()) {
      // Waits for the new parent to show in the process list, because the kill below must find a
      // process outside our tree.
      if (entry.pid == orphan) return entry.parent != middle;
    }
    return false;
  }));
  kill_process_with_children(static_cast<std::uint32_t>(orphan));
  // A signal takes effect with a delay, so checking at once could pass even if one had been sent.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(alive(orphan));
  kill(orphan, SIGKILL);

  // 0, 1, our own pid and a pid that does not exist: nothing happens, and we are still here.
  for (std::uint32_t pid : {0u, 1u, static_cast<std::uint32_t>(getpid()), 4194304u, 4294967295u}) {
    // As arguments to kill, 0 means the caller's process group and 4294967295 turns into -1, which
    // means every process that may be signalled.
    kill_process_with_children(pid);
  }
  SUCCEED();
}

TEST(KillProcessTree, ParentLinksThatLoopEndTheWalk) {
  // 10 and 11 are each other's parent and 12 is its own, so a walk that only stops at a missing
  // parent would not end. 13 leads to 99 and then to 1, which counts as an ancestor without an
  // entry of its own.
  std::vector<ProcessEntry> loop = {{10, 11, 0}, {11, 10, 0}, {12, 12, 0}, {13, 99, 0}, {99, 1, 0}};
  EXPECT_FALSE(descends_from(loop, 10, 42));
  EXPECT_FALSE(descends_from(loop, 12, 42));
  EXPECT_TRUE(descends_from(loop, 13, 99));
  EXPECT_TRUE(descends_from(loop, 13, 1));
}

TEST(KillProcessTree, CommandAnswersNull) {
  testing::TestApp test;
  // "exec": a shell that forked its sleep after the kill read the process list would leave the
  // sleep holding the test's output open for five minutes.
  pid_t root = spawn("exec sleep 300");
  auto result = test.call("kill_process_with_children", {{"pid", root}});
  EXPECT_TRUE(result.ok);
  EXPECT_TRUE(result.value.is_null());
  // Never hang the suite: if the process survived, fail and clean up.
  int status = 0;
  // WNOHANG returns 0 while the process runs. The first success also reaps it, and polling stops
  // there, so the pid is not waited for twice.
  bool ended = eventually([&] { return waitpid(root, &status, WNOHANG) == root; });
  EXPECT_TRUE(ended);
  if (!ended) {
    kill(root, SIGKILL);
    waitpid(root, &status, 0);
  }
  EXPECT_TRUE(test.call("kill_process_with_children", {{"pid", 4194304}}).value.is_null());
}

}  // namespace
}  // namespace kestrafin::platform
