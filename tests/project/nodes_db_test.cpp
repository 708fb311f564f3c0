// The project database file: where it lies, how it is opened, its two tables, the row
// records and the inserts; and the SQLite wrapper underneath.

#include "project/nodes_db.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "nodes_support.hpp"
#include "project/node_function_utils.hpp"

namespace kestrafin::project {
namespace {

namespace fs = std::filesystem;
using test::NodesProject;

// The schema must contain the clause: without it find returns npos and erase throws
// std::out_of_range. The leading space goes too, so "CREATE TABLE IF NOT EXISTS t" becomes "CREATE
// TABLE t".
std::string stored_form(std::string_view schema) {
  // SQLite keeps the statement as written, minus the IF NOT EXISTS clause.
  std::string text(schema);
  text.erase(text.find(" IF NOT EXISTS"), std::string_view(" IF NOT EXISTS").size());
  return text;
}

// A trailing slash on the folder adds no second one. The "./" part also shows up in the open
// errors that other tests compare in full.
TEST(NodesDb, PathJoinsFolderAndFileName) {
  EXPECT_EQ(project_db_path("/home/u/proj"), "/home/u/proj/./database.db");
  EXPECT_EQ(project_db_path("/home/u/proj/"), "/home/u/proj/./database.db");
}

TEST(NodesDb, InitializeCreatesBothTablesByteForByteAndKeepsExistingOnes) {
  NodesProject project;
  ASSERT_TRUE(project.call("initialize_db").ok);
  ASSERT_TRUE(fs::exists(project.db_file()));
  // The type filter leaves out the index SQLite makes for the UNIQUE node key, and ordering by
  // name puts function_nodes first.
  EXPECT_EQ(project.rows("SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY name"),
            (test::Rows{{"function_nodes", stored_form(function_nodes_schema)},
                        {"test_step_nodes", stored_form(test_step_nodes_schema)}}));

  // A row stored between the two calls would be lost if the second one dropped or rebuilt the
  // table.
  project.add_function("7", "login > go");
  auto again = project.call("initialize_db");
  EXPECT_TRUE(again.ok);
  EXPECT_TRUE(again.value.is_null());
  EXPECT_EQ(project.rows("SELECT node_id FROM function_nodes"), test::Rows{{"7"}});
}

// IF NOT EXISTS looks at the table's name alone, so a table with other columns passes as present
// and is not converted, while the missing one is still created.
TEST(NodesDb, InitializeKeepsATableOfAnotherShape) {
  NodesProject project;
  project.execute("CREATE TABLE function_nodes (x TEXT)");
  EXPECT_TRUE(project.call("initialize_db").ok);
  EXPECT_EQ(project.rows("SELECT sql FROM sqlite_master WHERE name = 'function_nodes'"),
            test::Rows{{"CREATE TABLE function_nodes (x TEXT)"}});
  EXPECT_EQ(project.rows("SELECT count(*) FROM sqlite_master WHERE name = 'test_step_nodes'"), test::Rows{{"1"}});
}

TEST(NodesDb, FailedTableCreationIsOnlyWrittenToStandardOutput) {
  NodesProject project;
  {
    // The inner block closes the stream, so the bytes are written out before the command opens the
    // file. SQLite reads the header only when a statement needs it, so opening succeeds and the
    // table creation is what fails.
    std::ofstream not_a_database(project.db_file());
    not_a_database << std::string(4096, 'x');
  }
  ::testing::internal::CaptureStdout();
  auto result = project.call("initialize_db");
  std::string out = ::testing::internal::GetCapturedStdout();
  // A failed creation is still answered with success and null; a database that cannot be opened is
  // answered as an error, as the next test shows.
  EXPECT_TRUE(result.ok);
  EXPECT_TRUE(result.value.is_null());
  // One line: after the first statement fails the second is not tried.
  EXPECT_EQ(out, "file is not a database\n");
}

TEST(NodesDb, ProjectPathsThatCannotHoldTheDatabaseAreRefused) {
  NodesProject project;
  const std::string missing = project.path() + "/no/such/folder";
  const std::string uri_like = "file:" + project.path() + "?mode=memory";
  // The NUL case passes its length of 2, since a std::string made from the bare literal would end
  // at the NUL and be empty.
  struct Case {
    std::string proj_path;
    std::string error;
  };
  // clang-format off
  const Case cases[] = {
      {missing, "unable to open database file: " + missing + "/./database.db"},
      {"", "no project folder given: the project path is empty"},
      // Read as a URI this would open the project's database (or one in memory).
      {uri_like, "unable to open database file: " + uri_like + "/./database.db"},
      {"file::memory:", "unable to open database file: file::memory:/./database.db"},
      {project.path() + std::string("\0x", 2), "invalid args `projPath` for command `initialize_db`: the path holds a NUL character"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proj_path);
    auto result = project.app().call("initialize_db", {{"projPath", c.proj_path}});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.error);
  }
  EXPECT_FALSE(fs::exists(project.db_file()));
  EXPECT_FALSE(fs::exists("database.db"));
}

TEST(NodesDb, ALinkedDatabaseOrJournalIsRefusedAndNothingIsWrittenThroughIt) {
  NodesProject project;
  NodesProject elsewhere;
  // Gives the foreign database one table of its own, so that node tables created through the link
  // would show in its list at the end.
  elsewhere.execute("CREATE TABLE other (x TEXT)");
  const fs::path foreign = elsewhere.db_file();
  const std::string path = project.path() + "/./database.db";
  struct Case {
    std::string name;
    fs::path target;
  };
  // SQLite keeps its rollback journal beside the database under the same name plus -journal, so a
  // link there would send page data elsewhere even with an ordinary database file.
  for (const auto& c : std::initializer_list<Case>{
           {"database.db", foreign},
           {"database.db", project.path() + "/no-such.db"},  // dangling: nothing is created at its target
           {"database.db-journal", elsewhere.path() + "/journal"},
       }) {
    SCOPED_TRACE(c.name + " -> " + c.target.string());
    fs::create_symlink(c.target, fs::path(project.path()) / c.name);
    for (const char* command : {"initialize_db", "initial_nodes"}) {
      auto result = project.app().call(command, {{"projPath", project.path()}});
      EXPECT_FALSE(result.ok) << command;
      EXPECT_EQ(result.error, "the project database " + path + (c.name == "database.db" ? "" : "-journal") +
                                  " is a link, which is not followed");
    }
    fs::remove(fs::path(project.path()) / c.name);
  }
  EXPECT_EQ(elsewhere.rows("SELECT name FROM sqlite_master"), test::Rows{{"other"}});
  EXPECT_FALSE(fs::exists(project.path() + "/no-such.db"));
  EXPECT_FALSE(fs::exists(elsewhere.path() + "/journal"));
}

TEST(NodesDb, RecordsSerialiseWithTheirMembersInOrder) {
  FunctionNodes function{4, "n4", "Open page", "login > open", "1", Json::parse(R"([{"name":"url","value":"x"}])")};
  // The text is compared because member order matters here: these names are not in alphabetical
  // order, so a JSON type that sorts its keys would fail.
  EXPECT_EQ(to_json(function).dump(),
            R"({"id":4,"node_id":"n4","label":"Open page","file_path":"login > open","status":"1",)"
            R"("function_arguments":[{"name":"url","value":"x"}]})");
  TestStepNodes step{9, "1", "n4", "smoke > login", "check"};
  EXPECT_EQ(to_json(step).dump(),
            R"({"id":9,"parent_id":"1","function_node_id":"n4","test_case_path":"smoke > login","comment":"check"})");
}

TEST(NodesDb, InsertsReturnNewIdsAndKeepNodeKeysUnique) {
  NodesProject project;
  project.initialize();
  auto db = project.open();
  FunctionNodes first;
  first.node_id = "a";
  FunctionNodes second;
  second.node_id = "b";
  second.function_arguments = Json::parse(R"([{"k": 1, "a": [true, null]}])");
  EXPECT_EQ(insert_function_node(db, first), 1);
  EXPECT_EQ(insert_function_node(db, second), 2);
  try {
    insert_function_node(db, first);
    ADD_FAILURE() << "a second node with the key a was inserted";
  } catch (const sqlite::Error& error) {
    EXPECT_STREQ(error.what(), "UNIQUE constraint failed: function_nodes.node_id");
    EXPECT_EQ(error.code(), SQLITE_CONSTRAINT_UNIQUE);  // extended codes are on
  }
  // The argument list is stored as compact JSON: the spaces of the input are gone and k stays
  // ahead of a.
  EXPECT_EQ(project.rows("SELECT id, node_id, function_arguments FROM function_nodes"),
            (test::Rows{{"1", "a", "[]"}, {"2", "b", R"([{"k":1,"a":[true,null]}])"}}));

  TestStepNodes step;
  step.parent_id = "0";
  step.function_node_id = "a";
  EXPECT_EQ(insert_test_step_node(db, step), 1);
  // Steps have no unique key besides their id, so the same record goes in twice.
  EXPECT_EQ(insert_test_step_node(db, step), 2);
}

TEST(SqliteWrapper, TransactionRollsBackUnlessCommittedAndStatementsReportErrors) {
  kestrafin::testing::TempDir folder;
  auto db = sqlite::Connection::open((folder / "t.db").string());
  db.execute("CREATE TABLE t (v INTEGER NOT NULL)");
  // The insert of 1 succeeds, then the NULL breaks the constraint and the exception leaves the
  // block before commit. Unwinding destroys the transaction, which undoes the 1.
  try {
    sqlite::Transaction transaction(db, sqlite::Transaction::Kind::immediate);
    db.execute("INSERT INTO t VALUES (1)");
    db.prepare("INSERT INTO t VALUES (?1)").bind_null(1).run();
    transaction.commit();
  } catch (const sqlite::Error& error) {
    EXPECT_STREQ(error.what(), "NOT NULL constraint failed: t.v");
    EXPECT_EQ(error.primary_code(), SQLITE_CONSTRAINT);
  }
  {
    sqlite::Transaction transaction(db);
    db.execute("INSERT INTO t VALUES (2)");
    transaction.commit();
  }
  // group_concat joins the values of the table with commas, so 2 alone proves both that 1 was
  // rolled back and that 2 was committed; a kept 1 would give 1,2.
  auto rows = db.prepare("SELECT group_concat(v) FROM t");
  ASSERT_TRUE(rows.step());
  EXPECT_EQ(rows.column_text(0), "2");
  EXPECT_THROW(db.prepare("SELEC 1"), sqlite::Error);
}

TEST(SqliteWrapper, BusyConnectionsWaitForTheirTimeoutThenReportLocked) {
  kestrafin::testing::TempDir folder;
  const auto path = (folder / "t.db").string();
  auto holder = sqlite::Connection::open(path);
  holder.execute("CREATE TABLE t (v)");
  holder.execute("BEGIN EXCLUSIVE");
  sqlite::OpenOptions quick;
  // The timeout belongs to the waiting connection. The check below asks for 90 ms rather than 100,
  // which allows for coarse timers.
  quick.busy_timeout = std::chrono::milliseconds(100);
  auto waiter = sqlite::Connection::open(path, quick);
  auto started = std::chrono::steady_clock::now();
  try {
    waiter.execute("INSERT INTO t VALUES (1)");
    ADD_FAILURE() << "wrote through an exclusive lock";
  } catch (const sqlite::Error& error) {
    EXPECT_STREQ(error.what(), "database is locked");
    EXPECT_EQ(error.primary_code(), SQLITE_BUSY);
  }
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(90));
  holder.execute("COMMIT");
  // The connection that was refused can be used again once the lock is gone; an exception here
  // would fail the test.
  waiter.execute("INSERT INTO t VALUES (1)");
}

}  // namespace
}  // namespace kestrafin::project
