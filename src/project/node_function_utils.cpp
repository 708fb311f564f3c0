/*
 * Answers the interface's node graph commands by running SQL on the project's database.db and
 * returning JSON results or failure texts. A command opens a connection, usually passes it to
 * with_project_db with a lambda as the body, and that helper turns SQLite and row errors into an
 * Outcome. Row reading and inserts are left to the functions of nodes_db, while the statements for
 * queries, updates and deletes are built here. The graph queries create missing tables before they
 * prepare their SELECT; the other commands expect the tables to exist. No state is kept between
 * calls, so what one command hands to the next is in the database.
 */
#include "project/node_function_utils.hpp"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <exception>
#include <utility>

#include "project/nodes_db.hpp"

namespace kestrafin::project {
namespace {

// The order matters: the six function columns come first, at 0 to 5, and the five step columns
// follow at 6 to 10, which is how initial_nodes reads them by position. The inner join leaves out
// a function without a step, and gives a function with two steps two rows.
constexpr std::string_view initial_nodes_sql =
    "SELECT fn.*, tsn.* FROM function_nodes fn\n"
    "               INNER JOIN test_step_nodes tsn ON fn.node_id = tsn.function_node_id";
constexpr std::string_view initial_edges_sql = "SELECT * FROM test_step_nodes";
constexpr std::string_view find_functions_sql =
    "SELECT id, node_id, label, file_path, status, function_arguments FROM function_nodes WHERE file_path = ?1";
// A literal, case-sensitive prefix "<page> > ": LIKE would also take "login_old" or "LOGIN"
// for "login" and read "_" and "%" in page names as wildcards.
constexpr std::string_view find_functions_in_files_sql =
    "SELECT id, node_id, label, file_path, status, function_arguments FROM function_nodes "
    "WHERE substr(file_path, 1, length(?1)) = ?1";
// Part of the prefix that gets compared: "login" becomes "login > ", 8 characters, so "login >
// submit" matches, while "login_old > submit" starts with "login_ol" and does not.
constexpr std::string_view page_path_separator = " > ";

constexpr std::string_view delete_nodes_sql = "DELETE FROM test_step_nodes WHERE function_node_id = ?1";
constexpr std::string_view delete_functions_sql = "DELETE FROM function_nodes WHERE node_id = ?1";
constexpr std::string_view update_test_case_path_sql =
    "UPDATE test_step_nodes SET test_case_path = ?1 WHERE function_node_id = ?2";

// Column names are the only text ever put into a statement, and always these constants.
constexpr std::array<std::string_view, 5> step_columns = {"id", "parent_id", "function_node_id", "test_case_path",
                                                          "comment"};
constexpr std::array<std::string_view, 5> function_columns = {"label", "status", "node_id", "file_path",
                                                              "function_arguments"};

constexpr std::string_view root_name = "Root";
constexpr int function_node_columns = 6;
constexpr int test_step_columns = 5;

// Returns the view held in the constant array, not the caller's text, so what reaches the SQL is a
// constant and stays valid after `name` is gone. The comparison is exact, including case.
template <std::size_t N>
std::optional<std::string_view> allowed_column(const std::array<std::string_view, N>& allowed, std::string_view name) {
  for (auto column : allowed) {
    if (column == name) return column;
  }
  return std::nullopt;
}

std::string status_for_name(const std::string& name) { return name == root_name ? "1" : "0"; }

// Leaves file_path empty and the arguments as an empty array, so a new function starts unbound.
// The record's id stays at its placeholder because the insert does not write it.
FunctionNodes new_function_node(const std::string& fn_id, const std::string& fn_name) {
  FunctionNodes node;
  node.node_id = fn_id;
  node.label = fn_name;
  node.status = status_for_name(fn_name);
  return node;
}

// The path and comment stay empty strings rather than NULL, which satisfies the NOT NULL columns.
TestStepNodes new_test_step(const std::string& function_node_id, const std::string& parent_id) {
  TestStepNodes step;
  step.parent_id = parent_id;
  step.function_node_id = function_node_id;
  return step;
}

// The graph node takes its id from the step, not from the function, because edges and parent_id
// refer to steps. Ids are sent as text here, so that they compare equal to the text in parent_id;
// to_json sends them as numbers.
Json node_json(const FunctionNodes& function, const TestStepNodes& step) {
  Json data = Json::object();
  data["id"] = std::to_string(step.id);
  data["label"] = function.label;
  data["fn_id"] = std::to_string(function.id);
  data["node_id"] = function.node_id;
  data["parent_id"] = step.parent_id;
  data["status"] = function.status;
  data["file_path"] = function.file_path;
  data["function_arguments"] = function.function_arguments;
  data["test_case_path"] = step.test_case_path;
  data["comment"] = step.comment;

  Json position = Json::object();
  position["x"] = 0;
  position["y"] = 0;

  Json node = Json::object();
  node["id"] = std::to_string(step.id);
  // SQLite gives id 1 to the first row of an empty table, so this is the root's step when
  // create_initial_node was the first to insert one.
  node["type"] = step.id == 1 ? "initialNode" : "customNode";
  node["position"] = std::move(position);
  node["data"] = std::move(data);
  return node;
}

// A step 4 under parent "1" gives the edge "1->4". The root's step has parent "0" and still gets
// an edge, "0->1", whose source is not a stored step.
Json edge_json(const TestStepNodes& step) {
  std::string target = std::to_string(step.id);
  Json edge = Json::object();
  edge["id"] = step.parent_id + "->" + target;
  edge["source"] = step.parent_id;
  edge["target"] = std::move(target);
  return edge;
}

// Called before the first row is read, since SELECT * returns whatever columns the table has and
// CREATE TABLE IF NOT EXISTS does not alter an existing one. Without it, a short table would be
// read past its last column.
void require_columns(const sqlite::Statement& statement, int count) {
  if (statement.column_count() < count) {
    throw RowError("the node tables have " + std::to_string(statement.column_count()) + " columns where " +
                   std::to_string(count) + " are needed");
  }
}

// Runs a node command's body on the opened project database: the body's outcome, the
// database's failure text when it did not open, SQLite's message for a failed call, or the
// text of a row the tables cannot give.
template <class Body>
Outcome with_project_db(ProjectDb db, Body&& body) {
  if (!db) return Outcome::failure(db.error().message);
  try {
    // Just the two exception types below become failures; anything else a body throws passes on to
    // the caller. `db` is a parameter held by value, so the connection lives until the body has
    // finished.
    return body(*db);
  } catch (const sqlite::Error& error) {
    return Outcome::failure(error.what());
  } catch (const RowError& error) {
    return Outcome::failure(error.what());
  }
}

template <class Body>
Outcome with_project_db(const std::string& proj_path, Body&& body) {
  return with_project_db(open_project_db(proj_path), std::forward<Body>(body));
}

// Runs one statement whose parameters are all texts; failures answer SQLite's message.
Outcome run_text_statement(const std::string& proj_path, std::string_view sql,
                           std::initializer_list<std::string_view> parameters) {
  return with_project_db(proj_path, [&](sqlite::Connection& db) -> Outcome {
    auto statement = db.prepare(sql);
    int index = 1;
    // SQLite numbers parameters from 1, so the list must follow the order ?1, ?2 in the statement.
    for (auto parameter : parameters) statement.bind(index++, parameter);
    statement.run();
    // Success is JSON null. The number of changed rows is not looked at, so a statement that
    // matches no row succeeds as well.
    return nullptr;
  });
}

// Shared by both function searches. A database that does not open is a failure, but an error after
// that gives an empty list, which also drops the rows already collected.
Outcome find_function_nodes(const std::string& proj_path, std::string_view sql, const std::string& parameter) {
  auto db = open_project_db(proj_path);
  if (!db) return Outcome::failure(db.error().message);
  Json found = Json::array();
  try {
    auto statement = (*db).prepare(sql);
    statement.bind(1, parameter);
    require_columns(statement, function_node_columns);
    while (statement.step()) {
      // A malformed argument list is read as empty here, so one such row does not empty the whole
      // result.
      found.push_back(to_json(read_function_node(statement, 0, BadArguments::read_as_empty)));
    }
  } catch (const std::exception&) {
    // The interface only uses the list to update bound nodes: a broken table lists none.
    return Json::array();
  }
  return found;
}

}  // namespace

std::string project_db_path(std::string_view proj_path) {
  std::string path(proj_path);
  if (path.empty() || path.back() != '/') path += '/';
  path += "./database.db";
  return path;
}

ProjectDb open_project_db(const std::string& proj_path) {
  // Needed because project_db_path would turn an empty path into "/./database.db", a file in the
  // root folder.
  if (proj_path.empty()) return Error{"no project folder given: the project path is empty"};
  const std::string path = project_db_path(proj_path);
  // A cloned project can carry any link: the database, or the journal SQLite writes
  // beside it, linked elsewhere would put the project's tables into that file.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    struct stat info {};
    std::string name = path + suffix;
    // lstat looks at the link itself, where stat would follow it. A name that does not exist makes
    // lstat fail and is passed over, as a new project has no database yet.
    if (name.find('\0') == std::string::npos && ::lstat(name.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
      return Error{"the project database " + name + " is a link, which is not followed"};
    }
  }
  try {
    return sqlite::Connection::open(path);
  } catch (const sqlite::Error& error) {
    return Error{error.what()};
  }
}

Result<std::int64_t> parse_i64(std::string_view text) {
  if (text.empty()) return Error{"cannot parse integer from empty string"};
  bool negative = false;
  std::size_t position = 0;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    position = 1;
    // A lone sign has no digits for the loop to reject and would otherwise be read as 0.
    if (text.size() == 1) return Error{"invalid digit found in string"};
  }
  std::int64_t result = 0;
  for (; position < text.size(); ++position) {
    char c = text[position];
    if (c < '0' || c > '9') return Error{"invalid digit found in string"};
    int digit = c - '0';
    // Negative numbers are built by subtraction, because -9223372036854775808 has no positive
    // counterpart in 64 bits. "-12" goes 0, -1, then -10 - 2 = -12. The addition or subtraction is
    // skipped once the multiplication has overflowed.
    bool overflow =
        __builtin_mul_overflow(result, 10, &result) ||
        (negative ? __builtin_sub_overflow(result, digit, &result) : __builtin_add_overflow(result, digit, &result));
    if (overflow) {
      return Error{negative ? "number too small to fit in target type" : "number too large to fit in target type"};
    }
  }
  return result;
}

std::string json_value_to_sql_text(const Json& value) {
  // to_json_text would put quotation marks around a string. An argument list goes the other way
  // and is stored as JSON text, which read_function_node parses again.
  if (value.is_string()) return value.get<std::string>();
  return to_json_text(value);
}

void write_stdout_line(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Brings the line out at once even when standard output is a pipe or a file, which the C library
  // buffers in blocks.
  std::fflush(stdout);
}

Outcome initialize_db(const std::string& proj_path) {
  auto db = open_project_db(proj_path);
  if (!db) return Outcome::failure(db.error().message);
  // The interface never asks for this result; a broken table shows up in the next query.
  if (auto created = create_tables(*db); !created) write_stdout_line(created.error().message);
  return nullptr;
}

// The first connection decides whether the open failed; initialize_db then creates missing tables
// through a second one. That must come before the SELECT is prepared, because SQLite resolves
// table names at that point and a new project would fail there.
Outcome initial_nodes(const std::string& proj_path) {
  auto db = open_project_db(proj_path);
  (void)initialize_db(proj_path);
  return with_project_db(std::move(db), [&](sqlite::Connection& connection) -> Outcome {
    Json nodes = Json::array();
    auto statement = connection.prepare(initial_nodes_sql);
    require_columns(statement, function_node_columns + test_step_columns);
    while (statement.step()) {
      // Unlike the function searches, a malformed argument list fails the whole command, so the
      // graph is not shown with arguments silently missing.
      auto function = read_function_node(statement, 0, BadArguments::fail);
      // The step's columns start at 6, right after the function's.
      auto step = read_test_step_node(statement, function_node_columns);
      nodes.push_back(node_json(function, step));
    }
    return nodes;
  });
}

// Keeps the same order as initial_nodes: open, create missing tables, then prepare. The edges come
// from the step table alone, so a step whose function row is gone still gives one.
Outcome initial_edges(const std::string& proj_path) {
  auto db = open_project_db(proj_path);
  (void)initialize_db(proj_path);
  return with_project_db(std::move(db), [&](sqlite::Connection& connection) -> Outcome {
    Json edges = Json::array();
    auto statement = connection.prepare(initial_edges_sql);
    require_columns(statement, test_step_columns);
    while (statement.step()) edges.push_back(edge_json(read_test_step_node(statement, 0)));
    return edges;
  });
}

// Matches the full qualified name in file_path, such as "login > submit"; find_functions_in_files
// matches the page part.
Outcome find_functions(const std::string& proj_path, const std::string& name) {
  return find_function_nodes(proj_path, find_functions_sql, name);
}

Outcome find_functions_in_files(const std::string& proj_path, const std::string& file_path) {
  return find_function_nodes(proj_path, find_functions_in_files_sql, file_path + std::string(page_path_separator));
}

// `node_id` names the function node, and the answer is the id of the new step row. Neither the
// function nor the parent is looked up first, and one function node may have several steps.
Outcome create_nodes(const std::string& proj_path, const std::string& node_id, const std::string& parent_id) {
  return with_project_db(proj_path, [&](sqlite::Connection& db) -> Outcome {
    return Json(insert_test_step_node(db, new_test_step(node_id, parent_id)));
  });
}

// Removes each step that refers to this function node. The function's own row stays, and child
// steps keep their old parent_id; those are changed by delete_functions and
// update_node_parent_ids.
Outcome delete_nodes(const std::string& proj_path, const std::string& node_id) {
  return run_text_statement(proj_path, delete_nodes_sql, {node_id});
}

Outcome delete_functions(const std::string& proj_path, const std::string& node_id) {
  return run_text_statement(proj_path, delete_functions_sql, {node_id});
}

// Sets the path on each step of the function node, not on a single step.
Outcome update_test_case_path(const std::string& proj_path, const std::string& new_value, const std::string& node_id) {
  return run_text_statement(proj_path, update_test_case_path_sql, {new_value, node_id});
}

Outcome update_node_values(const std::string& proj_path, const std::string& column, const std::string& value,
                           const std::string& step_id) {
  return with_project_db(proj_path, [&](sqlite::Connection& db) -> Outcome {
    auto id = parse_i64(step_id);
    // The id is checked before the column, so a call with both wrong fails on the id. An unknown
    // column by itself is logged and answered as success.
    if (!id) return Outcome::failure(id.error().message);
    auto allowed = allowed_column(step_columns, column);
    if (!allowed) {
      write_stdout_line("Invalid column name: " + column);
      return nullptr;
    }
    // SQLite cannot bind a column name as a parameter, so it has to be part of the text; the value
    // and the id are bound.
    auto statement = db.prepare("UPDATE test_step_nodes SET " + std::string(*allowed) + " = ?1 WHERE id = ?2");
    statement.bind(1, value).bind(2, *id);
    statement.run();
    return nullptr;
  });
}

// The body of update_fnnodes_by_id: every named column of the function node `fn_id`.
static Outcome update_function_columns(sqlite::Connection& db, const Json& updated_params) {
  // A missing id is logged and answered as success without touching the table.
  auto fn_id = updated_params.find("fn_id");
  if (fn_id == updated_params.end()) {
    write_stdout_line("No id is provided");
    return nullptr;
  }
  // A string id keeps its quotation marks and so matches no row: the interface sends numbers.
  const std::string id_text = to_json_text(*fn_id);

  // The assignments are gathered completely before any SQL runs, so one unknown key drops the
  // whole update instead of writing part of it. The values are owned strings and last until they
  // are bound.
  std::vector<std::pair<std::string_view, std::string>> assignments;
  for (const auto& [key, value] : updated_params.items()) {
    if (key == "fn_id") continue;
    auto allowed = allowed_column(function_columns, key);
    if (!allowed) {
      write_stdout_line("Invalid column name: " + key);
      return nullptr;
    }
    assignments.emplace_back(*allowed, json_value_to_sql_text(value));
  }
  // With nothing to set, the statement would have an empty SET list, which is a syntax error.
  if (assignments.empty()) return nullptr;

  // For fn_id 7 with a label and a status, the list is "label = ?1, status = ?2" and the id
  // becomes ?3. The binding loop below walks the same vector, so numbers and values stay in step.
  std::string set_list;
  for (std::size_t i = 0; i < assignments.size(); ++i) {
    if (i > 0) set_list += ", ";
    set_list += std::string(assignments[i].first) + " = ?" + std::to_string(i + 1);
  }
  const int id_parameter = static_cast<int>(assignments.size()) + 1;
  auto statement = db.prepare("UPDATE function_nodes SET " + set_list + " WHERE id = ?" + std::to_string(id_parameter));
  for (std::size_t i = 0; i < assignments.size(); ++i) {
    statement.bind(static_cast<int>(i) + 1, assignments[i].second);
  }
  // The id is bound as text; the column's integer affinity makes SQLite compare "7" as the number
  // 7.
  statement.bind(id_parameter, id_text);
  statement.run();
  return nullptr;
}

Outcome update_fnnodes_by_id(const std::string& proj_path, const Json& updated_params) {
  return with_project_db(proj_path,
                         [&](sqlite::Connection& db) { return update_function_columns(db, updated_params); });
}

Outcome update_node_parent_ids(const std::string& proj_path, const std::string& parent_id,
                               const std::vector<std::string>& change_ids) {
  auto db = open_project_db(proj_path);
  std::vector<std::string> ids;
  ids.reserve(change_ids.size());
  for (const auto& text : change_ids) {
    // One bad id ends the command before any row is changed. It is also reported ahead of a failed
    // open, since `db` is not looked at until the ids are parsed.
    auto id = parse_i64(text);
    if (!id) return Outcome::failure(id.error().message);
    // Writes the number back in plain form, so "+07" becomes "7".
    ids.push_back(std::to_string(*id));
  }
  return with_project_db(std::move(db), [&](sqlite::Connection& connection) -> Outcome {
    std::string placeholders;
    // A bare "?" takes the number after the highest one so far. After ?1 for the parent, two ids
    // give "?,?" as ?2 and ?3, hence the i + 2 below. No ids give "IN ()", which SQLite accepts
    // and which matches no row.
    for (std::size_t i = 0; i < ids.size(); ++i) placeholders += i == 0 ? "?" : ",?";
    auto statement = connection.prepare("UPDATE test_step_nodes SET parent_id = ?1 WHERE id IN (" + placeholders + ")");
    statement.bind(1, parent_id);
    for (std::size_t i = 0; i < ids.size(); ++i) statement.bind(static_cast<int>(i) + 2, ids[i]);
    statement.run();
    return nullptr;
  });
}

// Answers the new row's id. The function does not show in the graph until create_nodes adds a step
// for it, and a node_id already in the table fails with SQLite's unique constraint message.
Outcome create_functions(const std::string& proj_path, const std::string& fn_id, const std::string& fn_name) {
  return with_project_db(proj_path, [&](sqlite::Connection& db) -> Outcome {
    return Json(insert_function_node(db, new_function_node(fn_id, fn_name)));
  });
}

Outcome create_initial_node(const std::string& proj_path, const std::string& node_id, const std::string& node_name) {
  // Both rows or neither: a function node "1" without its step would make every later
  // attempt fail on the unique key and leave the graph without a root.
  return with_project_db(proj_path, [&](sqlite::Connection& db) -> Outcome {
    // An immediate transaction takes the write lock at the start, so waiting for another writer
    // happens before the first insert rather than between the two.
    sqlite::Transaction transaction(db, sqlite::Transaction::Kind::immediate);
    insert_function_node(db, new_function_node(node_id, node_name));
    // Parent "0" marks the top of the tree, as SQLite's own ids start at 1 here.
    insert_test_step_node(db, new_test_step(node_id, "0"));
    // Must stay after both inserts: an exception from either one skips it and leaves the
    // transaction uncommitted.
    transaction.commit();
    return nullptr;
  });
}

}  // namespace kestrafin::project
