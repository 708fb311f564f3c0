/*
 * Checks how a window's size and position are kept as JSON text and how its title is built from
 * the page's. The first test sends each text through parse_placement and then placement_text, so
 * one table covers reading and writing; the second takes a placement through a folder on disk with
 * save_placement and load_placement.
 */
#include "shell/window_state.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/test_app.hpp"

namespace kestrafin::shell {
namespace {

// Width and height decide whether a text is accepted: 12, 99999 and 1200.5 each refuse it whole.
// The other fields fail alone: an "x" without a "y", or one given as "40" in quotes, drops the
// position, and "maximized":"yes" reads as false.
TEST(WindowPlacement, AKeptPlacementReadsBackAndADamagedOneGivesTheDefaultWindow) {
  struct Case {
    const char* text;
    std::optional<std::string> read_back;  // nullopt: refused
  };
  // clang-format off
  const Case cases[] = {
      {R"({"width":1200,"height":900,"x":40,"y":30,"maximized":false})", R"({"width":1200,"height":900,"x":40,"y":30,"maximized":false})"},
      {R"({"width":1200,"height":900,"maximized":true})", R"({"width":1200,"height":900,"maximized":true})"},
      {R"({"width":1200,"height":900,"x":40})", R"({"width":1200,"height":900,"maximized":false})"},
      {R"({"width":1200,"height":900,"x":"40","y":30,"maximized":"yes"})", R"({"width":1200,"height":900,"maximized":false})"},
      {R"({"width":1200,"height":900,"x":-10000000,"y":0})", R"({"width":1200,"height":900,"maximized":false})"},
      {R"({"width":12,"height":900})", std::nullopt},
      {R"({"width":1200,"height":99999})", std::nullopt},
      {R"({"width":1200.5,"height":900})", std::nullopt},
      {R"({"height":900})", std::nullopt},
      {R"([1200,900])", std::nullopt},
      {R"({"width":1200,)", std::nullopt},
      {"", std::nullopt},
  };
  // clang-format on
  for (const auto& given : cases) {
    auto placement = parse_placement(given.text);
    ASSERT_EQ(placement.has_value(), given.read_back.has_value()) << given.text;
    if (placement) {
      EXPECT_EQ(placement_text(*placement), *given.read_back) << given.text;
    }
  }
}

TEST(WindowPlacement, ItIsKeptInTheLocalDataFolderWhichIsMadeWhenMissing) {
  kestrafin::testing::TempDir home;
  auto folder = home.path() / "data" / "app";
  EXPECT_FALSE(load_placement(folder).has_value());
  // Neither "data" nor "app" exists yet, so the save has to create both levels.
  save_placement(folder, WindowPlacement{1024, 700, 5, 6, true});
  auto kept = load_placement(folder);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(placement_text(*kept), R"({"width":1024,"height":700,"x":5,"y":6,"maximized":true})");
}

// The page title is trimmed and cut to 200 bytes before the suffix goes on, so 300 letters give
// 200 plus " — Kestrafin". A title that already ends in the suffix does not get a second one.
TEST(WindowTitle, ThePageTitleIsShownBeforeTheProductName) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "Kestrafin"},
      {"  ", "Kestrafin"},
      {"Kestrafin", "Kestrafin"},
      {"shop-tests", "shop-tests — Kestrafin"},
      {"shop-tests — Kestrafin", "shop-tests — Kestrafin"},
      {" shop-tests ", "shop-tests — Kestrafin"},
      {std::string(300, 'a'), std::string(200, 'a') + " — Kestrafin"},
      // 199 ASCII characters and a two-byte letter across the 200-byte limit: the letter goes whole
      {std::string(199, 'a') + "é", std::string(199, 'a') + " — Kestrafin"},
  };
  for (const auto& [page, window] : cases) EXPECT_EQ(window_title_for(page), window) << page;
}

}  // namespace
}  // namespace kestrafin::shell
