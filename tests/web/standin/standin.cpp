// A stand-in for the helper programs in tests. Started under any of their names (rmq, the
// recorder, the vector search tool, the agent), it appends what it was given to a log and
// plays a script, so a test sees exactly the lines a real tool would print.
//
// Log: $KESTRAFIN_STANDIN_LOG, else "standin.log" beside the program. One JSON object a line:
//   {"pid":N,"name":"rmq","args":[...],"cwd":"..."}     at start
//   {"pid":N,"name":"rmq","stdin":"..."}                 each line read on standard input
//   {"pid":N,"name":"rmq","child":M}                     a started child
//   {"pid":N,"name":"rmq","exit":C}                      at a scripted end
// Script: $KESTRAFIN_STANDIN_SCRIPT, else "<name>.script", else "standin.script" beside the
// program. One command a line; lines before the first "when" are the default section:
//   when <word>...       a section for calls with all these words among the arguments (first match wins)
//   out <text>           a line on standard output      err <text>   a line on standard error
//   sleep <ms>           pause                          exit <code>  end with this code
//   lines <n> <per second> <text>   n output lines at a steady rate; "{n}" becomes the line's number
//   child                start a child that waits until it is killed (for process-tree stops)
//   await <text>         wait for a standard-input line that contains the text
//   hang                 wait until killed
// "{name}" in a text becomes the program's name and "{cwd}" its working folder.
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string json_text(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    auto written = ::write(fd, text.data() + done, text.size() - done);
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

struct Standin {
  fs::path folder;
  std::string name;
  std::string cwd;
  std::string log_path;
  std::mutex mutex;
  std::condition_variable input_arrived;
  std::vector<std::string> input;
  bool input_closed = false;

  // One write per record, on a file opened for appending: records of several processes
  // never interleave.
  void log(const std::string& fields) {
    int fd = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    write_all(fd, "{\"pid\":" + std::to_string(::getpid()) + ",\"name\":" + json_text(name) + "," + fields + "}\n");
    ::close(fd);
  }

  std::string expand(std::string text) const {
    for (auto [key, value] : {std::pair<std::string, std::string>{"{name}", name}, {"{cwd}", cwd}}) {
      for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
        text.replace(at, key.size(), value);
      }
    }
    return text;
  }

  void read_input() {
    std::string line;
    while (std::getline(std::cin, line)) {
      log("\"stdin\":" + json_text(line));
      std::lock_guard lock(mutex);
      input.push_back(line);
      input_arrived.notify_all();
    }
    std::lock_guard lock(mutex);
    input_closed = true;
    input_arrived.notify_all();
  }

  void await(const std::string& text) {
    std::unique_lock lock(mutex);
    input_arrived.wait(lock, [&] {
      for (const auto& line : input)
        if (line.find(text) != std::string::npos) return true;
      return input_closed;
    });
  }
};

std::string env_or(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

std::vector<std::string> read_script(const Standin& standin) {
  std::vector<fs::path> candidates;
  if (const char* named = std::getenv("KESTRAFIN_STANDIN_SCRIPT"); named && *named) candidates.emplace_back(named);
  candidates.push_back(standin.folder / (standin.name + ".script"));
  candidates.push_back(standin.folder / "standin.script");
  for (const auto& candidate : candidates) {
    std::ifstream in(candidate);
    if (!in) continue;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  return {};
}

// The commands of the section that fits the arguments.
std::vector<std::string> section_for(const std::vector<std::string>& script, const std::vector<std::string>& args) {
  std::vector<std::string> fallback;
  std::vector<std::string> chosen;
  bool in_default = true;
  bool in_chosen = false;
  bool found = false;
  for (const auto& line : script) {
    if (line.rfind("when ", 0) == 0) {
      in_default = false;
      in_chosen = false;
      if (found) continue;
      std::istringstream words(line.substr(5));
      bool all = true;
      for (std::string word; words >> word;) {
        bool present = false;
        for (const auto& arg : args) present = present || arg == word;
        all = all && present;
      }
      in_chosen = found = all;
    } else if (in_chosen) {
      chosen.push_back(line);
    } else if (in_default) {
      fallback.push_back(line);
    }
  }
  return found ? chosen : fallback;
}

[[noreturn]] void wait_forever() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

int play(Standin& standin, const std::vector<std::string>& commands) {
  for (const auto& line : commands) {
    auto space = line.find(' ');
    std::string command = line.substr(0, space);
    std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (command == "out") {
      write_all(STDOUT_FILENO, standin.expand(rest) + "\n");
    } else if (command == "err") {
      write_all(STDERR_FILENO, standin.expand(rest) + "\n");
    } else if (command == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(rest.c_str())));
    } else if (command == "exit") {
      int code = std::atoi(rest.c_str());
      standin.log("\"exit\":" + std::to_string(code));
      return code;
    } else if (command == "lines") {
      std::istringstream words(rest);
      long count = 0;
      double rate = 1;
      words >> count >> rate;
      std::string text;
      std::getline(words >> std::ws, text);
      auto start = std::chrono::steady_clock::now();
      for (long n = 1; n <= count; ++n) {
        std::string one = text;
        if (auto at = one.find("{n}"); at != std::string::npos) one.replace(at, 3, std::to_string(n));
        write_all(STDOUT_FILENO, standin.expand(one) + "\n");
        std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<long>(n * 1e6 / rate)));
      }
    } else if (command == "child") {
      pid_t child = ::fork();
      if (child == 0) wait_forever();
      standin.log("\"child\":" + std::to_string(child));
    } else if (command == "await") {
      standin.await(rest);
    } else if (command == "hang") {
      wait_forever();
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Standin standin;
  fs::path self = fs::absolute(argv[0]);
  std::error_code error;
  if (auto resolved = fs::read_symlink("/proc/self/exe", error); !error) self = resolved;
  standin.folder = self.parent_path();
  standin.name = fs::path(argv[0]).filename().string();
  standin.cwd = fs::current_path(error).string();
  standin.log_path = env_or("KESTRAFIN_STANDIN_LOG", (standin.folder / "standin.log").string());

  std::vector<std::string> args(argv + 1, argv + argc);
  std::string listed;
  for (const auto& arg : args) listed += (listed.empty() ? "" : ",") + json_text(arg);
  standin.log("\"args\":[" + listed + "],\"cwd\":" + json_text(standin.cwd));

  std::thread(&Standin::read_input, &standin).detach();
  int code = play(standin, section_for(read_script(standin), args));
  std::_Exit(code);
}
