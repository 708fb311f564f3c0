#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrafin::shell {

// Where and how large the window was when it was last moved or resized, kept across starts.
struct WindowPlacement {
  int width = 800;
  int height = 600;
  std::optional<int> x;  // unset: the system places the window
  std::optional<int> y;
  bool maximized = false;
};

// The file the placement is kept in, inside the program's local data folder.
std::filesystem::path placement_file(const std::filesystem::path& app_local_data);

// The placement a file's text holds; nullopt when the text is not a placement or its size is
// out of reason (a damaged file then gives the default window, never a tiny or huge one).
std::optional<WindowPlacement> parse_placement(std::string_view text);
std::string placement_text(const WindowPlacement& placement);

// Reads and writes the file; a missing or damaged file reads as nullopt, a failed write is
// reported on stderr only (the window works without it).
std::optional<WindowPlacement> load_placement(const std::filesystem::path& app_local_data);
void save_placement(const std::filesystem::path& app_local_data, const WindowPlacement& placement);

// The window title for the page's document title: the product name alone while the page
// names nothing else, else "<page title> — Kestrafin".
std::string window_title_for(std::string_view page_title);

}  // namespace kestrafin::shell
