// The stand-in tool and the fake tool store that the interface's tests install and run:
// the store's answers, an archive installed by the real download_file, and the installed
// stand-in's log, script, exit code and process tree.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

#include "standin/fake_tool_store.hpp"
#include "support/process.hpp"
#include "support/test_app.hpp"

namespace kestrafin::testing {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so this can be used in a failure message
// even when the log was never written.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A log that does not exist yet gives no records instead of an error, which the polling in the
// process-tree test relies on.
std::vector<Json> log_records(const fs::path& log) {
  std::vector<Json> records;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) records.push_back(Json::parse(line));
  return records;
}

// Signal 0 checks that the process can be signalled without sending anything. A process that has
// ended still counts as alive until its parent has waited for it.
bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

TEST(ToolStore, AnswersExpectedVersionsAndGoesDownOnRequest) {
  FakeToolStore store(KESTRAFIN_STANDIN);
  store.set_expected("recorder", "1.9.1");
  httplib::Client client(store.url());
  auto answer = client.Get("/s3/dependency_version?ide_version=1.4.35");
  ASSERT_TRUE(answer);
  // Only the recorder's version was set above; the other three are the store's own defaults.
  EXPECT_EQ(Json::parse(answer->body), Json::parse(R"({"cli":{"version":"2.0.1"},"kestrafin-agent":{"version":"0.7.0"},
                            "recorder":{"version":"1.9.1"},"rmq-vector-db":{"version":"0.4.2"}})"));
  // Compared before the next request, since the log keeps growing.
  EXPECT_EQ(store.requests(), std::vector<std::string>{"GET /s3/dependency_version?ide_version=1.4.35"});
  store.set_down(true);
  EXPECT_EQ(client.Get("/s3/dependency_version")->status, 503);
  EXPECT_EQ(client.Get("/linux/cli/2.0.1/Kestrafin.zip")->status, 503);
  store.set_down(false);
  EXPECT_EQ(client.Get("/linux/cli/Kestrafin.zip")->body, store.archive("Kestrafin.zip"));
}

TEST(ToolStore, InstalledStandInLogsItsCallAndPlaysItsScript) {
  FakeToolStore store(KESTRAFIN_STANDIN);
  TestApp test;
  auto folder = test.home() / ".dependencies";
  fs::create_directories(folder);
  struct Install {
    std::string url, id, target;
  };
  for (const auto& [url, id, target] :
       {Install{"/linux/cli/2.0.1/Kestrafin.zip", "QV", "rmq"},
        Install{"/linux/kestrafin-agent/0.7.0/Kestrafin-Agent.zip", "kestrafin-agent", "kestrafin-agent"}}) {
    auto result = test.call("download_file", {{"id", id},
                                              {"url", store.url() + url},
                                              {"targetPath", folder.string()},
                                              {"sourceName", id},
                                              {"targetName", target}});
    ASSERT_TRUE(result.ok && result.value == true) << url << ": " << result.error;
  }
  // Checked after both installs, so this also shows that the second left the first one's support
  // files in place.
  EXPECT_TRUE(fs::exists(folder / "_internal" / "base_library.txt"));
  EXPECT_TRUE(fs::exists(folder / ".kestrafin-agent-internal" / "agent.txt"));
  EXPECT_FALSE(fs::exists(folder / "QV"));

  // The default section would play only if no "when" matched. `await` holds back the exit until
  // the second input line has arrived; without it the program could end before its reading thread
  // had logged both lines.
  std::ofstream(folder / "rmq.script") << "out unsectioned\n"
                                          "when --version\n"
                                          "out 2.0.1\n"
                                          "when run --test\n"
                                          "out [[t]] {name} in {cwd}\n"
                                          "err warning\n"
                                          "await stop_recording\n"
                                          "exit 3\n";
  auto work = test.home() / "work";
  fs::create_directories(work);
  auto version = run_process({"/bin/sh", "-c", "cd \"$1\" && exec ./rmq --version", "sh", folder.string()});
  EXPECT_EQ(version.standard_output, "2.0.1\n");
  EXPECT_EQ(version.exit_status, 0);
  // Started from another folder: the script and log are still found beside the program, while
  // {cwd} becomes the work folder.
  auto run = run_process({"/bin/sh", "-c", "cd \"$1\" && exec \"$2\" --source /p run --test a.tc", "sh", work.string(),
                          (folder / "rmq").string()},
                         "page_title::_::\nstop_recording::_::\n");
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_EQ(run.standard_output, "[[t]] rmq in " + work.string() + "\n");
  EXPECT_EQ(run.standard_error, "warning\n");

  auto records = log_records(folder / "standin.log");
  // Two starts, two input lines and one exit. The --version run adds only its start, because
  // running off the end of a section logs nothing.
  ASSERT_EQ(records.size(), 5u) << read_file(folder / "standin.log");
  EXPECT_EQ(records[1]["args"], Json::array({"--source", "/p", "run", "--test", "a.tc"}));
  EXPECT_EQ(records[1]["cwd"], work.string());
  EXPECT_EQ(records[2]["stdin"], "page_title::_::");
  EXPECT_EQ(records[3]["stdin"], "stop_recording::_::");
  EXPECT_EQ(records[4]["exit"], 3);
}

TEST(ToolStore, StoppingTheStandInEndsItsWholeTree) {
  TempDir folder;
  fs::copy_file(KESTRAFIN_STANDIN, folder / "rmq");
  std::ofstream(folder / "standin.script") << "child\nout ready\nhang\n";
  pid_t root = ::fork();
  if (root == 0) {
    ::execl((folder / "rmq").c_str(), "rmq", "run", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  Json child;
  // Waits up to 200 × 25 ms, about 5 seconds, for the record that names the child.
  for (int tries = 0; tries < 200 && child.is_null(); ++tries) {
    for (const auto& record : log_records(folder / "standin.log"))
      if (record.contains("child")) child = record["child"];
    if (child.is_null()) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_TRUE(child.is_number()) << read_file(folder / "standin.log");
  pid_t grandchild = child.get<pid_t>();
  // Without this, a child that had died early would make the final check pass for nothing.
  EXPECT_TRUE(alive(grandchild));

  TestApp test;
  auto result = test.call("kill_process_with_children", {{"pid", root}});
  ASSERT_TRUE(result.ok) << result.error;
  int status = 0;
  // The root is our direct child, so it has to be reaped here. Its script hangs, so it can only
  // end by a signal.
  ASSERT_EQ(::waitpid(root, &status, 0), root);
  EXPECT_TRUE(WIFSIGNALED(status));
  // The grandchild was reparented away from us; it is gone once it cannot be signalled.
  for (int tries = 0; tries < 200 && alive(grandchild); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_FALSE(alive(grandchild));
}

}  // namespace
}  // namespace kestrafin::testing
