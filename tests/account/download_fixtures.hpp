#pragma once

// ZIP archives for the download and unpack tests, made during the test with real tools:
// Info-ZIP zip, 7-Zip and a short Python writer for what those cannot make (Zstandard
// entries, code page 437 names, hostile names, link entries, a wrong CRC-32).

#include <filesystem>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace kestrafin::account::fixtures {

struct ZipEntry {
  std::string name;  // raw bytes as stored
  std::string data;
  int method = 0;  // 0 stored, 8 Deflate, 12 bzip2, 93 Zstandard
  bool utf8_flag = false;
  unsigned mode = 0100644;  // Unix st_mode kept in the external attributes
  unsigned crc_xor = 0;     // non-zero stores a wrong CRC-32
};

// Writes the archive with the Python writer; fails the test when it cannot.
void write_zip(const std::filesystem::path& out, const std::vector<ZipEntry>& entries);

// Runs a program; fails the test on a non-zero exit.
void run_tool(const std::vector<std::string>& argv);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content, unsigned mode = 0644);
unsigned mode_of(const std::filesystem::path& path);

// Every path below `folder`, relative, sorted ("a", "a/b"...).
std::vector<std::string> tree(const std::filesystem::path& folder);

}  // namespace kestrafin::account::fixtures
