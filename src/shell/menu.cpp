/*
 * Holds the menu bar as a static table, turns the id of a chosen item into an application event,
 * and builds the JSON texts that the two report events carry. A choice arrives at
 * handle_menu_event, which opens the chat address itself or looks up the event and emits it.
 * System texts are read once and kept, while memory and load figures are read anew for a system
 * report. Item ids are plain text repeated in the menu table and the event table, so a new item
 * needs a row in both, or choosing it does nothing.
 */
#include "shell/menu.hpp"

#include <sys/utsname.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "core/files.hpp"
#include "protocol/events.gen.hpp"

namespace kestrafin::shell {
namespace {

constexpr std::string_view unknown = "UNKNOWN";

std::string or_unknown(std::string value) { return value.empty() ? std::string(unknown) : value; }

// One KEY=value line of os-release, with its quotes removed.
std::string os_release_value(const std::string& path, std::string_view key) {
  // An unreadable file becomes empty text, so the loop finds nothing and the caller gets the same
  // empty result as for a missing key.
  std::istringstream in(read_file(path).value_or(""));
  std::string line;
  while (std::getline(in, line)) {
    // The '=' must follow the key directly, so a longer key with the same start does not match:
    // asking for VERSION skips a VERSION_ID line. The size test has to come before the index into
    // the line.
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
    std::string value = line.substr(key.size() + 1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
  return {};
}

}  // namespace

const std::vector<Submenu>& menu_bar() {
  using K = MenuEntryKind;
  static const std::vector<Submenu> bar = {
      {"File", {{K::Item, "new", "New", "CmdOrCtrl+N"}, {K::Separator}, {K::Item, "open", "Open", "CmdOrCtrl+O"}}},
      {"Edit", {{K::Cut}, {K::Copy}, {K::Paste}}},
      {"Window", {{K::Minimize}, {K::CloseWindow}}},
      {"Project",
       {{K::Item, "close_project", "Close project"},
        {K::Item, "open_project", "Open project"},
        {K::Separator},
        {K::Item, "reset_dependency", "Reset Dependencies"}}},
      {"Help",
       {{K::Item, "about", "About"},
        {K::Item, "report_issue", "Report Issue"},
        {K::Item, "documentation", "Documentation"},
        {K::Separator},
        {K::Item, "enable_debug", "Enable Debug Mode"},
        {K::Item, "share_debug_logs", "Share Debug Logs"}}},
      {"Join Discord", {{K::Item, "join_discord", "Join Kestrafin Discord"}}},
  };
  return bar;
}

std::optional<std::string_view> menu_event_for(std::string_view item_id) {
  // The row count is written out by hand. A number larger than the rows would leave empty pairs at
  // the end, and an empty item id would then match one of them.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> events = {{
      {"new", events::new_file},
      {"open", events::open_file},
      {"about", events::about},
      {"open_project", events::open_project},
      {"close_project", events::close_project},
      {"documentation", events::documentation},
      {"reset_dependency", events::reset_dependency},
      {"enable_debug", events::enable_debug_mode},
      {"report_issue", events::report_issue},
      {"share_debug_logs", events::share_debug_logs},
  }};
  for (const auto& [id, event] : events) {
    if (id == item_id) return event;
  }
  return std::nullopt;
}

// The exact 64-bit names are tested before the arm prefix; in the other order arm64 would come out
// as arm. The prefix then gathers names such as armv7l.
std::string report_cpu_arch(std::string_view machine) {
  if (machine == "x86_64" || machine == "amd64") return "x86_64";
  if (machine == "aarch64" || machine == "arm64") return "arm64";
  if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686") return "x86";
  if (machine.starts_with("arm")) return "arm";
  if (machine == "ia64") return "ia64";
  if (machine.starts_with("ppc") || machine.starts_with("powerpc")) return "powerpc";
  if (machine.starts_with("mips")) return "mips";
  return std::string(unknown);
}

SystemTexts read_system_texts(const std::string& os_release_path) {
  SystemTexts texts;
  texts.system_name = or_unknown(os_release_value(os_release_path, "NAME"));
  texts.os_version = or_unknown(os_release_value(os_release_path, "VERSION_ID"));
  struct utsname names {};
  if (uname(&names) == 0) {
    texts.kernel_version = or_unknown(names.release);
    texts.cpu_arch = report_cpu_arch(names.machine);
  } else {
    texts.kernel_version = texts.cpu_arch = std::string(unknown);
  }
  return texts;
}

const SystemTexts& system_texts() {
  static const SystemTexts texts = read_system_texts();  // initialised once, thread-safe
  return texts;
}

MemoryAndLoad read_memory_and_load() {
  MemoryAndLoad now;
  std::istringstream meminfo(read_file("/proc/meminfo").value_or(""));
  std::string key;
  std::uint64_t kibibytes = 0;
  std::string unit;
  // Takes a label and a number, then getline drops the rest of the line, with or without a unit.
  // The first line of another shape ends the loop, and a figure not met by then stays 0.
  // "MemTotal: 16 kB" gives 16 * 1024 = 16384 bytes.
  while (meminfo >> key >> kibibytes) {
    std::getline(meminfo, unit);
    if (key == "MemTotal:") now.total_bytes = kibibytes * 1024;
    if (key == "MemAvailable:") now.available_bytes = kibibytes * 1024;
  }
  double load[3];
  if (getloadavg(load, 3) == 3) {
    for (int i = 0; i < 3; ++i) now.load[i] = load[i];
  }
  return now;
}

std::string system_report_text(const SystemTexts& texts, const MemoryAndLoad& now) {
  Json report = Json::object();
  report["System name"] = texts.system_name;
  report["System kernel version"] = texts.kernel_version;
  report["System OS version"] = texts.os_version;
  report["CPU Arch"] = texts.cpu_arch;
  // The figure labelled free is MemAvailable, the kernel's estimate of what programs can still
  // get, not MemFree.
  report["Memory (System)"] =
      std::to_string(now.total_bytes) + " bytes (free: " + std::to_string(now.available_bytes) + " bytes)";
  report["Load Average"] = Json::array({now.load[0], now.load[1], now.load[2]});
  return report.dump(2);
}

std::string debug_logs_report_text(const SystemTexts& texts, std::string_view app_version) {
  Json report = Json::object();
  report["System name"] = texts.system_name;
  report["System kernel version"] = texts.kernel_version;
  report["System OS version"] = texts.os_version;
  report["CPU Arch"] = texts.cpu_arch;
  report["App Version"] = std::string(app_version);
  return report.dump(2);
}

void handle_menu_event(const AppHandle& app, std::string_view item_id, const UrlOpener& open_url) {
  // This id has no row in the event table, so it must be handled before the lookup, which would
  // end the call without opening anything.
  if (item_id == "join_discord") {
    if (auto opened = open_url(app.config().text("community_chat_url")); !opened) {
      std::fprintf(stderr, "Failed to open Discord link: %s\n", opened.error().message.c_str());
    }
    return;
  }
  auto event = menu_event_for(item_id);
  if (!event) return;
  if (*event == events::report_issue) {
    app.emit(*event, system_report_text(system_texts(), read_memory_and_load()));
  } else if (*event == events::share_debug_logs) {
    app.emit(*event, debug_logs_report_text(system_texts(), app.config().text("app_version")));
  } else {
    app.emit(*event, "");
  }
}

}  // namespace kestrafin::shell
