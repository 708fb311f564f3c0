/*
 * Converts between rows of the two node tables and their records, creates the tables, and inserts
 * rows. Reading goes by column position from a given start, so the same readers serve a plain
 * SELECT and a join. A column's storage class is checked before its value is taken, and a mismatch
 * throws RowError naming the column. The inserts leave the id to SQLite and return it, and they
 * let SQLite's errors pass to the caller.
 */
#include "project/nodes_db.hpp"

namespace kestrafin::project {
namespace {

constexpr std::string_view insert_function_node_sql =
    "INSERT INTO function_nodes (node_id, label, file_path, status, function_arguments) \n"
    "             VALUES (?1, ?2, ?3, ?4, ?5)";

constexpr std::string_view insert_test_step_node_sql =
    "INSERT INTO test_step_nodes ( parent_id, function_node_id, test_case_path, comment) \n"
    "             VALUES (?1, ?2, ?3, ?4)";

// SQLite has five storage classes, so the default stands for NULL.
const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "an integer";
    case SQLITE_FLOAT:
      return "a real number";
    case SQLITE_TEXT:
      return "text";
    case SQLITE_BLOB:
      return "a blob";
    default:
      return "NULL";
  }
}

// Throws in every case, so the column readers need no else branch. A typical text is "column 1
// (node_id) holds NULL, expected text".
[[noreturn]] void wrong_kind(const sqlite::Statement& row, int column, const char* expected) {
  throw RowError("column " + std::to_string(column) + " (" + row.column_name(column) + ") holds " +
                 storage_class_name(row.column_type(column)) + ", expected " + expected);
}

std::string text_column(const sqlite::Statement& row, int column) {
  // The check comes first because SQLite converts on reading: an integer would come back as digits
  // without notice. NULL is refused too, even in parent_id, where the schema allows it.
  if (row.column_type(column) != SQLITE_TEXT) wrong_kind(row, column, "text");
  return row.column_text(column);
}

std::int64_t id_column(const sqlite::Statement& row, int column) {
  if (row.column_type(column) != SQLITE_INTEGER) wrong_kind(row, column, "an integer");
  return row.column_int64(column);
}

// Valid JSON of another kind, such as {}, is treated like text that does not parse: what counts is
// whether the result is an array. The id serves just the error text.
Json arguments_from_text(const std::string& text, std::int64_t id, BadArguments bad_arguments) {
  Json arguments = parse_json_or_discarded(text);
  if (arguments.is_array()) return arguments;
  if (bad_arguments == BadArguments::read_as_empty) return Json::array();
  throw RowError("the argument list of function node " + std::to_string(id) + " is not a JSON array");
}

}  // namespace

Json to_json(const FunctionNodes& node) {
  Json object = Json::object();
  object["id"] = node.id;
  object["node_id"] = node.node_id;
  object["label"] = node.label;
  object["file_path"] = node.file_path;
  object["status"] = node.status;
  // Goes out as a JSON array, not as the text stored in the table.
  object["function_arguments"] = node.function_arguments;
  return object;
}

Json to_json(const TestStepNodes& step) {
  Json object = Json::object();
  object["id"] = step.id;
  object["parent_id"] = step.parent_id;
  object["function_node_id"] = step.function_node_id;
  object["test_case_path"] = step.test_case_path;
  object["comment"] = step.comment;
  return object;
}

FunctionNodes read_function_node(const sqlite::Statement& row, int first, BadArguments bad_arguments) {
  FunctionNodes node;
  // Read first, because the argument check below names this id in its error.
  node.id = id_column(row, first);
  node.node_id = text_column(row, first + 1);
  node.label = text_column(row, first + 2);
  node.file_path = text_column(row, first + 3);
  node.status = text_column(row, first + 4);
  node.function_arguments = arguments_from_text(text_column(row, first + 5), node.id, bad_arguments);
  return node;
}

// In the joined query `first` is 6, so parent_id is read from column 7; in a plain SELECT on the
// step table it is 0.
TestStepNodes read_test_step_node(const sqlite::Statement& row, int first) {
  TestStepNodes step;
  step.id = id_column(row, first);
  step.parent_id = text_column(row, first + 1);
  step.function_node_id = text_column(row, first + 2);
  step.test_case_path = text_column(row, first + 3);
  step.comment = text_column(row, first + 4);
  return step;
}

Result<void> create_tables(sqlite::Connection& db) {
  // The statements run without a shared transaction here, so the first table can remain when the
  // second fails. A repeated call then creates just what is missing.
  for (auto schema : {function_nodes_schema, test_step_nodes_schema}) {
    try {
      db.execute(std::string(schema));
    } catch (const sqlite::Error& error) {
      return Error{error.what()};
    }
  }
  return {};
}

std::int64_t insert_function_node(sqlite::Connection& db, const FunctionNodes& node) {
  auto statement = db.prepare(insert_function_node_sql);
  statement.bind(1, node.node_id)
      .bind(2, node.label)
      .bind(3, node.file_path)
      .bind(4, node.status)
      .bind(5, to_json_text(node.function_arguments));
  statement.run();
  // SQLite keeps this value per connection, so inserts through other connections do not change it.
  // It has to be read before the next insert on `db`.
  return db.last_insert_rowid();
}

std::int64_t insert_test_step_node(sqlite::Connection& db, const TestStepNodes& step) {
  auto statement = db.prepare(insert_test_step_node_sql);
  // parent_id is bound as text, "0" for the root's step, and is not checked against the stored
  // steps.
  statement.bind(1, step.parent_id).bind(2, step.function_node_id).bind(3, step.test_case_path).bind(4, step.comment);
  statement.run();
  return db.last_insert_rowid();
}

}  // namespace kestrafin::project
