// The project file tree over real folders: order, file types, filters, hidden and reserved
// folders, expansion, names that are not UTF-8 and links that lead back up the tree.

#include "project/file_tree.hpp"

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

// Missing parent folders are made on the way, so one call can build a whole branch of a fixture.
void touch(const fs::path& path, const std::string& content = "") {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << content;
}

// The defaults list no reserved folders, hide nothing and expand nothing. Entries in extra are
// written last and replace the default of the same key, so a test names just what it changes.
Json tree_args(const fs::path& dir, Json file_types, Json extra = Json::object()) {
  Json args = {{"dirPath", dir.string()},
               {"fileTypes", std::move(file_types)},
               {"expandPreferences", Json::array()},
               {"allowAllFiles", false},
               {"hideEmptyDir", false},
               {"expandAll", false}};
  for (auto& [key, value] : extra.items()) args[key] = value;
  return args;
}

Json get_tree(TestApp& test, const Json& args) {
  auto result = test.call("get_file_tree", args);
  // ASSERT_TRUE returns without a value and so cannot be used in a function that returns Json.
  // After a failed call the test goes on with whatever value the result holds.
  EXPECT_TRUE(result.ok) << result.error;
  return result.value;
}

// Names keep the reply's order, so comparing them with a list also checks the sorting.
std::vector<std::string> link_names(const Json& node) {
  std::vector<std::string> names;
  for (const auto& link : node["links"]) names.push_back(link["name"].get<std::string>());
  return names;
}

// The result refers into node, which must outlive it. Callers keep the tree in a variable, or copy
// the child at once when the tree is a temporary.
const Json& child(const Json& node, const std::string& name) {
  for (const auto& link : node["links"]) {
    if (link["name"] == name) return link;
  }
  // Static, so that the returned reference stays valid when no entry has the name.
  static const Json missing;
  ADD_FAILURE() << "no entry " << name << " in " << node["path"];
  return missing;
}

TEST(FileTree, RecordsFoldersFirstInLowerCasedOrder) {
  TestApp test;
  TempDir dir;
  fs::create_directories(dir / "b");
  fs::create_directories(dir / "A");
  touch(dir / "c.txt");
  touch(dir / "B.txt");
  touch(dir / "A" / "x.web.tc.zelt");

  // The trailing slash is given on purpose: children must be joined as root + "A", with a single
  // separator.
  const std::string root = dir.path().string() + "/";  // no second separator is added
  Json tree = get_tree(test, tree_args(root, Json::object()));
  // Sorting all names by raw bytes would put B.txt before b, since 0x42 is below 0x62.
  EXPECT_EQ(link_names(tree), (std::vector<std::string>{"A", "b", "B.txt", "c.txt"}));

  const Json& folder = child(tree, "A");
  const std::string folder_path = root + "A";
  Json expected_file = {{"name", "x.web.tc.zelt"},
                        {"path", folder_path + "/x.web.tc.zelt"},
                        {"key", folder_path + "/x.web.tc.zelt"},
                        {"links", Json::array()},
                        {"type", ""},
                        {"isExpanded", false}};
  Json expected_folder = {{"name", "A"},        {"path", folder_path},
                          {"key", folder_path}, {"links", Json::array({expected_file})},
                          {"type", "DIR"},      {"isExpanded", false}};
  EXPECT_EQ(folder.dump(), expected_folder.dump());  // keys in this exact order
  // The name is the last part of the path without the slash, while the key repeats the request's
  // text with it.
  EXPECT_EQ(tree["name"], dir.path().filename().string());
  EXPECT_EQ(tree["key"], root);
}

TEST(FileTree, SortsByFullUnicodeLowerCase) {
  EXPECT_EQ(lower_case("ÀBC"), "àbc");
  EXPECT_EQ(lower_case("ΟΔΟΣ"), "οδος");    // final sigma takes its word-final form
  EXPECT_EQ(lower_case("İ"), "i\xCC\x87");  // full mapping, not the simple one
  // Just the name (first field) and the type (fifth) differ between these records; "DIR" is what
  // marks a folder.
  FileNode upper{"Éclair", "", "", {}, "", false};
  FileNode plain{"zebra", "", "", {}, "", false};
  FileNode folder{"zz", "", "", {}, "DIR", false};
  EXPECT_TRUE(compare_file_nodes(plain, upper));  // "z" < "é" as UTF-8 bytes
  // The folder goes first although "zz" sorts after "zebra", so the kind is compared before the
  // name.
  EXPECT_TRUE(compare_file_nodes(folder, plain));
  EXPECT_FALSE(compare_file_nodes(plain, folder));
  FileNode prefix{"éCLAIR", "", "", {}, "", false};
  // Equal names must compare false both ways, as the standard sorts require. Such ties are then
  // left to the order in which the folder listed them.
  EXPECT_FALSE(compare_file_nodes(upper, prefix));  // equal once lower-cased
  EXPECT_FALSE(compare_file_nodes(prefix, upper));
}

TEST(FileTree, FileTypesListAndTypeFiles) {
  TestApp test;
  TempDir dir;
  for (const char* name : {"login.web.tc.zelt", "Login.WEB.TC.ZELT", "plain.tc.zelt", "urls.const.zelt", "notes.md"}) {
    touch(dir / "test" / name);
  }
  // The map's order must not matter: the longest fitting suffix wins, then the type name.
  Json types = {{"DIR", ""},
                {"TEST_CASE", ".tc.zelt"},
                {"WEB_TEST_CASE", ".web.tc.zelt"},
                {"URL_CONSTANTS", ".const.zelt"},
                {"CONSTANTS", ".const.zelt"}};
  // A copy, because the tree returned by get_tree is gone at the end of this statement.
  Json folder = child(get_tree(test, tree_args(dir.path(), types)), "test");
  EXPECT_EQ(link_names(folder),
            (std::vector<std::string>{"login.web.tc.zelt", "Login.WEB.TC.ZELT", "plain.tc.zelt", "urls.const.zelt"}));
  // This name also ends in ".tc.zelt"; the 12 characters of ".web.tc.zelt" beat those 8.
  EXPECT_EQ(child(folder, "login.web.tc.zelt")["type"], "WEB_TEST_CASE");
  EXPECT_EQ(child(folder, "Login.WEB.TC.ZELT")["type"], "");  // listed without case, typed with it
  EXPECT_EQ(child(folder, "plain.tc.zelt")["type"], "TEST_CASE");
  // Both constant types have the same suffix, so length cannot decide and the name that sorts
  // first wins: "C" comes before "U".
  EXPECT_EQ(child(folder, "urls.const.zelt")["type"], "CONSTANTS");

  Json all = child(get_tree(test, tree_args(dir.path(), Json::object())), "test");
  // An empty map means no filter, so notes.md is listed too, and with no types to choose from
  // every file's type stays empty.
  EXPECT_EQ(all["links"].size(), 5u);
  for (const auto& file : all["links"]) EXPECT_EQ(file["type"], "");

  // A map with nothing but DIR is not the same as an empty one: it lists folders and leaves out
  // all files.
  Json folders_only = get_tree(test, tree_args(dir.path(), {{"DIR", ""}}));
  EXPECT_EQ(link_names(folders_only), std::vector<std::string>{"test"});
  EXPECT_TRUE(child(folders_only, "test")["links"].empty());
}

TEST(FileTree, FileTypeNeverFolderAndDeterministic) {
  std::vector<std::pair<std::string, std::string>> types = {{"DIR", ""}, {"URL_CONSTANTS", ".const.zelt"}};
  // Every path ends in DIR's empty suffix, so without an exception for that entry this file would
  // be typed as a folder.
  EXPECT_EQ(file_type_of("a/notes.md", types), "");
  EXPECT_EQ(file_type_of("a/x.const.zelt", types), "URL_CONSTANTS");
  types.push_back({"CONSTANTS", ".const.zelt"});
  // The newly added entry wins from the last place, and wins again from the first after the
  // reversal, so the position in the list does not decide.
  EXPECT_EQ(file_type_of("a/x.const.zelt", types), "CONSTANTS");
  std::reverse(types.begin(), types.end());
  EXPECT_EQ(file_type_of("a/x.const.zelt", types), "CONSTANTS");
}

TEST(FileTree, MissingOrFileDirPathGivesEmptyFolderRecord) {
  TestApp test;
  TempDir dir;
  touch(dir / "file.txt");
  // A path that is missing and one that names a file are answered alike: a successful call with a
  // folder record that holds no links.
  for (const fs::path& path : {dir / "missing", dir / "file.txt"}) {
    Json tree = get_tree(test, tree_args(path, Json::object()));
    EXPECT_EQ(tree["type"], "DIR");
    EXPECT_EQ(tree["key"], path.string());
    EXPECT_TRUE(tree["links"].empty());
    Json hidden = get_tree(test, tree_args(path, Json::object(), {{"hideEmptyDir", true}}));
    // With empty folders hidden the root itself cannot be dropped from the reply, so this key in
    // place of its path says that nothing was listed.
    EXPECT_EQ(hidden["key"], "__RMQ__EMPTY__");
  }
}

TEST(FileTree, HideEmptyDirDropsFoldersWithNothingListable) {
  TestApp test;
  TempDir dir;
  // Two levels, so that hiding has to work from the bottom up: inner lists nothing, and outer is
  // empty just because inner was dropped.
  fs::create_directories(dir / "outer" / "inner");
  touch(dir / "outer" / "inner" / "notes.md");  // not of a listed type
  touch(dir / "kept" / "a.page.zelt");
  Json types = {{"PAGE", ".page.zelt"}};

  Json hidden = get_tree(test, tree_args(dir.path(), types, {{"hideEmptyDir", true}}));
  EXPECT_EQ(link_names(hidden), std::vector<std::string>{"kept"});
  EXPECT_EQ(child(hidden, "kept")["key"], (dir / "kept").string());

  // Without hiding, the same folders appear with their real paths as keys and inner has no links,
  // so the filter removed notes.md but not its folder.
  Json shown = get_tree(test, tree_args(dir.path(), types));
  const Json& outer = child(shown, "outer");
  EXPECT_EQ(outer["key"], (dir / "outer").string());
  EXPECT_EQ(child(outer, "inner")["key"], (dir / "outer" / "inner").string());
  EXPECT_TRUE(child(outer, "inner")["links"].empty());
}

// The full tree with every folder that lists nothing dropped, as hiding empty folders gives.
Json pruned(Json folder, bool is_root) {
  // Children are pruned before their parent is judged, so a chain of folders with no listed file
  // disappears as a whole. Kept entries stay in their order.
  Json kept = Json::array();
  for (auto& link : folder["links"]) {
    if (link["type"] != "DIR") {
      kept.push_back(std::move(link));
    } else if (Json inner = pruned(std::move(link), false); !inner["links"].empty()) {
      kept.push_back(std::move(inner));
    }
  }
  // Just the root gets this key, because any other folder that ends up empty is dropped by its
  // parent's loop.
  if (is_root && kept.empty()) folder["key"] = "__RMQ__EMPTY__";
  folder["links"] = std::move(kept);
  return folder;
}

// A tree whose text is many times the buffer the reply is written through, so hidden
// folders are taken back across its hand-overs: long runs of empty folders (more text than
// the buffer), deep empty chains, listed files at the bottom of chains and between them.
TEST(FileTree, HiddenEmptyFoldersOnALargeTreeAreTheFullTreePruned) {
  TestApp test;
  TempDir dir;
  for (int i = 0; i < 60; ++i) {
    const fs::path group = dir / ("group" + std::to_string(i));
    // Each of the five shapes is built 12 times. Shape 0 has no listed file, so 60 - 12 = 48
    // groups survive hiding.
    switch (i % 5) {
      case 0:
        // Nothing but folders, four levels below the group: the whole chain has to go.
        fs::create_directories(group / "a" / "b" / "c" / "d");
        break;
      case 1:
        // The listed file keeps all its parent folders, while the empty folder beside "c" must go
        // without harming them.
        touch(group / "a" / "b" / "c" / ("deep" + std::to_string(i) + ".page.zelt"));
        fs::create_directories(group / "a" / "b" / "empty");
        break;
      case 2:
        // Folders sort before files, so zz_empty has to be removed ahead of twelve files that
        // stay.
        for (int f = 0; f < 12; ++f) touch(group / ("file" + std::to_string(f) + ".page.zelt"));
        fs::create_directories(group / "zz_empty");
        break;
      case 3:
        // README has no listed type and does not keep the group; the file two folders down does.
        touch(group / "README");
        touch(group / "x" / "y" / "found.page.zelt");
        break;
      default:
        // Group 4 gets 700 empty folders and the others 20. The listed file sorts after them, so
        // the group must stay although a long run before the file is taken back.
        for (int e = 0; e < (i == 4 ? 700 : 20); ++e) fs::create_directories(group / ("empty" + std::to_string(e)));
        touch(group / "zz_last.page.zelt");
    }
  }
  // As a child this folder must vanish with all its 500 entries; further down it serves as the
  // root of a tree that lists nothing.
  for (int e = 0; e < 500; ++e) fs::create_directories(dir / "zz_nothing" / ("empty" + std::to_string(e)));
  const Json types = {{"PAGE", ".page.zelt"}};

  auto full = test.call("get_file_tree", tree_args(dir.path(), types));
  auto hidden = test.call("get_file_tree", tree_args(dir.path(), types, {{"hideEmptyDir", true}}));
  ASSERT_TRUE(full.ok && hidden.ok) << full.error << hidden.error;
  // Guards the fixture's size: a smaller tree might fit the buffer, and the comparison below would
  // then pass without testing the hand-overs.
  ASSERT_GT(full.value.dump().size(), 256'000u);
  EXPECT_EQ(hidden.value, pruned(full.value, true));
  EXPECT_EQ(hidden.value["links"].size(), 48u);  // groups 1 to 4 of each five

  // Only empty folders: everything is taken back, the root's key included.
  auto empty = test.call("get_file_tree", tree_args(dir / "zz_nothing", types, {{"hideEmptyDir", true}}));
  ASSERT_TRUE(empty.ok) << empty.error;
  EXPECT_EQ(empty.value["key"], "__RMQ__EMPTY__");
  EXPECT_TRUE(empty.value["links"].empty());
}

TEST(FileTree, ReservedFoldersAndLockFiles) {
  TestApp test;
  TempDir dir;
  for (const char* folder : {"snapshots", "__images_login", "__attachments_login", "qv__autoheal"}) {
    touch(dir / folder / "f.txt");
    // The same reserved names two levels down, to show that the rule holds below the root as well.
    touch(dir / "deep" / "er" / folder / "f.txt");
  }
  // Look-alikes that must stay visible: a longer name, another letter case, and the image prefix
  // without the underscore and text after it.
  for (const char* folder : {"snapshots_old", "Snapshots", "__images"}) touch(dir / folder / "f.txt");
  // The quotes belong to the lock prefix: "~$plain.docx" lacks them and is listed. The prefix
  // hides folders as well as files.
  touch(dir / "'~$'lock.docx");
  touch(dir / "~$plain.docx");
  touch(dir / "'~$'folder" / "f.txt");

  Json tree = get_tree(test, tree_args(dir.path(), Json::object()));
  EXPECT_EQ(link_names(tree),
            (std::vector<std::string>{"__images", "deep", "Snapshots", "snapshots_old", "~$plain.docx"}));
  // "er" holds nothing but reserved folders. It is still listed, because hiding empty folders is
  // off here.
  EXPECT_TRUE(child(child(tree, "deep"), "er")["links"].empty());

  // allowAllFiles brings the reserved folders back, at depth too, but not the two entries with the
  // lock prefix: four reserved folders, three look-alikes, deep and ~$plain.docx make 9.
  Json all = get_tree(test, tree_args(dir.path(), Json::object(), {{"allowAllFiles", true}}));
  auto names = link_names(all);
  // Stops the test on a shorter list, where the indexes 5 and 6 below might not exist.
  ASSERT_EQ(names.size(), 9u);
  std::swap(names[5], names[6]);  // "snapshots" and "Snapshots" tie and keep the folder's own order
  auto other = link_names(all);
  const std::vector<std::string> expected = {"__attachments_login", "__images",  "__images_login", "deep",
                                             "qv__autoheal",        "snapshots", "Snapshots",      "snapshots_old",
                                             "~$plain.docx"};
  EXPECT_TRUE(names == expected || other == expected) << ::testing::PrintToString(other);
  EXPECT_EQ(link_names(child(all, "snapshots")), std::vector<std::string>{"f.txt"});
  EXPECT_EQ(child(child(all, "deep"), "er")["links"].size(), 4u);
}

TEST(FileTree, ExpandPreferencesMatchExactPathText) {
  TestApp test;
  TempDir dir;
  fs::create_directories(dir / "Open" / "sub");
  fs::create_directories(dir / "closed");
  const std::string open = (dir / "Open").string();
  // Only the first entry is the exact text of a folder's path. The second differs in letter case,
  // and the third has a doubled slash, which would lead to the same folder on disk but is other
  // text.
  Json prefs = Json::array({open, (dir / "CLOSED").string(), dir.path().string() + "//closed"});

  Json tree = get_tree(test, tree_args(dir.path(), Json::object(), {{"expandPreferences", prefs}}));
  EXPECT_TRUE(child(tree, "Open")["isExpanded"]);
  EXPECT_FALSE(child(tree, "closed")["isExpanded"]);
  // Expansion is not handed down: "sub" stays closed inside an open parent because its own path is
  // not in the list.
  EXPECT_FALSE(child(child(tree, "Open"), "sub")["isExpanded"]);
  EXPECT_FALSE(tree["isExpanded"]);

  Json expanded = get_tree(test, tree_args(dir.path(), Json::object(), {{"expandAll", true}}));
  // expandAll covers the root and nested folders, without any preferences given.
  EXPECT_TRUE(expanded["isExpanded"]);
  EXPECT_TRUE(child(child(expanded, "Open"), "sub")["isExpanded"]);
}

TEST(FileTree, NamesThatAreNotUtf8AreShownLossy) {
  TestApp test;
  TempDir dir;
  const std::string bad_folder = "caf\xE9";
  // The file's name is valid, but its full path contains the folder's bad byte, which matters for
  // the suffix filter below.
  touch(dir.path() / bad_folder / "in.page.zelt");
  touch(dir.path() / "bad\xFF.page.zelt");
  touch(dir / "good.page.zelt");

  Json all = get_tree(test, tree_args(dir.path(), Json::object()));
  // Each bad byte is shown as one U+FFFD, in the names as in the paths.
  EXPECT_EQ(link_names(all), (std::vector<std::string>{"caf\uFFFD", "bad\uFFFD.page.zelt", "good.page.zelt"}));
  const Json& folder = child(all, "caf\uFFFD");
  EXPECT_EQ(folder["path"], (dir / "caf\uFFFD").string());
  // Finding this file proves that the folder was opened by its real bytes; the path shown for it
  // does not exist on disk.
  EXPECT_EQ(link_names(folder), std::vector<std::string>{"in.page.zelt"});

  // A path that is not UTF-8 passes no suffix test.
  Json typed = get_tree(test, tree_args(dir.path(), {{"PAGE", ".page.zelt"}}));
  // Folders need no suffix, so the badly named one is still listed, while the badly named file is
  // gone although it ends in ".page.zelt".
  EXPECT_EQ(link_names(typed), (std::vector<std::string>{"caf\uFFFD", "good.page.zelt"}));
  // The test looks at the whole path, so even the well-named file inside is left out.
  EXPECT_TRUE(child(typed, "caf\uFFFD")["links"].empty());
}

TEST(FileTree, LinksAreFollowedButNeverBackIntoTheWalk) {
  TestApp test;
  TempDir dir;
  touch(dir / "a" / "b" / "f.txt");
  touch(dir / "other" / "g.txt");
  fs::create_directory_symlink(dir / "a", dir / "a" / "b" / "up");  // loop back to an ancestor
  fs::create_directory_symlink(dir.path(), dir / "a" / "root");     // loop to the root
  fs::create_directory_symlink(dir / "other", dir / "a" / "side");  // no loop: listed in full
  fs::create_symlink(dir / "gone", dir / "a" / "dangling.txt");

  Json tree = get_tree(test, tree_args(dir.path(), Json::object()));
  const Json& a = child(tree, "a");
  // Links to folders are grouped and sorted with the folders. The dangling link cannot be resolved
  // to a folder, so it is listed among the files.
  EXPECT_EQ(link_names(a), (std::vector<std::string>{"b", "root", "side", "dangling.txt"}));
  // A link that would lead back into the walk stays visible as a folder without links, which is
  // what ends the recursion.
  EXPECT_TRUE(child(a, "root")["links"].empty());
  EXPECT_EQ(child(a, "root")["type"], "DIR");
  EXPECT_EQ(link_names(child(a, "side")), std::vector<std::string>{"g.txt"});
  const Json& up = child(child(a, "b"), "up");
  EXPECT_TRUE(up["links"].empty());

  // The loop link "root" has no links and so is hidden like an empty folder; "b" stays because of
  // f.txt, and the dangling link stays because it counts as a file.
  Json hidden = get_tree(test, tree_args(dir.path(), Json::object(), {{"hideEmptyDir", true}}));
  EXPECT_EQ(link_names(child(hidden, "a")), (std::vector<std::string>{"b", "side", "dangling.txt"}));
}

TEST(FileTree, UnreadableFolderIsListedEmpty) {
  // Needed before the tree is read: with root's override the locked folder would open and f.txt
  // would be listed.
  kestrafin::testing::WithoutFileAccessOverride permissions_bind;
  TestApp test;
  TempDir dir;
  touch(dir / "locked" / "f.txt");
  fs::permissions(dir / "locked", fs::perms::none);
  // The call still succeeds, as get_tree checks, so one folder that cannot be opened does not cost
  // the rest of the tree.
  Json tree = get_tree(test, tree_args(dir.path(), Json::object(), {{"hideEmptyDir", false}}));
  EXPECT_TRUE(child(tree, "locked")["links"].empty());
  // Gives access back so that the folder can be emptied and removed after the test.
  fs::permissions(dir / "locked", fs::perms::owner_all);
}

}  // namespace
}  // namespace kestrafin::project
