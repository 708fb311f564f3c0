// libFuzzer target on the tool-archive unpack: each input is unpacked from memory into a
// fresh folder two levels below a private sandbox. The folder starts with two planted
// links, one to a folder beside it ("outside") and one to a file there, as a previous
// install or an attacker might have left them. Whatever the outcome, the sandbox must
// then hold nothing but the folder and the untouched, empty "outside", and the folder
// nothing but plain files and folders (the planted links unchanged or replaced, never
// followed; no other links or special files, no leftover temporary names, no setuid,
// setgid or sticky bits). Any breach aborts, which libFuzzer reports with the input.

#include <stdlib.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "account/archive_unpack.hpp"

namespace fs = std::filesystem;

namespace {

fs::path sandbox_root;

// Planted in the target before each run: name in the target -> where the link points.
const std::pair<const char*, const char*> planted_links[] = {
    {"linked", "../../outside"},
    {"linked.txt", "../../outside/linked.txt"},
};

[[noreturn]] void breach(const std::string& what) {
  std::fprintf(stderr, "unpack breach: %s\n", what.c_str());
  std::abort();
}

void expect_only(const fs::path& folder, const std::set<std::string>& names) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (!names.contains(entry.path().filename().string()))
      breach("written outside the target: " + entry.path().string());
}

bool is_planted(const fs::path& target, const fs::path& path) {
  for (const auto& [name, points_to] : planted_links)
    if (path == target / name) {
      std::error_code error;
      if (fs::read_symlink(path, error) != points_to || error) breach("planted link changed: " + path.string());
      return true;
    }
  return false;
}

void expect_plain_tree(const fs::path& target) {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(target, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const auto& path = it->path();
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) breach("cannot inspect " + path.string());
    if (S_ISLNK(info.st_mode) && is_planted(target, path)) continue;
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) breach("link or special file: " + path.string());
    if (info.st_mode & 07000) breach("setuid, setgid or sticky bit: " + path.string());
    if (path.filename().string().starts_with(".kestrafin-unpack-")) breach("temporary file left: " + path.string());
  }
  if (error) breach("cannot walk the target: " + error.message());
}

void remove_sandbox() {
  std::error_code ignored;
  fs::remove_all(sandbox_root, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (fs::temp_directory_path() / "kestrafin-unpack-fuzz-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) breach("cannot create the sandbox");
  sandbox_root = pattern;
  std::atexit(remove_sandbox);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path run = sandbox_root / "run";
  const fs::path outside = run / "outside";
  const fs::path middle = run / "middle";
  const fs::path target = middle / "target";
  fs::create_directories(target);
  fs::create_directories(outside);
  for (const auto& [name, points_to] : planted_links) fs::create_symlink(points_to, target / name);

  kestrafin::account::unpack_zip_bytes(std::string_view(reinterpret_cast<const char*>(data), size), target);

  expect_only(run, {"middle", "outside"});
  expect_only(middle, {"target"});
  expect_only(outside, {});
  expect_plain_tree(target);
  std::error_code error;
  fs::remove_all(run, error);
  if (error) breach("cannot clear the sandbox: " + error.message());
  return 0;
}
