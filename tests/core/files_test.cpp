/*
 * Runs read_file against real entries of a temporary folder: regular files, a symbolic link, a
 * directory, a named pipe and a name that does not exist. The fixture builds the folder before the
 * test and deletes it afterwards. A table pairs an entry and its options with either the expected
 * bytes or the expected error code and message, and one loop checks the rows in turn. A last read
 * without options covers a file larger than the limit used in the table.
 */
#include "core/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace kestrafin {
namespace {

namespace fs = std::filesystem;

class ReadFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ = fs::temp_directory_path() / ("kestrafin-files-" + std::to_string(::getpid()));
    // Clears what an aborted run with the same process id may have left, since create_symlink and
    // mkfifo fail on a name that exists.
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "folder");
    write("text", "line one\nline two\n");
    write("empty", "");
    write("big", std::string(100 * 1024, 'x'));
    fs::create_symlink(folder_ / "text", folder_ / "link");
    ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
  }
  void TearDown() override { fs::remove_all(folder_); }
  void write(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next step uses it.
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  fs::path folder_;
};

TEST_F(ReadFile, ReadsWholeFilesAndSaysWhyNot) {
  struct Row {
    const char* name;
    ReadOptions options;
    const char* bytes;  // nullptr: an error is expected
    // An errno value when a system call failed, and 0 when the file was refused for its kind or
    // size.
    int code;
    const char* message;
  };
  // clang-format off
  const Row rows[] = {
      {"text",    {},                                  "line one\nline two\n", 0, ""},
      {"empty",   {},                                  "",                     0, ""},
      {"link",    {},                                  "line one\nline two\n", 0, ""},
      {"link",    {.follow_links = false},             nullptr,                ELOOP, "Too many levels of symbolic links"},
      {"missing", {},                                  nullptr,                ENOENT, "No such file or directory"},
      {"folder",  {},                                  nullptr,                0, "not a regular file"},
      {"folder",  {.regular_only = false},             nullptr,                EISDIR, "Is a directory"},
      {"fifo",    {},                                  nullptr,                0, "not a regular file"},
      {"fifo",    {.regular_only = false},             "",                     0, ""},  // no writer: no wait
      {"big",     {.max_bytes = 1024},                 nullptr,                0, "larger than 1024 bytes"},
  };
  // clang-format on
  for (const auto& row : rows) {
    auto read = read_file(folder_ / row.name, row.options);
    // Tests the pointer and not the text: the empty file expects "", which is not null and so
    // counts as a success.
    if (row.bytes) {
      ASSERT_TRUE(read) << row.name << ": " << read.error().message;
      EXPECT_EQ(*read, row.bytes) << row.name;
    } else {
      ASSERT_FALSE(read) << row.name;
      EXPECT_EQ(read.error().code, row.code) << row.name;
      EXPECT_EQ(read.error().message, row.message) << row.name;
    }
  }
  // The same 100 KiB file that the table refuses at 1024 bytes is read whole here, so that refusal
  // came from the option.
  auto big = read_file(folder_ / "big");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->size(), 100u * 1024);
}

}  // namespace
}  // namespace kestrafin
