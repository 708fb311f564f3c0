// Unpacking tool archives: methods, names, modes, and every refusal leaving the outside
// of the target folder untouched.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "account/archive_unpack.hpp"
#include "download_fixtures.hpp"
#include "support/test_app.hpp"

namespace kestrafin::account {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;
using testing::TempDir;

// About 209 kB of numbered lines (208890 bytes): large enough to span many buffers, and with each
// line different, so a lost or repeated block shows up in the comparison.
std::string big_text() {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// A source tree with a program, a plain file and a nested folder.
void make_source_tree(const fs::path& root) {
  // The three modes differ on purpose: executable, ordinary and read-only. expect_source_tree
  // repeats these names, contents and modes, so the two functions must change together.
  write_file(root / "tool", "#!/bin/sh\necho tool\n", 0755);
  write_file(root / "data" / "big.txt", big_text(), 0644);
  write_file(root / "data" / "deep" / "read-only.txt", "ro", 0444);
}

// The label names the archive in each failure message, since the same checks run once for every
// archive. All checks are EXPECT, so one mismatch does not hide the others.
void expect_source_tree(const fs::path& root, const std::string& label) {
  EXPECT_EQ(read_file(root / "tool"), "#!/bin/sh\necho tool\n") << label;
  EXPECT_EQ(mode_of(root / "tool"), 0755u) << label;
  EXPECT_EQ(read_file(root / "data" / "big.txt"), big_text()) << label;
  EXPECT_EQ(mode_of(root / "data" / "big.txt"), 0644u) << label;
  EXPECT_EQ(read_file(root / "data" / "deep" / "read-only.txt"), "ro") << label;
  EXPECT_EQ(mode_of(root / "data" / "deep" / "read-only.txt"), 0444u) << label;
}

TEST(Unpack, ArchivesFromRealToolsUnpackByteExactWithModes) {
  TempDir work;
  make_source_tree(work / "src");
  const fs::path src = work / "src";
  struct Made {
    std::string label;
    fs::path archive;
  };
  // The entries are addressed by index below, archives[0] to archives[4], so their order has to
  // match the commands that create them.
  std::vector<Made> archives = {{"zip deflate", work / "deflate.zip"},
                                {"zip stored", work / "stored.zip"},
                                {"zip bzip2", work / "bzip2.zip"},
                                {"7zz deflate", work / "7z-deflate.zip"},
                                {"python zstd", work / "zstd.zip"}};
  // Changing into the source folder first makes the stored names relative to it; the archives are
  // written beside src, not in it, so none of them packs itself or another.
  run_tool({"/bin/sh", "-c",
            "cd '" + src.string() + "' && zip -qr '" + archives[0].archive.string() + "' . && zip -qr0 '" +
                archives[1].archive.string() + "' . && zip -qr -Z bzip2 '" + archives[2].archive.string() + "' ."});
  run_tool(
      {"/bin/sh", "-c",
       "cd '" + src.string() + "' && 7zz a -tzip -mm=Deflate '" + archives[3].archive.string() + "' . >/dev/null"});
  // Repeats the tree of make_source_tree by hand. There is an entry for "data/" but none for
  // "data/deep/", so the unpacker has to create that folder from the file's path alone.
  write_zip(archives[4].archive, {{"tool", "#!/bin/sh\necho tool\n", 93, false, 0100755},
                                  {"data/", "", 0, false, 040755},
                                  {"data/big.txt", big_text(), 93, false, 0100644},
                                  {"data/deep/read-only.txt", "ro", 93, false, 0100444}});
  for (const auto& made : archives) {
    // 7-Zip tests each archive first, so a badly built fixture is reported as such and not as an
    // unpacking error.
    run_tool({"/usr/bin/7zz", "t", made.archive.string()});
    TempDir target;
    // An existing file of the same name is replaced.
    write_file(target / "tool", "old", 0644);
    auto unpacked = unpack_zip_file(made.archive, target.path());
    ASSERT_TRUE(unpacked) << made.label << ": " << unpacked.error().message;
    expect_source_tree(target.path(), made.label);
  }
}

// The byte 0x82 is an e with acute accent in code page 437, so the unflagged "caf\x82.txt" must
// appear on disk with the UTF-8 bytes c3 a9 in its place. The flagged names must keep their bytes
// unchanged. The last entry also sits in a folder that has no entry of its own.
TEST(Unpack, NamesAreUtf8WhenFlaggedElseCodePage437) {
  TempDir work, target;
  write_zip(work / "names.zip", {{"caf\x82.txt", "cp437", 8},
                                 {"\xc3\xa9t\xc3\xa9.txt", "utf8", 0, true},
                                 {"\xe6\x97\xa5\xe6\x9c\xac/\xe2\x82\xac", "euro", 12, true}});
  auto unpacked = unpack_zip_file(work / "names.zip", target.path());
  ASSERT_TRUE(unpacked) << unpacked.error().message;
  EXPECT_EQ(read_file(target / "caf\xc3\xa9.txt"), "cp437");
  EXPECT_EQ(read_file(target / "\xc3\xa9t\xc3\xa9.txt"), "utf8");
  EXPECT_EQ(read_file(target / "\xe6\x97\xa5\xe6\x9c\xac" / "\xe2\x82\xac"), "euro");
}

// The expected modes are those left by masking with 0755, with owner access added for folders. The
// file mode 0664 gives 0644, and 04755 and 01777 lose their special bits. For the folder "group",
// 0575 masked gives 0555, and adding 0700 makes it 0755; without owner write, "group/file" could
// not be created inside it.
TEST(Unpack, ModesAreMaskedSoNothingIsWritableByOthers) {
  TempDir work, target;
  write_zip(work / "modes.zip", {{"suid", "x", 0, false, 0104755},
                                 {"sticky", "y", 0, false, 0101777},
                                 {"open/", "", 0, false, 040777},
                                 {"open/tool", "z", 0, false, 0100777},
                                 {"group/", "", 0, false, 040575},
                                 {"group/file", "g", 0, false, 0100664}});
  ASSERT_TRUE(unpack_zip_file(work / "modes.zip", target.path()));
  EXPECT_EQ(mode_of(target / "suid"), 0755u);
  EXPECT_EQ(mode_of(target / "sticky"), 0755u);
  EXPECT_EQ(mode_of(target / "open"), 0755u);
  EXPECT_EQ(mode_of(target / "open" / "tool"), 0755u);
  EXPECT_EQ(mode_of(target / "group"), 0755u) << "the owner keeps full access to a folder";
  EXPECT_EQ(mode_of(target / "group" / "file"), 0644u);
}

// The cap is 1 << 20, or 1048576 bytes, against an entry of 4194304. The entry before it fits, so
// the final listing shows that "tools/first" and its folder are gone too.
TEST(Unpack, AnArchiveBeyondTheSizeCapFailsAndLeavesNothing) {
  TempDir work, target;
  // 4 MiB of zeros deflate to a few kilobytes.
  write_zip(work / "bomb.zip", {{"tools/first", "kept until the failure", 8},
                                {"tools/big", std::string(4 << 20, '\0'), 8},
                                {"after", "never written", 8}});
  write_file(target / "before.txt", "there before");
  auto unpacked = unpack_zip_file(work / "bomb.zip", target.path(), {.max_total_bytes = 1 << 20});
  ASSERT_FALSE(unpacked);
  EXPECT_EQ(unpacked.error().message, "the unpacked files would be larger than 1048576 bytes");
  EXPECT_EQ(tree(target.path()), std::vector<std::string>{"before.txt"});
  // The same archive passes under a cap of 5242880 bytes, which shows that the size alone caused
  // the refusal above.
  EXPECT_TRUE(unpack_zip_file(work / "bomb.zip", target.path(), {.max_total_bytes = 5 << 20}));
}

// Each refused archive is unpacked into outer/target; afterwards outer holds nothing new
// and no temporary file is left behind.
TEST(Unpack, RefusalsWriteNothingOutsideTheTarget) {
  // The archives live in work, apart from the folders that are unpacked into, so listing those
  // folders never picks up a fixture.
  TempDir work;
  const fs::path src = work / "src";
  write_file(src / "payload.txt", big_text());
  // These three come from 7-Zip because the Python writer has neither encryption nor LZMA. Their
  // file names are the labels used in the loop below plus ".zip".
  run_tool({"/bin/sh", "-c",
            "cd '" + src.string() + "' && 7zz a -tzip -pSECRET -mem=ZipCrypto '" + (work / "zipcrypto.zip").string() +
                "' . >/dev/null && 7zz a -tzip -pSECRET -mem=AES256 '" + (work / "aes.zip").string() +
                "' . >/dev/null && 7zz a -tzip -mm=LZMA '" + (work / "lzma.zip").string() + "' . >/dev/null"});
  // The label doubles as the archive's file name, so it has to be unique in the table and free of
  // slashes.
  struct Hostile {
    const char* label;
    std::vector<ZipEntry> entries;
  };
  // For link entries the data is the link's target, and the mode 0120777 marks the entry as a
  // link. In "symlink entry" the second name would pass through the link just made and land one
  // level up. The CRC cases flip a single bit of the stored value, leaving the data itself intact.
  // Some cases put a good entry first, so there may be something to take away again.
  const std::vector<Hostile> hostile = {
      {"dot-dot", {{"ok.txt", "fine"}, {"../escaped.txt", "bad"}}},
      {"nested dot-dot", {{"sub/../../escaped.txt", "bad"}}},
      {"absolute", {{"/tmp/kestrafin-absolute-escape.txt", "bad"}}},
      {"backslash", {{"..\\escaped.txt", "bad"}}},
      {"drive letter", {{"C:/escaped.txt", "bad"}}},
      {"symlink entry", {{"link", "..", 0, false, 0120777}, {"link/escaped.txt", "bad"}}},
      {"symlink to file", {{"passwd", "/etc/passwd", 0, false, 0120777}}},
      {"bad crc", {{"first.txt", "kept"}, {"bad.txt", big_text(), 8, false, 0100644, 0x1}}},
      {"bad crc zstd", {{"bad.txt", big_text(), 93, false, 0100644, 0x100}}},
  };
  for (const auto& h : hostile) write_zip(work / (std::string(h.label) + ".zip"), h.entries);
  write_file(work / "not-a-zip.zip", "this is not an archive");

  std::vector<std::string> labels = {"zipcrypto", "aes", "lzma", "not-a-zip"};
  for (const auto& h : hostile) labels.push_back(h.label);
  for (const auto& label : labels) {
    // Each archive gets a fresh outer folder, so a file that escapes is blamed on the right label
    // and cannot disturb the next case.
    TempDir outer;
    fs::create_directory(outer / "target");
    write_file(outer / "target" / "before.txt", "there before");
    // EXPECT rather than ASSERT lets the remaining archives run after one is wrongly accepted.
    EXPECT_FALSE(unpack_zip_file(work / (label + ".zip"), outer / "target")) << label;
    // A failed unpack takes away what it wrote; what was there stays.
    EXPECT_EQ(tree(outer / "target"), std::vector<std::string>{"before.txt"}) << label;
    // Listing outer as well as target is what catches an escape by "..": a file written one level
    // up would appear as "escaped.txt", without the "target" prefix.
    for (const auto& path : tree(outer.path())) {
      EXPECT_TRUE(path.starts_with("target")) << label << ": " << path;
      EXPECT_EQ(path.find("kestrafin-unpack"), std::string::npos) << label << ": " << path;
      EXPECT_NE(path, "target/bad.txt") << label;
    }
  }
  // An absolute name would land outside every temporary folder, where the listings above cannot
  // see it, so it is looked for directly.
  EXPECT_FALSE(fs::exists("/tmp/kestrafin-absolute-escape.txt"));
}

// Two cases with different outcomes: a link used as a folder on the way to an entry makes the
// unpack fail, while a link in the entry's own final place gives way to a regular file.
TEST(Unpack, ExistingLinksOnTheWayAreRefused) {
  TempDir outer, work;
  fs::create_directories(outer / "target");
  fs::create_directories(outer / "elsewhere");
  fs::create_directory_symlink(outer / "elsewhere", outer / "target" / "linked");
  write_zip(work / "through-link.zip", {{"linked/escaped.txt", "bad"}});
  EXPECT_FALSE(unpack_zip_file(work / "through-link.zip", outer / "target"));
  EXPECT_TRUE(fs::is_empty(outer / "elsewhere"));

  // A link in the place of a file is replaced itself; what it points to is untouched.
  write_file(outer / "elsewhere" / "victim.txt", "victim");
  fs::create_symlink(outer / "elsewhere" / "victim.txt", outer / "target" / "tool");
  write_zip(work / "tool.zip", {{"tool", "new tool", 0, false, 0100755}});
  ASSERT_TRUE(unpack_zip_file(work / "tool.zip", outer / "target"));
  // The victim is read first to show that the write did not follow the link. mode_of and
  // is_symlink-style checks on the link alone would not reveal that.
  EXPECT_EQ(read_file(outer / "elsewhere" / "victim.txt"), "victim");
  EXPECT_FALSE(fs::is_symlink(outer / "target" / "tool"));
  EXPECT_EQ(read_file(outer / "target" / "tool"), "new tool");
}

// Only a whole ".." component is refused, so "a..b" passes, while "a/.." fails even though it
// would stay inside the target. Empty and "." components are harmless within a name, but a wholly
// empty name is refused. A colon counts as a drive only after a single leading letter: "c:x" fails
// and "ok:name" passes.
TEST(Unpack, EntryNameRules) {
  // clang-format off
  const std::pair<const char*, bool> cases[] = {
      {"a/b/c.txt", true},
      {"./a//b/", true},
      {"a..b", true},
      {"..", false},
      {"a/../b", false},
      {"/etc/x", false},
      {"a\\b", false},
      {"c:x", false},
      {"Z:/x", false},
      {"", false},
      {"ok:name", true},
      {".hidden", true},
      {"a/./b", true},
      {"../", false},
      {"a/..", false},
  };
  // clang-format on
  for (const auto& [name, allowed] : cases) EXPECT_EQ(safe_entry_components(name).has_value(), allowed) << name;
}

}  // namespace
}  // namespace kestrafin::account
