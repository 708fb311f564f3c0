#pragma once

// Real git repositories for the git command tests, made with the `git` program under an
// empty HOME, without system configuration and with fixed author and committer dates, so
// every run builds the same commits. libgit2 inside the test process is pointed at empty
// configuration folders too, so the developer's own ~/.gitconfig never leaks in.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/test_app.hpp"
#include "vcs/gitutils.hpp"

namespace kestrafin::testing {

namespace fs = std::filesystem;

// Points libgit2's global, XDG, system and program-data configuration at an empty folder.
inline void isolate_libgit2_configuration() {
  static TempDir empty_configuration;
  static const bool done = [] {
    vcs::ensure_libgit2();
    const std::string path = empty_configuration.path().string();
    for (int level :
         {GIT_CONFIG_LEVEL_PROGRAMDATA, GIT_CONFIG_LEVEL_SYSTEM, GIT_CONFIG_LEVEL_XDG, GIT_CONFIG_LEVEL_GLOBAL})
      git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, level, path.c_str());
    return true;
  }();
  (void)done;
}

// The git program from PATH (the process helper starts programs by full path).
inline std::string git_program() {
  static const std::string program = [] {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path == nullptr ? "/usr/bin" : path);
    for (std::string folder; std::getline(folders, folder, ':');)
      if (!folder.empty() && ::access((fs::path(folder) / "git").c_str(), X_OK) == 0)
        return (fs::path(folder) / "git").string();
    return std::string("/usr/bin/git");
  }();
  return program;
}

class GitFixture {
 public:
  GitFixture() { isolate_libgit2_configuration(); }

  fs::path path(const std::string& name) const { return root_ / name; }

  // Runs git in `dir` and returns its standard output; fails the test when git fails.
  std::string git(const fs::path& dir, std::vector<std::string> args, std::vector<std::string> environment = {}) {
    auto result = run_git(dir, std::move(args), std::move(environment));
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    return result.standard_output;
  }

  // Runs git and returns everything, for commands that are expected to fail (a conflicting merge).
  ProcessResult run_git(const fs::path& dir, std::vector<std::string> args, std::vector<std::string> environment = {}) {
    std::vector<std::string> argv = {git_program(), "-C", dir.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = {"HOME=" + home_.path().string(),
                                    "XDG_CONFIG_HOME=" + home_.path().string(),
                                    "GIT_CONFIG_NOSYSTEM=1",
                                    "GIT_AUTHOR_NAME=Ada Tester",
                                    "GIT_AUTHOR_EMAIL=ada@example.test",
                                    "GIT_COMMITTER_NAME=Ada Tester",
                                    "GIT_COMMITTER_EMAIL=ada@example.test",
                                    "GIT_AUTHOR_DATE=2024-03-01T10:00:00 +0000",
                                    "GIT_COMMITTER_DATE=2024-03-01T10:00:00 +0000",
                                    "GIT_MERGE_AUTOEDIT=no"};
    env.insert(env.end(), environment.begin(), environment.end());
    return run_process(argv, "", env);
  }

  // A new repository with branch "main" and, unless `identity` is false, a configured user.
  fs::path init(const std::string& name = "repo", bool identity = true) {
    fs::path dir = path(name);
    fs::create_directories(dir);
    git(dir, {"init", "-q", "-b", "main"});
    if (identity) {
      git(dir, {"config", "user.name", "Repo User"});
      git(dir, {"config", "user.email", "repo@example.test"});
    }
    return dir;
  }

  static void write(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << content;
  }

  static std::string read(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream content;
    content << stream.rdbuf();
    return content.str();
  }

  // Writes the files, stages everything and commits.
  void commit_files(const fs::path& dir, std::initializer_list<std::pair<std::string, std::string>> files,
                    const std::string& message = "change") {
    for (const auto& [name, content] : files) write(dir / name, content);
    git(dir, {"add", "-A"});
    git(dir, {"commit", "-q", "--allow-empty", "-m", message});
  }

  std::string head_id(const fs::path& dir) { return trim(git(dir, {"rev-parse", "HEAD"})); }

  static std::string trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }

 private:
  TempDir root_storage_;
  TempDir home_;
  fs::path root_ = root_storage_.path();
};

// Calls a command whose success value is a JSON string holding JSON text, and parses it.
inline Json call_text(TestApp& test, const std::string& command, Json args) {
  auto result = test.call(command, std::move(args));
  EXPECT_TRUE(result.ok) << command << ": " << result.error;
  if (!result.ok || !result.value.is_string()) return Json();
  Json parsed = parse_json_or_discarded(result.value.get<std::string>());
  EXPECT_FALSE(parsed.is_discarded()) << result.value;
  return parsed;
}

inline Json repo_args(const fs::path& repo, Json extra = Json::object()) {
  Json args = {{"repoPath", repo.string()}};
  for (auto& [key, value] : extra.items()) args[key] = value;
  return args;
}

}  // namespace kestrafin::testing
