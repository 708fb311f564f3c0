/*
 * Checks how settings and folder paths are worked out from environment variables. Each test hands
 * its own variables to the code through fixed_environment, so the results do not hang on the
 * machine's real settings. The configuration tests lay an override file over the built-in values
 * and feed in files that must be refused. The path tests resolve folders from HOME and the XDG
 * variables, then follow the lookup of the downloads folder through its sources.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/config.hpp"
#include "core/paths.hpp"
#include "support/test_app.hpp"

namespace kestrafin {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(Config, BuiltInValuesAreOverriddenByTheNamedFile) {
  TempDir dir;
  auto file = dir / "config.json";
  std::ofstream(file) << R"({"account_service_url": "http://127.0.0.1:9", "extra": "x"})";
  auto config = Config::load(fixed_environment({{"KESTRAFIN_CONFIG", file.string()}}));
  EXPECT_EQ(config.text("account_service_url"), "http://127.0.0.1:9");
  EXPECT_EQ(config.text("extra"), "x");
  // A key that the file leaves out keeps its built-in value, so an override file may be partial.
  EXPECT_EQ(config.app_identifier(), Config::built_in().app_identifier());
  EXPECT_EQ(Config::load(fixed_environment({})).text("account_service_url"),
            Config::built_in().text("account_service_url"));
}

TEST(Config, BadOverrideFilesAreRefusedClearly) {
  TempDir dir;
  std::ofstream(dir / "array.json") << "[1]";
  std::ofstream(dir / "broken.json") << "{";
  // Both files are well-formed JSON and must be refused for their shape or size: one nests 100,000
  // arrays, the other holds a text of 2 << 20, or 2,097,152, characters.
  std::ofstream(dir / "deep.json") << "{\"a\":" << std::string(100'000, '[') << std::string(100'000, ']') << "}";
  std::ofstream(dir / "large.json") << "{\"a\":\"" << std::string(2 << 20, 'x') << "\"}";
  // This must be an ASSERT: without the FIFO, loading it would fail as a missing file and the
  // check below would pass for the wrong reason.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir / "folder");
  // Each is refused at once: a FIFO with no writer, the endless /dev/zero and a deeply
  // nested file never hold up or crash the start.
  for (std::string name : {"array.json", "broken.json", "missing.json", "deep.json", "large.json", "fifo", "folder"}) {
    EXPECT_THROW(Config::load(fixed_environment({{"KESTRAFIN_CONFIG", (dir / name).string()}})), ConfigError) << name;
  }
  EXPECT_THROW(Config::load(fixed_environment({{"KESTRAFIN_CONFIG", "/dev/zero"}})), ConfigError);
  EXPECT_THROW(Config::built_in().text("no_such_value"), ConfigError);
}

TEST(Paths, FollowHomeAndTheXdgVariables) {
  auto plain = Paths::resolve("app.id", fixed_environment({{"HOME", "/h"}}));
  EXPECT_EQ(plain.data_home, "/h/.local/share");
  EXPECT_EQ(plain.app_local_data, "/h/.local/share/app.id");
  EXPECT_EQ(plain.app_roaming_data, plain.app_local_data);
  EXPECT_EQ(plain.config_home, "/h/.config");
  // A relative path in an XDG variable is ignored, as the XDG rules ask, and the default under
  // HOME is used.
  auto xdg = Paths::resolve("app.id", fixed_environment({{"HOME", "/h"},
                                                         {"XDG_DATA_HOME", "/d"},
                                                         {"XDG_CONFIG_HOME", "relative/ignored"},
                                                         {"XDG_CACHE_HOME", "/c"}}));
  EXPECT_EQ(xdg.app_local_data, "/d/app.id");
  EXPECT_EQ(xdg.config_home, "/h/.config");
  EXPECT_EQ(xdg.app_cache, "/c/app.id");
}

TEST(Paths, DownloadsFolderLookup) {
  TempDir home;
  // Resolves the paths anew on each call, so the checks below see the files added in between.
  auto env = [&](std::map<std::string, std::string, std::less<>> extra) {
    extra["HOME"] = home.path().string();
    return Paths::resolve("app.id", fixed_environment(std::move(extra)));
  };
  EXPECT_EQ(env({}).downloads_dir(), std::nullopt);
  fs::create_directories(home / "Downloads");
  EXPECT_EQ(env({}).downloads_dir(), home / "Downloads");
  fs::create_directories(home / ".config");
  std::ofstream(home / ".config" / "user-dirs.dirs")
      << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";
  // The folder named in user-dirs.dirs wins over the existing Downloads and need not exist itself,
  // while the plain Downloads fallback counts only once it is there. The environment variable
  // beats both.
  EXPECT_EQ(env({}).downloads_dir(), home / "Fetched");
  EXPECT_EQ(env({{"XDG_DOWNLOAD_DIR", "/elsewhere"}}).downloads_dir(), fs::path("/elsewhere"));
  EXPECT_EQ(parse_user_dirs_download("XDG_DOWNLOAD_DIR=\"/abs/dl\"\n", "/h"), "/abs/dl");
  EXPECT_EQ(parse_user_dirs_download("XDG_DOWNLOAD_DIR=\"relative\"\n", "/h"), std::nullopt);
}

}  // namespace
}  // namespace kestrafin
