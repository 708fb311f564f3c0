#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace kestrafin::shell {

// What a started helper reports: its output lines (without the line end), a start or
// read error, and its end.
struct ChildEvents {
  std::function<void(std::string line)> on_stdout;
  std::function<void(std::string line)> on_stderr;
  std::function<void(std::optional<int> code, std::optional<int> signal)> on_terminated;
};

struct ChildOutput {
  std::optional<int> code;
  std::optional<int> signal;
  std::string standard_output;
  std::string standard_error;
};

struct ChildSpec {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  std::filesystem::path working_folder;
  std::map<std::string, std::string> extra_environment;
};

// The helper programs the shell started: each runs with an argument vector (no shell) in
// its folder, its output read line by line on a thread of its own, and is reaped when it
// ends. A running helper can be written to and stopped with everything it started.
class ChildProcesses {
 public:
  ChildProcesses() = default;
  ChildProcesses(const ChildProcesses&) = delete;
  ChildProcesses& operator=(const ChildProcesses&) = delete;

  // Starts the program; returns its pid, or throws with the start error's text.
  pid_t spawn(const ChildSpec& spec, ChildEvents events);

  // Starts the program, waits for it and returns everything it wrote.
  ChildOutput execute(const ChildSpec& spec);

  // Writes to the helper's standard input; throws when it is not running.
  void write(pid_t pid, const std::string& data);

  // Stops the helper and every process below it; throws when it is not one of ours.
  void kill(pid_t pid);

  bool running(pid_t pid) const;

 private:
  struct Child {
    int stdin_fd = -1;
  };
  void finished(pid_t pid);

  mutable std::mutex mutex_;
  std::map<pid_t, Child> children_;
};

// Opens a web or mail address, a file or a folder with the desktop's default program
// (through GIO, no shell), or fails with GIO's error text.
Result<void> open_with_default_program(const std::string& target);

}  // namespace kestrafin::shell
