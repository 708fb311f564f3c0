#include "app/crash/fatal_signals.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/signal_stack.hpp"

namespace kestrafin::app {
namespace {

constexpr std::array fatal_signals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t max_frames = 64;

// What the handler reads: fixed storage filled before any signal can arrive, because a
// signal handler may not allocate or lock.
char spool_prefix[4096];
volatile sig_atomic_t terminating = 0;
std::terminate_handler previous_terminate = nullptr;

// A bounded writer into a stack buffer, with decimal and hexadecimal numbers.
struct LineBuffer {
  char data[256];
  std::size_t size = 0;
  void text(const char* s) {
    while (*s && size < sizeof data) data[size++] = *s++;
  }
  void number(std::uint64_t value, unsigned base) {
    char digits[32];
    std::size_t count = 0;
    do {
      digits[count++] = "0123456789abcdef"[value % base];
      value /= base;
    } while (value && count < sizeof digits);
    if (base == 16) text("0x");
    while (count && size < sizeof data) data[size++] = digits[--count];
  }
  void flush_to(int fd) {
    std::size_t written = 0;
    while (written < size) {
      ssize_t got = ::write(fd, data + written, size - written);
      if (got <= 0) break;
      written += static_cast<std::size_t>(got);
    }
    size = 0;
  }
};

const char* signal_name(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "signal";
  }
}

int open_report_file() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  LineBuffer name;
  name.text(spool_prefix);
  name.number(static_cast<std::uint64_t>(now.tv_sec), 10);
  name.text("-");
  name.number(static_cast<std::uint64_t>(::getpid()), 10);
  name.text("-");
  name.number(static_cast<std::uint64_t>(::syscall(SYS_gettid)), 10);
  name.text(crash_report_suffix);
  if (name.size >= sizeof name.data) return -1;
  name.data[name.size] = '\0';
  return ::open(name.data, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

void write_report(int signal, const siginfo_t* info) {
  int fd = open_report_file();
  if (fd < 0) return;
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  LineBuffer line;
  line.text("signal ");
  line.number(static_cast<std::uint64_t>(signal), 10);
  line.text(" ");
  line.text(signal_name(signal));
  line.text("\naddress ");
  line.number(reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr), 16);
  line.text("\nthread ");
  line.number(static_cast<std::uint64_t>(::syscall(SYS_gettid)), 10);
  line.text("\ntime ");
  line.number(static_cast<std::uint64_t>(now.tv_sec), 10);
  line.text(terminating ? "\nterminate 1\n" : "\n");
  line.flush_to(fd);

  void* frames[max_frames];
  int count = ::backtrace(frames, static_cast<int>(max_frames));
  for (int i = 0; i < count; ++i) {
    line.text("frame ");
    line.number(reinterpret_cast<std::uintptr_t>(frames[i]), 16);
    line.text("\n");
    line.flush_to(fd);
  }
  ::close(fd);
}

void on_fatal_signal(int signal, siginfo_t* info, void*) {
  int saved_errno = errno;
  write_report(signal, info);
  // Back to the default action; the signal is blocked while we run, so a raised one
  // arrives when we return and a fault repeats on the same instruction: either way the
  // process ends as it would have without us.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  ::sigemptyset(&plain.sa_mask);
  ::sigaction(signal, &plain, nullptr);
  if (info == nullptr || info->si_code <= 0) ::raise(signal);
  errno = saved_errno;
}

[[noreturn]] void on_terminate() {
  terminating = 1;
  if (previous_terminate) previous_terminate();  // it prints the exception, then aborts
  std::abort();
}

}  // namespace

void install_fatal_signal_handlers(const std::filesystem::path& spool_dir) {
  std::string prefix = (spool_dir / "crash-").string();
  if (prefix.size() + 64 >= sizeof spool_prefix) throw std::runtime_error("crash report folder path too long");
  std::error_code error;
  std::filesystem::create_directories(spool_dir, error);
  if (error) throw std::runtime_error("cannot create the crash report folder: " + error.message());
  std::memcpy(spool_prefix, prefix.c_str(), prefix.size() + 1);

  // The first backtrace loads the unwinder; do it now rather than inside a handler.
  void* warm_up[2];
  ::backtrace(warm_up, 2);

  ensure_alternate_signal_stack();
  for (int signal : fatal_signals) {
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    if (::sigaction(signal, &action, nullptr) != 0) throw std::runtime_error("cannot install a signal handler");
  }
  std::terminate_handler previous = std::set_terminate(on_terminate);
  if (previous != on_terminate) previous_terminate = previous;
}

}  // namespace kestrafin::app
