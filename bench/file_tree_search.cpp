// The project file tree and the search in files over generated projects, each set against
// a common tool doing the same walk in the same run (warm cache, best CPU time of several
// runs, user + system):
//   - get_file_tree (walk, then walk + JSON text) against `find DIR -printf ''`;
//   - content search against `rg -l -j1 TEXT` and `grep -rl TEXT`;
//   - listing search against `find DIR -name '*.zelt'`;
//   - peak memory of the content check of one large file.
//
//   bench_file_tree_search [--tree N...] [--search-mb MB] [--large-mb MB] [--runs R]
//   (defaults: --tree 100000 300000 --search-mb 200 --large-mb 1024 --runs 5)

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "project/file_search.hpp"
#include "project/file_tree.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace kestrafin::project;

const std::string needle = "Login > doLogin";

// CPU time (user + system) of this process, or of its waited-for children: on a shared
// machine it varies far less than wall time.
double cpu_seconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double best_seconds(int runs, const std::function<void()>& body, int who = RUSAGE_SELF) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    double start = cpu_seconds(who);
    body();
    best = std::min(best, cpu_seconds(who) - start);
  }
  return best;
}

// Runs a program with its output thrown away; false when it cannot be started.
bool run_quietly(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) != 127;
}

double peer_seconds(int runs, const std::vector<std::string>& argv) {
  bool started = true;
  double seconds = best_seconds(
      runs, [&] { started = run_quietly(argv) && started; }, RUSAGE_CHILDREN);
  return started ? seconds : -1;
}

void print_ratio(const char* label, double ours, const char* peer, double theirs) {
  if (theirs < 0) {
    std::printf("  %-34s %8.3f s   (%s not available)\n", label, ours, peer);
    return;
  }
  std::printf("  %-34s %8.3f s   %-22s %8.3f s   ratio %.2fx\n", label, ours, peer, theirs, ours / theirs);
}

// A project-like tree: folders of 20 entries (17 files of the project's types, 3 subfolders).
void generate_tree(const fs::path& root, std::size_t entries) {
  static const char* suffixes[] = {".web.tc.zelt", ".page.zelt", ".component.zelt", ".td.zelt", ".json"};
  std::size_t made = 0;
  std::vector<fs::path> queue = {root};
  fs::create_directories(root);
  for (std::size_t next = 0; made < entries && next < queue.size(); ++next) {
    for (int i = 0; i < 20 && made < entries; ++i, ++made) {
      if (i % 7 == 3) {
        queue.push_back(queue[next] / ("Folder_" + std::to_string(made)));
        fs::create_directory(queue.back());
      } else {
        std::ofstream(queue[next] / ("File " + std::to_string(made) + suffixes[made % 5]));
      }
    }
  }
}

void bench_tree(const fs::path& scratch, std::size_t entries, int runs) {
  const fs::path root = scratch / ("tree_" + std::to_string(entries));
  generate_tree(root, entries);
  FileTreeOptions options;
  options.file_types = {{"DIR", ""},
                        {"WEB_TEST_CASE", ".web.tc.zelt"},
                        {"PAGE", ".page.zelt"},
                        {"COMPONENT", ".component.zelt"},
                        {"TEST_DATA", ".td.zelt"},
                        {"JSON", ".json"}};
  std::size_t sink = 0;
  double walk = best_seconds(runs, [&] { sink += build_file_tree(root.string(), options).links.size(); });
  double records = best_seconds(runs, [&] { sink += to_json(build_file_tree(root.string(), options)).size(); });
  double text = best_seconds(
      runs, [&] { sink += kestrafin::to_json_text(to_json(build_file_tree(root.string(), options))).size(); });
  double find = peer_seconds(runs, {"find", root.string(), "-printf", ""});
  std::printf("get_file_tree, %zu entries\n", entries);
  print_ratio("walk", walk, "find -printf ''", find);
  print_ratio("walk + JSON records", records, "find -printf ''", find);
  print_ratio("walk + JSON text (whole command)", text, "find -printf ''", find);
  if (sink == 0) std::printf("  (nothing listed)\n");
  fs::remove_all(root);
}

// About `megabytes` of .zelt files of 100 KiB; one in a hundred mentions the needle near its end.
void generate_search_files(const fs::path& root, std::size_t megabytes) {
  std::mt19937 random(7);
  std::string line_text;
  const std::size_t file_size = 100 * 1024;
  const std::size_t files = megabytes * 1024 * 1024 / file_size;
  for (std::size_t i = 0; i < files; ++i) {
    fs::path folder = root / ("group" + std::to_string(i % 40));
    fs::create_directories(folder);
    std::string content;
    content.reserve(file_size + 64);
    while (content.size() < file_size) {
      content += "click on {{Page > element_" + std::to_string(random() % 1000) + "}} and type [[value " +
                 std::to_string(random()) + "]] caf\xC3\xA9\n";
    }
    if (i % 100 == 42) content += needle + "\n";
    std::ofstream(folder / ("case" + std::to_string(i) + ".web.tc.zelt"), std::ios::binary) << content;
  }
}

void bench_search(const fs::path& scratch, std::size_t megabytes, int runs) {
  const fs::path root = scratch / "search";
  generate_search_files(root, megabytes);
  std::size_t found = 0;
  SearchRequest content{needle, {".zelt"}, true};
  SearchRequest listing{"", {".zelt"}, false};
  double ours = best_seconds(runs, [&] { found = search_in_folder(root.string(), content).size(); });
  double rg = peer_seconds(runs, {"rg", "-l", "-j1", "--no-config", needle, root.string()});
  double rg_parallel = peer_seconds(runs, {"rg", "-l", "--no-config", needle, root.string()});
  double grep = peer_seconds(runs, {"grep", "-rl", needle, root.string()});
  std::printf("search_text_in_files, %zu MB of .zelt files, content mode (%zu found)\n", megabytes, found);
  print_ratio("content", ours, "rg -l -j1", rg);
  print_ratio("content", ours, "rg -l (all threads)", rg_parallel);
  print_ratio("content", ours, "grep -rl", grep);
  double list = best_seconds(runs, [&] { found = search_in_folder(root.string(), listing).size(); });
  double find = peer_seconds(runs, {"find", root.string(), "-name", "*.zelt"});
  std::printf("search_text_in_files, listing mode (%zu files)\n", found);
  print_ratio("listing", list, "find -name", find);
  fs::remove_all(root);
}

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void bench_large_file(const fs::path& scratch, std::size_t megabytes) {
  const fs::path file = scratch / "large.web.tc.zelt";
  {
    std::ofstream out(file, std::ios::binary);
    std::string block(1024 * 1024, 'a');
    for (std::size_t i = 0; i < megabytes; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
    out << needle;
  }
  long before = peak_rss_kib();
  auto start = std::chrono::steady_clock::now();
  auto result = check_file_content(file.string(), needle);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  long after = peak_rss_kib();
  std::printf("content check of one %zu MB file: %.3f s, %s, peak memory grew by %ld KiB\n", megabytes, seconds,
              result.check == ContentCheck::contains ? "found" : "NOT FOUND", after - before);
  fs::remove(file);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> tree_sizes = {100000, 300000};
  std::size_t search_mb = 200, large_mb = 1024;
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--tree") {
      tree_sizes.clear();
      while (i + 1 < argc && argv[i + 1][0] != '-') tree_sizes.push_back(std::stoul(argv[++i]));
    } else if (arg == "--search-mb" && i + 1 < argc) {
      search_mb = std::stoul(argv[++i]);
    } else if (arg == "--large-mb" && i + 1 < argc) {
      large_mb = std::stoul(argv[++i]);
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::stoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [--tree N...] [--search-mb MB] [--large-mb MB] [--runs R]\n", argv[0]);
      return 2;
    }
  }
  std::string pattern = (fs::temp_directory_path() / "kestrafin-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  const fs::path scratch = pattern;
  for (std::size_t entries : tree_sizes) bench_tree(scratch, entries, runs);
  if (search_mb > 0) bench_search(scratch, search_mb, runs);
  if (large_mb > 0) bench_large_file(scratch, large_mb);
  fs::remove_all(scratch);
  return 0;
}
