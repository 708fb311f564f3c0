#pragma once

// The CSV export of test cases into the user's Downloads folder, under a fixed name that
// is never overwritten.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/outcome.hpp"

namespace kestrafin::project {

inline constexpr std::string_view test_cases_csv_name = "Kestrafin_testcases";
inline constexpr std::string_view sample_csv_name = "Kestrafin_sample_test_cases";

// The n-th candidate name: "BASE.csv" for 0, then "BASE_1.csv", "BASE_2.csv", ...
std::string csv_file_name(std::string_view base, unsigned long number);

// Writes `content` to a new file in `downloads` (none: the folder is unknown). The file is
// created exclusively, moving on to the next name while one exists, so an existing file or
// link is never written through. Success: "CSV exported successfully to PATH".
Outcome save_csv_file(const std::optional<std::filesystem::path>& downloads, std::string_view content, bool is_sample);

}  // namespace kestrafin::project
