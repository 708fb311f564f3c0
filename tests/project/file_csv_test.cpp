// The CSV export into the Downloads folder: naming, exact content, where the folder comes
// from, and names that are taken by files or links.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/environment.hpp"
#include "core/paths.hpp"
#include "project/csv_export.hpp"
#include "support/test_app.hpp"

namespace kestrafin::project {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TestApp;

// Opened as binary so that "\r\n" is compared as stored. A file that cannot be opened reads as "",
// the same as an empty one, so an existence check has to stand beside a comparison with "".
std::string read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

Json csv_args(const std::string& content, bool is_sample) { return {{"content", content}, {"isSample", is_sample}}; }

TEST(CsvExport, NumbersFilesAndKeepsBytesExactly) {
  TestApp test;
  const fs::path downloads = test.home() / "Downloads";
  fs::create_directories(downloads);
  // Line ends, quotes and two-byte characters must come through unchanged, and empty content must
  // still make a file.
  const std::vector<std::string> contents = {"a,b\r\n1,2\r\n", "\xC3\xA9t\xC3\xA9,\"x\"\n", ""};
  for (std::size_t i = 0; i < contents.size(); ++i) {
    auto result = test.call("save_csv_file", csv_args(contents[i], false));
    ASSERT_TRUE(result.ok) << result.error;
    const fs::path expected = downloads / csv_file_name("Kestrafin_testcases", i);
    EXPECT_EQ(result.value, "CSV exported successfully to " + expected.string());
    EXPECT_EQ(read(expected), contents[i]);
  }
  // The literal name checks the numbering apart from csv_file_name: indexes 0, 1 and 2 give no
  // number, _1 and _2. It also proves that the empty export made a file.
  EXPECT_TRUE(fs::exists(downloads / "Kestrafin_testcases_2.csv"));

  // Samples are counted on their own: the first gets no number although three other exports are
  // already in the folder.
  for (const char* name : {"Kestrafin_sample_test_cases.csv", "Kestrafin_sample_test_cases_1.csv"}) {
    auto sample = test.call("save_csv_file", csv_args("h\n", true));
    EXPECT_EQ(sample.value, "CSV exported successfully to " + (downloads / name).string());
  }
  // Three exports and two samples make 5, so no temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(downloads), fs::directory_iterator()), 5);
}

TEST(CsvExport, DownloadsFolderFromUserDirsFile) {
  // The configuration folder lies outside HOME, so user-dirs.dirs is found only if XDG_CONFIG_HOME
  // is honoured.
  TempDir home;
  TempDir config;
  fs::create_directories(home / "Downloads");  // present, but user-dirs.dirs names another folder
  fs::create_directories(home / "Télécharger");
  std::ofstream(config / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                           << "XDG_DOWNLOAD_DIR=\"$HOME/Télécharger\"\n";
  Paths paths =
      Paths::resolve("com.kestrafin.desktop",
                     fixed_environment({{"HOME", home.path().string()}, {"XDG_CONFIG_HOME", config.path().string()}}));
  auto outcome = save_csv_file(paths.downloads_dir(), "x\n", false);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(read(home / "Télécharger" / "Kestrafin_testcases.csv"), "x\n");
  EXPECT_FALSE(fs::exists(home / "Downloads" / "Kestrafin_testcases.csv"));
}

TEST(CsvExport, FailuresAreReportedInTheirOwnWords) {
  TestApp test;  // a fresh HOME without a Downloads folder
  auto none = test.call("save_csv_file", csv_args("x", false));
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.error, "Failed to get downloads directory");

  TempDir dir;
  // The target folder is not created on demand; the system's own error text follows the fixed
  // prefix.
  auto missing = save_csv_file(dir / "gone", "x", false);
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Failed to create file: No such file or directory");
}

TEST(CsvExport, TakenNamesAreNeverWrittenThrough) {
  TempDir dir;
  const fs::path outside = dir / "outside.txt";
  fs::create_symlink(outside, dir / "Kestrafin_testcases.csv");  // dangling: O_EXCL refuses it
  // With the link at index 0, this folder at 1 and the file at 2, the first free name is index 3.
  fs::create_directory(dir / "Kestrafin_testcases_1.csv");
  std::ofstream(dir / "Kestrafin_testcases_2.csv") << "keep";

  auto outcome = save_csv_file(dir.path(), "new", false);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(outcome.value(), "CSV exported successfully to " + (dir / "Kestrafin_testcases_3.csv").string());
  // Writing through the link would have created its target.
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_EQ(read(dir / "Kestrafin_testcases_2.csv"), "keep");
  EXPECT_EQ(read(dir / "Kestrafin_testcases_3.csv"), "new");
}

}  // namespace
}  // namespace kestrafin::project
