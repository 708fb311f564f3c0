/*
 * Checks the shell's permission rules as tables of inputs and expected verdicts: which helpers may
 * run and what they inherit, where files may be written, which addresses, paths, window operations
 * and open targets pass. The write-destination and open-target tests build a temporary folder
 * first, because links, missing files and the execute bit must exist on disk to be judged; the
 * other checks work on text alone. Each loop streams its input into the assertion, so a failure
 * names the row that broke. The tests share no state and can run in any order.
 */
#include "shell/scopes.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/test_app.hpp"

namespace kestrafin::shell {
namespace {

// A scope name is a key and not a path: "cli" gives folder / "rmq" and "recorder" gives folder /
// "rmq-recorder". The match is exact, so "CLI" and "./rmq" are refused although a looser
// comparison would find a helper for both.
TEST(Scopes, HelperNamesResolveOnlyInTheHelperFolder) {
  const std::filesystem::path folder = helper_folder("/home/me/.local/share/app");
  EXPECT_EQ(folder, "/home/me/.local/share/app/.dependencies");
  struct Case {
    std::string_view scope;
    std::optional<std::string> program;  // nullopt: refused
  };
  for (const auto& [scope, program] : std::initializer_list<Case>{
           {"cli", folder / "rmq"},
           {"recorder", folder / "rmq-recorder"},
           {"rmq-vector-db", folder / "rmq-vector-db"},
           {"kestrafin-agent", folder / "kestrafin-agent"},
           {"cmd-windows", std::nullopt},
           {"sh", std::nullopt},
           {"./rmq", std::nullopt},
           {"CLI", std::nullopt},
       }) {
    auto resolved = resolve_helper(scope, folder);
    if (program) {
      // ASSERT ends the test here, so the dereference below is not reached with a refused result,
      // which holds no value.
      ASSERT_TRUE(resolved.ok()) << scope;
      EXPECT_EQ(*resolved, *program);
    } else {
      ASSERT_FALSE(resolved.ok()) << scope;
      // The message repeats the scope as it was given, so "./rmq" is reported with its "./".
      EXPECT_EQ(resolved.error().message, "program not allowed on the configured shell scope: " + std::string(scope));
    }
  }
  // The dynamic loader and the C library act on the first five names before or beneath the
  // helper's own code, for example by loading a library named in LD_PRELOAD. "OLD_LD_X" passes
  // because "LD_" counts at the start of a name and not in its middle.
  for (auto [name, passes] : std::initializer_list<std::pair<std::string_view, bool>>{{"LD_PRELOAD", false},
                                                                                      {"LD_LIBRARY_PATH", false},
                                                                                      {"LD_AUDIT", false},
                                                                                      {"GCONV_PATH", false},
                                                                                      {"GLIBC_TUNABLES", false},
                                                                                      {"PATH", true},
                                                                                      {"HOME", true},
                                                                                      {"DISPLAY", true},
                                                                                      {"OLD_LD_X", true}}) {
    EXPECT_EQ(helper_may_inherit(name), passes) << name;
  }
}

// A destination is judged by where the write lands, not by its spelling: "sub/../rmq-vector-db"
// and the path through the project's link both end at a helper. The folder and its parent are
// refused too, since replacing either would replace the programs inside. Other files in the
// folder, a path below a helper's name and the same name elsewhere stay writable.
TEST(Scopes, TheHelperProgramsAreNeverAWriteDestination) {
  testing::TempDir home;
  const auto app_data = home / "app";
  const auto folder = helper_folder(app_data);
  // The folder is made but left empty, so the rows show that a helper's path is refused even
  // before the program exists.
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(home / "project");
  std::filesystem::create_directory_symlink(folder, home / "project" / "linked");
  struct Case {
    std::filesystem::path path;
    bool refused;
  };
  for (const auto& [path, refused] : std::initializer_list<Case>{
           {folder / "rmq", true},
           {folder / "rmq-recorder", true},
           {folder / "kestrafin-agent", true},
           {folder / "sub" / ".." / "rmq-vector-db", true},
           {home / "project" / "linked" / "rmq", true},  // through a link the project carries
           {folder, true},                               // a prepared folder renamed into place
           {app_data, true},
           {folder / "history.json", false},
           {folder / "current-version.json", false},
           {folder / "rmq" / "inner", false},
           {app_data / "other" / "rmq", false},
           {home / "project" / "rmq", false},
       }) {
    // The check returns ok for an allowed path, so its result is negated to compare with refused.
    EXPECT_EQ(!check_write_destination(path, folder).ok(), refused) << path;
  }
}

TEST(Scopes, HttpOnlyReachesTheIssueTrackersCloudSites) {
  struct Case {
    std::string_view url;
    bool allowed;
  };
  for (auto [url, allowed] : std::initializer_list<Case>{
           {"https://kestrafin.atlassian.net/rest/api/3/search", true},
           {"https://team.atlassian.com/", false},  // another top-level domain: anyone's
           {"https://team.atlassian.net.au/", false},
           {"https://A.Atlassian.NET/x", true},
           {"http://kestrafin.atlassian.net/", false},  // not https
           {"https://atlassian.net/", false},           // no site
           {"https://atlassian.evil.com/", false},      // someone else's domain
           {"https://kestrafin.atlassian.net.evil.com/", false},
           {"https://evil.com/?u=https://a.atlassian.net", false},
           {"https://evil.com#@a.atlassian.net", false},
           {"https://127.0.0.1/", false},
           {"https://api.github.com/", false},
           {"not a url", false},
       }) {
    EXPECT_EQ(http_scope_allows(url), allowed) << url;
  }
}

TEST(Scopes, OriginsTheConfigurationNamesAreAllowedExactly) {
  const std::string_view named = "http://127.0.0.1:4100, https://jira.local.test";
  for (auto [url, allowed] : std::initializer_list<std::pair<std::string_view, bool>>{
           {"http://127.0.0.1:4100/rest/api/3/field", true},
           {"HTTP://127.0.0.1:4100/x?y=1", true},
           {"https://jira.local.test/rest/api/3/search", true},
           {"https://jira.local.test:443/", true},
           {"http://127.0.0.1:4101/", false},   // another port
           {"https://127.0.0.1:4100/", false},  // another scheme
           {"http://jira.local.test/", false},
           {"http://127.0.0.1:4100.evil.com/", false},
           {"not a url", false},
       }) {
    EXPECT_EQ(http_scope_names_origin(url, named), allowed) << url;
  }
  EXPECT_FALSE(http_scope_names_origin("http://127.0.0.1:4100/", ""));
}

TEST(Scopes, EveryAbsolutePathIsInTheFilesScopeHiddenFoldersToo) {
  EXPECT_TRUE(check_file_path("/home/me/project/.settings/config.json").ok());
  EXPECT_TRUE(check_file_path("/a/.b/.c/.d/.e/f").ok());
  EXPECT_EQ(check_file_path("relative/file").error().message, "the path must be absolute: relative/file");
  EXPECT_EQ(check_file_path("").error().message, "the path is empty");
  // The explicit length of 4 keeps the NUL and the "b" after it. Built from the literal alone, the
  // view would end at "/a", an ordinary absolute path.
  EXPECT_EQ(check_file_path(std::string_view("/a\0b", 4)).error().message, "the path holds a NUL character");
}

// Names are matched whole: "setTitle" is refused while "title", which asks for the same property,
// passes.
TEST(Scopes, RefusedWindowOperations) {
  for (auto operation : {"setTitle", "setSize", "maximize", "toggleMaximize", "setFullscreen", "startDragging",
                         "setIgnoreCursorEvents", "requestUserAttention"}) {
    EXPECT_TRUE(is_refused_window_operation(operation)) << operation;
  }
  for (auto operation : {"show", "hide", "close", "setFocus", "isMaximized", "title", "innerSize"}) {
    EXPECT_FALSE(is_refused_window_operation(operation)) << operation;
  }
}

// A target passes as an http, https or mailto address, or as an absolute path to something that
// exists and is not an executable file. The temporary folder itself passes although folders carry
// execute bits, so those bits count against files alone.
TEST(Scopes, OpenTakesAddressesFilesAndFoldersButNoExecutable) {
  kestrafin::testing::TempDir dir;
  std::ofstream(dir / "report.pdf") << "%PDF-";
  // The stream creates the file without execute bits; the chmod that follows is what makes it a
  // program for the row below.
  std::ofstream(dir / "tool.sh") << "#!/bin/sh\n";
  ::chmod((dir / "tool.sh").c_str(), 0755);
  struct Case {
    std::string target;
    bool allowed;
  };
  for (const auto& [target, allowed] : std::initializer_list<Case>{
           {"https://docs.kestrafin.com/start", true},
           {"http://localhost:4723/status", true},
           {"mailto:support@kestrafin.com", true},
           {(dir / "report.pdf").string(), true},
           {dir.path().string(), true},
           {(dir / "tool.sh").string(), false},
           {(dir / "missing.txt").string(), false},
           {"file:///etc/passwd", false},
           {"javascript:alert(1)", false},
           {"relative.txt", false},
           {"", false},
       }) {
    EXPECT_EQ(check_open_target(target).ok(), allowed) << target;
  }
}

}  // namespace
}  // namespace kestrafin::shell
