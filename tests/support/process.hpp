#pragma once

#include <string>
#include <vector>

namespace kestrafin::testing {

struct ProcessResult {
  int exit_status = -1;
  std::string standard_output;
  std::string standard_error;
};

// Runs a program with an argument vector, feeding `input` on standard input, and waits.
// `environment` entries ("NAME=value") are added to this process's environment.
ProcessResult run_process(const std::vector<std::string>& argv, const std::string& input = "",
                          const std::vector<std::string>& environment = {});

// Runs the headless driver with the given lines on standard input and HOME at `home`.
ProcessResult run_headless(const std::string& input, const std::string& home,
                           const std::vector<std::string>& environment = {});

}  // namespace kestrafin::testing
