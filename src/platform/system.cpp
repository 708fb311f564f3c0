/*
 * Reads machine facts, runs programs and ends process trees on Linux. Fetching is largely kept
 * apart from deciding: machine_info_from, choose_host_name and descends_from work on values passed
 * in, while other functions read them from the system. Architecture detection goes through the
 * runner it is given, and SystemProgramRunner is the one here that starts real processes. Killing
 * relies on fresh /proc snapshots: descent from this process is checked first, children go before
 * their parent, and the signal goes through a pidfd.
 */
#include "platform/system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <unordered_map>

#include "core/files.hpp"
#include "core/text.hpp"
#include "core/unique_fd.hpp"

extern char** environ;

namespace kestrafin::platform {

// ---- Network adapters and host name ----

std::optional<std::vector<HardwareAddress>> read_hardware_addresses() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;
  std::vector<HardwareAddress> adapters;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // An interface can appear once per address family, and its address may be null; only AF_PACKET
    // entries carry the hardware address.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    HardwareAddress adapter;
    adapter.interface_name = entry->ifa_name ? entry->ifa_name : "";
    // The length is capped at 8, the size of sll_addr, so a longer reported length cannot read
    // past the array.
    adapter.bytes.assign(link->sll_addr, link->sll_addr + std::min<std::size_t>(link->sll_halen, 8));
    adapters.push_back(std::move(adapter));
  }
  freeifaddrs(list);
  return adapters;
}

std::string format_mac(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  // Two hex digits and the terminating NUL. The bytes 0, 26, 255 come out as "00:1A:FF".
  char part[3];
  for (std::size_t i = 0; i < 6 && i < bytes.size(); ++i) {
    if (i > 0) text += ':';
    std::snprintf(part, sizeof part, "%02X", bytes[i]);
    text += part;
  }
  return text;
}

Json machine_info_from(const std::optional<std::vector<HardwareAddress>>& adapters, const std::string& host_name) {
  if (!adapters) return Json::object();
  for (const auto& adapter : *adapters) {
    // The first adapter with six bytes that are not all zero wins, so list order decides. Loopback
    // normally reports zeros and is passed over. The size check must come first, because the next
    // line reads six bytes.
    if (adapter.bytes.size() < 6) continue;
    bool all_zero = std::all_of(adapter.bytes.begin(), adapter.bytes.begin() + 6, [](auto b) { return b == 0; });
    if (all_zero) continue;
    Json info = Json::object();
    info["mac"] = format_mac(adapter.bytes);
    info["name"] = host_name;
    return info;
  }
  return Json::object();
}

std::string choose_host_name(const std::optional<std::string>& dns_name, const std::optional<std::string>& node_name) {
  // The DNS name is preferred. An absent, empty or non-UTF-8 candidate falls through to the next,
  // and then to the fixed name.
  for (const auto* candidate : {&dns_name, &node_name}) {
    if (*candidate && !(*candidate)->empty() && is_valid_utf8(**candidate)) return **candidate;
  }
  return "LocalHost";
}

std::string read_host_name() {
  std::optional<std::string> dns_name;
  char buffer[HOST_NAME_MAX + 1] = {};
  // One byte is held back from gethostname, so the zeroed buffer stays terminated even if the name
  // is cut short.
  if (gethostname(buffer, sizeof buffer - 1) == 0) dns_name = std::string(buffer);
  std::optional<std::string> node_name;
  utsname names{};
  if (uname(&names) == 0) node_name = std::string(names.nodename);
  return choose_host_name(dns_name, node_name);
}

// ---- Started programs ----

namespace {}  // namespace

// Drains both pipes together until each reaches its end. Reading one to the end first could
// deadlock: the child would block on the other pipe once it filled. The sink gets the pipe's
// index, 0 or 1, and a view that is valid only during the call. The descriptors stay open and
// belong to the caller.
void read_output_pipes(std::array<int, 2> fds, const std::function<void(int pipe, std::string_view piece)>& sink) {
  pollfd polled[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
  int open_count = 2;
  char buffer[16 * 1024];
  while (open_count > 0) {
    if (poll(polled, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up must lead to a read too, as it may arrive without POLLIN; the read then returns
      // 0 and closes the count for that pipe.
      if (polled[i].fd < 0 || !(polled[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = read(polled[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        // poll ignores negative descriptors, so a finished pipe no longer wakes the loop while the
        // other is still open.
        polled[i].fd = -1;
        --open_count;
        continue;
      }
      sink(i, std::string_view(buffer, static_cast<std::size_t>(got)));
    }
  }
}

// Runs the program to its end and collects both outputs. An Error means that it could not be
// started; a program that ran and failed is a normal result with its exit status.
Result<ProgramOutput> SystemProgramRunner::run(const std::string& program, const std::vector<std::string>& arguments) {
  auto out = Pipe::open();
  if (!out) return out.error();
  auto err = Pipe::open();
  if (!err) return err.error();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out->write_end.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err->write_end.get(), 2);

  std::vector<std::string> argv_storage;
  argv_storage.push_back(program);
  argv_storage.insert(argv_storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // Pointers are taken only once argv_storage is complete, since a later push could move the
  // strings. The null that ends argv is required by posix_spawnp.
  for (auto& argument : argv_storage) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t child = 0;
  int status = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (status != 0) return Error{status == ENOENT ? "program not found" : std::strerror(status)};

  // The parent's write ends must close before reading; while they are open the pipes never report
  // their end and the read loop would wait forever.
  out->write_end.reset();
  err->write_end.reset();
  ProgramOutput result;
  std::string* sinks[2] = {&result.standard_output, &result.standard_error};
  read_output_pipes({out->read_end.get(), err->read_end.get()},
                    [&](int pipe, std::string_view piece) { sinks[pipe]->append(piece); });
  int wait_status = 0;
  // Waiting follows the reading, so a child with much output is not left blocked on a full pipe.
  // An interrupted wait is repeated.
  while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  // A program ended by a signal has no exit code and is reported as -1.
  result.exit_status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return result;
}

// ---- Architecture ----

std::string normalize_arch(std::string_view raw) {
  static const std::unordered_map<std::string_view, std::string_view> names = {
      {"arm", "arm64"}, {"aarch64", "arm64"}, {"arm64", "arm64"},  {"i386", "x86"},
      {"i686", "x86"},  {"amd64", "x86_64"},  {"x86_64", "x86_64"}};
  auto it = names.find(raw);
  // Unlisted names pass through unchanged.
  return std::string(it == names.end() ? raw : it->second);
}

std::string_view build_architecture() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "arm";
#else
  return "unknown";
#endif
}

Outcome system_architecture(ProgramRunner& runner) {
  auto output_text = [](const ProgramOutput& output) {
    return std::string(trim_unicode(utf8_lossy(output.standard_output)));
  };
  bool translated = false;
  // A probe that cannot run simply leaves translated false, whereas a failure of the plain query
  // below fails the command.
  if (auto probe = runner.run("sysctl", {"sysctl.proc_translated"})) {
    translated = output_text(*probe) == "sysctl.proc_translated: 1";
  }
  std::optional<ProgramOutput> machine;
  if (translated) {
    // If this cannot start, machine stays unset and the plain query is used.
    if (auto arch = runner.run("arch", {"-arm64", "sysctl", "hw.machine"})) machine = std::move(*arch);
  }
  if (!machine) {
    auto plain = runner.run("sysctl", {"hw.machine"});
    if (!plain) return Outcome::failure(plain.error().message);
    machine = std::move(*plain);
  }
  // The raw architecture is the piece between the first ": " and the next one.
  std::string text = output_text(*machine);
  std::string raw = "unknown";
  if (auto first = text.find(": "); first != std::string::npos) {
    // Skips the two characters of the separator: "hw.machine: arm64" has it at 10, so the piece
    // starts at 12 and runs to the end. Text without a separator keeps "unknown".
    auto start = first + 2;
    auto next = text.find(": ", start);
    raw = text.substr(start, next == std::string::npos ? std::string::npos : next - start);
  }
  return Json("Build Architecture: " + normalize_arch(build_architecture()) +
              ", Runtime Architecture: " + normalize_arch(raw));
}

// ---- Processes ----

namespace {

std::optional<ProcessEntry> read_process(pid_t pid) {
  auto stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;
  // The command name sits in parentheses and may itself hold ")" or blanks.
  auto close = stat->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat->substr(close + 1));
  std::string state;
  long long parent = 0;
  fields >> state >> parent;
  // Fields after the parent up to the start time (field 22 of the line).
  std::string skipped;
  // State and parent are fields 3 and 4, so skipping 17 passes 5 to 21 and leaves field 22 next.
  for (int i = 0; i < 17 && fields; ++i) fields >> skipped;
  std::uint64_t start_time = 0;
  fields >> start_time;
  // A short or malformed line gives nullopt instead of an entry with made-up zeros.
  if (!fields) return std::nullopt;
  return ProcessEntry{pid, static_cast<pid_t>(parent), start_time};
}

// Through syscall(): glibc 2.36's <sys/pidfd.h> declares these without C linkage.
int open_pidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
int signal_pidfd(int handle, int signal) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, handle, signal, nullptr, 0));
}

const ProcessEntry* find_entry(const std::vector<ProcessEntry>& snapshot, pid_t pid) {
  for (const auto& entry : snapshot) {
    if (entry.pid == pid) return &entry;
  }
  return nullptr;
}

// Kills depth first. Children must go before their parent: once it dies they get a new parent, and
// their own descent check could then fail.
void kill_tree(pid_t pid, pid_t self, std::set<pid_t>& visited) {
  if (!visited.insert(pid).second) return;  // parent links that loop back end here
  // Each level takes its own snapshot, so the check sees the links as they are now.
  auto snapshot = process_snapshot();
  const ProcessEntry* target = find_entry(snapshot, pid);
  // Processes that have gone or do not descend from this program are left alone.
  if (!target || !descends_from(snapshot, pid, self)) return;
  const ProcessEntry expected = *target;

  std::vector<pid_t> children;
  for (const auto& entry : snapshot) {
    if (entry.parent == pid && entry.pid != pid) children.push_back(entry.pid);
  }
  for (pid_t child : children) kill_tree(child, self, visited);

  // Opened before the start time is read again; the other way round, the pid could change hands
  // between check and signal.
  int handle = open_pidfd(pid);
  if (handle < 0) return;
  // The pidfd pins one process; make sure it is the one we looked at, not a new one
  // that reused the pid meanwhile.
  auto now = read_process(pid);
  if (now && now->start_time == expected.start_time) signal_pidfd(handle, SIGKILL);
  close(handle);
}

}  // namespace

std::vector<ProcessEntry> process_snapshot() {
  std::vector<ProcessEntry> snapshot;
  DIR* proc = opendir("/proc");
  if (!proc) return snapshot;
  while (dirent* entry = readdir(proc)) {
    const char* name = entry->d_name;
    if (!*name || !std::all_of(name, name + std::strlen(name), [](char c) { return c >= '0' && c <= '9'; })) continue;
    long long pid = std::atoll(name);
    if (pid <= 0 || pid > INT_MAX) continue;
    // A process may exit between the listing and this read, and is then left out.
    if (auto process = read_process(static_cast<pid_t>(pid))) snapshot.push_back(*process);
  }
  closedir(proc);
  return snapshot;
}

// Climbs the parent links from pid. With 30 under 20 under 10, pid 30 and ancestor 10 give true at
// the second step. A process does not count as its own ancestor, and a missing entry or a loop
// gives false.
bool descends_from(const std::vector<ProcessEntry>& snapshot, pid_t pid, pid_t ancestor) {
  std::set<pid_t> seen;
  pid_t current = pid;
  while (seen.insert(current).second) {
    const ProcessEntry* entry = find_entry(snapshot, current);
    if (!entry || entry->parent <= 0) return false;
    if (entry->parent == ancestor) return true;
    current = entry->parent;
  }
  return false;
}

void kill_process_with_children(std::uint32_t pid) {
  const pid_t self = getpid();
  // Values above INT_MAX would not fit pid_t, so they are dropped before the cast. Pids 0 and 1
  // and this process itself are ignored without an error.
  if (pid == 0 || pid == 1 || pid > static_cast<std::uint32_t>(INT_MAX) || static_cast<pid_t>(pid) == self) return;
  std::set<pid_t> visited;
  kill_tree(static_cast<pid_t>(pid), self, visited);
}

}  // namespace kestrafin::platform
