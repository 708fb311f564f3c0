/*
 * Sends commands through ShellHarness::call() with a name such as "module:Fs|readFile" and JSON
 * arguments, then checks the answer and its effects on disk, on the fake native window and on
 * emitted events. An answer carries ok with either a value or an error text. Work that goes on
 * after the call, such as a running helper or a file watch, reports through events whose name
 * contains an id the caller chose, so those tests wait for a number of events before they read
 * them. HelperPrograms adds a small shell script in the helper folder for the process tests.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "protocol/shell.gen.hpp"
#include "shell/scopes.hpp"
#include "shell_harness.hpp"

namespace kestrafin::shell {
namespace {

using testing::ShellHarness;
namespace fs = std::filesystem;

// The steps build on one another: the file written first is later copied, renamed, listed and
// removed. Steps that change the disk therefore stop the test when they fail, while most plain
// readings only record the failure.
TEST(Modules, FilesInHiddenFoldersCanBeWrittenReadListedAndRemoved) {
  ShellHarness shell;
  auto folder = shell.test.home() / "project" / ".settings";
  auto file = (folder / "config.json").string();
  ASSERT_TRUE(shell.call("module:Fs|createDir", {{"path", folder.string()}, {"recursive", true}}).ok);
  ASSERT_TRUE(shell.call("module:Fs|writeFile", {{"path", file}, {"text", "{\"a\":1}"}}).ok);
  // With append set, the line break is added to the text already there; without it the next read
  // would return only "\n".
  ASSERT_TRUE(shell.call("module:Fs|writeFile", {{"path", file}, {"text", "\n"}, {"append", true}}).ok);
  EXPECT_EQ(shell.call("module:Fs|readTextFile", {{"path", file}}).value, "{\"a\":1}\n");
  EXPECT_EQ(shell.call("module:Fs|exists", {{"path", file}}).value, true);

  // The byte 255 cannot occur in UTF-8, so the same file reads back as numbers through readFile
  // but is an error for readTextFile.
  ASSERT_TRUE(shell.call("module:Fs|writeFile", {{"path", file + ".bin"}, {"bytes", {0, 255, 10}}}).ok);
  EXPECT_EQ(shell.call("module:Fs|readFile", {{"path", file + ".bin"}}).value, Json({0, 255, 10}));
  auto text = shell.call("module:Fs|readTextFile", {{"path", file + ".bin"}});
  EXPECT_FALSE(text.ok);
  EXPECT_NE(text.error.find("not valid UTF-8"), std::string::npos);

  ASSERT_TRUE(shell.call("module:Fs|copyFile", {{"source", file}, {"destination", file + ".copy"}}).ok);
  ASSERT_TRUE(shell.call("module:Fs|rename", {{"oldPath", file + ".copy"}, {"newPath", file + ".moved"}}).ok);
  auto listing = shell.call("module:Fs|readDir", {{"path", folder.string()}});
  ASSERT_TRUE(listing.ok) << listing.error;
  // A set is used because a folder listing has no fixed order. Three names are expected, since the
  // rename took the ".copy" name away.
  std::set<std::string> names;
  for (const auto& entry : listing.value) names.insert(entry["name"].get<std::string>());
  EXPECT_EQ(names, (std::set<std::string>{"config.json", "config.json.bin", "config.json.moved"}));

  ASSERT_TRUE(shell.call("module:Fs|removeFile", {{"path", file + ".moved"}}).ok);
  EXPECT_FALSE(fs::exists(file + ".moved"));
  // Leaving out recursive means false, so a folder with content is refused; the same call with
  // recursive set succeeds below.
  auto not_empty = shell.call("module:Fs|removeDir", {{"path", folder.string()}});
  EXPECT_FALSE(not_empty.ok);
  EXPECT_TRUE(fs::exists(file)) << "a refused removal loses nothing";
  ASSERT_TRUE(shell.call("module:Fs|removeDir", {{"path", folder.string()}, {"recursive", true}}).ok);
  EXPECT_FALSE(fs::exists(folder));
}

TEST(Modules, BadFileArgumentsAreClearErrors) {
  ShellHarness shell;
  struct Case {
    const char* command;
    Json args;
    const char* expected;
  };
  // Each expected text only has to occur somewhere in the error. The cases cover a missing key, a
  // relative path, wrong types, a file that does not exist, a write with neither text nor bytes,
  // and 256, which is one more than a byte can hold.
  for (const auto& [command, args, expected] : std::initializer_list<Case>{
           {"module:Fs|readTextFile", Json::object(),
            "invalid args `path` for command `module:Fs|readTextFile`: command module:Fs|readTextFile missing "
            "required key path"},
           {"module:Fs|readTextFile", {{"path", "notes.txt"}}, "the path must be absolute"},
           {"module:Fs|readTextFile",
            {{"path", 5}},
            "invalid args `path` for command `module:Fs|readTextFile`: invalid type: integer `5`, expected a string"},
           {"module:Fs|createDir", {{"path", "/tmp/x"}, {"recursive", "yes"}}, "`recursive`"},
           {"module:Fs|readTextFile", {{"path", "/no/such/file"}}, "cannot read /no/such/file"},
           {"module:Fs|writeFile", {{"path", "/tmp/x"}}, "missing required key text or bytes"},
           {"module:Fs|writeFile", {{"path", "/tmp/x"}, {"bytes", {256}}}, "byte values"},
       }) {
    auto result = shell.call(command, args);
    EXPECT_FALSE(result.ok) << command;
    EXPECT_NE(result.error.find(expected), std::string::npos) << result.error;
  }
}

TEST(Modules, EveryOperationOfTheTableHasItsHandlerAndNoOtherIsAnswered) {
  ShellServices services;
  services.native = std::make_shared<testing::FakeNative>();
  auto host = build_module_host(std::move(services));
  std::vector<std::string> table(shell_op::operation_table.begin(), shell_op::operation_table.end());
  // operations() is compared as a list, so the table is sorted to match its order. A missing
  // handler and an extra one both make the lists differ.
  std::sort(table.begin(), table.end());
  EXPECT_EQ(host->operations(), table);

  std::set<std::string_view> refused;
  // The lambda runs once for each operation type, and the part after the bar is kept:
  // "module:Window|setTitle" becomes "setTitle". This lets the flags in the table be compared with
  // the list the shell keeps by bare name.
  shell_op::for_each_operation([&]<class Op>() {
    if (Op::refused) refused.insert(Op::command.substr(Op::command.find('|') + 1));
  });
  auto listed = refused_window_operations();
  EXPECT_EQ(refused, std::set<std::string_view>(listed.begin(), listed.end()));
}

TEST(Modules, DialogArgumentsAreDecodedBeforeTheWindowIsAsked) {
  ShellHarness shell;
  // The nested braces make filters a list holding one object, whose extensions are again a list.
  auto chosen =
      shell.call("module:Dialog|open",
                 {{"title", "Pick"}, {"multiple", true}, {"filters", {{{"name", "CSV"}, {"extensions", {"csv"}}}}}});
  ASSERT_TRUE(chosen.ok) << chosen.error;
  ASSERT_EQ(shell.native->file_dialogs.size(), 1u);
  // This refers into the recorded list, so it must be used before another file dialog is added to
  // it.
  const auto& request = shell.native->file_dialogs[0];
  EXPECT_FALSE(request.saving);
  EXPECT_EQ(request.title, "Pick");
  EXPECT_TRUE(request.multiple);
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].name, "CSV");
  EXPECT_EQ(request.filters[0].extensions, std::vector<std::string>{"csv"});

  ASSERT_TRUE(shell.call("module:Dialog|confirm", {{"message", "Reset?"}, {"type", "warning"}}).ok);
  EXPECT_EQ(shell.native->message_dialogs.at(0).kind, "warning");
  struct Case {
    const char* command;
    Json args;
    const char* expected;
  };
  // The values have the wrong shape or range: "loud" is not one of the three accepted types,
  // extensions is a string where a list is needed, and multiple is the number 1, which is not
  // taken as true.
  for (const auto& [command, args, expected] : std::initializer_list<Case>{
           {"module:Dialog|ask", Json::object(), "missing required key message"},
           {"module:Dialog|ask", {{"message", "?"}, {"type", "loud"}}, "`type` must be info, warning or error"},
           {"module:Dialog|save",
            {{"filters", {{{"name", "CSV"}, {"extensions", "csv"}}}}},
            "`extensions` for command `module:Dialog|save`: invalid type: string \"csv\", expected a sequence"},
           {"module:Dialog|open", {{"multiple", 1}}, "`multiple`"},
       }) {
    auto result = shell.call(command, args);
    EXPECT_FALSE(result.ok) << command;
    EXPECT_NE(result.error.find(expected), std::string::npos) << result.error;
  }
  // Only the two valid calls are recorded; the four failed ones left no trace.
  EXPECT_EQ(shell.native->operations, (std::vector<std::string>{"open", "confirm"}))
      << "a call whose arguments do not decode never reaches the window";
}

TEST(Modules, WindowOperationsTheInterfaceMayNotUseAreRefused) {
  ShellHarness shell;
  auto title = shell.call("module:Window|setTitle", {{"label", "main"}, {"title", "x"}});
  EXPECT_FALSE(title.ok);
  EXPECT_EQ(title.error, "window.setTitle not allowed");
  auto size = shell.call("module:Window|setSize", {{"width", 10}, {"height", 10}});
  EXPECT_EQ(size.error, "window.setSize not allowed");
  EXPECT_TRUE(shell.native->operations.empty()) << "a refused operation never reaches the window";

  EXPECT_TRUE(shell.call("module:Window|isMaximized").ok);
  ASSERT_TRUE(shell.call("module:Clipboard|writeText", {{"text", "copied"}}).ok);
  EXPECT_EQ(shell.native->clipboard_text, "copied");
  ASSERT_TRUE(shell.call("plugin:menu|accelerator", {{"id", "new"}}).ok);
  // The bar gives join_discord no accelerator, so asking for it is an error, and no
  // "menu:join_discord" appears in the operations checked next.
  EXPECT_FALSE(shell.call("plugin:menu|accelerator", {{"id", "join_discord"}}).ok);
  EXPECT_EQ(shell.native->operations, (std::vector<std::string>{"isMaximized", "writeText", "menu:new"}));
}

TEST(Modules, HttpRequestsOutsideTheTrackerAreRefusedBeforeAnyTraffic) {
  ShellHarness shell;
  for (auto url : {"http://127.0.0.1:1/", "https://api.github.com/user", "https://atlassian.example.com/"}) {
    auto result = shell.call("module:Http|fetch", {{"url", url}});
    EXPECT_FALSE(result.ok);
    // The whole error is compared, so a connection failure could not pass for a refusal. The
    // addresses include the local machine and public hosts.
    EXPECT_EQ(result.error, std::string("url not allowed on the configured scope: ") + url);
  }
}

TEST(Modules, PathOsAppAndEventAnswers) {
  ShellHarness shell;
  // The parts are joined and then normalized: "/a", "b" and "../c" give "/a/b/../c", which
  // shortens to "/a/c".
  EXPECT_EQ(shell.call("module:Path|join", {{"parts", {"/a", "b", "../c", "d.txt"}}}).value, "/a/c/d.txt");
  EXPECT_EQ(shell.call("module:Path|dirname", {{"path", "/a/b/c.txt"}}).value, "/a/b");
  // Only the last extension is returned, without its dot.
  EXPECT_EQ(shell.call("module:Path|extname", {{"path", "/a/b/c.page.zelt"}}).value, "zelt");
  EXPECT_EQ(shell.call("module:Path|homeDir").value, shell.test.home().string());
  EXPECT_EQ(shell.call("module:Path|appDataDir").value, shell.test.app().paths().app_roaming_data.string());
  EXPECT_EQ(shell.call("module:App|getVersion").value, "1.4.35");
  EXPECT_EQ(shell.call("module:Os|platform").value, "linux");
  EXPECT_EQ(shell.call("module:Os|type").value, "Linux");

  ASSERT_TRUE(shell.call("module:Event|emit", {{"event", "close_project"}, {"payload", "x"}}).ok);
  // The event may arrive after the call has returned, so the test waits before it takes the first
  // one.
  ASSERT_TRUE(shell.wait_for_events("close_project", 1));
  EXPECT_EQ(shell.events_named("close_project")[0], "x");
}

// Gives each test its own shell and a helper folder holding one script. The script's file is
// called rmq, while the tests start it under the program name "cli", so the name in a call is not
// the file name.
class HelperPrograms : public ::testing::Test {
 protected:
  // The order matters: the stream does not create missing folders, and a newly written file is not
  // executable, so the mode is set after the script is written.
  void SetUp() override {
    deps = helper_folder(shell.test.app().paths().app_roaming_data);
    fs::create_directories(deps);
    // The runner's stand-in: a line on each stream, echoes its input, ends with 3.
    std::ofstream(deps / "rmq") << "#!/bin/sh\necho \"started $1 $2\"\necho 'to stderr' >&2\n"
                                   "read line\necho \"got $line\"\nexit 3\n";
    ::chmod((deps / "rmq").c_str(), 0755);
  }
  ShellHarness shell;
  fs::path deps;
};

TEST_F(HelperPrograms, StartAndWaitGivesTheWholeOutput) {
  auto result =
      shell.call("module:Shell|execute", {{"program", "cli"}, {"args", {"run", "a b"}}, {"cwd", deps.string()}});
  ASSERT_TRUE(result.ok) << result.error;
  // A nonzero exit code is part of a successful answer; ok tells only whether the program could be
  // run.
  EXPECT_EQ(result.value["code"], 3);
  // "a b" arrives as the single argument $2. No input is given, so the script's read finds the end
  // of its input and "got " is followed by nothing.
  EXPECT_EQ(result.value["stdout"], "started run a b\ngot \n");
  EXPECT_EQ(result.value["stderr"], "to stderr\n");

  auto refused = shell.call("module:Shell|execute", {{"program", "sh"}, {"args", {"-c", "id"}}, {"cwd", "/"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("program not allowed on the configured shell scope: sh"), std::string::npos);
  // The name recorder passes the program check, but no such file was placed in the folder, so the
  // failure comes from starting it and not from the scope.
  auto missing = shell.call("module:Shell|execute", {{"program", "recorder"}, {"cwd", deps.string()}});
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error.find("cannot start"), std::string::npos);
}

TEST_F(HelperPrograms, SpawnStreamsLinesTakesInputAndReportsTheEnd) {
  // Two numbers are in play: eventId 77 names the channel on which output arrives, and the
  // returned process id is what write expects.
  auto started = shell.call("module:Shell|spawn",
                            {{"program", "cli"}, {"args", {"watch"}}, {"cwd", deps.string()}, {"eventId", 77}});
  ASSERT_TRUE(started.ok) << started.error;
  auto pid = started.value.get<std::uint64_t>();
  const std::string channel = "kestrafin://child/77";
  // The script prints one line on each stream and then blocks in read, so two events are due
  // before any input. The input brings two more: the "got" line and the end.
  ASSERT_TRUE(shell.wait_for_events(channel, 2));
  ASSERT_TRUE(shell.call("module:Shell|write", {{"pid", pid}, {"data", "hello\n"}}).ok);
  ASSERT_TRUE(shell.wait_for_events(channel, 4));
  std::vector<Json> seen = shell.events_named(channel);
  // The two streams are read independently, so their lines have no fixed order between them. The
  // loop leaves out the last event, whose payload is an object and not a string.
  std::set<std::string> lines;
  for (std::size_t i = 0; i + 1 < seen.size(); ++i)
    lines.insert(seen[i]["kind"].get<std::string>() + ":" + seen[i]["payload"].get<std::string>());
  // The line breaks are gone, but the space after "watch" stays because the second argument is
  // empty.
  EXPECT_EQ(lines, (std::set<std::string>{"Stdout:started watch ", "Stderr:to stderr", "Stdout:got hello"}));
  EXPECT_EQ(seen.back(), Json({{"kind", "Terminated"}, {"payload", {{"code", 3}, {"signal", nullptr}}}}));
  auto after = shell.call("module:Shell|write", {{"pid", pid}, {"data", "x"}});
  EXPECT_FALSE(after.ok) << "an ended helper takes no more input";
}

TEST_F(HelperPrograms, StopEndsTheHelperAndWhatItStarted) {
  // The script starts a sleep in the background, prints its process id and then waits, so both
  // processes are alive when the stop arrives.
  std::ofstream(deps / "kestrafin-agent") << "#!/bin/sh\nsleep 300 &\necho \"child $!\"\nwait\n";
  ::chmod((deps / "kestrafin-agent").c_str(), 0755);
  auto started =
      shell.call("module:Shell|spawn", {{"program", "kestrafin-agent"}, {"cwd", deps.string()}, {"eventId", 5}});
  ASSERT_TRUE(started.ok) << started.error;
  ASSERT_TRUE(shell.wait_for_events("kestrafin://child/5", 1));
  auto line = shell.events_named("kestrafin://child/5")[0]["payload"].get<std::string>();
  // Skips the six characters of "child " to reach the number.
  pid_t grandchild = std::stoi(line.substr(6));
  ASSERT_TRUE(shell.call("module:Shell|kill", {{"pid", started.value}}).ok);
  ASSERT_TRUE(shell.wait_for_events("kestrafin://child/5", 2));
  // Signal 9 cannot be caught or passed on by the script. The end of the sleep therefore shows
  // that the stop reaches further than the process that was started.
  EXPECT_EQ(shell.events_named("kestrafin://child/5").back()["payload"]["signal"], 9);
  // A killed process whose parent is gone waits as a zombie until init reaps it; that counts
  // as stopped.
  auto running = [grandchild] {
    // The line reads like "123 (sleep) S ...". The name may itself contain parentheses, so the
    // search runs from the end, and the state letter is two characters further on. Once the
    // process is gone the file cannot be read, the text is empty, and the result is false.
    std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto state = text.rfind(") ");
    return state != std::string::npos && text[state + 2] != 'Z';
  };
  // Polls for up to 250 times 20 ms, about five seconds, and stops as soon as the process has
  // ended.
  for (int i = 0; i < 250 && running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(running()) << "the helper's own child was stopped too";
}

// What a page script could do with any folder and the files module: put a shell in place
// of a helper, or start a helper from a folder of its own, with the loader's variables.
TEST_F(HelperPrograms, APageCannotStartAProgramOfItsOwnAsAHelper) {
  // The folder holds a program with the helper's own file name and becomes the working folder, so
  // a lookup relative to it would print "impostor".
  const auto own = shell.test.home() / "own";
  fs::create_directories(own);
  std::ofstream(own / "rmq") << "#!/bin/sh\necho impostor\n";
  ::chmod((own / "rmq").c_str(), 0755);
  auto elsewhere = shell.call("module:Shell|execute", {{"program", "cli"}, {"cwd", own.string()}});
  ASSERT_TRUE(elsewhere.ok) << elsewhere.error;
  EXPECT_EQ(elsewhere.value["stdout"], "started  \ngot \n") << "the installed helper ran, not the page's";

  // Four ways to get a program into the helper folder: copying, writing, renaming a file into it,
  // and renaming a whole folder onto it. The last names no helper file, so the folder itself has
  // to be covered too.
  for (auto [operation, args] : std::initializer_list<std::pair<const char*, Json>>{
           {"module:Fs|copyFile", {{"source", "/bin/sh"}, {"destination", (deps / "rmq").string()}}},
           {"module:Fs|writeFile", {{"path", (deps / "rmq").string()}, {"text", "#!/bin/sh\nid\n"}}},
           {"module:Fs|rename", {{"oldPath", (own / "rmq").string()}, {"newPath", (deps / "rmq-recorder").string()}}},
           {"module:Fs|rename", {{"oldPath", own.string()}, {"newPath", deps.string()}}},
       }) {
    auto result = shell.call(operation, args);
    EXPECT_FALSE(result.ok) << operation;
    EXPECT_NE(result.error.find("installed by download only"), std::string::npos) << result.error;
  }
  // The refusal concerns helper programs, not the folder as a whole; a data file beside them can
  // still be written.
  EXPECT_TRUE(shell.call("module:Fs|writeFile", {{"path", (deps / "history.json").string()}, {"text", "[]"}}).ok);

  auto preload = shell.call("module:Shell|execute", {{"program", "cli"}, {"env", {{"LD_PRELOAD", "/tmp/x.so"}}}});
  EXPECT_FALSE(preload.ok);
  EXPECT_NE(preload.error.find("`env` may not set LD_PRELOAD"), std::string::npos) << preload.error;
}

TEST(Modules, OpenChecksItsTargetFirst) {
  ShellHarness shell;
  EXPECT_TRUE(shell.call("module:Shell|open", {{"target", "https://docs.kestrafin.com"}}).ok);
  EXPECT_FALSE(shell.call("module:Shell|open", {{"target", "/bin/sh"}}).ok);
  // The refused target is missing here, so it was never handed to the opener.
  EXPECT_EQ(shell.opened, std::vector<std::string>{"https://docs.kestrafin.com"});
}

TEST(Modules, FileWatchReportsOneBatchAfterTheQuietPeriod) {
  ShellHarness shell;
  auto folder = shell.test.home() / "repo";
  fs::create_directories(folder / "sub");
  // The options ask for subfolders and a quiet period of 300 ms. Two quick writes, one of them in
  // a subfolder, should therefore settle into one batch.
  auto watched =
      shell.call("plugin:fs-watch|watch",
                 {{"id", 4242}, {"paths", {folder.string()}}, {"options", {{"recursive", true}, {"delayMs", 300}}}});
  ASSERT_TRUE(watched.ok) << watched.error;
  const std::string event = "watcher://debounced-event/4242";
  std::ofstream(folder / "sub" / "a.txt") << "one";
  std::ofstream(folder / "b.txt") << "two";
  ASSERT_TRUE(shell.wait_for_events(event, 1));
  // Waits more than twice the quiet period, so that a second batch would have had time to appear
  // before the count is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  shell.test.ui().run_pending();
  auto batches = shell.events_named(event);
  ASSERT_EQ(batches.size(), 1u) << "one event per settled batch";
  // One file can cause several changes, such as its creation and a write, so the paths are
  // collected without duplicates.
  std::set<std::string> paths;
  for (const auto& change : batches[0]) paths.insert(change["path"].get<std::string>());
  EXPECT_TRUE(paths.contains((folder / "sub" / "a.txt").string()));
  EXPECT_TRUE(paths.contains((folder / "b.txt").string()));

  // A folder made after the watch started is followed too.
  fs::create_directories(folder / "new");
  // Gives the watch time to take up the new folder before a file is made in it. The pause is
  // shorter than the quiet period, so both changes can settle into the second batch.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::ofstream(folder / "new" / "c.txt") << "three";
  ASSERT_TRUE(shell.wait_for_events(event, 2));
  std::string last = shell.events_named(event).back().dump();
  EXPECT_NE(last.find("c.txt"), std::string::npos) << last;

  ASSERT_TRUE(shell.call("plugin:fs-watch|unwatch", {{"id", 4242}}).ok);
  ASSERT_TRUE(shell.call("plugin:fs-watch|unwatch", {{"id", 4242}}).ok) << "unwatching twice is harmless";
  std::ofstream(folder / "b.txt") << "changed";
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  shell.test.ui().run_pending();
  // The change after unwatch had time to be reported, yet the count stays at two.
  EXPECT_EQ(shell.events_named(event).size(), 2u);

  // A path that does not exist fails the watch call itself instead of giving a watch that stays
  // silent.
  auto missing = shell.call("plugin:fs-watch|watch", {{"id", 1}, {"paths", {(folder / "nothing").string()}}});
  EXPECT_FALSE(missing.ok);
}

}  // namespace
}  // namespace kestrafin::shell
