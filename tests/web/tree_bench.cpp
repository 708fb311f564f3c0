// On demand, never in ctest's normal run:
//   ctest --test-dir build -C bench -R web.tree_bench -V
// The section tree of a generated project of 100,000 test cases in the real program under
// Xvfb, measured in the page: opening a folder of 10,000 entries, from the click to the frame
// painted after it (goal: under 100 ms), and scrolling through it a screen a frame (goal: 60
// frames a second). Peers measured in the same run: a click that changes nothing (the frame
// itself) and a plain scrolling box of the same size with nothing to draw.
#include <chrono>
#include <cstdio>

#include "tree_fixture.hpp"

namespace kestrafin::web::testing {
namespace {

constexpr int kBigFolder = 10'000;
constexpr int kSuites = 90;
constexpr int kSuiteSize = 1'000;

double percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

double mean(const std::vector<double>& values) {
  double sum = 0;
  for (double value : values) sum += value;
  return sum / static_cast<double>(values.size());
}

long over(const std::vector<double>& gaps, double limit) {
  return std::count_if(gaps.begin(), gaps.end(), [&](double gap) { return gap > limit; });
}

class TreeBench : public TreeRun {};

TEST_F(TreeBench, OpensAndScrollsATenThousandEntryFolderOfAHundredThousandEntryProject) {
  auto readme = project_file("test/readme.web.tc.zelt");
  auto started = std::chrono::steady_clock::now();
  auto generate = [&] {
    write_file(readme, ">>summary: Generated\n");
    auto many = [](const fs::path& folder, int count) {
      fs::create_directories(folder);
      for (int i = 0; i < count; ++i) std::ofstream(folder / ("case_" + std::to_string(i) + ".web.tc.zelt"));
    };
    many(project_file("test/big"), kBigFolder);
    for (int suite = 0; suite < kSuites; ++suite) many(project_file("test/suite_" + std::to_string(suite)), kSuiteSize);
  };
  ASSERT_NO_FATAL_FAILURE(open_project(generate, readme, {}, "▸big"));
  double shown_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  Json figures = run_async("tree_bench_measure");
  ASSERT_FALSE(figures.contains("error")) << figures.dump();
  auto open = figures["open"].get<std::vector<double>>();
  auto peer = figures["peer"].get<std::vector<double>>();
  auto scroll = figures["scroll"].get<std::vector<double>>();
  auto plain = figures["plainScroll"].get<std::vector<double>>();
  screenshot("web-tree-bench.png");

  std::printf("section tree, %d entries (%d in the opened folder); rows in the page: %d\n",
              kBigFolder + kSuites * kSuiteSize, kBigFolder, figures["drawn"].get<int>());
  std::printf("  generate, start, sign in and show the tree: %.1f s\n", shown_s);
  std::printf("  open the folder, click to painted frame (15 runs): median %.1f ms, p95 %.1f ms (goal < 100 ms)\n",
              percentile(open, 0.5), percentile(open, 0.95));
  std::printf("    peer, a click that changes nothing: median %.1f ms; ratio %.2fx\n", percentile(peer, 0.5),
              percentile(open, 0.5) / std::max(0.1, percentile(peer, 0.5)));
  std::printf(
      "  scroll a screen a frame (%zu frames): %.1f frames/s, %ld frames over 25 ms, longest %.1f ms (goal 60)\n",
      scroll.size(), 1000.0 / mean(scroll), over(scroll, 25), percentile(scroll, 1.0));
  std::printf("    peer, a plain box of the same size: %.1f frames/s, %ld frames over 25 ms; ratio %.2fx\n",
              1000.0 / mean(plain), over(plain, 25), mean(scroll) / mean(plain));
}

}  // namespace
}  // namespace kestrafin::web::testing
