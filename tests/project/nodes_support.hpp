#pragma once

// A temporary project folder with its database, driven through the real dispatcher, and
// read back with plain SQL.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sqlite.hpp"
#include "support/test_app.hpp"

namespace kestrafin::project::test {

using Rows = std::vector<std::vector<std::string>>;

class NodesProject {
 public:
  std::string path() const { return folder_.path().string(); }
  std::string db_file() const { return (folder_.path() / "database.db").string(); }
  kestrafin::testing::TestApp& app() { return app_; }

  // Calls a command with this project's projPath added.
  kestrafin::testing::CallResult call(const std::string& command, Json args = Json::object()) {
    args["projPath"] = path();
    return app_.call(command, std::move(args));
  }
  std::uint64_t send(const std::string& command, Json args = Json::object()) {
    args["projPath"] = path();
    return app_.send(command, std::move(args));
  }

  sqlite::Connection open() const { return sqlite::Connection::open(db_file()); }

  void execute(const std::string& sql) const { open().execute(sql); }

  // Every row of a query, each column as text ("NULL" for NULL).
  Rows rows(const std::string& sql) const {
    auto db = open();
    auto statement = db.prepare(sql);
    Rows result;
    while (statement.step()) {
      std::vector<std::string> row;
      for (int i = 0; i < statement.column_count(); ++i) {
        row.push_back(statement.column_type(i) == SQLITE_NULL ? "NULL" : statement.column_text(i));
      }
      result.push_back(std::move(row));
    }
    return result;
  }

  // Creates both tables through the command itself.
  void initialize() { ASSERT_TRUE(call("initialize_db").ok); }

  // A function node row and one step using it, written directly.
  void add_function(const std::string& node_id, const std::string& file_path, const std::string& label = "fn") {
    auto db = open();
    db.prepare(
          "INSERT INTO function_nodes (node_id, label, file_path, status, function_arguments) "
          "VALUES (?1, ?2, ?3, '1', '[]')")
        .bind(1, node_id)
        .bind(2, label)
        .bind(3, file_path)
        .run();
  }
  void add_step(std::int64_t id, const std::string& parent_id, const std::string& function_node_id) {
    auto db = open();
    db.prepare("INSERT INTO test_step_nodes VALUES (?1, ?2, ?3, '', '')")
        .bind(1, id)
        .bind(2, parent_id)
        .bind(3, function_node_id)
        .run();
  }

 private:
  kestrafin::testing::TestApp app_;
  kestrafin::testing::TempDir folder_;
};

}  // namespace kestrafin::project::test
