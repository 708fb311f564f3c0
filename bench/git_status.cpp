// get_repo_status on a generated working copy against `git status --porcelain` in the same
// run. Usage: bench_git_status [files=50000] [modified_percent=1] [runs=5]
//
// Builds a repository of `files` small files (100 per folder) with the git program, commits
// it, modifies every (100 / modified_percent)-th file, then times both status passes
// alternately and prints the medians and their ratio (target: at most 1.5).

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "vcs/gitutils.hpp"
#include "vcs/local_commands.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs a program found on PATH with extra environment entries; output goes to /dev/null.
void run(const std::vector<std::string>& argv, const std::vector<std::string>& extra_environment) {
  std::vector<std::string> environment(extra_environment);
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  std::vector<char*> args, envp;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + argv[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " " + argv[1] + " failed");
}

double median_ms(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

template <class Work>
double time_ms(Work&& work) {
  auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int percent = argc > 2 ? std::atoi(argv[2]) : 1;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
  if (files <= 0 || percent <= 0 || percent > 100 || runs <= 0) {
    std::fprintf(stderr, "usage: bench_git_status [files] [modified_percent] [runs]\n");
    return 2;
  }

  char folder_template[] = "/tmp/kestrafin-bench-XXXXXX";
  if (mkdtemp(folder_template) == nullptr) return 1;
  const fs::path root(folder_template);
  const fs::path repo = root / "repo";
  const fs::path home = root / "home";
  fs::create_directories(repo);
  fs::create_directories(home);
  const std::vector<std::string> git_environment = {"HOME=" + home.string(),
                                                    "XDG_CONFIG_HOME=" + home.string(),
                                                    "GIT_CONFIG_NOSYSTEM=1",
                                                    "GIT_AUTHOR_NAME=Bench",
                                                    "GIT_AUTHOR_EMAIL=bench@example.test",
                                                    "GIT_COMMITTER_NAME=Bench",
                                                    "GIT_COMMITTER_EMAIL=bench@example.test"};
  const auto git = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"git", "-C", repo.string()});
    run(args, git_environment);
  };

  kestrafin::vcs::ensure_libgit2();
  for (int level :
       {GIT_CONFIG_LEVEL_PROGRAMDATA, GIT_CONFIG_LEVEL_SYSTEM, GIT_CONFIG_LEVEL_XDG, GIT_CONFIG_LEVEL_GLOBAL})
    git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, level, home.c_str());

  int exit_code = 0;
  try {
    std::printf("generating %d files in %s ...\n", files, repo.c_str());
    for (int i = 0; i < files; ++i) {
      fs::path file = repo / ("d" + std::to_string(i / 100)) / ("f" + std::to_string(i) + ".txt");
      if (i % 100 == 0) fs::create_directories(file.parent_path());
      std::ofstream(file) << "file " << i << "\n";
    }
    git({"init", "-q", "-b", "main"});
    git({"add", "-A"});
    git({"commit", "-q", "-m", "generated"});
    const int step = 100 / percent;
    int modified = 0;
    for (int i = 0; i < files; i += step, ++modified)
      std::ofstream(repo / ("d" + std::to_string(i / 100)) / ("f" + std::to_string(i) + ".txt"), std::ios::app)
          << "changed\n";

    // Warm-up, and a check that the pass sees the modified files.
    git({"status", "--porcelain"});
    auto list = kestrafin::Json::parse(kestrafin::vcs::repo_status_text(repo.string()));
    if (static_cast<int>(list.size()) != modified)
      throw std::runtime_error("status listed " + std::to_string(list.size()) + " entries, expected " +
                               std::to_string(modified));

    std::vector<double> ours, peer;
    for (int run_index = 0; run_index < runs; ++run_index) {
      ours.push_back(time_ms([&] { kestrafin::vcs::repo_status_text(repo.string()); }));
      peer.push_back(time_ms([&] { git({"status", "--porcelain"}); }));
    }
    const double ours_ms = median_ms(ours), peer_ms = median_ms(peer);
    std::printf("files %d, modified %d, runs %d (medians)\n", files, modified, runs);
    std::printf("get_repo_status          %9.1f ms\n", ours_ms);
    std::printf("git status --porcelain   %9.1f ms\n", peer_ms);
    std::printf("ratio                    %9.2fx (target <= 1.50x)\n", ours_ms / peer_ms);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "benchmark failed: %s\n", error.what());
    exit_code = 1;
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return exit_code;
}
