#include "shell/scopes.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/test_app.hpp"

namespace kestrafin::shell {
namespace {

TEST(Scopes, HelperNamesResolveInTheGivenFolderWithAnyArguments) {
  struct Case {
    std::string_view scope;
    std::string_view folder;
    std::optional<std::string> program;  // nullopt: refused
  };
  for (const auto& [scope, folder, program] : std::initializer_list<Case>{
           {"cli", "/opt/deps", "/opt/deps/rmq"},
           {"recorder", "/opt/deps", "/opt/deps/rmq-recorder"},
           {"rmq-vector-db", "/opt/deps", "/opt/deps/rmq-vector-db"},
           {"kestrafin-agent", "/opt/deps", "/opt/deps/kestrafin-agent"},
           {"cmd-windows", "/opt/deps", std::nullopt},
           {"sh", "/opt/deps", std::nullopt},
           {"./rmq", "/opt/deps", std::nullopt},
           {"CLI", "/opt/deps", std::nullopt},
           {"cli", "", std::nullopt},
           {"cli", "relative/deps", std::nullopt},
       }) {
    auto resolved = resolve_helper(scope, folder);
    if (program) {
      ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(resolved)) << scope << " " << folder;
      EXPECT_EQ(std::get<std::filesystem::path>(resolved), *program);
    } else {
      EXPECT_TRUE(std::holds_alternative<std::string>(resolved)) << scope << " " << folder;
    }
  }
}

TEST(Scopes, HttpOnlyReachesTheIssueTrackersCloudSites) {
  struct Case {
    std::string_view url;
    bool allowed;
  };
  for (auto [url, allowed] : std::initializer_list<Case>{
           {"https://kestrafin.atlassian.net/rest/api/3/search", true},
           {"https://team.atlassian.com/", true},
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

TEST(Scopes, EveryAbsolutePathIsInTheFilesScopeHiddenFoldersToo) {
  EXPECT_EQ(check_file_path("/home/me/project/.settings/config.json"), std::nullopt);
  EXPECT_EQ(check_file_path("/a/.b/.c/.d/.e/f"), std::nullopt);
  EXPECT_NE(check_file_path("relative/file"), std::nullopt);
  EXPECT_NE(check_file_path(""), std::nullopt);
  EXPECT_NE(check_file_path(std::string_view("/a\0b", 4)), std::nullopt);
}

TEST(Scopes, RefusedWindowOperations) {
  for (auto operation : {"setTitle", "setSize", "maximize", "toggleMaximize", "setFullscreen", "startDragging",
                         "setIgnoreCursorEvents", "requestUserAttention"}) {
    EXPECT_TRUE(is_refused_window_operation(operation)) << operation;
  }
  for (auto operation : {"show", "hide", "close", "setFocus", "isMaximized", "title", "innerSize"}) {
    EXPECT_FALSE(is_refused_window_operation(operation)) << operation;
  }
}

TEST(Scopes, OpenTakesAddressesFilesAndFoldersButNoExecutable) {
  kestrafin::testing::TempDir dir;
  std::ofstream(dir / "report.pdf") << "%PDF-";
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
    EXPECT_EQ(check_open_target(target) == std::nullopt, allowed) << target;
  }
}

}  // namespace
}  // namespace kestrafin::shell
