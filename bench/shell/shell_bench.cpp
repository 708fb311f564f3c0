// bench_shell: start-up and message round trip of the window program against a bare
// WebKitGTK window that serves the same page (bench_bare_webview), measured the same way
// in the same run. Run under a display, e.g.:  xvfb-run -a build/bench/shell/bench_shell
//
// Start-up: from exec (a wrapper records the time, then execs the program) to the first
// line of the page's script (performance.timeOrigin + now). Round trip: p50 (over batch
// means) in the page of
// invoke('reset_ping_values') through the program's channel and dispatcher, against an
// empty postMessage with reply in the bare window.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "support/test_app.hpp"
#include "webdriver.hpp"

namespace {

namespace fs = std::filesystem;
using kestrafin::Json;
using kestrafin::shell::testing::WebDriver;

constexpr int start_runs = 5;
constexpr int round_trip_batches = 40;
constexpr int round_trip_batch_size = 50;

struct Measured {
  std::vector<double> start_ms;
  double round_trip_p50_ms = 0;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

Measured measure(const fs::path& home, const fs::path& binary, const std::string& browser, bool ours) {
  Measured measured;
  auto wrapper = home / ("start-" + browser);
  auto stamp = home / ("exec-" + browser);
  std::ofstream(wrapper) << "#!/bin/sh\ndate +%s%N > \"" << stamp.string() << "\"\nexec \"" << binary.string()
                         << "\" \"$@\"\n";
  ::chmod(wrapper.c_str(), 0755);
  WebDriver driver(home / ("webdriver-" + browser + ".log"));
  for (int run = 0; run < start_runs; ++run) {
    driver.start_session(wrapper, browser);
    if (!driver.wait_until("return !!(window.kestrafin && window.kestrafin.firstScriptAt)", std::chrono::seconds(20))) {
      throw std::runtime_error(browser + ": the page's script never ran");
    }
    double first_script_ms = driver.execute("return window.kestrafin.firstScriptAt").get<double>();
    std::ifstream in(stamp);
    long long exec_ns = 0;
    in >> exec_ns;
    measured.start_ms.push_back(first_script_ms - static_cast<double>(exec_ns) / 1e6);
    if (run + 1 == start_runs) {
      const std::string call = ours ? "window.kestrafin.invoke('reset_ping_values', {})"
                                    : "window.webkit.messageHandlers.bench.postMessage('x')";
      auto times = driver.execute_async(
          // The page's clock is coarse (1 ms), so each sample is a batch's mean.
          "const [batches, size, done] = arguments; (async () => { const times = [];"
          "for (let b = 0; b < batches; ++b) { const t = performance.now();"
          "for (let i = 0; i < size; ++i) await " +
              call +
              ";"
              "times.push((performance.now() - t) / size); } return times; })().then(done, e => done(String(e)));",
          {round_trip_batches, round_trip_batch_size});
      if (!times.is_array()) throw std::runtime_error(browser + ": " + times.dump());
      measured.round_trip_p50_ms = median(times.get<std::vector<double>>());
    }
    driver.delete_session();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  return measured;
}

}  // namespace

int main() {
  kestrafin::testing::TempDir home;
  setenv("HOME", home.path().c_str(), 1);
  try {
    auto ours = measure(home.path(), KESTRAFIN_BINARY, "kestrafin", true);
    auto bare = measure(home.path(), BARE_WEBVIEW_BINARY, "kestrafin-bare", false);
    double ours_start = median(ours.start_ms), bare_start = median(bare.start_ms);
    std::printf("start-up, exec to the page's first script (median of %d)\n", start_runs);
    std::printf(
        "  kestrafin          %8.1f ms\n  bare WebKitGTK     %8.1f ms\n  ratio              %8.2fx (target <= 1.5x)\n",
        ours_start, bare_start, ours_start / bare_start);
    std::printf("message round trip from the page, p50 of %d batches of %d\n", round_trip_batches,
                round_trip_batch_size);
    std::printf(
        "  kestrafin invoke   %8.3f ms\n  bare postMessage   %8.3f ms\n  added              %8.3f ms (target < 1 ms)\n",
        ours.round_trip_p50_ms, bare.round_trip_p50_ms, ours.round_trip_p50_ms - bare.round_trip_p50_ms);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_shell: %s\n", error.what());
    return 1;
  }
  return 0;
}
