// download_file: the streamed download, its events and the install steps after it.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "account/download.hpp"
#include "account/net_settings.hpp"
#include "download_fixtures.hpp"
#include "support/local_server.hpp"
#include "support/test_app.hpp"

// POSIX leaves this declaration to the program; the running-program test passes it on so the child
// inherits the environment.
extern char** environ;

namespace kestrafin::account {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace fixtures;
using testing::LocalServer;
using testing::TempDir;
using testing::TestApp;

// Keeps the order in which the window received the events, so tests can compare the whole sequence
// and notice a missing, repeated or late status.
std::vector<std::string> statuses(TestApp& test) {
  std::vector<std::string> out;
  for (const auto& event : test.window().events())
    if (event.name == "download-status") out.push_back(event.payload["status"].get<std::string>());
  return out;
}

std::vector<double> percentages(TestApp& test) {
  std::vector<double> out;
  for (const auto& event : test.window().events())
    if (event.name == "download-progress") out.push_back(event.payload["percentage"].get<double>());
  return out;
}

// Serves files by path with a Content-Length; records how many requests came.
struct ArchiveServer {
  // The handler captures `this`, so the object must stay where it was built for as long as the
  // server runs.
  ArchiveServer() {
    local.server().Get(R"(/files/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
      // Counted before the lookup, so a 404 counts as a request too. The redirect handler below
      // does not count; only the request it leads to does.
      ++requests;
      std::lock_guard lock(mutex);
      auto found = files.find(request.matches[1]);
      if (found == files.end()) {
        response.status = 404;
        response.set_content("no such archive", "text/plain");
        return;
      }
      response.set_content(found->second, "application/zip");
    });
    local.server().Get("/moved", [](const httplib::Request&, httplib::Response& response) {
      // Sends the client on to the ordinary archive path, so one case covers a download that has
      // to follow a redirect.
      response.set_redirect("/files/tool.zip");
    });
  }
  void add(const std::string& name, const fs::path& archive) {
    std::lock_guard lock(mutex);
    // The archive is read into memory here, so later requests do not depend on the file on disk.
    files[name] = read_file(archive);
  }
  LocalServer local;
  // Guards `files`, which the server's handler reads on its own thread while a test may still be
  // adding to it.
  std::mutex mutex;
  std::map<std::string, std::string> files;
  std::atomic<int> requests = 0;
};

// The id is the same for every call, and the install test checks that each event carries it back.
Json download_args(const std::string& url, const fs::path& folder, const std::string& source,
                   const std::string& target) {
  return {{"id", "rmq-recorder"},
          {"url", url},
          {"targetPath", folder.string()},
          {"sourceName", source},
          {"targetName", target}};
}

TEST(DownloadFile, InstallsTheToolAndRemovesTheArchive) {
  TempDir work;
  // The third field is the ZIP method, 8 for deflate and 0 for stored, and the last is the Unix
  // mode with its file type bits. The recorder is packed as 0555, without owner write, so the 0755
  // expected after the install shows that the permission was added.
  write_zip(work / "tool.zip", {{"bin/", "", 0, false, 040755},
                                {"bin/helper", "helper", 8, false, 0100755},
                                {"recorder", "#!/bin/sh\necho recorder\n", 8, false, 0100555}});
  ArchiveServer server;
  server.add("tool.zip", work / "tool.zip");
  server.local.start();

  struct Case {
    std::string url;
    std::string source;
    std::string target;
  };
  // Three ways to the same result: the tool is renamed, it keeps its name, or it is reached
  // through a redirect.
  const Case cases[] = {{server.local.url("/files/tool.zip"), "recorder", "rmq-recorder"},
                        {server.local.url("/files/tool.zip"), "recorder", "recorder"},
                        {server.local.url("/moved"), "recorder", "rmq-recorder"}};
  for (const auto& c : cases) {
    TempDir folder;
    // A writable file of the target name is replaced.
    write_file(folder / c.target, "old version", 0644);
    // A hard link standing at the archive's name: the file it shares is never written.
    TempDir elsewhere;
    write_file(elsewhere / "victim", "victim", 0644);
    fs::create_hard_link(elsewhere / "victim", folder / ("rmq_dependency_download_" + c.target + ".zip"));
    TestApp test;
    auto result = test.call("download_file", download_args(c.url, folder.path(), c.source, c.target));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.value, true) << c.target;
    EXPECT_EQ(statuses(test), (std::vector<std::string>{"in-progress", "completed"}));
    EXPECT_EQ(read_file(folder / c.target), "#!/bin/sh\necho recorder\n");
    EXPECT_EQ(mode_of(folder / c.target), 0755u);  // stays executable, owner may write
    EXPECT_EQ(read_file(folder / "bin" / "helper"), "helper");
    EXPECT_EQ(mode_of(folder / "bin" / "helper"), 0755u);
    EXPECT_FALSE(fs::exists(folder / ("rmq_dependency_download_" + c.target + ".zip")));
    // Had the download opened the existing archive name and written into it, the bytes would have
    // shown up here through the shared file.
    EXPECT_EQ(read_file(elsewhere / "victim"), "victim");
    // When both names are equal, the source name is the installed tool itself and has to exist.
    if (c.source != c.target) {
      EXPECT_FALSE(fs::exists(folder / c.source));
    }
    for (const auto& event : test.window().events()) EXPECT_EQ(event.payload["id"], "rmq-recorder");
  }
}

TEST(DownloadFile, FailuresTellFailedOrStopAfterCompleted) {
  TempDir work;
  write_zip(work / "tool.zip", {{"recorder", "tool", 8, false, 0100755}});
  // The second entry climbs out of the target folder with "../", so the unpack has to refuse the
  // archive even though its first entry is fine.
  write_zip(work / "hostile.zip", {{"recorder", "tool"}, {"../escaped", "bad"}});
  ArchiveServer server;
  server.add("tool.zip", work / "tool.zip");
  server.add("hostile.zip", work / "hostile.zip");
  server.add("not-zip.zip", work / "tool.zip");
  {
    std::lock_guard lock(server.mutex);
    // Replaces the archive added above with plain text, so the download itself succeeds and only
    // the unpack can fail.
    server.files["not-zip.zip"] = "plain text, not an archive";
  }
  server.local.start();
  const auto closed = "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/x.zip";
  struct Case {
    std::string label;
    std::string url;
    std::string source;
    std::string target;
    // The length shows how far the command got: one entry means no body was accepted, two that the
    // download completed but the source was not found, three that the unpack failed after a
    // complete download.
    std::vector<std::string> statuses;
    bool archive_left;   // the archive file stays in the folder
    int requests_added;  // requests the server saw
  };
  // clang-format off
  const Case cases[] = {
      {"404", server.local.url("/files/missing.zip"), "recorder", "recorder", {"failed"}, true, 1},
      {"not an address", "not a url", "recorder", "recorder", {"failed"}, true, 0},
      {"no server", closed, "recorder", "recorder", {"failed"}, true, 0},
      {"plain http off loopback", "http://downloads.example.com/x.zip", "recorder", "recorder", {"failed"}, true, 0},
      {"source absent", server.local.url("/files/tool.zip"), "other", "recorder", {"in-progress", "completed"}, true, 1},
      {"hostile archive", server.local.url("/files/hostile.zip"), "recorder", "recorder", {"in-progress", "completed", "failed"}, false, 1},
      {"not a zip", server.local.url("/files/not-zip.zip"), "recorder", "recorder", {"in-progress", "completed", "failed"}, false, 1},
      {"source escapes", server.local.url("/files/tool.zip"), "../recorder", "recorder", {"failed"}, false, 0},
      {"target escapes", server.local.url("/files/tool.zip"), "recorder", "../../bin/recorder", {"failed"}, false, 0},
      {"target dot-dot", server.local.url("/files/tool.zip"), "recorder", "..", {"failed"}, false, 0},
  };
  // clang-format on
  for (const auto& c : cases) {
    TempDir outer;
    // The target sits one level below the temporary folder, so a file written to its parent still
    // lands inside `outer`, where the tree check can find it.
    fs::create_directory(outer / "target");
    const auto folder = outer / "target";
    // The server is shared by all cases and its counter keeps growing, so each case compares
    // against the count before its own call.
    int before = server.requests;
    TestApp test;
    auto result = test.call("download_file", download_args(c.url, folder, c.source, c.target));
    // A failed download is not a failed call: the command answers normally with the value false
    // and tells the reason through its events.
    ASSERT_TRUE(result.ok) << c.label << ": " << result.error;
    EXPECT_EQ(result.value, false) << c.label;
    EXPECT_EQ(statuses(test), c.statuses) << c.label;
    EXPECT_EQ(server.requests - before, c.requests_added) << c.label;
    const auto archive = folder / ("rmq_dependency_download_" + c.target + ".zip");
    EXPECT_EQ(fs::exists(archive), c.archive_left) << c.label;
    // In these cases the archive file was created before the request failed, so it stays behind
    // with no bytes in it. Cases with a bad source or target name are refused earlier and leave no
    // file.
    if (c.statuses.size() == 1 && c.archive_left) {
      EXPECT_EQ(fs::file_size(archive), 0u) << c.label;
    }
    for (const auto& path : tree(outer.path())) EXPECT_TRUE(path.starts_with("target")) << c.label << ": " << path;
    if (c.statuses.size() == 3) {
      EXPECT_TRUE(fs::is_empty(folder)) << c.label << ": a failed unpack leaves nothing";
    }
  }
  // A folder that does not exist: nothing can be created.
  TestApp test;
  auto result = test.call("download_file",
                          download_args(server.local.url("/files/tool.zip"), work / "absent", "recorder", "recorder"));
  EXPECT_EQ(result.value, false);
  EXPECT_EQ(statuses(test), std::vector<std::string>{"failed"});
}

TEST(DownloadFile, AddressRules) {
  // Plain http is allowed only for loopback, which covers the whole 127.x.x.x range, localhost and
  // ::1. The host 127.0.0.1.example.com shows that matching the start of the name is not enough,
  // and an address without a scheme is refused.
  const std::pair<const char*, bool> cases[] = {
      {"https://releases.example.com/a.zip", true},
      {"http://127.0.0.1:8080/a.zip", true},
      {"http://localhost/a.zip", true},
      {"http://[::1]:9/a.zip", true},
      {"http://127.9.8.7/a.zip", true},
      {"http://example.com/a.zip", false},
      {"http://127.0.0.1.example.com/a", false},
      {"ftp://127.0.0.1/a.zip", false},
      {"file:///etc/passwd", false},
      {"127.0.0.1/a.zip", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(download_address_allowed(url), allowed) << url;
}

// Body bytes written slowly: `pieces` pieces of `piece` bytes, `pause` apart.
void serve_trickle(LocalServer& local, const std::string& path, std::string body, std::size_t piece,
                   std::chrono::milliseconds pause, bool with_length, std::size_t stop_after = SIZE_MAX) {
  // The handler runs after this function has returned, so it copies everything it needs, the body
  // included.
  local.server().Get(path, [=](const httplib::Request&, httplib::Response& response) {
    auto provider = [=](std::size_t offset, httplib::DataSink& sink) {
      // With the default limit this is never reached, since offsets stay below the body's size.
      if (offset >= stop_after) return false;  // drops the connection midway
      std::this_thread::sleep_for(pause);
      // The last piece is cut to what remains of the body.
      auto size = std::min(piece, body.size() - offset);
      sink.write(body.data() + offset, size);
      // A chunked response has no length to tell the client where it ends, so the end has to be
      // marked. With a length, httplib stops once that many bytes are sent.
      if (!with_length && offset + size == body.size()) sink.done();
      return true;
    };
    if (with_length)
      response.set_content_provider(
          body.size(), "application/zip",
          [=](std::size_t offset, std::size_t, httplib::DataSink& sink) { return provider(offset, sink); });
    else
      response.set_chunked_content_provider(
          "application/zip", [=](std::size_t offset, httplib::DataSink& sink) { return provider(offset, sink); });
  });
}

TEST(DownloadFile, ProgressEventsFollowTheContract) {
  TempDir work;
  // A stored entry keeps the archive's size close to its content's.
  std::string content(60 * 1024, 'k');
  write_zip(work / "tool.zip", {{"recorder", content, 0, false, 0100755}});
  const std::string archive = read_file(work / "tool.zip");
  // Rounding down and adding one makes twelve pieces cover the archive, so at 100 ms each the body
  // takes at least 1.2 s.
  const auto piece = archive.size() / 12 + 1;
  LocalServer local;
  serve_trickle(local, "/sized.zip", archive, piece, 100ms, true);
  serve_trickle(local, "/chunked.zip", archive, piece, 100ms, false);
  // The connection drops at the first offset at or past the middle, which is after six of the
  // twelve pieces.
  serve_trickle(local, "/broken.zip", archive, piece, 100ms, true, archive.size() / 2);
  local.start();
  const NetSettings fast{.progress_interval = 300ms};

  {
    TempDir folder;
    TestApp test;
    // The settings have to be in place before the call, because the command runs with them.
    test.app().manage(std::make_shared<NetSettings>(fast));
    auto started = std::chrono::steady_clock::now();
    auto result =
        test.call("download_file", download_args(local.url("/sized.zip"), folder.path(), "recorder", "recorder"));
    auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(result.value, true);
    auto seen = percentages(test);
    // About 1.3 s of body with a check every 0.3 s: a few events, never more than the checks.
    EXPECT_GE(seen.size(), 3u);
    // With 1.3 s elapsed and a 0.3 s interval the division truncates to 4, so at most 5 events are
    // allowed.
    EXPECT_LE(seen.size(), static_cast<std::size_t>(elapsed / fast.progress_interval) + 1);
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_GE(seen[i], 0.0);
      // The end is told by the completed status, so no progress event may reach 100, and an
      // unchanged percentage is not sent again.
      EXPECT_LT(seen[i], 100.0);
      if (i > 0) {
        EXPECT_GT(seen[i], seen[i - 1]);
      }
    }
    EXPECT_EQ(read_file(folder / "recorder"), content);
  }
  {
    TempDir folder;
    TestApp test;
    test.app().manage(std::make_shared<NetSettings>(fast));
    auto result =
        test.call("download_file", download_args(local.url("/chunked.zip"), folder.path(), "recorder", "recorder"));
    EXPECT_EQ(result.value, true);
    // Without a Content-Length there is no total to divide by, so no percentage may be reported.
    EXPECT_TRUE(percentages(test).empty());
    EXPECT_EQ(statuses(test), (std::vector<std::string>{"in-progress", "completed"}));
  }
  {
    TempDir folder;
    TestApp test;
    test.app().manage(std::make_shared<NetSettings>(fast));
    auto result =
        test.call("download_file", download_args(local.url("/broken.zip"), folder.path(), "recorder", "recorder"));
    EXPECT_EQ(result.value, false);
    // Waits two full intervals and then runs the pending window work, so a progress event sent
    // after the failure would show up behind the failed status.
    std::this_thread::sleep_for(2 * fast.progress_interval);
    test.ui().run_pending();
    const auto& events = test.window().events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "download-status");
    EXPECT_EQ(events.back().payload["status"], "failed");
    EXPECT_EQ(statuses(test), (std::vector<std::string>{"in-progress", "failed"}));
  }
  {
    // The whole-request cap counts the body too.
    TempDir folder;
    TestApp test;
    // The body needs more than a second, so 500 ms runs out in the middle of it, after the
    // in-progress status has been sent.
    test.app().manage(std::make_shared<NetSettings>(NetSettings{.download_timeout = 500ms}));
    auto result =
        test.call("download_file", download_args(local.url("/sized.zip"), folder.path(), "recorder", "recorder"));
    EXPECT_EQ(result.value, false);
    EXPECT_EQ(statuses(test), (std::vector<std::string>{"in-progress", "failed"}));
  }
}

TEST(DownloadFile, ReplacesARunningProgram) {
  TempDir work, folder;
  write_zip(work / "tool.zip", {{"runner", "#!/bin/sh\necho new runner\n", 8, false, 0100755}});
  ArchiveServer server;
  server.add("tool.zip", work / "tool.zip");
  server.local.start();
  // The program runs from the very path the install will replace, and sleeping for 30 seconds
  // keeps it alive during the download.
  fs::copy_file("/bin/sleep", folder / "runner");
  pid_t child = 0;
  std::string program = (folder / "runner").string();
  char* argv[] = {program.data(), const_cast<char*>("30"), nullptr};
  ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);
  // Gives the child time to start. Linux refuses to write into the file of a running program, so
  // the install only works if it puts a new file in its place.
  std::this_thread::sleep_for(100ms);

  TestApp test;
  auto result =
      test.call("download_file", download_args(server.local.url("/files/tool.zip"), folder.path(), "runner", "runner"));
  // The child is stopped and reaped before the checks, so no process outlives the test even when
  // they fail.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(result.value, true);
  EXPECT_EQ(read_file(folder / "runner"), "#!/bin/sh\necho new runner\n");
}

}  // namespace
}  // namespace kestrafin::account
