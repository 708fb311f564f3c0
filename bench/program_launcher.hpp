#pragma once

// Programs started from a small helper process, so that the peak memory wait4 reports for
// them is theirs and not the bench's.
//
// Linux carries a starting process's memory into the peak of the program it starts: a child
// made with posix_spawn (a vfork sharing the parent's memory) takes on the parent's peak
// resident size when it executes the program, and one made with fork the parent's resident
// size at the fork. A bench that has grown (an in-process run holding a large reply) would
// report its own size as the peak of every program it starts afterwards. The helper is
// forked at the start of main, while the bench is small and has no threads, and starts every
// program it is asked to; what it adds to a program's peak is its own small size, printed
// beside the figures as the floor.

#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "bench_support.hpp"

namespace kestrafin::bench {

class ProgramLauncher {
 public:
  // Call before the bench grows or starts threads.
  ProgramLauncher() {
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
      throw std::runtime_error("socketpair failed");
    helper_ = ::fork();
    if (helper_ < 0) throw std::runtime_error("fork failed");
    if (helper_ == 0) {
      ::close(sockets[0]);
      serve(sockets[1]);
      ::_exit(0);
    }
    ::close(sockets[1]);
    socket_ = sockets[0];
    floor_kib_ = run({"true"}).peak_rss_kib;
  }

  ~ProgramLauncher() {
    ::close(socket_);
    int status = 0;
    ::waitpid(helper_, &status, 0);
  }

  ProgramLauncher(const ProgramLauncher&) = delete;
  ProgramLauncher& operator=(const ProgramLauncher&) = delete;

  // run_program, started by the helper.
  ProgramRun run(const std::vector<std::string>& argv, const std::string& input = {},
                 const std::vector<std::string>& extra_environment = {}) {
    std::string message;
    put_texts(message, argv);
    put_texts(message, extra_environment);
    put_text(message, input);
    ProgramRun run;
    std::string header;
    put_number(header, message.size());
    if (!write_all(socket_, header + message) || !read_exactly(socket_, &run, sizeof run))
      throw std::runtime_error("the program launcher stopped");
    return run;
  }

  // The peak memory of the smallest program started here (`true`): the least any program
  // started here reports.
  long floor_kib() const { return floor_kib_; }

 private:
  static_assert(std::is_trivially_copyable_v<ProgramRun>);

  static void serve(int socket) {
    for (;;) {
      std::uint64_t size = 0;
      if (!read_exactly(socket, &size, sizeof size)) return;
      std::string message(size, '\0');
      if (!read_exactly(socket, message.data(), size)) return;
      std::size_t at = 0;
      const auto argv = take_texts(message, at);
      const auto extra_environment = take_texts(message, at);
      const std::string input = take_text(message, at);
      const ProgramRun run = run_program(argv, input, extra_environment);
      if (!write_all(socket, std::string(reinterpret_cast<const char*>(&run), sizeof run))) return;
    }
  }

  static void put_number(std::string& out, std::uint64_t value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  static void put_text(std::string& out, const std::string& text) {
    put_number(out, text.size());
    out += text;
  }
  static void put_texts(std::string& out, const std::vector<std::string>& texts) {
    put_number(out, texts.size());
    for (const auto& text : texts) put_text(out, text);
  }
  static std::uint64_t take_number(const std::string& in, std::size_t& at) {
    std::uint64_t value = 0;
    std::memcpy(&value, in.data() + at, sizeof value);
    at += sizeof value;
    return value;
  }
  static std::string take_text(const std::string& in, std::size_t& at) {
    const std::uint64_t size = take_number(in, at);
    std::string text = in.substr(at, size);
    at += size;
    return text;
  }
  static std::vector<std::string> take_texts(const std::string& in, std::size_t& at) {
    std::vector<std::string> texts(take_number(in, at));
    for (auto& text : texts) text = take_text(in, at);
    return texts;
  }

  static bool write_all(int fd, const std::string& bytes) {
    for (std::size_t written = 0; written < bytes.size();) {
      const ssize_t count = ::send(fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
      if (count <= 0) return false;
      written += static_cast<std::size_t>(count);
    }
    return true;
  }
  static bool read_exactly(int fd, void* into, std::size_t size) {
    auto* bytes = static_cast<char*>(into);
    for (std::size_t got = 0; got < size;) {
      const ssize_t count = ::recv(fd, bytes + got, size - got, 0);
      if (count <= 0) return false;
      got += static_cast<std::size_t>(count);
    }
    return true;
  }

  pid_t helper_ = -1;
  int socket_ = -1;
  long floor_kib_ = 0;
};

}  // namespace kestrafin::bench
