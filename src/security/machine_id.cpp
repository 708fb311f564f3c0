/*
 * Collects facts about the running Linux machine and its user, then hashes them into one stable
 * identifier. The readers each report a value they cannot get as nullopt, or as empty text for the
 * processor vendor, and read_system_machine_values gathers their results. Which gaps are fatal is
 * decided later, in machine_id, which throws for some and puts a fixed text in place of others.
 * The functions share no state, and those that read files take a root folder, so they can run over
 * another directory tree.
 */
#include "security/machine_id.hpp"

#include <pwd.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cstring>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "core/files.hpp"
#include "core/text.hpp"
#include "security/crypto.hpp"

namespace kestrafin::security {
namespace {

// Accepts a file only if its whole trimmed text is one decimal number. "3\n" gives 3; "3x" stops
// after one of two characters and gives nullopt; text without digits or out of range makes stol
// throw, which also gives nullopt.
std::optional<long> read_number_file(const std::filesystem::path& path) {
  auto text = read_file(path);
  if (!text) return std::nullopt;
  std::string_view trimmed = trim_ascii(*text);
  if (trimmed.empty()) return std::nullopt;
  try {
    std::size_t used = 0;
    long value = std::stol(std::string(trimmed), &used);
    if (used != trimmed.size()) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// At least one digit must follow the prefix, so "cpu0" and "cpu12" pass while "cpu", "cpufreq" and
// "cpuidle" do not.
bool is_cpu_folder_name(const std::string& name) {
  if (name.size() <= 3 || name.compare(0, 3, "cpu") != 0) return false;
  for (std::size_t i = 3; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

// One os-release value: KEY=value, the value possibly quoted with shell-style escapes.
std::optional<std::string> os_release_value(const std::string& text, std::string_view key) {
  std::istringstream lines(text);
  std::string line;
  std::optional<std::string> found;
  while (std::getline(lines, line)) {
    std::string_view view = trim_ascii(line);
    // The '=' must follow the key directly, so a longer name that merely begins with the key is
    // not taken for it.
    if (!view.starts_with(key) || view.size() <= key.size() || view[key.size()] != '=') continue;
    std::string_view raw = view.substr(key.size() + 1);
    std::string value;
    if (!raw.empty() && (raw.front() == '"' || raw.front() == '\'')) {
      char quote = raw.front();
      for (std::size_t i = 1; i < raw.size() && raw[i] != quote; ++i) {
        // Inside double quotes a backslash is dropped and the next character taken as it is, so \"
        // does not end the value. Inside single quotes a backslash is an ordinary character.
        if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size()) ++i;
        value.push_back(raw[i]);
      }
    } else {
      value = std::string(raw);
    }
    found = std::move(value);  // the last assignment wins, as in a shell
  }
  return found;
}

}  // namespace

std::string machine_id(const Config& config, const MachineValues& values) {
  if (!values.machine_guid) throw MachineIdError("the machine identifier cannot be computed: no machine id");
  if (!values.host_name) throw MachineIdError("the machine identifier cannot be computed: no host name");
  if (!values.os_name) throw MachineIdError("the machine identifier cannot be computed: no operating system name");
  // The order of the parts and the fallback texts are part of the identifier: changing either
  // gives a different key, and settings sealed earlier no longer open. With "ab", "GenuineIntel",
  // "pc", no user, no core count and "Linux" the hashed text is "abGenuineIntelpcUnknown2Linux".
  std::string joined = *values.machine_guid;
  joined += values.cpu_vendor;
  joined += *values.host_name;
  joined += values.user_name.value_or("Unknown");
  joined += values.physical_cores ? std::to_string(*values.physical_cores) : std::string("2");
  joined += *values.os_name;
  return to_hex(hmac_md5(config.text("machine_id_key"), joined));
}

std::optional<std::string> read_machine_guid(const std::filesystem::path& root) {
  // The paths have no leading slash because joining an absolute path would discard `root`. A blank
  // first file falls through to the second.
  for (const char* relative : {"etc/machine-id", "var/lib/dbus/machine-id"}) {
    auto content = read_file(root / relative);
    if (!content) continue;
    std::string_view trimmed = trim_ascii(*content);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

std::string read_cpu_vendor() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return {};
  char vendor[12];
  // CPUID leaf 0 spreads the text over EBX, EDX, ECX in that order: "Genu", "ineI", "ntel".
  std::memcpy(vendor, &ebx, 4);
  std::memcpy(vendor + 4, &edx, 4);
  std::memcpy(vendor + 8, &ecx, 4);
  // The length is passed because the twelve bytes have no terminating zero.
  return std::string(vendor, sizeof vendor);
#else
  return {};
#endif
}

std::optional<std::string> read_host_name() {
  std::vector<char> buffer(256, '\0');
  // Keeping the last byte out of the call leaves it zero, so the text ends even if a long name was
  // cut without a terminator.
  if (::gethostname(buffer.data(), buffer.size() - 1) != 0) return std::nullopt;
  std::string name(buffer.data());
  if (name.empty() || !is_valid_utf8(name)) return std::nullopt;
  return name;
}

std::optional<std::string> read_user_name() {
  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  while (true) {
    int error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &result);
    // The buffer doubles while it is too small, up to 1 MiB: from 16384 bytes that is six
    // doublings. If that is still too small, the error falls through to nullopt.
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || result == nullptr || result->pw_name == nullptr) return std::nullopt;
    // pw_name points into `buffer`, so the name is copied before the buffer goes away.
    std::string name(result->pw_name);
    if (name.empty() || !is_valid_utf8(name)) return std::nullopt;
    return name;
  }
}

std::optional<unsigned> count_physical_cores(const std::filesystem::path& cpu_root) {
  std::error_code error;
  std::set<std::pair<long, long>> cores;
  for (std::filesystem::directory_iterator it(cpu_root, error), end; !error && it != end; it.increment(error)) {
    if (!is_cpu_folder_name(it->path().filename().string())) continue;
    auto package = read_number_file(it->path() / "topology" / "physical_package_id");
    auto core = read_number_file(it->path() / "topology" / "core_id");
    // The set folds hardware threads of one core together, and the package number keeps equal core
    // numbers on two sockets apart. Four CPUs reading (0,0), (0,0), (0,1), (0,1) count as 2.
    if (package && core) cores.emplace(*package, *core);
  }
  if (cores.empty()) return std::nullopt;
  return static_cast<unsigned>(cores.size());
}

std::optional<std::string> read_os_pretty_name(const std::filesystem::path& root) {
  for (const char* relative : {"etc/os-release", "usr/lib/os-release"}) {
    auto content = read_file(root / relative);
    if (!content) continue;
    // The first readable file decides; the second is not consulted when this one lacks the name.
    auto pretty = os_release_value(*content, "PRETTY_NAME");
    if (pretty && !pretty->empty()) return utf8_lossy(*pretty);
    return std::string("Linux");  // the documented default of os-release
  }
  return std::nullopt;
}

MachineValues read_system_machine_values() {
  MachineValues values;
  values.machine_guid = read_machine_guid();
  values.cpu_vendor = read_cpu_vendor();
  values.host_name = read_host_name();
  values.user_name = read_user_name();
  values.physical_cores = count_physical_cores();
  values.os_name = read_os_pretty_name();
  return values;
}

}  // namespace kestrafin::security
