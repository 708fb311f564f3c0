// The libraries the program opens on first use: every function the back end calls is in
// the installed library, so no command fails later for want of a symbol.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "account/archive_library.hpp"
#include "net/curl_library.hpp"
#include "vcs/git_library.hpp"

namespace kestrafin {
namespace {

#define KESTRAFIN_NAME(name) #name,

TEST(LazyLibraries, EveryFunctionInUseIsInTheInstalledLibrary) {
  struct Case {
    LazyLibrary& library;
    std::vector<const char*> functions;
  };
  const Case cases[] = {
      {vcs::libgit2, {KESTRAFIN_GIT_FUNCTIONS(KESTRAFIN_NAME)}},
      {account::libarchive, {KESTRAFIN_ARCHIVE_FUNCTIONS(KESTRAFIN_NAME)}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.functions.empty()) << c.library.soname();
    std::string missing;
    for (const char* name : c.functions) {
      try {
        c.library.symbol(name);
      } catch (const std::runtime_error& error) {
        missing += std::string(error.what()) + "\n";
      }
    }
    EXPECT_EQ(missing, "") << c.library.soname();
  }
  EXPECT_NO_THROW(net::curl());
}

#undef KESTRAFIN_NAME

}  // namespace
}  // namespace kestrafin
