/*
 * Starts helper programs with pipes on their three standard streams and keeps a table from pid to
 * the write end of each one's standard input. A detached thread per helper turns the output into
 * lines, reaps the process, takes it out of the table and then reports the end. Waiting for a
 * helper is built on the same path, with callbacks that collect the text and wake the caller. The
 * table is shared by callers and helper threads under one mutex, and the owning object must
 * outlive the helper threads, because they call back into it.
 */
#include "shell/child_processes.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "core/unique_fd.hpp"
#include "platform/system.hpp"
#include "shell/gtk/glib_handles.hpp"
#include "shell/scopes.hpp"

extern char** environ;

namespace kestrafin::shell {
namespace {

Pipe open_pipe() {
  auto opened = Pipe::open();
  if (!opened) throw std::runtime_error("pipe: " + opened.error().message);
  return std::move(*opened);
}

// A name in `extra` replaces the inherited entry instead of standing beside it, so the helper sees
// one value for it. The names in `extra` are not put through the inherit check.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    std::string text(*entry);
    auto name = text.substr(0, text.find('='));
    // The loader's variables of our own start never reach a helper.
    if (!extra.contains(name) && helper_may_inherit(name)) entries.push_back(std::move(text));
  }
  for (const auto& [name, value] : extra) entries.push_back(name + "=" + value);
  return entries;
}

// Splits a stream into lines; the rest after the last line end waits for more.
class LineSplitter {
 public:
  // Pieces may end anywhere: "ab\r\ncd" emits "ab" and keeps "cd", and a following "e\n" then
  // emits "cde". An empty line is emitted too.
  template <class Emit>
  void feed(const char* data, std::size_t size, Emit&& emit) {
    buffer_.append(data, size);
    std::size_t start = 0;
    for (auto end = buffer_.find('\n'); end != std::string::npos; end = buffer_.find('\n', start)) {
      std::string line = buffer_.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      emit(std::move(line));
      start = end + 1;
    }
    buffer_.erase(0, start);
  }
  // Call once the stream has ended, to hand over a last line that had no line end.
  template <class Emit>
  void finish(Emit&& emit) {
    if (!buffer_.empty()) emit(std::exchange(buffer_, {}));
  }

 private:
  std::string buffer_;
};

// Reads both output pipes until each ends, then reaps the child.
void watch_child(pid_t pid, int out_fd, int err_fd, ChildEvents events, std::function<void()> finished) {
  // One splitter per stream, so a half line of one is never joined to text of the other.
  LineSplitter out_lines, err_lines;
  platform::read_output_pipes({out_fd, err_fd}, [&](int pipe, std::string_view piece) {
    auto& splitter = pipe == 0 ? out_lines : err_lines;
    auto& emit = pipe == 0 ? events.on_stdout : events.on_stderr;
    splitter.feed(piece.data(), piece.size(), [&](std::string line) { emit(std::move(line)); });
  });
  ::close(out_fd);
  ::close(err_fd);
  out_lines.finish([&](std::string line) { events.on_stdout(std::move(line)); });
  err_lines.finish([&](std::string line) { events.on_stderr(std::move(line)); });
  int status = 0;
  // A signal can interrupt the wait, so it is repeated until the child is reaped.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Runs before the end is reported, so a handler that asks running() already gets false.
  finished();
  // An exit with status 3 gives code 3 and no signal; a death by SIGKILL gives signal 9 and no
  // code.
  std::optional<int> code, signal;
  if (WIFEXITED(status)) code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) signal = WTERMSIG(status);
  events.on_terminated(code, signal);
}

}  // namespace

pid_t ChildProcesses::spawn(const ChildSpec& spec, ChildEvents events) {
  Pipe in = open_pipe(), out = open_pipe(), err = open_pipe();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.read_end.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out.write_end.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.write_end.get(), STDERR_FILENO);
  if (!spec.working_folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, spec.working_folder.c_str());

  // argv and envp point into these strings, so each vector is filled completely before its
  // pointers are taken; later growth could move the text.
  std::vector<std::string> argument_texts{spec.program.string()};
  argument_texts.insert(argument_texts.end(), spec.arguments.begin(), spec.arguments.end());
  std::vector<char*> argv;
  for (auto& text : argument_texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  auto environment_texts = environment_with(spec.extra_environment);
  std::vector<char*> envp;
  for (auto& text : environment_texts) envp.push_back(text.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawn returns the error number itself, so errno is not consulted.
  int result = posix_spawn(&pid, spec.program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) {
    throw std::runtime_error("cannot start " + spec.program.string() + ": " + std::strerror(result));
  }
  // The parent drops its copies of the child's ends. With a write end still open here, the reading
  // thread would never see the output end.
  in.read_end.reset();
  out.write_end.reset();
  err.write_end.reset();
  {
    // The entry must exist before the thread starts: a helper that ends at once would otherwise be
    // removed first and then entered for good.
    std::lock_guard lock(mutex_);
    children_[pid] = Child{in.write_end.release()};
  }
  // The thread now owns both read ends and closes them itself. The event handlers run on it, not
  // on the caller's thread.
  std::thread(watch_child, pid, out.read_end.release(), err.read_end.release(), std::move(events), [this, pid] {
    finished(pid);
  }).detach();
  return pid;
}

ChildOutput ChildProcesses::execute(const ChildSpec& spec) {
  struct State {
    std::mutex mutex;
    std::condition_variable done_signal;
    bool done = false;
    ChildOutput output;
  };
  // Shared with the callbacks on the helper's thread. Output is appended without the lock, which
  // works because the caller reads it only after `done` was set under the lock by the last
  // callback. Each line gets "\n" back, so "a\r\nb" is returned as "a\nb\n".
  auto state = std::make_shared<State>();
  ChildEvents events{
      [state](std::string line) { state->output.standard_output += line + "\n"; },
      [state](std::string line) { state->output.standard_error += line + "\n"; },
      [state](std::optional<int> code, std::optional<int> signal) {
        std::lock_guard lock(state->mutex);
        state->output.code = code;
        state->output.signal = signal;
        state->done = true;
        state->done_signal.notify_all();
      },
  };
  pid_t pid = spawn(spec, std::move(events));
  {
    // The helper may have ended already and left the table, hence the lookup. The -1 keeps
    // finished() from closing the descriptor a second time.
    std::lock_guard lock(mutex_);
    if (auto it = children_.find(pid); it != children_.end() && it->second.stdin_fd >= 0) {
      ::close(std::exchange(it->second.stdin_fd, -1));  // nothing will be written: let it see the end
    }
  }
  std::unique_lock lock(state->mutex);
  state->done_signal.wait(lock, [&] { return state->done; });
  return state->output;
}

void ChildProcesses::write(pid_t pid, const std::string& data) {
  // Held for the whole write, so finished() cannot close the descriptor between two partial
  // writes.
  std::lock_guard lock(mutex_);
  auto it = children_.find(pid);
  if (it == children_.end() || it->second.stdin_fd < 0) {
    throw std::runtime_error("no running helper with pid " + std::to_string(pid));
  }
  std::size_t written = 0;
  while (written < data.size()) {
    auto got = ::write(it->second.stdin_fd, data.data() + written, data.size() - written);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::runtime_error(std::string("cannot write to the helper: ") + std::strerror(errno));
    written += static_cast<std::size_t>(got);
  }
}

void ChildProcesses::kill(pid_t pid) {
  {
    std::lock_guard lock(mutex_);
    if (!children_.contains(pid)) throw std::runtime_error("no running helper with pid " + std::to_string(pid));
  }
  // The table is left alone here; the helper's thread removes the entry once the process is
  // reaped.
  platform::kill_process_with_children(static_cast<std::uint32_t>(pid));
}

bool ChildProcesses::running(pid_t pid) const {
  std::lock_guard lock(mutex_);
  return children_.contains(pid);
}

void ChildProcesses::finished(pid_t pid) {
  std::lock_guard lock(mutex_);
  auto it = children_.find(pid);
  if (it == children_.end()) return;
  if (it->second.stdin_fd >= 0) ::close(it->second.stdin_fd);
  children_.erase(it);
}

Result<void> open_with_default_program(const std::string& target) {
  std::string uri = target;
  // An absolute path becomes a file URI, with a space written as %20; other text is passed on as
  // it is.
  if (!target.empty() && target.front() == '/') {
    GObjectPtr<GFile> file(g_file_new_for_path(target.c_str()));
    uri = GCharPtr(g_file_get_uri(file.get())).get();
  }
  GError* raw_error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw_error)) return {};
  GErrorPtr error(raw_error);
  return Error{error ? error->message : "no program to open it"};
}

}  // namespace kestrafin::shell
