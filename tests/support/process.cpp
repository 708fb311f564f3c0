/*
 * Runs a child program to its end, feeding its input and collecting both output streams. One poll
 * loop serves all three pipes, because finishing one before turning to the next could leave parent
 * and child each waiting on a full pipe. The child is reaped once both outputs have closed.
 */
#include "support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace kestrafin::testing {

ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input,
                          const std::vector<std::string>& environment) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe");
  std::vector<std::string> env_storage;
  for (char** e = environ; *e; ++e) env_storage.emplace_back(*e);
  for (const auto& entry : environment) {
    // The name keeps its "=", so "HOME=/tmp/x" replaces "HOME=/root" but leaves "HOMEPAGE=y"
    // alone.
    auto name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(env_storage, [&](const std::string& existing) { return existing.rfind(name, 0) == 0; });
    env_storage.push_back(entry);
  }
  std::vector<char*> envp, args;
  // Pointers are taken once the vector has stopped growing, since growth could move the strings.
  for (auto& e : env_storage) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& a : argv_copy) args.push_back(a.data());
  args.push_back(nullptr);

  pid_t child = fork();
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  // The parent's copies of the write ends must close, or its reads would not see the end of
  // output.
  close(in[0]);
  close(out[1]);
  close(err[1]);

  ProcessResult result;
  std::size_t written = 0;
  int write_fd = in[1];
  // Closing at once gives the child end of input, and poll skips a descriptor of -1.
  if (input.empty()) {
    close(write_fd);
    write_fd = -1;
  }
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {write_fd, POLLOUT, 0}};
  std::string* sinks[2] = {&result.standard_output, &result.standard_error};
  char chunk[65536];
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (poll(fds, 3, -1) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, so a hang-up without data returns 0 and closes the pipe.
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        sinks[i]->append(chunk, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
    if (fds[2].fd >= 0 && fds[2].revents) {
      ssize_t n = write(fds[2].fd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n < 0 || written == input.size()) {
        close(fds[2].fd);
        fds[2].fd = -1;
      }
    }
  }
  if (fds[2].fd >= 0) close(fds[2].fd);
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal gets 128 plus its number: SIGKILL, 9, gives 137.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

ProcessResult run_headless(const std::string& input, const std::string& home,
                           const std::vector<std::string>& environment) {
  std::vector<std::string> env = {"HOME=" + home,
                                  "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "XDG_CACHE_HOME=", "XDG_DOWNLOAD_DIR="};
  // The caller's entries go last, so they replace the defaults above.
  env.insert(env.end(), environment.begin(), environment.end());
  return run_process({KESTRAFIN_HEADLESS}, input, env);
}

}  // namespace kestrafin::testing
