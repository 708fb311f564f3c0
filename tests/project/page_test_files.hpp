#pragma once

// Page files and line patterns shaped like the ones the interface writes and sends.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/args.hpp"
#include "core/json.hpp"

namespace kestrafin::project::testing {

// One function block as the interface lays it out: the block's own empty line before it,
// the header, a tab before each step, an empty line and the end line.
inline std::string function_block(const std::string& header, const std::vector<std::string>& lines) {
  std::string text = "\n^^" + header + "\n";
  for (const auto& line : lines) text += "\t" + line + "\n";
  return text + "\n^^\n";
}

inline std::string page_file(const std::vector<std::string>& blocks) {
  std::string text = ">>summary: test page\n\n";
  for (const auto& block : blocks) text += block;
  return text;
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Step lines and the patterns that recognise them.
inline const std::string kOpen = "--Open URL-- [[https://example.test]] ";
inline const std::string kClick = "--Click on-- {{LoginPage.submit}} ";
inline const std::string kType = "--Type-- [[secret]] ";

inline std::vector<TextMap::Entry> step_pattern_entries() {
  return {
      {"open_url", R"(^--Open URL-- (?:\[\[.+\]\]|::.+::)$)"},
      {"click_on_element", R"(^--Click on-- \{\{.+\}\}$)"},
      {"type_text", R"(^--Type-- (?:\[\[.+\]\]|::.+::)$)"},
      {"function", "^__.*__.*(.* )*$"},
      {"comments", "^#.*$"},
  };
}

inline TextMap step_patterns() { return TextMap(step_pattern_entries()); }

inline Json step_patterns_json() {
  Json object = Json::object();
  for (const auto& [key, pattern] : step_pattern_entries()) object[key] = pattern;
  return object;
}

}  // namespace kestrafin::project::testing
