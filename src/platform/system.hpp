#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/outcome.hpp"
#include "core/result.hpp"

namespace kestrafin::platform {

// ---- Network adapters and host name ----

struct HardwareAddress {
  std::string interface_name;
  std::vector<std::uint8_t> bytes;
};

// Hardware addresses of the network interfaces in the order the system lists them
// (getifaddrs, AF_PACKET entries); nullopt when the list cannot be read.
std::optional<std::vector<HardwareAddress>> read_hardware_addresses();

// "0A:1B:2C:3D:4E:5F" from the first six bytes.
std::string format_mac(const std::vector<std::uint8_t>& bytes);

// The MachineInfo object {mac, name}, or {} when no adapter has a non-zero address.
Json machine_info_from(const std::optional<std::vector<HardwareAddress>>& adapters, const std::string& host_name);

// The first candidate that is non-empty, valid UTF-8 text; else "LocalHost".
std::string choose_host_name(const std::optional<std::string>& dns_name, const std::optional<std::string>& node_name);

// gethostname, then uname's node name, then "LocalHost".
std::string read_host_name();

// ---- Started programs ----

struct ProgramOutput {
  std::string standard_output;
  std::string standard_error;
  int exit_status = 0;
};

// Starts a program with an argument vector (never through a shell), standard input
// closed, and captures its output. The error is the start error's text ("program not
// found" when it is not on the search path).
class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;
  virtual Result<ProgramOutput> run(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

class SystemProgramRunner final : public ProgramRunner {
 public:
  Result<ProgramOutput> run(const std::string& program, const std::vector<std::string>& arguments) override;
};

// Reads a started program's two output pipes (standard output is 0, standard error 1)
// until both end, handing each piece to `sink` as it arrives, so neither pipe fills up
// while the other is waited on. The descriptors stay open.
void read_output_pipes(std::array<int, 2> fds, const std::function<void(int pipe, std::string_view piece)>& sink);

// ---- Architecture ----

std::string normalize_arch(std::string_view raw);

// The architecture this program is built for, as the compiler names it.
std::string_view build_architecture();

// "Build Architecture: {}, Runtime Architecture: {}", or a failure with the start error's text.
Outcome system_architecture(ProgramRunner& runner);

// ---- Processes ----

struct ProcessEntry {
  pid_t pid = 0;
  pid_t parent = 0;
  std::uint64_t start_time = 0;  // clock ticks after boot; tells a reused pid apart
};

// A fresh snapshot of the process table from /proc, in enumeration order.
std::vector<ProcessEntry> process_snapshot();

// Whether `pid` descends from `ancestor` in the snapshot (a cycle of parent links ends
// the walk with false).
bool descends_from(const std::vector<ProcessEntry>& snapshot, pid_t pid, pid_t ancestor);

// Ends `pid` and everything below it, leaves first. Only processes that descend from this
// program's own process are touched; 0, 1 and our own pid are refused. Each process is
// signalled through a pidfd after checking that it is still the process of the snapshot,
// so a reused pid is never hit. Never fails.
void kill_process_with_children(std::uint32_t pid);

}  // namespace kestrafin::platform
