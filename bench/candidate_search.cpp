// Candidate function search over generated projects: the whole command (through the
// dispatcher, decoding, search thread and reply text; median of 15 calls), then wall time
// and peak memory of each phase, with the scan set against simply reading the same page
// files in the same run.
//
//   bench_candidate_search [function counts...]     (default: 500 5000 40000 160000)

#include "project/candidate_search.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "project/page_function_utils.hpp"

// Every allocation of the program is counted, to report each phase's peak heap use. The
// replacement operators pair malloc with free by design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<std::size_t> heap_bytes{0};
std::atomic<std::size_t> heap_peak{0};
}  // namespace

void* operator new(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  std::size_t now =
      heap_bytes.fetch_add(malloc_usable_size(block), std::memory_order_relaxed) + malloc_usable_size(block);
  if (now > heap_peak.load(std::memory_order_relaxed)) heap_peak.store(now, std::memory_order_relaxed);
  return block;
}

void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  heap_bytes.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace {

namespace fs = std::filesystem;
using kestrafin::TextMap;
using namespace kestrafin::project;
using Clock = std::chrono::steady_clock;

constexpr int kSyntaxCount = 276;
constexpr int kFunctionsPerFile = 20;
constexpr int kFilesPerFolder = 25;

// A step syntax as the interface turns it into a pattern: the action, then one sub-pattern
// per part, joined by single blanks.
struct Syntax {
  std::string key;
  std::string pattern;
  std::string line;  // a step line of this syntax as a page file holds it
};

std::vector<Syntax> make_syntaxes(std::mt19937& random) {
  const std::string value = R"((?:\[\[.+\]\]|::.+::))";
  const std::string element = R"(\{\{.+\}\})";
  std::vector<Syntax> syntaxes;
  for (int index = 0; index < kSyntaxCount; ++index) {
    std::string action = "--Step action " + std::to_string(index) + "--";
    Syntax syntax{"syntax_" + std::to_string(index), "^" + action, action + " "};
    int parts = static_cast<int>(random() % 4);
    for (int part = 0; part < parts; ++part) {
      switch (random() % 4) {
        case 0:
          syntax.pattern += " " + value;
          syntax.line += "[[value " + std::to_string(part) + "]] ";
          break;
        case 1:
          syntax.pattern += " " + value;
          syntax.line += "::variable" + std::to_string(part) + ":: ";
          break;
        case 2:
          syntax.pattern += " " + element;
          syntax.line += "{{Page.element" + std::to_string(part) + "}} ";
          break;
        default:
          syntax.pattern += " .+";
          syntax.line += "equals ";
      }
    }
    syntax.pattern += "$";
    syntaxes.push_back(std::move(syntax));
  }
  return syntaxes;
}

TextMap make_patterns(const std::vector<Syntax>& syntaxes) {
  std::vector<TextMap::Entry> entries;
  for (const auto& syntax : syntaxes) entries.emplace_back(syntax.key, syntax.pattern);
  entries.emplace_back("function", "^__.*__.*(.* )*$");
  entries.emplace_back("comments", "^#.*$");
  return TextMap(std::move(entries));
}

struct Project {
  fs::path root;
  std::vector<std::string> files;
  std::uintmax_t bytes = 0;
  std::vector<std::vector<std::string>> leaf_steps;  // step keys of functions without calls
};

std::string folder_of(int file) { return "area" + std::to_string(file / kFilesPerFolder); }
std::string page_of(int file) { return "Page" + std::to_string(file); }

// Functions of up to eight lines: mostly steps, some comments, some calls of functions
// defined earlier (locally or by qualified name), a few calls of missing functions.
Project make_project(const fs::path& root, int function_count, const std::vector<Syntax>& syntaxes,
                     std::mt19937& random) {
  Project project{root, {}, 0, {}};
  int file_count = (function_count + kFunctionsPerFile - 1) / kFunctionsPerFile;
  int function = 0;
  for (int file = 0; file < file_count; ++file) {
    fs::path path = root / "page" / folder_of(file) / (page_of(file) + ".page.zelt");
    fs::create_directories(path.parent_path());
    std::string text = ">>summary: generated\n\n";
    for (int local = 0; local < kFunctionsPerFile && function < function_count; ++local, ++function) {
      text += "\n#function " + std::to_string(function) + "\n^^fn" + std::to_string(function) +
              "(user:string, count:number)\n";
      int lines = 1 + static_cast<int>(random() % 8);
      std::vector<std::string> keys;
      bool calls = false;
      for (int line = 0; line < lines; ++line) {
        auto roll = random() % 100;
        if (roll < 15 && function > 0) {
          int callee = static_cast<int>(random() % function);
          int callee_file = callee / kFunctionsPerFile;
          if (callee_file == file) {
            text += "\t__fn" + std::to_string(callee) + "__ (([[a]], ::b::)) \n";
          } else {
            text += "\t__" + folder_of(callee_file) + " > " + page_of(callee_file) + " > fn" + std::to_string(callee) +
                    "__ [[a]] \n";
          }
          calls = true;
        } else if (roll < 17) {
          text += "\t__nowhere > Missing > fn__ \n";
          calls = true;
        } else if (roll < 22) {
          text += "#\t--Step action 1-- disabled\n";
        } else {
          // Steps cluster on a part of the catalog, as real pages use a few syntaxes most.
          const auto& syntax = syntaxes[random() % 40 == 0 ? random() % syntaxes.size() : random() % 30];
          text += "\t" + syntax.line + "\n";
          keys.push_back(syntax.key);
        }
      }
      text += "\n^^\n";
      if (!calls && !keys.empty()) project.leaf_steps.push_back(std::move(keys));
    }
    std::ofstream(path, std::ios::binary) << text;
    project.bytes += text.size();
    project.files.push_back(path.string());
  }
  return project;
}

// Test steps made of whole functions' steps, so that the matching has work to do.
std::vector<std::string> make_test_steps(const Project& project, std::size_t length, std::mt19937& random) {
  std::vector<std::string> steps;
  while (steps.size() < length) {
    const auto& keys = project.leaf_steps[random() % project.leaf_steps.size()];
    steps.insert(steps.end(), keys.begin(), keys.end());
  }
  steps.resize(length);
  return steps;
}

double process_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Measure {
  double seconds = 0;      // wall time
  double cpu_seconds = 0;  // time on all cores of the process
  double peak_mib = 0;     // resident memory above the level at the phase's start
};

// Runs `work` and reports its time and the peak of its heap use.
Measure measure(const std::function<void()>& work) {
  std::size_t start_heap = heap_bytes.load(std::memory_order_relaxed);
  heap_peak.store(start_heap, std::memory_order_relaxed);
  auto start = Clock::now();
  double start_cpu = process_cpu_seconds();
  work();
  Measure result;
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  result.cpu_seconds = process_cpu_seconds() - start_cpu;
  result.peak_mib = static_cast<double>(heap_peak.load(std::memory_order_relaxed) - start_heap) / (1 << 20);
  return result;
}

template <class Work>
Measure best_of(int runs, Work work) {
  Measure best{1e9, 0};
  for (int run = 0; run < runs; ++run) {
    Measure current = measure(work);
    if (current.seconds < best.seconds) best = current;
  }
  return best;
}

// The peer of the scan: every page file read whole, as `cat` would, and nothing else.
void print_row(const std::string& phase, const Measure& measured) {
  std::printf("  %-26s %9.1f %9.1f %9.1f\n", phase.c_str(), measured.seconds * 1e3, measured.cpu_seconds * 1e3,
              measured.peak_mib);
}

std::size_t read_all(const std::vector<std::string>& files) {
  std::size_t bytes = 0;
  std::vector<char> buffer(1 << 16);
  for (const auto& file : files) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    for (ssize_t count; (count = ::read(fd, buffer.data(), buffer.size())) > 0;)
      bytes += static_cast<std::size_t>(count);
    ::close(fd);
  }
  return bytes;
}

// get_candidate_fns as the interface calls it, timed from dispatch to the reply text.
void time_whole_command(kestrafin::bench::InProcessApp& app, const Project& project, const TextMap& patterns,
                        const std::vector<std::string>& steps) {
  kestrafin::Json syntax = kestrafin::Json::object();
  for (const auto& [key, pattern] : patterns) syntax[key] = pattern;
  const kestrafin::Json args = {{"projPath", project.root.string()},
                                {"testSteps", steps},
                                {"syntaxPatterns", std::move(syntax)},
                                {"testCaseType", "web"}};
  std::vector<double> times;
  for (int call = 0; call < kestrafin::bench::default_pairs; ++call)
    times.push_back(app.time_call("get_candidate_fns", args));
  std::sort(times.begin(), times.end());
  std::printf("  whole command, %zu steps: median %.1f ms, max %.1f ms over %zu calls; reply %zu bytes\n", steps.size(),
              kestrafin::bench::median(times) * 1e3, times.back() * 1e3, times.size(),
              app.call("get_candidate_fns", args).size);
}

void run(int function_count, const std::vector<Syntax>& syntaxes, const TextMap& patterns,
         kestrafin::bench::InProcessApp& app) {
  std::mt19937 random(static_cast<std::mt19937::result_type>(function_count));
  fs::path root = fs::temp_directory_path() / ("kestrafin-bench-" + std::to_string(function_count));
  fs::remove_all(root);
  Project project = make_project(root, function_count, syntaxes, random);
  const std::string proj_path = root.string();

  read_all(project.files);  // the same warm file cache for both
  std::size_t read_bytes = 0;
  Measure reading = best_of(3, [&] { read_bytes = read_all(project.files); });
  PageFunctionMap scanned;
  PageScanInput input{proj_path, "web", std::nullopt, &patterns};
  // Memory from a first scan into an empty map, time from the best of three.
  Measure scan = measure([&] { scanned = scan_page_functions(input); });
  double scan_peak = scan.peak_mib;
  scan = best_of(3, [&] {
    scanned = PageFunctionMap();
    scanned = scan_page_functions(input);
  });
  scan.peak_mib = scan_peak;

  std::printf("\n%d functions (%zu scanned), %zu files, %.1f MiB, %zu patterns\n", function_count, scanned.size(),
              project.files.size(), static_cast<double>(read_bytes) / (1 << 20), patterns.size());
  std::printf("  %-26s %9s %9s %9s\n", "phase", "wall ms", "cpu ms", "peak MiB");
  time_whole_command(app, project, patterns, make_test_steps(project, 200, random));
  print_row("read all page files (peer)", reading);
  print_row("scan", scan);
  std::printf("  scan / reading the files: %.1fx wall, %.1fx cpu\n", scan.seconds / reading.seconds,
              scan.cpu_seconds / reading.cpu_seconds);
  for (std::size_t length : {10u, 50u, 200u}) {
    auto steps = make_test_steps(project, length, random);
    ResolvedFunctions resolved;
    Measure resolve = measure([&] { resolved = resolve_dependencies(scanned, steps); });
    std::vector<SearchedFunction> proposals;
    Measure match = measure([&] { proposals = match_test_steps(scanned, resolved); });
    std::string label = std::to_string(length) + " steps: ";
    print_row(label + "resolve", resolve);
    print_row(label + "match", match);
    std::printf("  %-26s %9.1f %9.1f            (%zu functions kept, %zu proposals)\n", (label + "total").c_str(),
                (scan.seconds + resolve.seconds + match.seconds) * 1e3,
                (scan.cpu_seconds + resolve.cpu_seconds + match.cpu_seconds) * 1e3, resolved.functions.size(),
                proposals.size());
  }
  fs::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int index = 1; index < argc; ++index) counts.push_back(std::atoi(argv[index]));
  if (counts.empty()) counts = {500, 5000, 40000, 160000};

  std::mt19937 random(7);
  auto syntaxes = make_syntaxes(random);
  TextMap patterns = make_patterns(syntaxes);
  std::printf("candidate search (load %s); target: 160000 functions under 1 s (page files read on up to 8 threads)\n",
              kestrafin::bench::load_average().c_str());
  kestrafin::bench::Scratch scratch;
  kestrafin::bench::InProcessApp app(scratch.path());
  for (int count : counts) run(count, syntaxes, patterns, app);
  return 0;
}
