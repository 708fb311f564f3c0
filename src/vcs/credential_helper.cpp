/*
 * Obtains a user name and password from git's credential helpers by running them as child
 * processes. ask_credential_helpers reads the configuration, turns the helper values into command
 * lines, builds one request text and hands it to the helpers in turn until the answer is complete.
 * Within a run, a single deadline covers writing the request, reading the reply and waiting for
 * the exit. A helper that fails, overruns or talks too much counts as an empty answer, so the next
 * one gets its turn; only a configuration error is reported to the caller.
 */
#include "vcs/credential_helper.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <sstream>
#include <thread>

#include "core/unique_fd.hpp"
#include "vcs/git_handles.hpp"

extern char** environ;

namespace kestrafin::vcs {
namespace {

using Clock = std::chrono::steady_clock;

// A helper that talks more than this is not answering the protocol.
constexpr std::size_t max_helper_output = 64 * 1024;

using ConfigIterator = GitHandle<git_config_iterator, git_config_iterator_free>;

// Calls `each` with every value of `name`, in the configuration's order.
template <class Each>
int for_each_value(git_config* config, const std::string& name, Each each) {
  ConfigIterator iterator;
  git_config_iterator* raw = nullptr;
  int code = git_config_multivar_iterator_new(&raw, config, name.c_str(), nullptr);
  iterator.reset(raw);
  // A name that is not set is no error: the caller gets 0 and `each` is not called. The message
  // libgit2 recorded is cleared so that it is not taken for the cause of a later failure.
  if (code == GIT_ENOTFOUND) {
    git_error_clear();
    return 0;
  }
  if (code < 0) return code;
  // libgit2 owns the entry, so its text is copied for `each`. A key written without a value has a
  // null pointer here and is passed on as an empty text.
  git_config_entry* entry = nullptr;
  while ((code = git_config_next(&entry, iterator.get())) == 0) each(std::string(entry->value ? entry->value : ""));
  if (code == GIT_ITEROVER) {
    git_error_clear();
    return 0;
  }
  return code;
}

// This process's environment with GIT_TERMINAL_PROMPT=0, so a helper that would fall back to
// asking on a terminal gives up instead of waiting for an answer nobody types.
std::vector<std::string> helper_environment() {
  // An inherited GIT_TERMINAL_PROMPT is left out, so the name occurs once and the 0 added at the
  // end is the value in force.
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    if (std::string_view(*entry).rfind("GIT_TERMINAL_PROMPT=", 0) != 0) entries.emplace_back(*entry);
  entries.emplace_back("GIT_TERMINAL_PROMPT=0");
  return entries;
}

// The pointers reach into `texts`, which must outlive them and stay unchanged meanwhile. The
// closing null marks the end of the list, as argv and envp require.
std::vector<char*> c_pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Never negative, because poll would take that as waiting for ever; once the deadline has passed,
// 0 makes poll look once and return.
int milliseconds_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Writes all of `input`; a helper that does not read it (or has ended) just gets less.
// SIGPIPE is held back on this thread meanwhile so a closed pipe cannot end the program.
void write_input(int fd, const std::string& input, Clock::time_point deadline) {
  sigset_t pipe_signal, previous;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  // The mask belongs to this thread, so the others keep their handling. The previous mask is saved
  // because the caller may have had SIGPIPE blocked already, and simply unblocking it at the end
  // would undo that.
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  std::size_t written = 0;
  bool broken = false;
  while (written < input.size()) {
    pollfd target{fd, POLLOUT, 0};
    // The time left is worked out on each round, so an interruption or a partial write does not
    // start the time-out over.
    const int ready = ::poll(&target, 1, milliseconds_left(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t count = ::write(fd, input.data() + written, input.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      broken = errno == EPIPE;
      break;
    }
    written += static_cast<std::size_t>(count);
  }
  // The failed write left SIGPIPE pending on this thread. It is taken off here without waiting;
  // otherwise it would be delivered as soon as the mask below lets it through.
  if (broken) {
    const timespec no_wait{0, 0};
    sigtimedwait(&pipe_signal, nullptr, &no_wait);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// Reads until end of file, the size limit or the deadline; false when the deadline passed.
bool read_output(int fd, std::string& output, Clock::time_point deadline) {
  char chunk[4096];
  while (true) {
    pollfd source{fd, POLLIN, 0};
    const int ready = ::poll(&source, 1, milliseconds_left(deadline));
    if (ready < 0 && errno == EINTR) continue;
    // Only a time-out is reported as unfinished. End of file and read errors return true and leave
    // the verdict to the helper's exit status.
    if (ready == 0) return false;
    if (ready < 0) return true;
    const ssize_t count = ::read(fd, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return true;
    output.append(chunk, static_cast<std::size_t>(count));
    // Tested after appending, so the text can exceed the limit by up to one chunk of 4096 bytes;
    // that excess is how run_credential_helper knows to drop the answer.
    if (output.size() > max_helper_output) return true;
  }
}

// Waits for the helper to end until the deadline; kills its whole process group when it
// does not (a shell helper's own children included). Returns the wait status, or nullopt
// when it had to be killed.
std::optional<int> reap(pid_t pid, Clock::time_point deadline, bool kill_now) {
  int status = 0;
  while (!kill_now) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    // There is no child to wait for, for instance because it was collected elsewhere. Its number
    // may already belong to another process, so nothing is killed.
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= deadline) break;
    // waitpid has no time limit of its own, so the state is looked up every 5 milliseconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(-pid, SIGKILL);
  // SIGKILL cannot be caught, and the killed child still has to be collected, or it would remain
  // as a zombie. The negative number above addresses the group that the spawn created under the
  // helper's own pid.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return std::nullopt;
}

// The first user name and the first password win, and other lines are skipped. Both prefixes are
// nine characters long and only they are cut off, so "password=a=b" gives "a=b".
HelperAnswer parse_answer(const std::string& output) {
  HelperAnswer answer;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("username=", 0) == 0 && !answer.username) answer.username = line.substr(9);
    if (line.rfind("password=", 0) == 0 && !answer.password) answer.password = line.substr(9);
  }
  return answer;
}

bool fit_for_protocol(const std::string& value) {
  return value.find_first_of("\n\r", 0) == std::string::npos && value.find('\0') == std::string::npos;
}

}  // namespace

std::optional<RemoteAddressParts> split_remote_address(const std::string& address) {
  const auto scheme_end = address.find("://");
  if (scheme_end == std::string::npos || scheme_end == 0) return std::nullopt;
  RemoteAddressParts parts;
  parts.protocol = address.substr(0, scheme_end);
  for (char c : parts.protocol)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  const std::string rest = address.substr(scheme_end + 3);
  const auto path_start = rest.find('/');
  std::string authority = rest.substr(0, path_start);
  if (const auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  if (authority.empty()) return std::nullopt;
  parts.host = authority;
  if (path_start != std::string::npos) parts.path = rest.substr(path_start + 1);
  return parts;
}

// Goes from the narrowest scope to the widest: the address, its protocol and host, then the
// general section. Helpers are collected from all of them in that order, while the user name and
// the path flag come from the first scope that sets them. `settings` is added to and not cleared,
// so it should start out empty.
int read_helper_settings(git_config* config, const std::string& address, HelperSettings& settings) {
  // An address with a line end is no configuration key (and is never sent to a helper).
  std::vector<std::string> scopes;
  if (fit_for_protocol(address)) {
    scopes.push_back("credential." + address + ".");
    if (auto parts = split_remote_address(address))
      scopes.push_back("credential." + parts->protocol + "://" + parts->host + ".");
  }
  scopes.push_back("credential.");
  std::optional<bool> use_http_path;
  for (const auto& scope : scopes) {
    if (int code = for_each_value(config, scope + "helper",
                                  [&](const std::string& value) { settings.helpers.push_back(value); });
        code < 0)
      return code;
    if (int code = for_each_value(config, scope + "username",
                                  [&](const std::string& value) {
                                    if (!settings.username) settings.username = value;
                                  });
        code < 0)
      return code;
    if (int code = for_each_value(config, scope + "usehttppath",
                                  [&](const std::string& value) {
                                    int flag = 0;
                                    // A value that is not a boolean is passed over, leaving the
                                    // decision to the next one found.
                                    if (!use_http_path && git_config_parse_bool(&flag, value.c_str()) == 0)
                                      use_http_path = flag != 0;
                                    git_error_clear();
                                  });
        code < 0)
      return code;
  }
  settings.use_http_path = use_http_path.value_or(false);
  return 0;
}

std::optional<std::vector<std::string>> helper_command(const std::string& value) {
  if (value.empty()) return std::nullopt;
  // The shell does the splitting and quoting: "!f --x" runs as the script "f --x get".
  if (value.front() == '!') return std::vector<std::string>{"/bin/sh", "-c", value.substr(1) + " get"};
  // Only the program part decides: "store --file=/x" names git's helper "store".
  const std::string program_part = value.substr(0, value.find_first_of(" \t"));
  if (program_part.find_first_of("/\\") != std::string::npos) return std::vector<std::string>{value, "get"};
  std::vector<std::string> command = {"git"};
  std::istringstream words(value);
  // Only the first word gets the prefix: "store --file=/x" becomes git credential-store --file=/x
  // get.
  for (std::string word; words >> word;) command.push_back(command.size() == 1 ? "credential-" + word : word);
  if (command.size() == 1) return std::nullopt;  // white space only
  command.emplace_back("get");
  return command;
}

HelperAnswer run_credential_helper(const std::vector<std::string>& command, const std::string& input,
                                   std::chrono::milliseconds timeout) {
  if (command.empty()) return {};
  auto to_helper = Pipe::open();
  auto from_helper = Pipe::open();
  if (!to_helper || !from_helper) return {};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_helper->read_end.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_helper->write_end.get(), STDOUT_FILENO);
  // The helper's own messages are discarded, so they do not mix with this program's error output.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t no_signals, default_signals;
  sigemptyset(&no_signals);
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  // A child inherits blocked and ignored signals. The helper starts with none blocked and with
  // SIGPIPE at its default, so one that keeps writing after its output pipe was closed is ended by
  // the signal.
  posix_spawnattr_setsigmask(&attributes, &no_signals);
  posix_spawnattr_setsigdefault(&attributes, &default_signals);
  posix_spawnattr_setpgroup(&attributes, 0);  // its own group, so a time-out can end all of it
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // The spawn call takes pointers to writable text, hence the copy. Both vectors of strings have
  // to live until that call returns.
  std::vector<std::string> arguments = command;
  std::vector<std::string> environment = helper_environment();
  std::vector<char*> argv = c_pointers(arguments);
  std::vector<char*> envp = c_pointers(environment);
  pid_t pid = 0;
  // A name without a slash, such as "git", is looked up through PATH. Failure comes back as the
  // error number itself, so anything but 0 means that no child was started.
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return {};
  // The child's ends are closed on this side. With the write end still open here, read_output
  // would not see end of file; with the read end open, writing to a helper that has ended would
  // give no EPIPE.
  to_helper->read_end.reset();
  from_helper->write_end.reset();

  const auto deadline = Clock::now() + timeout;
  write_input(to_helper->write_end.get(), input, deadline);
  to_helper->write_end.reset();  // end of the request
  std::string output;
  const bool finished = read_output(from_helper->read_end.get(), output, deadline);
  from_helper->read_end.reset();
  // When reading timed out, the deadline has passed and the helper is killed at once. One that
  // merely closed its output still has the remaining time to exit.
  const std::optional<int> status = reap(pid, deadline, !finished);
  // Output counts only if the helper exited by itself with status 0, even when it already printed
  // a password.
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0 || output.size() > max_helper_output) return {};
  return parse_answer(output);
}

// nullopt has two meanings, told apart by `config_error`: a negative libgit2 code if the
// configuration could not be read, 0 if no usable helper is configured. Otherwise an answer is
// returned, possibly empty or with just the configured user name.
std::optional<HelperAnswer> ask_credential_helpers(git_repository* repository, const std::string& address,
                                                   std::chrono::milliseconds timeout, int& config_error) {
  config_error = 0;
  Config config;
  git_config* raw = nullptr;
  if (int code = git_repository_config(&raw, repository); code < 0) {
    config_error = code;
    return std::nullopt;
  }
  config.reset(raw);
  HelperSettings settings;
  if (int code = read_helper_settings(config.get(), address, settings); code < 0) {
    config_error = code;
    return std::nullopt;
  }
  std::vector<std::vector<std::string>> commands;
  for (const auto& value : settings.helpers)
    if (auto command = helper_command(value)) commands.push_back(std::move(*command));
  if (commands.empty()) return std::nullopt;

  HelperAnswer found;
  // The configured user name takes precedence over a helper's and is sent along in the request, so
  // that a helper can look for that account.
  found.username = settings.username;
  const auto parts = split_remote_address(address);
  // A line end inside a value would let the address add lines of its own to the request
  // (a password asked for another host): such a request is not sent at all.
  const bool sendable = (!parts || (fit_for_protocol(parts->protocol) && fit_for_protocol(parts->host) &&
                                    fit_for_protocol(parts->path))) &&
                        (!found.username || fit_for_protocol(*found.username));
  if (!sendable) return found;
  std::string request;
  if (parts) {
    request += "protocol=" + parts->protocol + "\nhost=" + parts->host + "\n";
    if (settings.use_http_path) request += "path=" + parts->path + "\n";
  }
  if (found.username) request += "username=" + *found.username + "\n";

  for (const auto& command : commands) {
    const HelperAnswer answer = run_credential_helper(command, request, timeout);
    // Each field keeps the first value found, and a later helper fills only what is still missing.
    // The time-out applies to each helper anew: three that hang with 10 seconds each take about 30
    // in all.
    if (!found.username) found.username = answer.username;
    if (!found.password) found.password = answer.password;
    if (found.complete()) break;
  }
  return found;
}

}  // namespace kestrafin::vcs
