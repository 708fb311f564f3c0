// Libraries opened on first use: the call that needs a missing library or function fails
// with a text naming both, every later call fails the same way, and nothing crashes.

#include "core/lazy_library.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>

namespace kestrafin {
namespace {

std::string failure_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(no failure)";
}

// strlen's own declaration carries attributes a template argument drops.
using Length = std::size_t(const char*);

TEST(LazyLibrary, AFunctionOfAnOpenLibraryIsCalledThroughIt) {
  LazyLibrary libc{"libc.so.6"};
  LazyFunction<Length> length{libc, "strlen"};
  EXPECT_EQ(length("four"), 4u);
  EXPECT_EQ(length("again"), 5u) << "the looked-up address is kept";
}

TEST(LazyLibrary, AMissingLibraryOrFunctionFailsEveryCallThatNeedsItWithItsName) {
  LazyLibrary libc{"libc.so.6"};
  LazyLibrary missing{"libkestrafin-missing.so.7"};
  LazyFunction<Length> lacking{libc, "kestrafin_no_such_function"};
  LazyFunction<Length> unloadable{missing, "strlen"};
  struct Case {
    const char* what;
    const LazyFunction<Length>& function;
    std::string expected_start;
  };
  const Case cases[] = {
      {"missing library", unloadable,
       "cannot load libkestrafin-missing.so.7: libkestrafin-missing.so.7: cannot open shared object file"},
      {"missing function", lacking, "libc.so.6 lacks kestrafin_no_such_function"},
  };
  for (const auto& c : cases) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      const std::string text = failure_of([&] { c.function("x"); });
      EXPECT_TRUE(text.starts_with(c.expected_start)) << c.what << ", attempt " << attempt << ": " << text;
    }
  }
  EXPECT_THROW(missing.open(), std::runtime_error);
  EXPECT_NO_THROW(libc.open()) << "a missing function leaves its library usable";
}

}  // namespace
}  // namespace kestrafin
