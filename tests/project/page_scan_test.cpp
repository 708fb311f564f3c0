// Reading function blocks out of page and component files: names, blocks, lines, files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "page_test_files.hpp"
#include "project/page_function_utils.hpp"
#include "support/test_app.hpp"

namespace kestrafin::project {
namespace {

namespace fs = std::filesystem;
using kestrafin::testing::TempDir;
using namespace kestrafin::project::testing;

struct Scanned {
  std::map<std::string, PageFunction> by_name;
  std::vector<std::string> names;  // in map order
};

Scanned scan(const std::string& proj_path, const TextMap& patterns, const std::string& type = "web",
             std::optional<std::vector<std::string>> pages = std::nullopt) {
  PageScanInput input{proj_path, type, std::move(pages), &patterns};
  Scanned scanned;
  for (const auto& function : scan_page_functions(input)) {
    scanned.names.push_back(function.name);
    scanned.by_name[function.name] = function;
  }
  return scanned;
}

// Functions found in one page file with the given content.
std::vector<PageFunction> functions_of(const std::string& content, const TextMap& patterns = step_patterns()) {
  TempDir project;
  write_file(project / "page/auth/Login.page.zelt", content);
  auto scanned = scan(project.path().string(), patterns);
  std::vector<PageFunction> found;
  for (const auto& name : scanned.names) found.push_back(scanned.by_name[name]);
  return found;
}

std::vector<std::string> names_in(const std::string& content) {
  std::vector<std::string> names;
  for (const auto& function : functions_of(content)) names.push_back(function.name);
  return names;
}

TEST(PageScan, QualifiedNames) {
  struct Case {
    const char* proj_path;
    const char* file;
    const char* written;
    const char* expected;
  } cases[] = {
      {"/p", "/p/page/auth/Login.page.zelt", "doLogin(user:string, pass:string)", "auth > Login > doLogin"},
      {"/p", "/p/page/auth/Login.page.zelt", "", "auth > Login >"},
      {"/p/", "/p/page/Home.component.zelt", "open__Menu__()", "Home > openMenu"},
      {"/p", "/p/page/m/Cart.mcomponent.zelt", "add[item]", "m > Cart > add"},
      {"/p", "/p/page/m/Cart.mpage.zelt", "pay(a:number) (b)", "m > Cart > pay"},
      // Already qualified: the file plays no part.
      {"/p", "/p/page/x.page.zelt", "__auth > Login > doLogin__ [[admin]] ", "auth > Login > doLogin"},
      {"/p", "/p/page/x.page.zelt", "auth > Login > doLogin(a:string)", "auth > Login > doLogin"},
      // A return type's arrow makes a header look qualified: the bare name remains.
      {"/p", "/p/page/auth/Login.page.zelt", "doLogin(a:string) -> string", "doLogin"},
      // A file outside the project keeps its whole path.
      {"/p", "/other/x.page.zelt", "doLogin", "other > x > doLogin"},
      // The project folder leaves only the start of the path, as whole folders.
      {"/data", "/data/page/database/Users.page.zelt", "find", "database > Users > find"},
      {"/p", "/pp/page/x.page.zelt", "f", "pp >  > x > f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qualify_function_name(c.file, c.proj_path, c.written), c.expected) << c.file << " | " << c.written;
  }
}

TEST(PageScan, BlockBoundaries) {
  const std::string a = function_block("a()", {kOpen});
  const std::string b = function_block("b()", {kClick});
  struct Case {
    std::string content;
    std::vector<std::string> expected;
  } cases[] = {
      {page_file({a, b}), {"auth > Login > a", "auth > Login > b"}},
      // The end line of one block followed directly by the next header: the line feed
      // between them belongs to the first match.
      {"\n^^a()\n\t" + kOpen + "\n^^\n^^b()\n\t" + kClick + "\n^^\n", {"auth > Login > a"}},
      {"\n^^a()\n\t" + kOpen + "\n^^\n#note\n^^b()\n\t" + kClick + "\n^^\n", {"auth > Login > a", "auth > Login > b"}},
      {"^^a()\n\t" + kOpen + "\n^^\n", {}},                                // no line feed before the first block
      {"\n^^a()\n\t" + kOpen + "\n^^", {}},                                // no line feed after the last one
      {"\r\n^^a()\r\n\t" + kOpen + "\r\n\r\n^^\r\n", {}},                  // carriage returns
      {function_block("a()", {"#x ^ y", kOpen}), {}},                      // a lone caret
      {function_block("a()", {"#x ^!^ y", kOpen}), {"auth > Login > a"}},  // the one caret form allowed
      {function_block("a()", {"#" + std::string(30000, 'x'), kOpen}), {"auth > Login > a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(names_in(c.content), c.expected) << c.content.substr(0, 80);
}

TEST(PageScan, BlockLengthLimit) {
  // Header, 18 steps and the empty line make 20 lines; one step more is too long.
  std::vector<std::string> eighteen(18, kOpen);
  auto functions = functions_of(page_file({function_block("a()", eighteen)}));
  ASSERT_EQ(functions.size(), 1u);
  EXPECT_EQ(functions[0].steps.size(), 18u);

  std::vector<std::string> nineteen(19, kOpen);
  EXPECT_TRUE(functions_of(page_file({function_block("a()", nineteen)})).empty());
}

TEST(PageScan, BodyLines) {
  auto functions = functions_of(page_file({
      function_block("steps()", {kOpen, kOpen, "#" + kClick, kOpen, "   ", kType}),
      function_block("calls(a:string)",
                     {"__auth > Admin > setUp__ [[admin]] ::user:: ", kClick, "__auth > Admin > setUp__ ",
                      "__steps__ (([[a]], ::b::)) ", "__steps__ (([[x > y]])) "}),
      function_block("unknownLine()", {kOpen, "--Hover over-- {{x}} "}),
      function_block("onlyComments()", {"#" + kOpen}),
      function_block("mobileTwoSystems()", {"<<os:android>>", kOpen, "<<>>"}),
  }));
  ASSERT_EQ(functions.size(), 2u);
  EXPECT_EQ(functions[0].name, "auth > Login > steps");
  EXPECT_EQ(functions[0].steps, (std::vector<std::string>{"open_url", "open_url", "open_url", "type_text"}));
  EXPECT_TRUE(functions[0].dependencies.empty());
  EXPECT_EQ(functions[1].name, "auth > Login > calls");
  const std::vector<std::string> calls{"auth > Admin > setUp", "auth > Admin > setUp", "auth > Login > steps",
                                       "auth > Login > steps"};
  EXPECT_EQ(functions[1].dependencies, calls);
  EXPECT_EQ(functions[1].steps,
            (std::vector<std::string>{"auth > Admin > setUp", "click_on_element", "auth > Admin > setUp",
                                      "auth > Login > steps", "auth > Login > steps"}));
  EXPECT_EQ(functions[1].file_path, functions[0].file_path);
}

TEST(PageScan, PatternsDecideKinds) {
  const std::string content = page_file({function_block("f()", {kClick})});
  auto kind_with = [&](std::vector<TextMap::Entry> entries) -> std::string {
    auto functions = functions_of(content, TextMap(std::move(entries)));
    return functions.empty() ? "<none>" : functions[0].steps.at(0);
  };
  // When several patterns recognise a line, the one sent first decides.
  EXPECT_EQ(kind_with({{"a", "^--Click"}, {"b", "on--"}}), "a");
  EXPECT_EQ(kind_with({{"b", "on--"}, {"a", "^--Click"}}), "b");
  // A pattern is searched for anywhere; "." stops at nothing on one line.
  EXPECT_EQ(kind_with({{"z", "submit"}}), "z");
  EXPECT_EQ(kind_with({{"z", "^submit"}}), "<none>");
  EXPECT_EQ(kind_with({{"z", "(?i)CLICK"}}), "z");
  EXPECT_EQ(kind_with({{"z", "CLICK"}}), "<none>");
  EXPECT_EQ(kind_with({}), "<none>");
  // Patterns the engine rejects never match, and say nothing.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(kind_with({{"bad", "(?<=x)Click"}, {"worse", "(["}, {"good", "Click"}}), "good");
  EXPECT_EQ(kind_with({{"bad", "a{2000}"}, {"back", R"((a)\1)"}}), "<none>");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(PageScan, ManyPatternsAndLines) {
  // A few hundred patterns sharing their shape, as the interface sends them, and a file of
  // many repeated lines: the first pattern sent that matches decides every line.
  std::vector<TextMap::Entry> entries;
  for (int index = 0; index < 300; ++index) {
    entries.emplace_back("step_" + std::to_string(index),
                         "^--Action " + std::to_string(index) + R"(-- (?:\[\[.+\]\]|::.+::) \{\{.+\}\}$)");
  }
  entries.emplace_back("function", "^__.*__.*(.* )*$");
  std::vector<std::string> blocks;
  for (int index = 0; index < 300; ++index) {
    std::string line = "--Action " + std::to_string(index) + "-- [[v]] {{e}} ";
    blocks.push_back(function_block("f" + std::to_string(index) + "()", {line, line}));
  }
  auto functions = functions_of(page_file(blocks), TextMap(entries));
  ASSERT_EQ(functions.size(), 300u);
  for (int index = 0; index < 300; ++index) {
    std::string kind = "step_" + std::to_string(index);
    EXPECT_EQ(functions[index].steps, (std::vector<std::string>{kind, kind}));
  }
}

TEST(PageScan, WalkSelectsFileKinds) {
  TempDir project;
  const std::string content = page_file({function_block("f()", {kOpen})});
  for (const char* name : {"page/a/A.page.zelt", "page/a/b/B.component.zelt", "page/M.mpage.zelt",
                           "page/N.mcomponent.zelt", "page/T.tc.zelt", "page/U.PAGE.zelt", "other/O.page.zelt"}) {
    write_file(project / name, content);
  }
  auto names_for = [&](const std::string& type) {
    auto names = scan(project.path().string(), step_patterns(), type).names;
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> web{"a > A > f", "a > b > B > f"};
  const std::vector<std::string> mobile{"M > f", "N > f"};
  EXPECT_EQ(names_for("web"), web);
  EXPECT_EQ(names_for("api"), web);
  EXPECT_EQ(names_for(""), web);
  EXPECT_EQ(names_for("Mobile"), web);
  EXPECT_EQ(names_for("mobile"), mobile);

  TempDir empty_project;
  EXPECT_TRUE(scan(empty_project.path().string(), step_patterns()).names.empty());
}

TEST(PageScan, WalkSkipsWhatItCannotRead) {
  TempDir project;
  const std::string content = page_file({function_block("f()", {kOpen})});
  write_file(project / "page/good/Good.page.zelt", content);
  write_file(project / "page/Latin1.page.zelt", page_file({function_block("caf\xe9()", {kOpen})}));
  fs::create_directories(project / "page/Folder.page.zelt");
  fs::create_directories(project / "page/locked");
  write_file(project / "page/locked/Hidden.page.zelt", content);
  fs::permissions(project / "page/locked", fs::perms::none);
  // A folder link back up the tree is not followed into a cycle; a link elsewhere is.
  write_file(project / "shared/Shared.page.zelt", content);
  fs::create_directory_symlink(project / "page", project / "page/good/loop");
  fs::create_directory_symlink(project / "shared", project / "page/linked");
  fs::create_symlink(project / "missing.page.zelt", project / "page/Dangling.page.zelt");

  auto names = scan(project.path().string(), step_patterns()).names;
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected{"good > Good > f", "linked > Shared > f"};
  if (::geteuid() == 0) expected.push_back("locked > Hidden > f");  // root reads it anyway
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  fs::permissions(project / "page/locked", fs::perms::owner_all);
}

TEST(PageScan, ListedPagesReplaceTheWalk) {
  TempDir project;
  const std::string root = project.path().string();
  write_file(project / "page/Walked.page.zelt", page_file({function_block("walked()", {kOpen})}));
  write_file(project / "page/First.page.zelt", page_file({function_block("auth > Shared > f()", {kOpen})}));
  write_file(project / "page/Second.mpage.zelt", page_file({function_block("auth > Shared > f()", {kClick})}));
  write_file(project / "notes.txt", page_file({function_block("anyName()", {kType})}));

  auto listed = scan(root, step_patterns(), "web",
                     std::vector<std::string>{root + "/page/First.page.zelt", root + "/page/Missing.page.zelt",
                                              root + "/page", root + "/notes.txt", root + "/page/Second.mpage.zelt"});
  EXPECT_EQ(listed.names, (std::vector<std::string>{"auth > Shared > f", "notes.txt > anyName"}));
  // The later file's function of the same name wins.
  EXPECT_EQ(listed.by_name["auth > Shared > f"].steps, std::vector<std::string>{"click_on_element"});
  EXPECT_EQ(listed.by_name["auth > Shared > f"].file_path, root + "/page/Second.mpage.zelt");

  EXPECT_TRUE(scan(root, step_patterns(), "web", std::vector<std::string>{}).names.empty());
}

// Enough files to be read on several threads: the result must be what reading them one by
// one in the listed order gives, including which of two same-named functions wins.
TEST(PageScan, ManyFilesReadAsOneByOne) {
  TempDir project;
  const std::string root = project.path().string();
  const std::string steps[] = {kOpen, kClick, kType};
  std::vector<std::string> listed;
  for (int index = 0; index < 600; ++index) {
    const std::string file = root + "/page/p" + std::to_string(index) + ".page.zelt";
    // Every fifth file redefines a shared function with its own step, so the last one must win.
    std::vector<std::string> blocks{function_block("own" + std::to_string(index) + "()", {steps[index % 3]})};
    if (index % 5 == 0) blocks.push_back(function_block("shared > Common > f()", {steps[(index / 5) % 3]}));
    write_file(file, page_file(blocks));
    listed.push_back(file);
  }
  std::reverse(listed.begin(), listed.end());

  const TextMap patterns = step_patterns();
  PageFunctionMap one_by_one;
  LineClassifier classifier(patterns);
  for (const auto& file : listed) parse_function_blocks(root, file, one_by_one, classifier);
  PageFunctionMap scanned = scan_page_functions(PageScanInput{root, "web", listed, &patterns});

  ASSERT_EQ(scanned.size(), one_by_one.size());
  ASSERT_EQ(scanned.size(), 601U);
  for (std::size_t index = 0; index < scanned.size(); ++index) {
    EXPECT_EQ(scanned.at(index).name, one_by_one.at(index).name);
    EXPECT_EQ(scanned.at(index).steps, one_by_one.at(index).steps);
    EXPECT_EQ(scanned.at(index).file_path, one_by_one.at(index).file_path);
  }
  EXPECT_EQ(scanned.find("shared > Common > f")->file_path, root + "/page/p0.page.zelt");
}

}  // namespace
}  // namespace kestrafin::project
