#pragma once

// The machine identifier that keys the settings file: HMAC-MD5, under the configuration
// value `machine_id_key` (its ASCII characters), of six machine values joined without a
// separator, as 32 lower-case hexadecimal digits.

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/config.hpp"

namespace kestrafin::security {

// The six machine values, in the order they enter the identifier. A value without a
// fallback is nullopt when it cannot be read.
struct MachineValues {
  std::optional<std::string> machine_guid;  // required
  std::string cpu_vendor;                   // possibly empty
  std::optional<std::string> host_name;     // required
  std::optional<std::string> user_name;     // "Unknown" when missing
  std::optional<unsigned> physical_cores;   // "2" when missing
  std::optional<std::string> os_name;       // required
};

// Reads the machine values; tests pass fixed ones.
using MachineValuesReader = std::function<MachineValues()>;

class MachineIdError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The identifier of the given values; throws MachineIdError naming the value that is missing.
std::string machine_id(const Config& config, const MachineValues& values);

// ---- The values of this machine (Linux) ----

// All six values of the running machine.
MachineValues read_system_machine_values();

// The first non-empty, trimmed content of the machine-id files (/etc/machine-id, then
// /var/lib/dbus/machine-id under `root`).
std::optional<std::string> read_machine_guid(const std::filesystem::path& root = "/");

// The 12-character vendor text of CPUID leaf 0; empty on other processors.
std::string read_cpu_vendor();

// gethostname; nullopt when it fails or is empty.
std::optional<std::string> read_host_name();

// The effective user's login name (getpwuid_r); nullopt when unknown or not UTF-8.
std::optional<std::string> read_user_name();

// Distinct (package, core) pairs under `cpu_root`/cpuN/topology; nullopt when none.
std::optional<unsigned> count_physical_cores(const std::filesystem::path& cpu_root = "/sys/devices/system/cpu");

// PRETTY_NAME of os-release (/etc/os-release, then /usr/lib/os-release under `root`);
// "Linux" when the file has none; nullopt when neither file can be read.
std::optional<std::string> read_os_pretty_name(const std::filesystem::path& root = "/");

}  // namespace kestrafin::security
