#pragma once

// The project database's two tables and their row records: function nodes (what a box of
// the node graph shows and the page function it is bound to) and test step nodes (the
// box's place in the tree).

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "core/sqlite.hpp"

namespace kestrafin::project {

// Stored byte for byte: existing databases were created with these texts.
inline constexpr std::string_view function_nodes_schema =
    "CREATE TABLE IF NOT EXISTS function_nodes (\n"
    "            id INTEGER PRIMARY KEY,\n"
    "            node_id TEXT NOT NULL UNIQUE,\n"
    "            label TEXT NOT NULL,\n"
    "            file_path TEXT NOT NULL,\n"
    "            status TEXT NOT NULL,\n"
    "            function_arguments TEXT NOT NULL\n"
    "        )";

inline constexpr std::string_view test_step_nodes_schema =
    "CREATE TABLE IF NOT EXISTS test_step_nodes (\n"
    "            id INTEGER PRIMARY KEY,\n"
    "            parent_id TEXT,\n"
    "            function_node_id TEXT NOT NULL,\n"
    "            test_case_path TEXT NOT NULL,\n"
    "            comment TEXT NOT NULL\n"
    "        )";

// One row of function_nodes. A record built for an insert carries the placeholder id 1;
// SQLite assigns the real one.
struct FunctionNodes {
  std::int64_t id = 1;
  std::string node_id;
  std::string label;
  std::string file_path;  // qualified page function name ("login > submit"), empty when unbound
  std::string status;     // "1" bound or root, "0" otherwise
  Json function_arguments = Json::array();
};

// One row of test_step_nodes.
struct TestStepNodes {
  std::int64_t id = 1;
  std::string parent_id;  // decimal text of the parent step's id, "0" for the root's step
  std::string function_node_id;
  std::string test_case_path;
  std::string comment;
};

// The JSON forms sent to the interface, members in the records' order.
Json to_json(const FunctionNodes& node);
Json to_json(const TestStepNodes& step);

// A row whose columns do not hold what the record needs (NULL, another storage class, an
// argument list that is not JSON).
class RowError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What to do with a stored argument list that is not a JSON array.
enum class BadArguments { fail, read_as_empty };

// Reads the six function node columns starting at `first` (id, node_id, label, file_path,
// status, function_arguments). Throws RowError.
FunctionNodes read_function_node(const sqlite::Statement& row, int first, BadArguments bad_arguments);

// Reads the five test step columns starting at `first`. Throws RowError.
TestStepNodes read_test_step_node(const sqlite::Statement& row, int first);

// Creates both tables where missing, or fails with SQLite's message of the first statement
// that failed; the second table is not attempted after a failure of the first.
Result<void> create_tables(sqlite::Connection& db);

// Insert one row and return its new id. Throw sqlite::Error (for example the unique
// constraint on node_id, or a missing table).
std::int64_t insert_function_node(sqlite::Connection& db, const FunctionNodes& node);
std::int64_t insert_test_step_node(sqlite::Connection& db, const TestStepNodes& step);

}  // namespace kestrafin::project
