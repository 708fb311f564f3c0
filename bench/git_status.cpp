// get_repo_status on a generated working copy against `git status --porcelain`, timed
// whole (dispatcher, body and reply text; and as a run of the headless driver, start-up
// included), alternated pair by pair.
//
//   bench_git_status [files=50000] [changes=500] [pairs=15]
//
// Builds a repository of `files` small files (100 per folder) with the git program,
// commits it, then changes `changes` files spread over the working copy.

#include <cstdlib>

#include "bench_support.hpp"
#include "vcs/gitutils.hpp"

namespace {

using namespace kestrafin::bench;
using kestrafin::Json;

// Pointing HOME and the XDG directory at the bench's own folder, with the system file off, keeps
// the user's git settings out of the timings. Commit then finds no configured name, so the
// identity comes from these variables.
std::vector<std::string> git_environment(const fs::path& home) {
  return {"HOME=" + home.string(),
          "XDG_CONFIG_HOME=" + home.string(),
          "GIT_CONFIG_NOSYSTEM=1",
          "GIT_AUTHOR_NAME=Bench",
          "GIT_AUTHOR_EMAIL=bench@example.test",
          "GIT_COMMITTER_NAME=Bench",
          "GIT_COMMITTER_EMAIL=bench@example.test"};
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int changes = argc > 2 ? std::atoi(argv[2]) : 500;
  const int pairs = argc > 3 ? std::atoi(argv[3]) : default_pairs;
  // atoi turns text that is not a number into 0, which is refused here. Keeping changes within
  // files also keeps the step below at 1 or more.
  if (files <= 0 || changes <= 0 || changes > files || pairs <= 0) {
    std::fprintf(stderr, "usage: bench_git_status [files] [changes] [pairs]\n");
    return 2;
  }
  Scratch scratch;
  const fs::path repo = scratch.path() / "repo";
  const fs::path git_home = scratch.path() / "git-home";
  fs::create_directories(repo);
  fs::create_directories(git_home);
  const auto environment = git_environment(git_home);
  // The three items put in front move the subcommand to args[3], which the error names. Returning
  // the seconds lets this lambda both build the repository and act as the timed peer; a failed run
  // throws instead of counting.
  const auto git = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"git", "-C", repo.string()});
    auto run = run_program(args, {}, environment);
    if (run.exit_status != 0) throw std::runtime_error("git " + args[3] + " failed");
    return run.seconds;
  };

  // libgit2 has to be initialised before its options are set. The search paths hold for the whole
  // process and match the home given to the git program.
  kestrafin::vcs::ensure_libgit2();
  for (int level :
       {GIT_CONFIG_LEVEL_PROGRAMDATA, GIT_CONFIG_LEVEL_SYSTEM, GIT_CONFIG_LEVEL_XDG, GIT_CONFIG_LEVEL_GLOBAL})
    git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, level, git_home.c_str());

  try {
    std::printf("generating %d files in %s ...\n", files, repo.c_str());
    for (int i = 0; i < files; ++i) {
      fs::path file = repo / ("d" + std::to_string(i / 100)) / ("f" + std::to_string(i) + ".txt");
      // The first file of each hundred makes the folder for the rest: file 250 goes into d2,
      // created at 200.
      if (i % 100 == 0) fs::create_directories(file.parent_path());
      std::ofstream(file) << "file " << i << "\n";
    }
    git({"init", "-q", "-b", "main"});
    git({"add", "-A"});
    git({"commit", "-q", "-m", "generated"});
    // The defaults give a step of 100, so f0, f100 and on to f49900 change. Rounding down keeps
    // the last index, (changes - 1) * step, below files, so appending never creates an untracked
    // file.
    const int step = files / changes;
    for (int i = 0, changed = 0; changed < changes; i += step, ++changed)
      std::ofstream(repo / ("d" + std::to_string(i / 100)) / ("f" + std::to_string(i) + ".txt"), std::ios::app)
          << "changed\n";

    InProcessApp app(scratch.path());
    const Json args = {{"repoPath", repo.string()}};
    const std::vector<std::string> porcelain = {"status", "--porcelain"};
    git(porcelain);  // warm the cache; the check below warms ours
    const auto& first = app.call("get_repo_status", args);
    // The reply is a JSON string that itself holds JSON, hence two parses. A wrong entry count
    // stops the run before anything is timed.
    auto list = Json::parse(Json::parse(first.text).get<std::string>());
    if (static_cast<int>(list.size()) != changes)
      throw std::runtime_error("status listed " + std::to_string(list.size()) + " entries, expected " +
                               std::to_string(changes));

    std::printf("get_repo_status, %d files, %d changed (load %s)\n", files, changes, load_average().c_str());
    print_paired("whole command (dispatcher + reply)",
                 run_pairs(
                     pairs, [&] { return app.time_call("get_repo_status", args); }, [&] { return git(porcelain); }),
                 "git status --porcelain");
    const std::string line = request_line("get_repo_status", args);
    // The git lambda returns only seconds, but this comparison needs the whole run result, so the
    // command is rebuilt here.
    std::vector<std::string> porcelain_argv = {"git", "-C", repo.string()};
    porcelain_argv.insert(porcelain_argv.end(), porcelain.begin(), porcelain.end());
    print_program_pairs("headless driver, start-up included",
                        run_program_pairs(
                            pairs, [&] { return run_driver(scratch.path(), line); },
                            [&] { return run_program(porcelain_argv, {}, environment); }),
                        "git status --porcelain");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "benchmark failed: %s\n", error.what());
    return 1;
  }
  return 0;
}
