#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace kestrafin::shell {

// The native menu bar as data; the GTK window renders it and the tests read it.
enum class MenuEntryKind { Item, Separator, Cut, Copy, Paste, Minimize, CloseWindow };

struct MenuEntry {
  MenuEntryKind kind = MenuEntryKind::Item;
  std::string_view id;           // custom items only: what the menu handler receives
  std::string_view title;        // custom items only
  std::string_view accelerator;  // "CmdOrCtrl+N" or empty
};

struct Submenu {
  std::string_view title;
  std::vector<MenuEntry> entries;
};

const std::vector<Submenu>& menu_bar();

// The event a custom item's choice sends to every window, or nullopt (the community chat
// entry and unknown ids send none).
std::optional<std::string_view> menu_event_for(std::string_view item_id);

// The four system texts of the reports, read once per process.
struct SystemTexts {
  std::string system_name;
  std::string kernel_version;
  std::string os_version;
  std::string cpu_arch;
};

struct MemoryAndLoad {
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
  double load[3] = {0, 0, 0};
};

// Reads the system texts from os-release and uname; a value that cannot be read is "UNKNOWN".
SystemTexts read_system_texts(const std::string& os_release_path = "/etc/os-release");
// The texts computed on first use and shared for the life of the process.
const SystemTexts& system_texts();
// Fresh memory figures (/proc/meminfo) and load averages.
MemoryAndLoad read_memory_and_load();

// The processor name the reports use for uname's machine text.
std::string report_cpu_arch(std::string_view machine);

// The two report payloads: pretty JSON text, keys in their fixed order.
std::string system_report_text(const SystemTexts& texts, const MemoryAndLoad& now);
std::string debug_logs_report_text(const SystemTexts& texts, std::string_view app_version);

// Opens an address in the system browser, or fails with the system's error text.
using UrlOpener = std::function<Result<void>(const std::string& url)>;

// Turns a custom item's choice into its event to every window (or opens the community
// chat). Unknown ids do nothing.
void handle_menu_event(const AppHandle& app, std::string_view item_id, const UrlOpener& open_url);

}  // namespace kestrafin::shell
