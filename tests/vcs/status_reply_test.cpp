// get_repo_status's reply text, byte for byte, on a working copy holding every state the
// list reports, against the reply recorded in tests/vcs/golden. Set
// KESTRAFIN_RECORD_REPLIES=1 to record it again.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "local_git_fixture.hpp"

namespace kestrafin::testing {
namespace {

const fs::path golden_file = fs::path(KESTRAFIN_SOURCE_DIR) / "tests/vcs/golden/status_reply.txt";

// Staged, changed, both, new, untracked (also in folders many levels deep), deleted in
// either place, type changes, a mode change, a conflict, ignored files, names sorting
// around "/", names with non-ASCII letters and JSON escapes, and many top-level folders.
fs::path build_working_copy(GitFixture& git) {
  fs::path repo = git.init();
  git.commit_files(repo, {{"conflict.txt", "base\n"},
                          {"a.txt", "a\n"},
                          {"a/b.txt", "ab\n"},
                          {"a-b.txt", "a-b\n"},
                          {"a0/c.txt", "c\n"},
                          {"modified.txt", "m\n"},
                          {"staged.txt", "s\n"},
                          {"both.txt", "1\n"},
                          {"deleted.txt", "d\n"},
                          {"deleted_staged.txt", "d\n"},
                          {"to_link.txt", "l\n"},
                          {"to_link_staged.txt", "l\n"},
                          {"mode.sh", "echo\n"},
                          {"deep/one/two/three/file.txt", "3\n"},
                          {"\xC3\x9Cnic\xC3\xB6"
                           "de/\xC3\x9F.txt",
                           "u\n"},
                          {"quote\"back\\slash.txt", "q\n"},
                          {".gitignore", "*.log\nignored_dir/\n"}});
  for (int i = 0; i < 12; ++i) git.commit_files(repo, {{"top" + std::to_string(i) + "/f.txt", "t\n"}});
  git.git(repo, {"checkout", "-q", "-b", "other"});
  git.commit_files(repo, {{"conflict.txt", "theirs\n"}});
  git.git(repo, {"checkout", "-q", "main"});
  git.commit_files(repo, {{"conflict.txt", "ours\n"}});
  git.run_git(repo, {"merge", "other"});  // stops on the conflict

  git.write(repo / "modified.txt", "m2\n");
  git.write(repo / "a" / "b.txt", "ab2\n");
  git.write(repo / "staged.txt", "s2\n");
  git.git(repo, {"add", "staged.txt"});
  git.write(repo / "both.txt", "2\n");
  git.git(repo, {"add", "both.txt"});
  git.write(repo / "both.txt", "3\n");
  git.write(repo / "new_staged.txt", "n\n");
  git.git(repo, {"add", "new_staged.txt"});
  fs::remove(repo / "deleted.txt");
  git.git(repo, {"rm", "-q", "deleted_staged.txt"});
  fs::remove(repo / "to_link.txt");
  fs::create_symlink("a.txt", repo / "to_link.txt");
  fs::remove(repo / "to_link_staged.txt");
  fs::create_symlink("a.txt", repo / "to_link_staged.txt");
  git.git(repo, {"add", "to_link_staged.txt"});
  fs::permissions(repo / "mode.sh", fs::perms::owner_exec, fs::perm_options::add);
  git.write(repo / "untracked.txt", "u\n");
  git.write(repo / "a" / "new.txt", "u\n");
  git.write(repo / "new_folder" / "one.txt", "1\n");
  git.write(repo / "new_folder" / "sub" / "deeper" / "two.txt", "2\n");
  git.write(repo / "deep" / "one" / "two" / "three" / "new.txt", "2\n");
  git.write(repo / "top5" / "g.txt", "g\n");
  git.write(repo / "tab\tname.txt", "t\n");
  git.write(repo / "quote\"back\\slash.txt", "q2\n");
  git.write(repo /
                "\xC3\x9Cnic\xC3\xB6"
                "de" /
                "\xC3\x9F.txt",
            "u2\n");
  git.write(repo / "ignored.log", "i\n");
  git.write(repo / "ignored_dir" / "x.txt", "i\n");
  git.write(repo / "top3" / "ignored.log", "i\n");
  return repo;
}

TEST(GitStatusReply, SameTextAsRecordedForEveryState) {
  GitFixture git;
  TestApp test;
  const fs::path repo = build_working_copy(git);

  auto id = test.send("get_repo_status", repo_args(repo));
  test.wait(id);
  const Reply* reply = test.window().reply_for(id);
  ASSERT_NE(reply, nullptr);
  const std::string text = (reply->ok ? "ok " : "error ") + reply->json_text;

  if (std::getenv("KESTRAFIN_RECORD_REPLIES") != nullptr) {
    fs::create_directories(golden_file.parent_path());
    std::ofstream(golden_file, std::ios::binary | std::ios::trunc) << text << '\n';
    GTEST_SKIP() << "recorded " << golden_file;
  }
  std::ifstream in(golden_file, std::ios::binary);
  std::string golden;
  std::getline(in, golden);
  EXPECT_EQ(text, golden);
}

// libgit2's own status list over the whole working copy in one pass, written as the
// command writes it.
std::string single_pass_reply(const fs::path& repo_path) {
  vcs::Repository repo = vcs::open_repo(repo_path.string());
  git_status_options options;
  git_status_options_init(&options, GIT_STATUS_OPTIONS_VERSION);
  options.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS;
  vcs::StatusList statuses;
  EXPECT_EQ(git_status_list_new(vcs::out(statuses), repo.get(), &options), 0);
  Json list = Json::array();
  for (std::size_t i = 0; i < git_status_list_entrycount(statuses.get()); ++i) {
    const git_status_entry* entry = git_status_byindex(statuses.get(), i);
    const git_diff_delta* delta = entry->head_to_index != nullptr ? entry->head_to_index : entry->index_to_workdir;
    Json numbers = Json::array();
    const unsigned flags = entry->status & ~static_cast<unsigned>(GIT_STATUS_WT_UNREADABLE);
    for (unsigned bit = 0; bit < 16; ++bit)
      if ((flags & (1u << bit)) != 0) numbers.push_back(bit + 1);
    if (numbers.empty()) numbers.push_back(0);
    list.push_back(Json{{delta->old_file.path, numbers}});
  }
  return Json(list.dump()).dump();
}

// A working copy large enough to be read in parallel passes (over one shared index), its
// top-level names chosen to sort around one another ("a", "a.txt", "a-b", "a0", "a/"),
// with random edits of every kind, a type and a mode change and an ignored file: the reply
// is the one pass's, byte for byte.
TEST(GitStatusReply, LargeWorkingCopyGivesTheSinglePassList) {
  GitFixture git;
  TestApp test;
  fs::path repo = git.init();
  const std::vector<std::string> tops = {"a", "a-b", "a.d", "a0", "b", "B", "z", "\xC3\xA9t\xC3\xA9", "x y"};
  std::vector<std::string> files;
  for (int i = 0; i < 4400; ++i) {
    const std::string& top = tops[static_cast<std::size_t>(i) % tops.size()];
    files.push_back(top + "/d" + std::to_string(i % 37) + "/f" + std::to_string(i) + ".txt");
    git.write(repo / files.back(), "v" + std::to_string(i) + "\n");
  }
  for (const char* top_file : {"a.txt", "a-b.txt", "b.txt", "zz"}) {
    files.push_back(top_file);
    git.write(repo / top_file, "top\n");
  }
  git.git(repo, {"add", "-A"});
  git.git(repo, {"commit", "-q", "-m", "many"});

  std::mt19937 random(31);
  std::vector<std::string> to_stage = {"add", "--"}, to_remove = {"rm", "-q", "-f", "--"};
  for (int edit = 0; edit < 200; ++edit) {
    const std::string& file = files[random() % files.size()];
    if (!fs::exists(repo / file)) continue;
    switch (random() % 5) {
      case 0:
        git.write(repo / file, "changed\n");
        break;
      case 1:
        git.write(repo / file, "staged\n");
        to_stage.push_back(file);
        break;
      case 2:
        fs::remove(repo / file);
        break;
      case 3:
        to_remove.push_back(file);
        break;
      default:
        git.write(repo / (file + ".new"), "new\n");
    }
  }
  git.git(repo, to_stage);
  git.git(repo, to_remove);
  git.write(repo / "untracked_top" / "deep" / "n.txt", "n\n");
  git.write(repo / "a.new", "n\n");
  for (const std::string& file : {files[7], files[11]}) {  // a type change and a mode change
    if (!fs::exists(repo / file)) continue;
    if (file == files[7]) {
      fs::remove(repo / file);
      fs::create_symlink("elsewhere", repo / file);
    } else {
      fs::permissions(repo / file, fs::perms::owner_exec, fs::perm_options::add);
    }
  }
  git.write(repo / "ignored.log", "i\n");
  git.write(repo / ".gitignore", "*.log\n");

  auto id = test.send("get_repo_status", repo_args(repo));
  test.wait(id);
  const Reply* reply = test.window().reply_for(id);
  ASSERT_NE(reply, nullptr);
  ASSERT_TRUE(reply->ok) << reply->json_text;
  EXPECT_EQ(reply->json_text, single_pass_reply(repo));
}

}  // namespace
}  // namespace kestrafin::testing
