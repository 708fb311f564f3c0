// What the interface's end-to-end tests share: reading and writing fixture files, the project
// database through the sqlite3 tool, and a configuration that points every outside address of
// the program under test at a local service.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "core/config.hpp"
#include "support/process.hpp"

namespace kestrafin::web::testing {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string sqlite(const std::filesystem::path& database, const std::string& sql) {
  auto result = kestrafin::testing::run_process({"/usr/bin/sqlite3", database.string(), sql});
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  return result.standard_output;
}

// The tables as the back end creates them, for fixture graphs written before the program starts.
inline const char* const kSchema =
    "CREATE TABLE function_nodes (id INTEGER PRIMARY KEY, node_id TEXT NOT NULL UNIQUE, label TEXT NOT NULL,"
    " file_path TEXT NOT NULL, status TEXT NOT NULL, function_arguments TEXT NOT NULL);"
    "CREATE TABLE test_step_nodes (id INTEGER PRIMARY KEY, parent_id TEXT, function_node_id TEXT NOT NULL,"
    " test_case_path TEXT NOT NULL, comment TEXT NOT NULL);";

// Every built-in http(s) address of the configuration replaced by `base`.
inline Json local_configuration(const std::string& base) {
  Json overrides = Json::object();
  static const std::regex address(R"(^https?://.*$)");
  const Config built_in = Config::built_in();
  for (const auto& [key, value] : built_in.values().items()) {
    if (value.is_string() && std::regex_match(value.get<std::string>(), address)) overrides[key] = base;
  }
  return overrides;
}

// One JSON value a line (the stand-in tool's log); a line that is not JSON reads as discarded.
inline std::vector<Json> read_json_lines(const std::filesystem::path& file) {
  std::vector<Json> records;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) records.push_back(Json::parse(line, nullptr, false));
  return records;
}

// The program's home, data and cache folders inside `home`, and loopback traffic kept off any proxy.
inline void use_home(const std::filesystem::path& home) {
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  setenv("NO_PROXY", "127.0.0.1,localhost", 1);
}

}  // namespace kestrafin::web::testing
