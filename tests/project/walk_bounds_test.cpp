// Walks over hostile project folders: links to the whole machine, to virtual file
// systems and fanning out into the same folders again keep the file tree, the search in
// files and the page scan within bounds.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "project/file_tree.hpp"
#include "support/test_app.hpp"

namespace kestrafin::project {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TestApp;

// Creates the parent folders first, because an ofstream cannot. The temporary stream closes at the
// end of its statement, so the content is complete before a test starts walking.
void touch(const fs::path& path, const std::string& content = "") {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << content;
}

Json tree_args(const fs::path& dir) {
  return {{"dirPath", dir.string()}, {"fileTypes", Json::object()}, {"expandPreferences", Json::array()},
          {"allowAllFiles", false},  {"hideEmptyDir", false},       {"expandAll", false}};
}

// Counts what lies below the node, not the node itself: a leaf gives 0 and a folder with two
// leaves gives 2. The recursion reads "links" on each node it meets, so entries for files need
// that member as much as folders do.
std::size_t count_entries(const Json& node) {
  std::size_t count = 0;
  for (const auto& link : node["links"]) count += 1 + count_entries(link);
  return count;
}

// Looks at direct children only and returns a pointer into the given tree, which must therefore
// outlive the result. A null pointer lets a test tell an absent child from one that is listed but
// empty.
const Json* find_child(const Json& node, const std::string& name) {
  for (const auto& link : node["links"]) {
    if (link["name"] == name) return &link;
  }
  return nullptr;
}

TEST(WalkBounds, LinkToTheWholeMachineStaysWithinTheLinkBudget) {
  TestApp test;
  TempDir dir;
  touch(dir / "project" / "cases" / "login.web.tc.zelt", "Login > doLogin\n");
  fs::create_directory_symlink("/", dir / "project" / "everything");

  auto tree = test.call("get_file_tree", tree_args(dir / "project"));
  ASSERT_TRUE(tree.ok) << tree.error;
  const Json* everything = find_child(tree.value, "everything");
  ASSERT_NE(everything, nullptr);
  // The limit comes from a default-made Budget, so the check follows when that default changes.
  // The count covers everything below the link but not the link's own entry.
  EXPECT_LE(count_entries(*everything), WalkGuard::Budget{}.linked_entries);
  for (const char* virtual_folder : {"proc", "sys", "dev"}) {
    const Json* folder = find_child(*everything, virtual_folder);
    // The folder may be missing from the listing, for instance when the link budget runs out
    // before it, so absence passes and only a folder with contents fails.
    if (folder != nullptr) {
      EXPECT_TRUE((*folder)["links"].empty()) << virtual_folder;
    }
  }
  // The project's own files are all there, whatever the link cost.
  const Json* cases = find_child(tree.value, "cases");
  ASSERT_NE(cases, nullptr);
  EXPECT_EQ((*cases)["links"].size(), 1u);

  // With empty text and no content matching, the search lists files by name alone, which makes the
  // size of its result a measure of how far the walk went.
  Json listing = {{"text", ""},
                  {"basePath", (dir / "project").string()},
                  {"fileExtensions", Json::array()},
                  {"matchContent", false}};
  auto found = test.call("search_text_in_files", listing);
  ASSERT_TRUE(found.ok) << found.error;
  // The one above the budget is for the project's own login file, which is reached without a link.
  EXPECT_LE(found.value.size(), WalkGuard::Budget{}.linked_entries + 1);
  const Json own_file = (dir / "project" / "cases" / "login.web.tc.zelt").string();
  EXPECT_NE(std::find(found.value.begin(), found.value.end(), own_file), found.value.end());

  // The page folder and its link are added only now, so the two walks above met a single link to
  // the root.
  fs::create_directories(dir / "project" / "page");
  fs::create_directory_symlink("/", dir / "project" / "page" / "everything");
  auto candidates = test.call("get_candidate_fns", {{"projPath", (dir / "project").string()},
                                                    {"testSteps", {"click"}},
                                                    {"syntaxPatterns", {{"click", "^click$"}}},
                                                    {"testCaseType", "web"}});
  ASSERT_TRUE(candidates.ok) << candidates.error;
  EXPECT_EQ(candidates.value, Json::array());
}

TEST(WalkBounds, VirtualFileSystemsAreNeverRead) {
  TestApp test;
  TempDir dir;
  touch(dir / "project" / "mine.txt", "pid\n");
  // One link leads to the top of a virtual file system and the other to a folder inside one, so
  // both depths are covered.
  fs::create_directory_symlink("/proc", dir / "project" / "proc_link");
  fs::create_directory_symlink("/sys/kernel", dir / "project" / "sys_link");

  auto tree = test.call("get_file_tree", tree_args(dir / "project"));
  ASSERT_TRUE(tree.ok) << tree.error;
  // The links themselves must still be listed; it is only their contents that stay out.
  EXPECT_TRUE((*find_child(tree.value, "proc_link"))["links"].empty());
  EXPECT_TRUE((*find_child(tree.value, "sys_link"))["links"].empty());

  // The text also occurs all over /proc, for example in the NSpid line of a status file. A result
  // that equals the one project file therefore shows that neither link was searched.
  Json content = {{"text", "pid"},
                  {"basePath", (dir / "project").string()},
                  {"fileExtensions", Json::array()},
                  {"matchContent", true}};
  auto found = test.call("search_text_in_files", content);
  ASSERT_TRUE(found.ok) << found.error;
  EXPECT_EQ(found.value, Json::array({(dir / "project" / "mine.txt").string()}));
}

// Every level holds two links to the next: without a bound the walk would list 2^20
// copies of the last folder.
TEST(WalkBounds, LinksFanningOutIntoOneFolderAreWalkedOnce) {
  TestApp test;
  TempDir dir;
  constexpr int levels = 20;
  for (int level = 0; level < levels; ++level) {
    const fs::path folder = dir / ("level" + std::to_string(level));
    touch(folder / "file.txt");
    if (level + 1 < levels) {
      // These links are made before their target, which the next round creates; a symbolic link
      // may dangle until then. The last level gets a file but no links, which ends the chain.
      for (const char* name : {"left", "right"})
        fs::create_directory_symlink(dir / ("level" + std::to_string(level + 1)), folder / name);
    }
  }
  // The expected count is 3 * 19 + 1 = 58: a file and two links on each of the first 19 levels,
  // and the file alone on the last.
  auto tree = test.call("get_file_tree", tree_args(dir / "level0"));
  ASSERT_TRUE(tree.ok) << tree.error;
  // Each folder is listed in full once through a link; a second link to it stays empty.
  EXPECT_EQ(count_entries(tree.value), static_cast<std::size_t>(3 * (levels - 1) + 1));
  // The link on the left is expected to take the full listing, so this one, though it names the
  // same folder, is present and empty.
  const Json* right = find_child(tree.value, "right");
  ASSERT_NE(right, nullptr);
  EXPECT_TRUE((*right)["links"].empty());

  auto found = test.call("search_text_in_files", {{"text", ""},
                                                  {"basePath", (dir / "level0").string()},
                                                  {"fileExtensions", Json::array()},
                                                  {"matchContent", false}});
  ASSERT_TRUE(found.ok) << found.error;
  // One file.txt per level, 20 in all: a file that can be reached through both links is reported
  // once.
  EXPECT_EQ(found.value.size(), static_cast<std::size_t>(levels));
}

TEST(WalkBounds, EntryBudgetCutsTheTree) {
  TempDir dir;
  for (int i = 0; i < 30; ++i) touch(dir / ("f" + std::to_string(i) + ".txt"));
  FileTreeOptions options;
  // The tree is built directly here because the command arguments used above carry no budget. With
  // 30 plain files and no links, it is the general entry limit that cuts the list at 10, not the
  // one for linked entries.
  options.budget.entries = 10;
  Json tree = Json::parse(file_tree_json(dir.path().string(), options));
  EXPECT_EQ(tree["links"].size(), 10u);
}

}  // namespace
}  // namespace kestrafin::project
