// The file tree's reply text, byte for byte, on a fixture holding every kind of entry the
// walk meets, against replies recorded in tests/project/golden. The folder's own path is
// written there as @ROOT@. Set KESTRAFIN_RECORD_REPLIES=1 to record them again.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/file_access.hpp"
#include "support/test_app.hpp"

namespace kestrafin::project {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TestApp;

const fs::path golden_file = fs::path(KESTRAFIN_SOURCE_DIR) / "tests/project/golden/file_tree_replies.txt";
constexpr std::string_view root_marker = "@ROOT@";

void touch(const fs::path& path, const std::string& content = "") {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << content;
}

// Every entry kind: nested, empty and only-empty folders, reserved folders and their
// look-alikes, lock files, typed and untyped files, suffixes in other letter case, names
// that lower-case to other lengths or need JSON escapes, names that are not UTF-8, links
// to files and folders, a link back up, a dangling link, a FIFO and an unreadable folder.
void build_fixture(const fs::path& root) {
  touch(root / "A folder" / "x.web.tc.zelt");
  touch(root / "A folder" / "y.page.zelt");
  touch(root / "A folder" / "Z.PAGE.ZELT");
  touch(root / "b" / "nested" / "deeper" / "k.component.zelt");
  touch(root / "b" / "nested" / "plain.txt");
  fs::create_directories(root / "empty");
  fs::create_directories(root / "only_empty" / "inner");
  for (const char* reserved : {"snapshots", "__images_login", "__attachments_login", "qv__autoheal"})
    touch(root / reserved / "inside.json");
  touch(root / "snapshots_old" / "kept.json");
  touch(root / "__images" / "kept.json");
  touch(root / "'~$'lock.web.tc.zelt");
  touch(root / "~$notlock.web.tc.zelt");
  touch(root /
        "\xC3\x9Cnic\xC3\xB6"
        "de \xC3\x84.page.zelt");
  touch(root / "\xC3\x9F.json");
  touch(root / "\xC4\xB0stanbul.td.zelt");
  touch(root / "emoji \xF0\x9F\x98\x80.json");
  touch(root / "quote\".json");
  touch(root / "back\\slash.json");
  touch(root / "tab\there.json");
  touch(root / "ctl\x01\x1F\x7F.json");
  touch(root / "<script>&'.json");
  touch(root / "bad\xFF.json");
  touch(root / "caf\xE9" / "in.page.zelt");
  touch(root / "shared.const.zelt");
  touch(root / "README");
  touch(root / "data.JSON");
  fs::create_symlink(root / "A folder" / "x.web.tc.zelt", root / "link_to_file.page.zelt");
  fs::create_directory_symlink(root / "b", root / "link_to_folder");
  fs::create_directory_symlink(root / "b", root / "b" / "nested" / "up");
  fs::create_symlink(root / "gone", root / "dangling.json");
  ASSERT_EQ(::mkfifo((root / "pipe.json").c_str(), 0600), 0);
  touch(root / "locked" / "hidden.json");
  fs::permissions(root / "locked", fs::perms::none);
}

Json typed_map() {
  return {{"DIR", ""},
          {"WEB_TEST_CASE", ".web.tc.zelt"},
          {"PAGE", ".page.zelt"},
          {"COMPONENT", ".component.zelt"},
          {"TEST_DATA", ".td.zelt"},
          {"URL_CONSTANTS", ".const.zelt"},
          {"CONSTANTS", ".const.zelt"},
          {"JSON", ".json"}};
}

// Each case: its name and the call's arguments, built from the fixture's root.
std::vector<std::pair<std::string, Json>> cases(const fs::path& root) {
  const std::string dir = root.string();
  auto args = [&](const std::string& dir_path, Json types, bool all, bool hide, bool expand_all, Json expanded) {
    return Json{{"dirPath", dir_path},  {"fileTypes", std::move(types)}, {"expandPreferences", std::move(expanded)},
                {"allowAllFiles", all}, {"hideEmptyDir", hide},          {"expandAll", expand_all}};
  };
  return {
      {"typed", args(dir, typed_map(), false, false, false, Json::array({dir + "/b", dir + "/A folder/"}))},
      {"typed_hidden_all", args(dir + "/", typed_map(), true, true, false, Json::array({dir + "/b/nested"}))},
      {"every_file_expanded", args(dir, Json::object(), false, false, true, Json::array())},
      {"folders_only_hidden", args(dir, Json{{"DIR", ""}}, false, true, false, Json::array())},
      {"missing_folder", args(dir + "/nothing", typed_map(), false, true, false, Json::array())},
      {"file_as_folder", args(dir + "/README", typed_map(), false, false, false, Json::array())},
  };
}

std::string with_marker(std::string text, const std::string& root) {
  for (auto at = text.find(root); at != std::string::npos; at = text.find(root, at + root_marker.size()))
    text.replace(at, root.size(), root_marker);
  return text;
}

std::map<std::string, std::string> read_golden() {
  std::map<std::string, std::string> replies;
  std::ifstream in(golden_file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    auto tab = line.find('\t');
    if (tab != std::string::npos) replies[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return replies;
}

TEST(FileTreeReply, SameTextAsRecordedForEveryEntryKind) {
  testing::WithoutFileAccessOverride permissions_bind;
  TestApp test;
  TempDir dir;
  const fs::path root = dir / "project";
  build_fixture(root);

  std::map<std::string, std::string> replies;
  for (const auto& [name, args] : cases(root)) {
    auto id = test.send("get_file_tree", args);
    test.wait(id);
    const Reply* reply = test.window().reply_for(id);
    ASSERT_NE(reply, nullptr);
    replies[name] = (reply->ok ? "ok " : "error ") + with_marker(reply->json_text, root.string());
  }
  fs::permissions(root / "locked", fs::perms::owner_all);

  if (std::getenv("KESTRAFIN_RECORD_REPLIES") != nullptr) {
    std::ofstream out(golden_file, std::ios::binary | std::ios::trunc);
    for (const auto& [name, text] : replies) out << name << '\t' << text << '\n';
    GTEST_SKIP() << "recorded " << golden_file;
  }
  const auto golden = read_golden();
  ASSERT_EQ(golden.size(), replies.size()) << "no recorded replies at " << golden_file;
  for (const auto& [name, text] : replies) EXPECT_EQ(text, golden.at(name)) << name;
}

}  // namespace
}  // namespace kestrafin::project
