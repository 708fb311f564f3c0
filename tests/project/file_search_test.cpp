// Search in files over real folders: walk order, suffix filter, reserved folders, content
// matching across read chunks, files that are not UTF-8, odd names and link loops.

#include "project/file_search.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "project/fileutils.hpp"
#include "support/file_access.hpp"
#include "support/test_app.hpp"

namespace kestrafin::project {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TestApp;

void write(const fs::path& path, const std::string& content = "") {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

Json search_args(const fs::path& base, const std::string& text, std::vector<std::string> extensions,
                 bool match_content) {
  return {{"text", text}, {"basePath", base.string()}, {"fileExtensions", extensions}, {"matchContent", match_content}};
}

std::vector<std::string> paths_of(const Json& list) { return list.get<std::vector<std::string>>(); }

// What the search must return, built from the folders' own listing order: every regular
// file outside the reserved folders, each subfolder's files at the subfolder's place.
void expected_walk(const fs::path& folder, const std::vector<std::string>& suffixes, std::vector<std::string>& out) {
  // The iterator's order is unspecified, but an unchanged folder is expected to list the same way
  // twice, so results can be compared unsorted. Nothing may be written between this walk and the
  // search it is compared with.
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory()) {
      // is_directory follows links and nothing here remembers visited folders, so this helper must
      // not be run on a fixture with a link loop.
      if (!is_reserved_folder(name)) expected_walk(entry.path(), suffixes, out);
    } else if (entry.is_regular_file() && name != "qv__snaps.json" &&
               matches_file_type(entry.path().string(), suffixes)) {
      out.push_back(entry.path().string());
    }
  }
}

// Eight files can be found: top, notes, the lock file, one, TWO, z.page, three and kept. The
// others are there to be left out: eight "hidden" files in reserved folders and qv__snaps.json.
class ProjectFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    write(dir / "top.tc.zelt", "top");
    write(dir / "notes.txt", "notes");
    // The search returns lock files like others, unlike the file tree, which drops names with this
    // prefix.
    write(dir / "'~$'lock.tc.zelt", "lock");
    write(dir / "a" / "one.web.tc.zelt", "one");
    write(dir / "a" / "qv__snaps.json", "{}");
    write(dir / "a" / "sub" / "TWO.TC.ZELT", "two");
    write(dir / "a" / "z.page.zelt", "page");
    write(dir / "b" / "three.tc.zelt", "three");
    // The capital S makes this an ordinary folder, since reserved names are compared with their
    // case. It sits beside "snapshots", so the fixture needs a file system that tells the two
    // apart.
    write(dir / "Snapshots" / "kept.tc.zelt", "kept");
    // Each reserved name appears at the top and one level down, so a check made just on the base
    // folder's own entries would be caught.
    for (const char* reserved : {"snapshots", "qv__autoheal", "__images_x", "__attachments_x"}) {
      write(dir / reserved / "hidden.tc.zelt", "hidden");
      write(dir / "a" / reserved / "hidden.tc.zelt", "hidden");
    }
  }
  TestApp test;
  TempDir dir;
};

TEST_F(ProjectFixture, ListingModeFollowsWalkOrderAndLeavesOutReservedNames) {
  // No suffixes means every file, one suffix narrows the list, and the last pair needs both
  // entries tried and ".TXT" to match notes.txt.
  for (const std::vector<std::string>& suffixes : {std::vector<std::string>{}, std::vector<std::string>{".tc.zelt"},
                                                   std::vector<std::string>{".page.zelt", ".TXT"}}) {
    std::vector<std::string> expected;
    expected_walk(dir.path(), suffixes, expected);
    // No fixture file contains "ignored", so the result would be empty if listing mode looked at
    // the content.
    auto result = test.call("search_text_in_files", search_args(dir.path(), "ignored", suffixes, false));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(paths_of(result.value), expected);
  }
  std::vector<std::string> all;
  expected_walk(dir.path(), {}, all);
  EXPECT_EQ(all.size(), 8u);  // the fixture really holds what the cases above select from
  // The expected walk shares matches_file_type with the search and would share its mistakes. This
  // names one file outright, to prove that suffixes match without regard to case.
  auto upper = test.call("search_text_in_files", search_args(dir.path(), "", {".tc.zelt"}, false));
  EXPECT_NE(std::find(upper.value.begin(), upper.value.end(), (dir / "a" / "sub" / "TWO.TC.ZELT").string()),
            upper.value.end());
}

TEST_F(ProjectFixture, BasePathThatIsNotAFolderGivesNothing) {
  // A missing base and a base that is a regular file both answer with success and an empty list,
  // not with an error.
  for (const fs::path& base : {dir / "missing", dir / "top.tc.zelt"}) {
    auto result = test.call("search_text_in_files", search_args(base, "", {}, true));
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.value, Json::array());
  }
}

TEST_F(ProjectFixture, ContentModeMatchesExactTextAndSkipsFilesThatAreNotText) {
  // Four cases: a match inside a line, the same text in other letter case, bytes that cannot start
  // a UTF-8 character (0x89), and a match after a valid two-byte character.
  write(dir / "a" / "call.tc.zelt", "step\nLogin > doLogin\n");
  write(dir / "a" / "lower.tc.zelt", "login > dologin\n");
  write(dir / "a" / "image.tc.zelt", "\x89PNG\r\n\x1A\n\xFF\xD8");
  write(dir / "a" / "accent.tc.zelt", "caf\xC3\xA9 Login > doLogin");

  auto found = test.call("search_text_in_files", search_args(dir.path(), "Login > doLogin", {".tc.zelt"}, true));
  ASSERT_TRUE(found.ok) << found.error;
  auto paths = paths_of(found.value);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths,
            (std::vector<std::string>{(dir / "a" / "accent.tc.zelt").string(), (dir / "a" / "call.tc.zelt").string()}));

  // Everything readable as UTF-8 contains the empty text; the image is reported and left out.
  std::vector<std::string> skipped;
  // Called directly because the callback for skipped files is not part of the command's reply.
  auto every = search_in_folder(dir.path().string(), {"", {".tc.zelt"}, true},
                                [&](std::string_view path, std::string_view reason) {
                                  skipped.push_back(std::string(path) + ": " + std::string(reason));
                                });
  std::vector<std::string> listed;
  expected_walk(dir.path(), {".tc.zelt"}, listed);
  // Ten files end in .tc.zelt, six from the fixture and four from this test. The image drops out,
  // which leaves nine.
  EXPECT_EQ(every.size() + 1, listed.size());
  EXPECT_EQ(skipped,
            std::vector<std::string>{(dir / "a" / "image.tc.zelt").string() + ": stream did not contain valid UTF-8"});
  auto listing = test.call("search_text_in_files", search_args(dir.path(), "", {".tc.zelt"}, false));
  EXPECT_EQ(paths_of(listing.value), listed);  // listing never opens the files
}

TEST(FileContent, ChunkSeamsNeitherHideMatchesNorBreakCharacters) {
  TempDir dir;
  // The seam cases are laid out for reads of 256 KiB. With another read size they would still pass
  // but no longer cross a seam, so the two have to change together.
  const std::size_t chunk = 256 * 1024;
  const std::string long_text(300 * 1024, 'q');
  // For the first case, chunk - 3 filler bytes leave "NEE" at the end of the first chunk and "DLE"
  // at the start of the second. A character cut by a seam must not count as bad UTF-8, while a bad
  // byte after a match must still win, so a match cannot end the reading early.
  struct Case {
    std::string label;
    std::string content;
    std::string text;
    ContentCheck expected;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"match across the seam", std::string(chunk - 3, 'a') + "NEEDLE" + std::string(10, 'a'), "NEEDLE", ContentCheck::contains},
      {"match at the very end", std::string(3 * chunk, 'a') + "NEEDLE", "NEEDLE", ContentCheck::contains},
      {"two-byte character across the seam", std::string(chunk - 1, 'a') + "\xC3\xA9", "zz", ContentCheck::lacks},
      {"four-byte character across the seam", std::string(chunk - 2, 'a') + "\xF0\x9F\x98\x80" + "x", "\xF0\x9F\x98\x80", ContentCheck::contains},
      {"text longer than a chunk", "x" + long_text + "y", long_text, ContentCheck::contains},
      {"cut-off character at the end", "abc\xC3", "abc", ContentCheck::not_utf8},
      {"bad byte after the match", "NEEDLE" + std::string(2 * chunk, 'a') + "\xFF", "NEEDLE", ContentCheck::not_utf8},
      {"surrogate encoded in UTF-8", "a\xED\xA0\x80", "a", ContentCheck::not_utf8},
      {"empty file, empty text", "", "", ContentCheck::contains},
      {"empty file", "", "x", ContentCheck::lacks},
      {"case matters", "Needle", "needle", ContentCheck::lacks},
  };
  // clang-format on
  for (const auto& c : cases) {
    // The same file is reused; opening it for output truncates it, so a long case leaves no tail
    // behind a shorter one.
    write(dir / "f", c.content);
    EXPECT_EQ(check_file_content((dir / "f").string(), c.text).check, c.expected) << c.label;
  }
  // The empty text is found even in an empty file, so this shows that a failed open is told apart
  // from a match.
  EXPECT_EQ(check_file_content((dir / "missing").string(), "").check, ContentCheck::cannot_open);
}

TEST(FileSearch, PathsThatAreNotUtf8) {
  TestApp test;
  TempDir dir;
  // The file's own name is plain ASCII; the lone 0xE9 in its folder's name is what makes the whole
  // path invalid.
  write(dir.path() / "caf\xE9" / "in.tc.zelt", "x");
  write(dir / "ok.tc.zelt", "x");

  // Suffix filters never admit such a path, so the search still answers.
  auto filtered = test.call("search_text_in_files", search_args(dir.path(), "x", {".tc.zelt"}, true));
  ASSERT_TRUE(filtered.ok);
  EXPECT_EQ(paths_of(filtered.value), std::vector<std::string>{(dir / "ok.tc.zelt").string()});

  // Without a suffix filter the path reaches the result, and the whole call fails instead of
  // leaving that one entry out. The content "x" matches, so both modes get that far.
  for (bool match_content : {false, true}) {
    auto all = test.call("search_text_in_files", search_args(dir.path(), "x", {}, match_content));
    EXPECT_FALSE(all.ok);
    EXPECT_EQ(all.error, "path contains invalid UTF-8 characters");
  }
}

TEST(FileSearch, LinksAreFollowedButNeverBackIntoTheWalk) {
  TempDir dir;
  write(dir / "a" / "b" / "f.tc.zelt", "hit");
  write(dir / "other" / "g.tc.zelt", "hit");
  // The walk starts at "a", so "up" leads back to its starting folder, while "other" lies outside
  // and can be reached just through links.
  fs::create_directory_symlink(dir / "a", dir / "a" / "b" / "up");
  fs::create_directory_symlink(dir / "other", dir / "a" / "side");
  fs::create_symlink(dir / "other" / "g.tc.zelt", dir / "a" / "file-link.tc.zelt");
  fs::create_symlink(dir / "gone.tc.zelt", dir / "a" / "dangling.tc.zelt");

  std::vector<std::string> skipped;
  // Results keep the path through the link, not the target's, so g.tc.zelt is found twice under
  // two names. The loop is reported as skipped; the dangling link is left out without a report.
  auto found = search_in_folder((dir / "a").string(), {"hit", {}, true},
                                [&](std::string_view path, std::string_view) { skipped.emplace_back(path); });
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{(dir / "a" / "b" / "f.tc.zelt").string(),
                                             (dir / "a" / "file-link.tc.zelt").string(),
                                             (dir / "a" / "side" / "g.tc.zelt").string()}));
  EXPECT_EQ(skipped, std::vector<std::string>{(dir / "a" / "b" / "up").string()});
}

TEST(FileSearch, UnreadableFilesAndFoldersAreLeftOut) {
  // Permission bits do not hold back a process that may override them, as root can, so this must
  // exist before the search runs.
  kestrafin::testing::WithoutFileAccessOverride permissions_bind;
  TestApp test;
  TempDir dir;
  write(dir / "locked" / "f.tc.zelt", "hit");
  write(dir / "secret.tc.zelt", "hit");
  write(dir / "open.tc.zelt", "hit");
  fs::permissions(dir / "locked", fs::perms::none);
  fs::permissions(dir / "secret.tc.zelt", fs::perms::none);
  auto result = test.call("search_text_in_files", search_args(dir.path(), "hit", {}, true));
  // Access comes back before the assertion, which may end the test, so that the folder can be
  // emptied afterwards. The secret file can stay locked, since deleting a file needs rights on its
  // folder.
  fs::permissions(dir / "locked", fs::perms::owner_all);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(paths_of(result.value), std::vector<std::string>{(dir / "open.tc.zelt").string()});
}

}  // namespace
}  // namespace kestrafin::project
