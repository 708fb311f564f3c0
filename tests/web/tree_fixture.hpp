// The section tree's runs in the real program under Xvfb over WebDriver: the shared fixture with
// a local account service that finds Ann signed in, and a project whose files a run writes
// before the program opens it with the Test Cases section showing.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "e2e_support.hpp"

namespace kestrafin::web::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class TreeRun : public EndToEnd {
 protected:
  static void SetUpTestSuite() { set_up_signed_in_program("web-tree-webdriver.log"); }
  static void TearDownTestSuite() { tear_down_program(); }

  // Writes the project's files below `project`, then opens it: `open_file` in its tab,
  // `expanded` folders open, until the row `first_row` shows.
  void open_project(const std::function<void()>& write_files, const fs::path& open_file,
                    const std::vector<fs::path>& expanded, const std::string& first_row) {
    write_files();
    write_user_preferences(project, "p-tree");
    write_open_file(project, open_file, "test_case", expanded);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(
        sign_in_until("some_text", Json::array({"[role=treeitem]", first_row}), "web-tree-not-shown.png"));
  }

  // The rows as the tree shows them: indented by level, folders marked by their arrow.
  static Json rows() { return run("tree_lines"); }

  static bool shows_row(const std::string& name, std::chrono::milliseconds timeout = 20s) {
    return waits_for("some_text", Json::array({"[role=treeitem]", name}), timeout);
  }

  static void select(const std::string& name) {
    ASSERT_TRUE(shows_row(name)) << name;
    run("tree_select", Json::array({name}));
  }

  // Drags one row onto another the way the page sees a drag of the mouse.
  static void drag(const std::string& from, const std::string& onto) { run("tree_drag", Json::array({from, onto})); }

  fs::path project_file(const std::string& relative) const { return project / relative; }

  fs::path project = home->path() / "shop";
};

}  // namespace kestrafin::web::testing
