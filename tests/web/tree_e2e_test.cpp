// The section tree in the real program under Xvfb, driven over WebDriver: a test case renamed
// in place with F2 takes its data file along and its open tab follows; a file dragged onto a
// folder moves there; a move onto a taken name is refused with a notice and changes nothing.
// A screenshot of the tree with its context menu goes into the build folder.
#include "tree_fixture.hpp"

namespace kestrafin::web::testing {
namespace {

class Tree : public TreeRun {
 protected:
  void SetUp() override {
    auto login = project_file("test/login.web.tc.zelt");
    open_project(
        [&] {
          write_file(login, ">>summary: Sign in\n");
          write_file(project_file("test/login.web.td.zelt"), "user,password\n");
          write_file(project_file("test/checkout/pay.web.tc.zelt"), ">>summary: Pay\n");
          write_file(project_file("test/search.api.tc.zelt"), ">>summary: Search\n");
          write_file(project_file("test/orders/search.api.tc.zelt"), ">>summary: Other search\n");
        },
        login, {project_file("test/checkout")}, "login.web.tc.zelt");
  }
};

TEST_F(Tree, RenamesAndMovesFilesInPlaceAndRefusesATakenName) {
  EXPECT_EQ(rows(),
            Json::array({"▾checkout", "  pay.web.tc.zelt", "▸orders", "login.web.tc.zelt", "search.api.tc.zelt"}));

  // F2 on the test case: the field holds its name without the type; Enter renames.
  select("login.web.tc.zelt");
  press(Json::array({kF2}));
  ASSERT_TRUE(waits_for("focused_is", Json::array({"[role=treeitem] input"}), 10s));
  EXPECT_EQ(run("focused_value"), "login");
  type("signin");
  press(Json::array({kEnter}));
  ASSERT_TRUE(appears(project / "test" / "signin.web.tc.zelt"));
  EXPECT_TRUE(appears(project / "test" / "signin.web.td.zelt"));
  EXPECT_FALSE(fs::exists(project / "test" / "login.web.tc.zelt"));
  EXPECT_EQ(read_file(project / "test" / "signin.web.tc.zelt"), ">>summary: Sign in\n");
  ASSERT_TRUE(shows_row("signin.web.tc.zelt"));
  // The open tab follows the file.
  EXPECT_TRUE(shows("[data-file$=\"test/signin.web.tc.zelt\"]", 10s));

  // Dragged onto a folder's file, it moves into that folder; the tab follows again.
  drag("signin.web.tc.zelt", "pay.web.tc.zelt");
  ASSERT_TRUE(appears(project / "test" / "checkout" / "signin.web.tc.zelt"));
  EXPECT_TRUE(appears(project / "test" / "checkout" / "signin.web.td.zelt"));
  EXPECT_TRUE(shows("[data-file$=\"test/checkout/signin.web.tc.zelt\"]", 10s));
  ASSERT_TRUE(
      waits_for("texts_are",
                Json::array({"[role=treeitem]", Json::array({"▾checkout", "pay.web.tc.zelt", "signin.web.tc.zelt",
                                                             "▸orders", "search.api.tc.zelt"})}),
                10s))
      << rows();

  // Cut and pasted into a folder holding the same name: refused with the reason, nothing moves.
  select("search.api.tc.zelt");
  press_with(kControl, "x");
  select("▸orders");
  press_with(kControl, "v");
  EXPECT_TRUE(
      shows_notice("search.api.tc.zelt was not moved: “search.api.tc.zelt” exists already in this folder.", 10s));
  EXPECT_TRUE(fs::exists(project / "test" / "search.api.tc.zelt"));
  EXPECT_EQ(read_file(project / "test" / "orders" / "search.api.tc.zelt"), ">>summary: Other search\n");

  // The context menu of a file, as a tester sees it.
  run("open_context_menu", Json::array({"[role=treeitem]", "pay.web.tc.zelt"}));
  ASSERT_TRUE(shows("[role=menu]", 10s));
  EXPECT_EQ(run("menu_items"), Json::array({"Open", "New file…", "New folder…", "Rename…", "Delete…", "Copy path",
                                            "Copy relative path", "Reveal in file manager"}));
  screenshot("web-tree.png");
}

}  // namespace
}  // namespace kestrafin::web::testing
