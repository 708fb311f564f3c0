// The headless driver's start-up and exit on an empty input against `sh -c true`, both
// started afresh each run, alternated pair by pair, by wall and CPU time; and the shared
// libraries the driver loads.
//
//   bench_driver_startup [pairs=31]

#include <cstdlib>

#include "bench_support.hpp"

namespace {

using namespace kestrafin::bench;

// The shared objects the dynamic loader maps for the driver, counted from its own listing.
int loaded_libraries(const fs::path& scratch) {
  // Set for the driver only: the shell that starts it would otherwise list its own.
  const fs::path listing = scratch / "libraries.txt";
  const std::string command =
      std::string("LD_TRACE_LOADED_OBJECTS=1 exec ") + KESTRAFIN_HEADLESS_BINARY + " > " + listing.string();
  run_program({"sh", "-c", command}, {}, loopback_environment(scratch));
  std::ifstream in(listing);
  int count = 0;
  for (std::string line; std::getline(in, line);) count += line.find(".so") != std::string::npos ? 1 : 0;
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::atoi(argv[1]) : 31;
  if (pairs <= 0) {
    std::fprintf(stderr, "usage: bench_driver_startup [pairs]\n");
    return 2;
  }
  Scratch scratch;
  run_driver(scratch.path(), "");  // warm the page cache
  std::printf("headless driver, empty input (load %s), %d shared objects loaded\n", load_average().c_str(),
              loaded_libraries(scratch.path()));
  auto result = run_program_pairs(
      pairs, [&] { return run_driver(scratch.path(), ""); },
      [] {
        return run_program({"sh", "-c", "true"});
      });
  print_program_pairs("start-up and exit", result, "sh -c true");
  if (result.wall.pairs > 0) {
    std::printf("  difference of the medians: %.1f ms wall, %.1f ms CPU\n",
                (result.wall.ours - result.wall.theirs) * 1e3, (result.cpu.ours - result.cpu.theirs) * 1e3);
  }
  return 0;
}
