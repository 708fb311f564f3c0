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

const char* const kMeasure = R"(
const done = arguments[arguments.length - 1];
const tree = document.querySelector('[role=tree]');
const painted = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
// The folder's row, once the tree has drawn the top again (a scroll is drawn a frame or two late).
const big = async () => {
  tree.scrollTop = 0;
  for (let frame = 0; frame < 120; frame++) {
    const row = [...tree.querySelectorAll('[role=treeitem]')].find((r) => /^[▸▾]big$/.test(r.textContent));
    if (row) return row;
    await painted();
  }
  throw new Error('the folder row is not drawn');
};
const timed = async (act) => { const start = performance.now(); act(); await painted(); return performance.now() - start; };
const frames = async (box) => {
  const gaps = [];
  let last = null;
  await new Promise((resolve) => {
    const step = (now) => {
      if (last !== null) gaps.push(now - last);
      last = now;
      box.scrollTop = (box.scrollTop + box.clientHeight) % (box.scrollHeight - box.clientHeight);
      if (gaps.length < 180) requestAnimationFrame(step); else resolve();
    };
    requestAnimationFrame(step);
  });
  return gaps;
};
(async () => {
  const open = [], peer = [];
  for (let run = 0; run < 15; run++) {
    const closed = await big();
    open.push(await timed(() => closed.click()));
    if (!tree.querySelector('[role=treeitem][aria-setsize="10000"]')) throw new Error('the folder did not open');
    const opened = await big();
    await timed(() => opened.click());
    peer.push(await timed(() => document.body.dispatchEvent(new MouseEvent('click', { bubbles: true }))));
  }
  const last = await big();
  await timed(() => last.click());
  const drawn = tree.querySelectorAll('[role=treeitem]').length;
  const scroll = await frames(tree);
  const plain = document.createElement('div');
  plain.style.cssText = `position:fixed;left:0;top:0;width:${tree.clientWidth}px;height:${tree.clientHeight}px;overflow:auto`;
  const inner = document.createElement('div');
  inner.style.height = `${tree.scrollHeight}px`;
  plain.append(inner);
  document.body.append(plain);
  const plainScroll = await frames(plain);
  plain.remove();
  done({ open, peer, scroll, plainScroll, drawn });
})().catch((error) => done({ error: `${error} with rows ${[...tree.querySelectorAll('[role=treeitem]')].slice(0, 4).map((r) => r.textContent)} at ${tree.scrollTop}` }));
)";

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

  Json figures = driver->execute_async(kMeasure);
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
