// Soak of the headless driver: 20,000 mixed requests, hostile lines among them, through
// one driver process under a 2 GB address-space limit. Every request must be answered and
// the resident memory must stay flat: it prints the resident size every 2,000 requests
// and the ratio of the last sample to the one after the first 2,000 (the warmed-up peer).
//
//   bench_driver_soak [requests]

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The value is 2,147,483,648 bytes. The 2 is made an rlim_t before the shift, because a plain
// 32-bit int cannot hold the result.
constexpr rlim_t memory_limit = rlim_t{2} << 30;

// The brackets balance, so depth 3 gives "[[[]]]": well-formed JSON whose only oddity is its
// depth.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Keys are numbered so that none repeats: a count of 2 gives {"k0":0,"k1":0}, and 0 gives {}.
std::string many_members(std::size_t count) {
  std::string text = "{";
  for (std::size_t i = 0; i < count; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  return text + "}";
}

// The i-th request line: mostly ordinary commands, every seventh one hostile.
std::string request_line(std::size_t i, const fs::path& project, const std::vector<std::string>& hostile) {
  const std::string id = std::to_string(i);
  // Request 3 takes hostile[0], request 10 takes hostile[1], and with seven entries request 52
  // starts over at hostile[0]. The list must not be empty, since its size is the divisor.
  if (i % 7 == 3) return hostile[(i / 7) % hostile.size()];
  switch (i % 6) {
    case 0:
      return "{\"id\":" + id + ",\"cmd\":\"machine_info\",\"args\":{}}";
    case 1:
      return "{\"id\":" + id + ",\"cmd\":\"encrypt_secret\",\"args\":{\"secret\":\"s" + id + "\"}}";
    case 2:
      return "{\"id\":" + id + ",\"cmd\":\"initial_nodes\",\"args\":{\"projPath\":\"" + project.string() + "\"}}";
    case 3:
      return "{\"id\":" + id + ",\"cmd\":\"find_git_repo\",\"args\":{\"repoPath\":\"" + project.string() + "\"}}";
    case 4:
      return "{\"id\":" + id + ",\"cmd\":\"save_token\",\"args\":{\"token\":{\"access_token\":\"t" + id + "\"}}}";
    default:
      return "{\"id\":" + id + ",\"cmd\":\"no_such_command\"}";
  }
}

// The number follows the six characters of "VmRSS:"; stol skips the blanks before it and stops at
// the unit. A process without such a line gives -1.
long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t requests = argc > 1 ? std::stoul(argv[1]) : 20'000;
  const fs::path home = fs::temp_directory_path() / ("kestrafin-soak-" + std::to_string(::getpid()));
  const fs::path project = home / "project";
  fs::create_directories(project);
  // Each entry must stay free of raw newlines, because main ends a request with one. The nul is
  // therefore written as a JSON escape, not as a byte.
  const std::vector<std::string> hostile = {
      nested(50'000),
      "{\"id\":\"deep-args\",\"cmd\":\"save_token\",\"args\":{\"token\":" + nested(20'000) + "}}",
      "{\"id\":\"many-keys\",\"cmd\":\"encrypt_secret\",\"args\":" + many_members(100'000) + "}",
      "{\"id\":\"big\",\"cmd\":\"encrypt_secret\",\"args\":{\"secret\":\"" + std::string(4 << 20, 'x') + "\"}}",
      "not json at all",
      "{\"id\":\"nul\",\"cmd\":\"initial_nodes\",\"args\":{\"projPath\":\"/tmp\\u0000x\"}}",
      "{\"id\":\"args\",\"cmd\":\"machine_info\",\"args\":[1,2,3]}",
  };

  int to_driver[2], from_driver[2];
  if (::pipe(to_driver) != 0 || ::pipe(from_driver) != 0) return 2;
  pid_t driver = ::fork();
  // The limit is set in the child alone and outlasts exec. The child also closes its copy of the
  // input pipe's write end; holding it would keep the driver from ever seeing end of input.
  if (driver == 0) {
    rlimit limit{memory_limit, memory_limit};
    ::setrlimit(RLIMIT_AS, &limit);
    ::dup2(to_driver[0], STDIN_FILENO);
    ::dup2(from_driver[1], STDOUT_FILENO);
    ::close(to_driver[1]);
    ::close(from_driver[0]);
    ::setenv("HOME", home.c_str(), 1);
    ::execl(KESTRAFIN_HEADLESS, KESTRAFIN_HEADLESS, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(to_driver[0]);
  ::close(from_driver[1]);
  ::signal(SIGPIPE, SIG_IGN);

  std::atomic<std::size_t> answered{0};
  // Replies are drained on a thread of their own while main writes. With one thread doing both,
  // each process could block on a full pipe, waiting for the other. A newline counts as one
  // answer.
  std::thread reader([&] {
    FILE* in = ::fdopen(from_driver[0], "r");
    for (int c; (c = std::fgetc(in)) != EOF;) {
      if (c == '\n') ++answered;
    }
    std::fclose(in);
  });

  const auto start = std::chrono::steady_clock::now();
  std::vector<long> samples;
  FILE* out = ::fdopen(to_driver[1], "w");
  for (std::size_t i = 0; i < requests; ++i) {
    std::string line = request_line(i, project, hostile) + "\n";
    std::fwrite(line.data(), 1, line.size(), out);
    if ((i + 1) % 2'000 == 0) {
      // Requests still in the stdio buffer would never reach the driver, and the wait below counts
      // on their answers. At 2,000 requests it goes on once 1,800 are answered.
      std::fflush(out);
      // Let the driver catch up before sampling, so the sample measures what it keeps.
      while (answered.load() + 200 < i + 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      samples.push_back(resident_kib(driver));
      std::printf("after %6zu requests: %6zu answered, resident %ld KiB\n", i + 1, answered.load(), samples.back());
      std::fflush(stdout);
    }
  }
  // Closing the input comes first: it gives the driver its end of input, its exit then ends the
  // reader's loop, and only then can the join return.
  std::fclose(out);
  reader.join();
  int status = 0;
  ::waitpid(driver, &status, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fs::remove_all(home);

  // A driver ended by a signal shows as a negative number, such as -9 for SIGKILL; 127 means that
  // exec failed.
  std::printf("requests %zu, answered %zu, driver exit %d, %.1f s\n", requests, answered.load(),
              WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), seconds);
  // A run of fewer than 4,000 requests has no second sample to compare.
  if (samples.size() >= 2) {
    std::printf("resident at end / after the first 2,000 requests: %.2f\n",
                static_cast<double>(samples.back()) / static_cast<double>(samples.front()));
  }
  // The counts must match exactly, hostile lines included. The memory ratio is only printed and
  // does not affect the exit code.
  bool ok = answered.load() == requests && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::printf("%s\n", ok ? "every request answered" : "REQUESTS LOST");
  return ok ? 0 : 1;
}
