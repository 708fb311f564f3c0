/*
 * Makes, unpacks into view and inspects the files that the archive tests work with. An archive's
 * entries travel as one JSON document on the standard input of an embedded Python script, which
 * compresses them and writes the ZIP records itself. Tool and script runs are judged by exit
 * status, and a failure carries the captured output into the test report. The remaining helpers
 * write files with a given mode and read back bytes, modes and folder listings for comparison.
 */
#include "download_fixtures.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "support/process.hpp"
#include "support/test_app.hpp"

namespace kestrafin::account::fixtures {

namespace {

// The CRC is taken over the uncompressed data and then XORed, so a zero leaves it right. A method
// outside the four raises SystemExit with a text, which makes Python exit non-zero and so fails
// write_zip.
constexpr const char* zip_writer = R"PY(
import json, struct, sys, zlib, bz2, zstandard
spec = json.load(sys.stdin)
def compress(method, data):
    if method == 0: return data
    if method == 8:
        c = zlib.compressobj(9, zlib.DEFLATED, -15); return c.compress(data) + c.flush()
    if method == 12: return bz2.compress(data)
    if method == 93: return zstandard.ZstdCompressor().compress(data)
    raise SystemExit("unknown method")
local = bytearray(); central = bytearray()
for e in spec["entries"]:
    name = bytes.fromhex(e["name"]); data = bytes.fromhex(e["data"])
    method = e["method"]; comp = compress(method, data)
    crc = zlib.crc32(data) ^ e["crc_xor"]
    flags = 0x800 if e["utf8"] else 0
    version = {0: 10, 8: 20, 12: 46, 93: 63}[method]
    offset = len(local)
    local += struct.pack("<IHHHHHIIIHH", 0x04034b50, version, flags, method, 0, 0x21, crc, len(comp), len(data),
                         len(name), 0) + name + comp
    central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, (3 << 8) | version, version, flags, method, 0, 0x21, crc,
                           len(comp), len(data), len(name), 0, 0, 0, 0, (e["mode"] & 0xFFFF) << 16, offset) + name
count = len(spec["entries"])
end = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, count, count, len(central), len(local), 0)
open(spec["out"], "wb").write(bytes(local + central + end))
)PY";

// Hex keeps arbitrary bytes intact through JSON, whose strings must be valid UTF-8: the lone byte
// 0x82 becomes "82". Looping with unsigned char keeps the shifted index within 0 to 15.
std::string to_hex(const std::string& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 0xF];
  }
  return out;
}

}  // namespace

// A failed ASSERT returns from this function only, so the calling test records the failure but
// carries on.
void run_tool(const std::vector<std::string>& argv) {
  auto result = testing::run_process(argv);
  ASSERT_EQ(result.exit_status, 0) << argv[0] << ": " << result.standard_output << result.standard_error;
}

void write_zip(const std::filesystem::path& out, const std::vector<ZipEntry>& entries) {
  Json spec{{"out", out.string()}, {"entries", Json::array()}};
  for (const auto& e : entries)
    spec["entries"].push_back({{"name", to_hex(e.name)},
                               {"data", to_hex(e.data)},
                               {"method", e.method},
                               {"utf8", e.utf8_flag},
                               {"mode", e.mode},
                               {"crc_xor", e.crc_xor}});
  auto result = testing::run_process({"/usr/bin/python3", "-c", zip_writer}, spec.dump());
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream closes at the end of its statement, so the content is written before a mode
// such as 0444 is applied. The explicit chmod makes the mode independent of the umask.
void write_file(const std::filesystem::path& path, const std::string& content, unsigned mode) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  ::chmod(path.c_str(), mode);
}

// Looks at a link itself rather than its target; 0 also stands for a path that cannot be examined.
unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

std::vector<std::string> tree(const std::filesystem::path& folder) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    paths.push_back(std::filesystem::relative(entry.path(), folder).string());
  // Directory iteration has no defined order, so sorting is what makes the list comparable.
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace kestrafin::account::fixtures
