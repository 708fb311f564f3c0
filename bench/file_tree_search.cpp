// The project file tree and the search in files over generated projects, each command
// timed whole (dispatcher, body and reply text; and as a run of the headless driver,
// start-up included) against a common tool doing the same walk, alternated pair by pair:
//   - get_file_tree against `find DIR -printf ''`, with the driver's peak memory per entry
//     (every program is started by a helper forked before the in-process runs grow, so the
//     peak is the driver's own);
//   - content search against `rg -l -j1 TEXT` (one thread, as ours);
//   - listing search against `find DIR -name '*.zelt'`;
//   - peak memory of the content check of one large file.
//
//   bench_file_tree_search [--tree N...] [--search-mb MB] [--large-mb MB] [--pairs P]
//   (defaults: --tree 100000 300000 --search-mb 200 --large-mb 1024 --pairs 15)

#include <sys/resource.h>

#include <random>

#include "bench_support.hpp"
#include "program_launcher.hpp"
#include "project/file_search.hpp"

namespace {

using namespace kestrafin::bench;
using kestrafin::Json;

const std::string needle = "Login > doLogin";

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

Json tree_args(const fs::path& root) {
  return {{"dirPath", root.string()},
          {"fileTypes",
           {{"DIR", ""},
            {"WEB_TEST_CASE", ".web.tc.zelt"},
            {"PAGE", ".page.zelt"},
            {"COMPONENT", ".component.zelt"},
            {"TEST_DATA", ".td.zelt"},
            {"JSON", ".json"}}},
          {"expandPreferences", Json::array()},
          {"allowAllFiles", false},
          {"hideEmptyDir", false},
          {"expandAll", false}};
}

// Every program of this bench, ours and the peers, is started by the one launcher.
struct Programs {
  ProgramLauncher& launcher;
  fs::path scratch;

  ProgramRun run(const std::vector<std::string>& argv) { return launcher.run(argv); }
  double seconds(const std::vector<std::string>& argv) { return launcher.run(argv).seconds; }
  ProgramRun driver(const std::string& request_lines) {
    return launcher.run({KESTRAFIN_HEADLESS_BINARY}, request_lines, loopback_environment(scratch));
  }
};

constexpr double goal_bytes_per_entry = 400;

void bench_tree(Programs& programs, InProcessApp& app, std::size_t entries, int pairs) {
  const fs::path& scratch = programs.scratch;
  const fs::path root = scratch / ("tree_" + std::to_string(entries));
  generate_tree(root, entries);
  const Json args = tree_args(root);
  const std::vector<std::string> find = {"find", root.string(), "-printf", ""};
  app.time_call("get_file_tree", args);  // warm the cache
  programs.seconds(find);

  std::printf("get_file_tree, %zu entries (load %s)\n", entries, load_average().c_str());
  std::size_t reply_size = app.call("get_file_tree", args).size;
  auto in_process = run_pairs(
      pairs, [&] { return app.time_call("get_file_tree", args); }, [&] { return programs.seconds(find); });
  print_paired("whole command (dispatcher + reply)", in_process, "find -printf ''");

  const std::string line = request_line("get_file_tree", args);
  auto driver = run_program_pairs(
      pairs, [&] { return programs.driver(line); }, [&] { return programs.run(find); });
  print_program_pairs("headless driver, start-up included", driver, "find -printf ''");
  std::printf("  reply %.1f MB; driver peak memory %.1f MiB, %.0f B an entry (goal: at most %.0f B)\n",
              reply_size / 1e6, driver.our_peak_rss_kib / 1024.0,
              driver.our_peak_rss_kib * 1024.0 / static_cast<double>(entries), goal_bytes_per_entry);
  std::printf("  (a program started the same way peaks at %.1f MiB at least)\n",
              programs.launcher.floor_kib() / 1024.0);
  fs::remove_all(root);
}

// About `megabytes` of .zelt files of 100 KiB; one in a hundred mentions the needle near its end.
void generate_search_files(const fs::path& root, std::size_t megabytes) {
  std::mt19937 random(7);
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

void bench_search(Programs& programs, InProcessApp& app, std::size_t megabytes, int pairs) {
  const fs::path root = programs.scratch / "search";
  generate_search_files(root, megabytes);
  const Json content = {
      {"text", needle}, {"basePath", root.string()}, {"fileExtensions", {".zelt"}}, {"matchContent", true}};
  const Json listing = {
      {"text", ""}, {"basePath", root.string()}, {"fileExtensions", {".zelt"}}, {"matchContent", false}};
  const std::vector<std::string> rg = {"rg", "-l", "-j1", "--no-config", needle, root.string()};
  app.time_call("search_text_in_files", content);
  programs.seconds(rg);

  std::printf("search_text_in_files, %zu MB of .zelt files, content mode (load %s)\n", megabytes,
              load_average().c_str());
  print_paired(
      "whole command (dispatcher + reply)",
      run_pairs(
          pairs, [&] { return app.time_call("search_text_in_files", content); }, [&] { return programs.seconds(rg); }),
      "rg -l -j1");
  const std::string line = request_line("search_text_in_files", content);
  print_paired("headless driver, start-up included",
               run_pairs(
                   pairs,
                   [&] {
                     auto run = programs.driver(line);
                     return run.exit_status == 0 ? run.seconds : -1;
                   },
                   [&] { return programs.seconds(rg); }),
               "rg -l -j1");

  std::printf("search_text_in_files, listing mode\n");
  print_paired("whole command (dispatcher + reply)",
               run_pairs(
                   pairs, [&] { return app.time_call("search_text_in_files", listing); },
                   [&] {
                     return programs.seconds({"find", root.string(), "-name", "*.zelt"});
                   }),
               "find -name");
  fs::remove_all(root);
}

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void bench_large_file(const fs::path& scratch, std::size_t megabytes) {
  using namespace kestrafin::project;
  const fs::path file = scratch / "large.web.tc.zelt";
  {
    std::ofstream out(file, std::ios::binary);
    std::string block(1024 * 1024, 'a');
    for (std::size_t i = 0; i < megabytes; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
    out << needle;
  }
  long before = peak_rss_kib();
  ContentResult result;
  double seconds = wall_seconds([&] { result = check_file_content(file.string(), needle); });
  long after = peak_rss_kib();
  std::printf("content check of one %zu MB file: %.3f s, %s, peak memory grew by %ld KiB\n", megabytes, seconds,
              result.check == ContentCheck::contains ? "found" : "NOT FOUND", after - before);
  fs::remove(file);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> tree_sizes = {100000, 300000};
  std::size_t search_mb = 200, large_mb = 1024;
  int pairs = default_pairs;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--tree") {
      tree_sizes.clear();
      while (i + 1 < argc && argv[i + 1][0] != '-') tree_sizes.push_back(std::stoul(argv[++i]));
    } else if (arg == "--search-mb" && i + 1 < argc) {
      search_mb = std::stoul(argv[++i]);
    } else if (arg == "--large-mb" && i + 1 < argc) {
      large_mb = std::stoul(argv[++i]);
    } else if (arg == "--pairs" && i + 1 < argc) {
      pairs = std::stoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [--tree N...] [--search-mb MB] [--large-mb MB] [--pairs P]\n", argv[0]);
      return 2;
    }
  }
  ProgramLauncher launcher;  // first, while this process is small
  Scratch scratch;
  Programs programs{launcher, scratch.path()};
  InProcessApp app(scratch.path());
  for (std::size_t entries : tree_sizes) bench_tree(programs, app, entries, pairs);
  if (search_mb > 0) bench_search(programs, app, search_mb, pairs);
  if (large_mb > 0) bench_large_file(scratch.path(), large_mb);
  return 0;
}
