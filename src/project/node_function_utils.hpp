#pragma once

// The node graph commands over the project's database.db: one connection per call, opened
// at the call's start and closed at its end.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/outcome.hpp"
#include "core/result.hpp"
#include "core/sqlite.hpp"

namespace kestrafin::project {

// "<projPath>/./database.db"; no second "/" when projPath already ends with one.
std::string project_db_path(std::string_view proj_path);

// A connection to the project's database, or the text of why it could not be opened.
using ProjectDb = Result<sqlite::Connection>;

// Opens (creating the file if needed) with extended result codes and a 5000 ms busy timeout.
ProjectDb open_project_db(const std::string& proj_path);

// Reads a signed 64-bit decimal integer: an optional "+" or "-", then ASCII digits only.
// Fails with the text ("cannot parse integer from empty string", "invalid digit found in
// string", "number too large to fit in target type", "number too small to fit in target
// type") of whatever a left-to-right reading meets first.
Result<std::int64_t> parse_i64(std::string_view text);

// The text stored for one value of update_fnnodes_by_id: strings without quotation marks,
// everything else as its compact JSON text.
std::string json_value_to_sql_text(const Json& value);

// Caller mistakes that the interface only logs go to standard output, one line in one write.
void write_stdout_line(std::string_view line);

// Project database and graph queries.
Outcome initialize_db(const std::string& proj_path);
Outcome initial_nodes(const std::string& proj_path);
Outcome initial_edges(const std::string& proj_path);
Outcome find_functions(const std::string& proj_path, const std::string& name);
Outcome find_functions_in_files(const std::string& proj_path, const std::string& file_path);

// Graph updates.
Outcome create_nodes(const std::string& proj_path, const std::string& node_id, const std::string& parent_id);
Outcome delete_nodes(const std::string& proj_path, const std::string& node_id);
Outcome delete_functions(const std::string& proj_path, const std::string& node_id);
Outcome update_node_values(const std::string& proj_path, const std::string& column, const std::string& value,
                           const std::string& step_id);
Outcome update_fnnodes_by_id(const std::string& proj_path, const Json& updated_params);
Outcome update_test_case_path(const std::string& proj_path, const std::string& new_value, const std::string& node_id);
Outcome update_node_parent_ids(const std::string& proj_path, const std::string& parent_id,
                               const std::vector<std::string>& change_ids);

// Function and initial node creation (run off the UI thread).
Outcome create_functions(const std::string& proj_path, const std::string& fn_id, const std::string& fn_name);
Outcome create_initial_node(const std::string& proj_path, const std::string& node_id, const std::string& node_name);

}  // namespace kestrafin::project
