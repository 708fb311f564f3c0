#pragma once

// What every benchmark here shares, so each measures what a user waits for:
//   - a command is timed whole: through the dispatcher, its body and the reply text
//     delivered to a window (InProcessApp), or as a run of the headless driver where the
//     process's own start-up is part of the wait (run_driver);
//   - ours and the peer are run alternately, pair by pair (the order swapped every other
//     pair), and the medians of at least 15 pairs are compared, so drift of a shared machine
//     lands on both sides;
//   - every service address of the program under test points at 127.0.0.1
//     (loopback_config), so nothing reaches for an outside address.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/register_all.hpp"
#include "app/startup.hpp"
#include "core/config.hpp"
#include "core/dispatcher.hpp"
#include "core/environment.hpp"
#include "core/json.hpp"
#include "core/ui_executor.hpp"

extern char** environ;

namespace kestrafin::bench {

namespace fs = std::filesystem;

inline constexpr int default_pairs = 15;

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double wall_seconds(const std::function<void()>& body) {
  auto start = std::chrono::steady_clock::now();
  body();
  return seconds_since(start);
}

// The machine's load when a measurement starts, for the report.
inline std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

struct Paired {
  double ours = 0;    // median seconds
  double theirs = 0;  // median seconds
  double ratio = 0;   // median of the pairs' ratios
  std::size_t pairs = 0;
};

// Runs ours and the peer alternately; a side that returns a negative time could not run.
inline Paired run_pairs(int pairs, const std::function<double()>& ours, const std::function<double()>& theirs) {
  std::vector<double> our_times, their_times, ratios;
  for (int pair = 0; pair < pairs; ++pair) {
    double a = 0, b = 0;
    if (pair % 2 == 0) {
      a = ours();
      b = theirs();
    } else {
      b = theirs();
      a = ours();
    }
    if (a < 0 || b <= 0) return Paired{};
    our_times.push_back(a);
    their_times.push_back(b);
    ratios.push_back(a / b);
  }
  return Paired{median(our_times), median(their_times), median(ratios), ratios.size()};
}

inline void print_paired(const char* label, const Paired& paired, const char* peer) {
  if (paired.pairs == 0) {
    std::printf("  %-40s (%s not available)\n", label, peer);
    return;
  }
  std::printf("  %-40s %8.4f s   %-24s %8.4f s   ratio %.2fx (median of %zu pairs)\n", label, paired.ours, peer,
              paired.theirs, paired.ratio, paired.pairs);
}

struct ProgramRun {
  double seconds = -1;      // wall time from start to exit; negative when it could not start
  double cpu_seconds = -1;  // user and system time of the process and its threads
  long peak_rss_kib = 0;
  int exit_status = -1;
};

// Starts a program with `input` on its standard input and its output thrown away, and
// waits for it.
inline ProgramRun run_program(const std::vector<std::string>& argv, const std::string& input = {},
                              const std::vector<std::string>& extra_environment = {}) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> environment_texts;
  for (char** entry = environ; *entry != nullptr; ++entry) environment_texts.emplace_back(*entry);
  environment_texts.insert(environment_texts.end(), extra_environment.begin(), extra_environment.end());
  std::vector<char*> environment;
  for (auto& entry : environment_texts) environment.push_back(entry.data());
  environment.push_back(nullptr);

  int input_pipe[2];
  if (::pipe2(input_pipe, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input_pipe[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  ProgramRun run;
  pid_t pid = 0;
  auto start = std::chrono::steady_clock::now();
  const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(input_pipe[0]);
  if (failed) {
    ::close(input_pipe[1]);
    return run;
  }
  for (std::size_t written = 0; written < input.size();) {
    ssize_t count = ::write(input_pipe[1], input.data() + written, input.size() - written);
    if (count <= 0) break;
    written += static_cast<std::size_t>(count);
  }
  ::close(input_pipe[1]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  run.seconds = seconds_since(start);
  run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.peak_rss_kib = usage.ru_maxrss;
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (run.exit_status == 127) run.seconds = -1;  // not found
  return run;
}

// Two programs alternated pair by pair, compared by wall time and by CPU time (user and
// system of every thread): on a loaded machine the CPU ratio is the steadier of the two.
// A side whose run did not exit 0 ends the comparison.
struct ProgramPairs {
  Paired wall;
  Paired cpu;
  long our_peak_rss_kib = 0;
};

inline ProgramPairs run_program_pairs(int pairs, const std::function<ProgramRun()>& ours,
                                      const std::function<ProgramRun()>& theirs) {
  std::vector<ProgramRun> our_runs, their_runs;
  auto wall = run_pairs(
      pairs,
      [&] {
        our_runs.push_back(ours());
        return our_runs.back().exit_status == 0 ? our_runs.back().seconds : -1;
      },
      [&] {
        their_runs.push_back(theirs());
        return their_runs.back().exit_status == 0 ? their_runs.back().seconds : -1;
      });
  ProgramPairs result{wall, {}, 0};
  if (wall.pairs == 0) return result;
  std::vector<double> our_cpu, their_cpu, ratios;
  for (std::size_t i = 0; i < our_runs.size() && i < their_runs.size(); ++i) {
    our_cpu.push_back(our_runs[i].cpu_seconds);
    their_cpu.push_back(their_runs[i].cpu_seconds);
    ratios.push_back(our_runs[i].cpu_seconds / std::max(their_runs[i].cpu_seconds, 1e-6));
    result.our_peak_rss_kib = std::max(result.our_peak_rss_kib, our_runs[i].peak_rss_kib);
  }
  result.cpu = Paired{median(our_cpu), median(their_cpu), median(ratios), ratios.size()};
  return result;
}

inline void print_program_pairs(const char* label, const ProgramPairs& pairs, const char* peer) {
  print_paired(label, pairs.wall, peer);
  if (pairs.wall.pairs == 0) return;
  std::printf("  %-40s %8.4f s   %-24s %8.4f s   ratio %.2fx (CPU time)\n", "", pairs.cpu.ours, peer, pairs.cpu.theirs,
              pairs.cpu.ratio);
}

// A scratch folder removed at the end.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "kestrafin-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~Scratch() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The built-in configuration with every outside address moved to 127.0.0.1 (a port on
// which nothing listens), written to `file`.
inline void write_loopback_config(const fs::path& file) {
  Json values = Config::built_in().values();
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (!it->is_string()) continue;
    const std::string text = it->get<std::string>();
    if (text.starts_with("http://") || text.starts_with("https://")) {
      *it = "http://127.0.0.1:9";
    } else if (it.key().ends_with("_host")) {
      *it = "127.0.0.1";
    }
  }
  std::ofstream(file) << values.dump(2);
}

// The environment every run of ours gets: a home of its own and the loopback configuration.
inline std::vector<std::string> loopback_environment(const fs::path& scratch) {
  const fs::path home = scratch / "home";
  fs::create_directories(home);
  const fs::path config = scratch / "loopback-config.json";
  if (!fs::exists(config)) write_loopback_config(config);
  return {"HOME=" + home.string(), "KESTRAFIN_CONFIG=" + config.string()};
}

// The headless driver, started afresh for each run with the request lines on its input.
inline ProgramRun run_driver(const fs::path& scratch, const std::string& request_lines) {
  return run_program({KESTRAFIN_HEADLESS_BINARY}, request_lines, loopback_environment(scratch));
}

inline std::string request_line(const std::string& command, const Json& args) {
  return Json{{"id", 1}, {"cmd", command}, {"args", args}}.dump() + "\n";
}

// The whole program in this process, as the headless driver builds it: the dispatcher,
// the command bodies and the reply text delivered to a window.
class InProcessApp {
 public:
  explicit InProcessApp(const fs::path& scratch) : ui_(std::make_shared<QueueUiExecutor>()) {
    std::map<std::string, std::string, std::less<>> values;
    for (const auto& assignment : loopback_environment(scratch)) {
      auto equals = assignment.find('=');
      values.emplace(assignment.substr(0, equals), assignment.substr(equals + 1));
    }
    app_.emplace(create_app(fixed_environment(std::move(values)), ui_));
    window_ = std::make_shared<ReplyWindow>();
    app_->add_window(window_);
    dispatcher_.emplace(*app_, build_command_registry());
  }

  // What arrived at the window: the reply's outcome and size, and its text when short.
  struct Received {
    bool ok = false;
    std::size_t size = 0;
    std::string text;  // up to 64 KiB, so that a large reply is not copied in the timing
  };

  // Dispatches one call and runs the UI queue until its reply text arrived.
  const Received& call(const std::string& command, Json args) {
    window_->received.reset();
    dispatcher_->dispatch(command, std::move(args), window_, CallbackIds{next_id_, next_id_ + 1});
    next_id_ += 2;
    ui_->run_until([&] { return window_->received.has_value(); });
    return *window_->received;
  }

  // Seconds of one whole call; the reply must be a success.
  double time_call(const std::string& command, const Json& args) {
    const double seconds = wall_seconds([&] { call(command, args); });
    if (!window_->received->ok) throw std::runtime_error(command + " failed: " + window_->received->text);
    return seconds;
  }

 private:
  struct ReplyWindow final : Window {
    std::optional<Received> received;
    std::string_view label() const override { return "main"; }
    void deliver_reply(const CallbackIds&, const Reply& reply) override {
      const std::size_t size = reply.json_text.size();
      received = Received{reply.ok, size, size <= 65536 ? reply.json_text : std::string()};
    }
    void deliver_event(std::string_view, const std::string&) override {}
  };

  std::shared_ptr<QueueUiExecutor> ui_;
  std::optional<AppHandle> app_;
  std::shared_ptr<ReplyWindow> window_;
  std::optional<Dispatcher> dispatcher_;
  std::uint64_t next_id_ = 1;
};

}  // namespace kestrafin::bench
