// The dispatcher's reply rules: names, exactly one reply on every path, faults, threads
// and ordering.

#include "core/dispatcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>

#include "core/faults.hpp"
#include "support/test_app.hpp"

namespace kestrafin {
namespace {

using namespace std::chrono_literals;
using testing::TestApp;

// Starts without any bodies, so each test binds just the commands it needs, and the others count
// as not found.
std::shared_ptr<CommandRegistry> empty_registry() { return std::make_shared<CommandRegistry>(); }

// A name in the protocol table without a bound body, such as machine_info, gets the same answer as
// an unknown name. Names are matched exactly: a capital letter or a trailing space is enough to
// miss.
TEST(Dispatcher, UnknownAndUnboundNamesAreNotFound) {
  TestApp test(Json::object(), empty_registry());
  for (const char* name : {"nope", "Initialize_db", "initialize_db ", "", "machine_info", "get_repo_status"}) {
    auto result = test.call(name, Json::object());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, std::string("command ") + name + " not found");
  }
}

// Every way a body can end yields exactly one reply (the recording window fails the test
// on a second one), sync and async alike.
TEST(Dispatcher, EveryEndingGivesOneReply) {
  auto registry = empty_registry();
  registry->bind<cmd::EncryptSecret>([](CommandContext&, const cmd::EncryptSecret::Args& args) -> Outcome {
    if (args.secret == "throw") throw std::runtime_error("disk on fire");
    if (args.secret == "throw-other") throw 42;
    if (args.secret == "bad-utf8") return Json(std::string("\xff\xfe"));
    if (args.secret == "fail") return Outcome::failure("it failed");
    return Json(args.secret);
  });
  registry->bind<cmd::FindGitRepo>([](CommandContext&, const cmd::FindGitRepo::Args& args) -> Outcome {
    if (args.projPath == "throw") throw std::runtime_error("disk on fire");
    if (args.projPath == "bad-utf8") return Json(std::string("\xc3"));
    if (args.projPath == "fail") return Outcome::failure("it failed");
    return Json(args.projPath);
  });
  std::vector<std::string> faults;
  std::mutex faults_mutex;
  // Faults can be reported from a pool thread, so the list is guarded by a mutex. The sink refers
  // to local variables and has to be removed before they go out of scope.
  int sink = add_fault_sink([&](const Fault& fault) {
    std::lock_guard lock(faults_mutex);
    faults.push_back(fault.where + ": " + fault.what);
  });
  TestApp test(Json::object(), registry);
  struct Row {
    const char* command;
    const char* key;
    const char* input;
    bool ok;
    const char* text;
  };
  const Row rows[] = {
      {"encrypt_secret", "secret", "plain", true, "plain"},
      {"encrypt_secret", "secret", "fail", false, "it failed"},
      {"encrypt_secret", "secret", "throw", false, "command encrypt_secret failed: disk on fire"},
      {"encrypt_secret", "secret", "throw-other", false, "command encrypt_secret failed: unknown exception"},
      {"find_git_repo", "projPath", "plain", true, "plain"},
      {"find_git_repo", "projPath", "fail", false, "it failed"},
      {"find_git_repo", "projPath", "throw", false, "command find_git_repo failed: disk on fire"},
  };
  for (const auto& row : rows) {
    auto result = test.call(row.command, {{row.key, row.input}});
    EXPECT_EQ(result.ok, row.ok) << row.command << " " << row.input;
    // The value of a failed call holds the error text, so this one comparison covers both
    // outcomes.
    EXPECT_EQ(result.value, Json(row.text));
  }
  // A value the JSON writer cannot represent becomes a failure with the writer's message.
  for (auto [command, key] : {std::pair{"encrypt_secret", "secret"}, std::pair{"find_git_repo", "projPath"}}) {
    // The body itself succeeds here. The failure arises when its value is turned into JSON text,
    // and it must still lead to a reply, not leave the caller waiting.
    auto result = test.call(command, {{key, "bad-utf8"}});
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("UTF-8"), std::string::npos) << result.error;
  }
  remove_fault_sink(sink);
  std::lock_guard lock(faults_mutex);
  // The three are "throw" and "throw-other" of encrypt_secret and "throw" of find_git_repo.
  // Neither the "fail" rows nor the two unwritable values add to the count.
  EXPECT_EQ(faults.size(), 3u);  // the throws are reported; plain failures are not faults
  // Seven rows and two unwritable values make nine calls, and so nine replies.
  EXPECT_EQ(test.window().reply_count(), std::size(rows) + 2);
}

TEST(Dispatcher, SyncBodiesRunOnTheUiThreadAndAsyncOnesDoNot) {
  auto registry = empty_registry();
  // Each is written by a body and read after that command's reply has arrived, so no lock is
  // needed.
  std::thread::id sync_thread, async_thread;
  registry->bind<cmd::MachineInfo>([&](CommandContext&, const cmd::MachineInfo::Args&) -> Outcome {
    sync_thread = std::this_thread::get_id();
    return nullptr;
  });
  registry->bind<cmd::GetIdeMinVersion>([&](CommandContext&, const cmd::GetIdeMinVersion::Args&) -> Outcome {
    async_thread = std::this_thread::get_id();
    return Json("1.0.0");
  });
  TestApp test(Json::object(), registry);
  // A synchronous reply is delivered before dispatch returns.
  auto id = test.send("machine_info");
  // Nothing runs the UI queue between sending and this check, so a reply that was merely queued
  // would not be found yet.
  EXPECT_NE(test.window().reply_for(id), nullptr);
  EXPECT_EQ(sync_thread, std::this_thread::get_id());
  EXPECT_TRUE(test.call("get_ide_min_version").ok);
  EXPECT_NE(async_thread, std::this_thread::get_id());
}

TEST(Dispatcher, SyncRepliesKeepOrderAndAsyncOnesMayOvertake) {
  auto registry = empty_registry();
  std::promise<void> release;
  // The body is stored as a copyable function, so it captures a shared future, which can be copied
  // where a plain future can't.
  auto released = release.get_future().share();
  registry->bind<cmd::GetRepoStatus>([released](CommandContext&, const cmd::GetRepoStatus::Args&) -> Outcome {
    released.wait();
    return Json("late");
  });
  registry->bind<cmd::EncryptSecret>(
      [](CommandContext&, const cmd::EncryptSecret::Args& args) -> Outcome { return Json(args.secret); });
  TestApp test(Json::object(), registry);
  auto slow = test.send("get_repo_status", {{"repoPath", "r"}});
  auto first = test.send("encrypt_secret", {{"secret", "1"}});
  auto second = test.send("encrypt_secret", {{"secret", "2"}});
  // The slow body is let go only after both quick commands were sent, so its reply must come last
  // although it was sent first.
  release.set_value();
  test.wait(slow);
  auto order = test.window().reply_order();
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], first);
  EXPECT_EQ(order[1], second);
  EXPECT_EQ(order[2], slow);
}

// Bodies that block for a long time never hold up a quick command: the pool grows.
TEST(Dispatcher, BlockedBodiesDoNotStarveQuickCommands) {
  auto registry = empty_registry();
  std::mutex mutex;
  std::condition_variable wake;
  bool open = false;
  registry->bind<cmd::DownloadFile>([&](CommandContext&, const cmd::DownloadFile::Args&) -> Outcome {
    std::unique_lock lock(mutex);
    // Each download body holds its pool thread here until the test sets the flag, standing in for
    // a long transfer.
    wake.wait(lock, [&] { return open; });
    return Json(true);
  });
  registry->bind<cmd::Ping>([](CommandContext&, const cmd::Ping::Args&) -> Outcome { return Json("rmq_authorized"); });
  TestApp test(Json::object(), registry);
  // Twice the number of cores plus one, so 17 blocked bodies on 8 cores: a pool fixed at one or
  // two threads per core would have none left. hardware_concurrency may return 0 when the number
  // is unknown, and then one body still blocks.
  const int blocked = static_cast<int>(std::thread::hardware_concurrency()) * 2 + 1;
  std::vector<std::uint64_t> downloads;
  Json download = {{"id", "1"}, {"url", "u"}, {"targetPath", "t"}, {"sourceName", "s"}, {"targetName", "n"}};
  for (int i = 0; i < blocked; ++i) downloads.push_back(test.send("download_file", download));
  // The time limit turns a pool that has run out of threads into a failed test instead of a hang.
  auto quick = test.call("ping", {{"allowRetry", true}}, 10s);
  EXPECT_TRUE(quick.ok);
  {
    // The flag is changed under the mutex so that a body between testing it and going to sleep
    // can't miss the wake-up.
    std::lock_guard lock(mutex);
    open = true;
  }
  wake.notify_all();
  for (auto id : downloads) EXPECT_TRUE(test.wait(id).ok);
}

TEST(Dispatcher, ReplyToAClosedWindowIsDropped) {
  auto registry = empty_registry();
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<bool> done{false};
  registry->bind<cmd::GetRepoStatus>([&, released](CommandContext&, const cmd::GetRepoStatus::Args&) -> Outcome {
    released.wait();
    done = true;
    return Json("after close");
  });
  TestApp test(Json::object(), registry);
  auto window = std::make_shared<testing::RecordingWindow>();
  // Calls the dispatcher directly with a separate window, because the test must be able to drop
  // its reference while the body is still waiting.
  test.dispatcher().dispatch("get_repo_status", {{"repoPath", "r"}}, window, CallbackIds{1, 2});
  window.reset();  // the page went away while the task runs
  release.set_value();
  // The flag is set before the body returns, so it does not show that the reply has been queued.
  // Shutting down the pool comes between this wait and the last run of the UI queue.
  EXPECT_TRUE(test.ui().run_until([&] { return done.load(); }, 10s));
  test.app().runtime().task_pool().shutdown();
  test.ui().run_pending();  // the reply finds no window and is dropped
}

TEST(ReplyChannel, FirstReplyWinsAndAnUnusedChannelFails) {
  auto ui = std::make_shared<QueueUiExecutor>();
  auto window = std::make_shared<testing::RecordingWindow>();
  {
    ReplyChannel channel(window, CallbackIds{1, 2}, ui, "x");
    // The first answer settles the channel and the later reject is ignored; together with the
    // second block this must give two replies, not three.
    channel.resolve(Json(1));
    channel.reject("ignored");
  }
  {
    ReplyChannel channel(window, CallbackIds{3, 4}, ui, "forgotten");
    // The channel moved from must stay silent when destroyed, while the one moved to reports that
    // the command ended without a reply. If both answered, the count below would be too high.
    ReplyChannel moved(std::move(channel));  // only the live channel answers
  }
  ui->run_pending();
  ASSERT_EQ(window->reply_count(), 2u);
  EXPECT_EQ(window->reply_for(1)->json_text, "1");
  EXPECT_EQ(testing::to_call_result(*window->reply_for(3)).error, "command forgotten ended without a reply");
}

// Covers an event sent from another thread and one sent from the test's own thread, for the app's
// window and one added later.
TEST(Events, ReachEveryOpenWindowAsJson) {
  TestApp test(Json::object(), empty_registry());
  auto second = std::make_shared<testing::RecordingWindow>();
  test.app().add_window(second);
  // Joining first makes sure the event has been sent before the UI queue is run.
  std::thread([&] { test.app().emit("download-status", Json{{"status", "completed"}, {"id", "7"}}); }).join();
  test.ui().run_pending();
  test.app().emit("login_complete", Json(std::string("bad \xff byte")));
  test.ui().run_pending();
  for (auto* window : {&test.window(), second.get()}) {
    ASSERT_EQ(window->events().size(), 2u);
    EXPECT_EQ(window->events()[0].name, "download-status");
    EXPECT_EQ(window->events()[0].payload.dump(), R"({"status":"completed","id":"7"})");
    // In an event, the bad byte is replaced by U+FFFD, whose UTF-8 form is EF BF BD, and the event
    // still goes out. A reply with such a byte is turned into a failure instead.
    EXPECT_EQ(window->events()[1].payload, Json("bad \xEF\xBF\xBD byte"));
  }
}

}  // namespace
}  // namespace kestrafin
