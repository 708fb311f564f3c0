/*
 * Reads one test session from the agent's SQLite database and turns it into a JSON snapshot.
 * read_session_snapshot opens the file, then runs three queries on one connection: the step
 * actions, the latest evaluation and the latest validation. The actions are folded to one row per
 * step, a status is derived from them and from the evaluation, and the validation's status may
 * override it. A session without rows is no failure and gives nulls, whereas a query that cannot
 * be prepared ends the read with a text naming the stage. No transaction is opened around the
 * queries, so the agent may write between them.
 */
#include "cloud/kestrafin_db.hpp"

#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/result.hpp"
#include "core/sqlite.hpp"
#include "core/text.hpp"

namespace kestrafin::cloud {
namespace fs = std::filesystem;

namespace {

// The newest actions of the session (at most ?2 of them), handed back oldest first so that
// folding keeps the latest action of each step. Actions without a time count as the newest.
// Only the step's latest validation (or those sharing its time) joins an action.
constexpr const char* step_results_query = R"sql(
WITH latest_validation AS (
  SELECT agent_step_id, MAX(created_at) AS created_at
  FROM AgentStepValidation
  GROUP BY agent_step_id
),
newest_actions AS (
  SELECT asa.created_at AS created_at, as1.browser_session_id AS browser_session_id,
         as1.step_number AS step_number, as1.type AS type, asa.action AS action,
         as1.thinking AS thinking, asv.actual_result AS actual_result
  FROM AgentStepAction asa
  JOIN AgentStep as1 ON as1.id = asa.agent_step_id
  JOIN BrowserSession bs ON bs.id = as1.browser_session_id
  LEFT JOIN latest_validation lv ON lv.agent_step_id = as1.id
  LEFT JOIN AgentStepValidation asv ON asv.agent_step_id = as1.id
    AND ((lv.created_at IS asv.created_at) OR (lv.created_at IS NULL AND asv.created_at IS NULL))
  WHERE bs.test_session_id = ?1
  ORDER BY CASE WHEN asa.created_at IS NULL THEN 1 ELSE 0 END DESC, asa.created_at DESC
  LIMIT ?2
)
SELECT created_at, browser_session_id, step_number, type, action, thinking, actual_result
FROM newest_actions
ORDER BY CASE WHEN created_at IS NULL THEN 1 ELSE 0 END, created_at ASC
)sql";

// The highest step number decides, and time only breaks a tie between steps with the same number,
// where a step without a time comes last. All browser sessions of the test session are pooled, so
// step 9 of one is taken before step 3 of another, whichever ran later.
constexpr const char* latest_evaluation_query = R"sql(
SELECT as1.evaluation_previous_goal
FROM AgentStep as1
JOIN BrowserSession bs ON bs.id = as1.browser_session_id
WHERE bs.test_session_id = ?1
ORDER BY as1.step_number DESC, CASE WHEN as1.created_at IS NULL THEN 1 ELSE 0 END, as1.created_at DESC
LIMIT 1
)sql";

// Ordered like the evaluation query, except that ties are broken by the validation's time, not the
// step's. The inner joins leave out steps without a validation: with steps 1 to 8 and validations
// on steps 3 and 5, the row comes from step 5.
constexpr const char* validation_status_query = R"sql(
SELECT asv.status, asv.actual_result
FROM AgentStepValidation asv
JOIN AgentStep as1 ON as1.id = asv.agent_step_id
JOIN BrowserSession bs ON bs.id = as1.browser_session_id
WHERE bs.test_session_id = ?1
ORDER BY as1.step_number DESC, CASE WHEN asv.created_at IS NULL THEN 1 ELSE 0 END, asv.created_at DESC
LIMIT 1
)sql";

// A prepared statement with the test session bound as ?1, or the failure text: the
// step's own prefix and SQLite's message.
Result<sqlite::Statement> prepare(sqlite::Connection& db, const char* sql, const std::string& test_session_id,
                                  std::string_view prepare_failure, std::string_view bind_failure) {
  // The optional lets the statement be created inside one try block and used after it. Two
  // separate blocks keep the prepare and bind failures apart, each with its own prefix.
  std::optional<sqlite::Statement> statement;
  try {
    statement.emplace(db.prepare(sql));
  } catch (const sqlite::Error& error) {
    return Error{std::string(prepare_failure) + error.what()};
  }
  try {
    statement->bind(1, test_session_id);
  } catch (const sqlite::Error& error) {
    return Error{std::string(bind_failure) + error.what()};
  }
  // The dereferenced optional is an lvalue, so without the explicit move this would ask for a copy
  // of the statement.
  return std::move(*statement);
}

// A column that must hold valid UTF-8 text; nullopt when it holds anything else.
std::optional<std::string> text_column(const sqlite::Statement& statement, int column) {
  // SQLite lets a column hold values of other types and converts them when text is asked for, so
  // the type is tested first; otherwise a stored 42 would pass as "42".
  if (statement.column_type(column) != SQLITE_TEXT) return std::nullopt;
  std::string text = statement.column_text(column);
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

// A column that holds text or null: the outer optional is empty when it holds neither.
std::optional<std::optional<std::string>> nullable_text_column(const sqlite::Statement& statement, int column) {
  // The inner type is spelled out because a plain nullopt would empty the outer optional, which
  // means unreadable. A null column gives a full outer and an empty inner optional, "ok" fills
  // both, and a stored 42 empties the outer one.
  if (statement.column_type(column) == SQLITE_NULL) return std::optional<std::string>();
  auto text = text_column(statement, column);
  if (!text) return std::nullopt;
  return std::optional<std::string>(std::move(*text));
}

// Words the reason after nullable_text_column has refused a column, and is meant only for that
// case. Null is accepted there, so once the three other types are ruled out, what is left is text
// that failed the UTF-8 check.
std::string column_type_name(const sqlite::Statement& statement, int column) {
  switch (statement.column_type(column)) {
    case SQLITE_INTEGER:
      return "expected text or null, found an integer";
    case SQLITE_FLOAT:
      return "expected text or null, found a real number";
    case SQLITE_BLOB:
      return "expected text or null, found a blob";
    default:
      return "text is not valid UTF-8";
  }
}

// One action row of the step query, or nullopt when its values do not fit a step row.
std::optional<KestrafinStepResultRow> decode_step_row(const sqlite::Statement& statement) {
  // The column numbers follow the select list of step_results_query, from created_at at 0 to
  // actual_result at 6. A change to the order of that list must be made here too.
  auto created_at = nullable_text_column(statement, 0);
  auto browser_session_id = text_column(statement, 1);
  auto step_type = text_column(statement, 3);
  auto action = text_column(statement, 4);
  auto thinking = nullable_text_column(statement, 5);
  auto actual_result = nullable_text_column(statement, 6);
  // SQLite would convert a text or real value to an integer on request, and a number made that way
  // could make fold_step_rows merge the row into another step.
  bool step_is_integer = statement.column_type(2) == SQLITE_INTEGER;
  if (!created_at || !browser_session_id || !step_type || !action || !thinking || !actual_result || !step_is_integer) {
    return std::nullopt;
  }
  KestrafinStepResultRow row;
  row.created_at = std::move(*created_at);
  row.browser_session_id = std::move(*browser_session_id);
  row.step_number = statement.column_int64(2);
  row.step_type = std::move(*step_type);
  // The action text becomes the summary, and the text of the step's latest validation the failure
  // message. The query has no columns for status, progress and next_step, so they stay empty.
  row.summary = std::move(*action);
  row.failure_message = std::move(*actual_result);
  row.thinking = std::move(*thinking);
  return row;
}

// Reads the step rows; unreadable rows are skipped, and a failed step ends the reading
// with what was read so far (the agent may hold the database busy).
Outcome read_step_rows(sqlite::Connection& db, const std::string& test_session_id, std::uint32_t limit,
                       std::vector<KestrafinStepResultRow>& rows) {
  auto statement =
      prepare(db, step_results_query, test_session_id,
              "Failed to prepare Kestrafin step results query: ", "Failed to query Kestrafin step results: ");
  if (!statement) return Outcome::failure(statement.error().message);
  try {
    // The limit counts joined rows, not steps. Two validations sharing the latest time give their
    // action twice and use up two of the limit; fold_step_rows later reduces them to one. The cast
    // widens, so no limit can turn negative, which SQLite would take as no limit.
    statement->bind(2, static_cast<std::int64_t>(limit));
  } catch (const sqlite::Error& error) {
    return Outcome::failure(std::string("Failed to query Kestrafin step results: ") + error.what());
  }
  try {
    while (statement->step()) {
      if (auto row = decode_step_row(*statement)) rows.push_back(std::move(*row));
    }
  } catch (const sqlite::Error&) {
  }
  // The outcome carries no value of its own, as the rows were handed over through `rows`.
  return nullptr;
}

// The newest validation of the session. An empty member means either that there is no validation
// or that the column is null; the snapshot shows both as null.
struct LatestValidation {
  std::optional<std::string> status;
  std::optional<std::string> actual_result;
};

// Steps to the statement's one row: true when there is one, false when there is none, the
// failure text (`read_failure` and SQLite's message) when the step fails.
Result<bool> first_row(sqlite::Statement& statement, std::string_view read_failure) {
  try {
    return statement.step();
  } catch (const sqlite::Error& error) {
    return Error{std::string(read_failure) + error.what()};
  }
}

Outcome read_latest_evaluation(sqlite::Connection& db, const std::string& test_session_id,
                               std::optional<std::string>& evaluation) {
  auto statement =
      prepare(db, latest_evaluation_query, test_session_id,
              "Failed to prepare Kestrafin latest evaluation query: ", "Failed to query Kestrafin latest evaluation: ");
  if (!statement) return Outcome::failure(statement.error().message);
  auto row = first_row(*statement, "Failed to read Kestrafin latest evaluation row: ");
  if (!row) return Outcome::failure(row.error().message);
  // A session without steps is no failure; the evaluation stays empty and is reported as null.
  if (!*row) return nullptr;
  auto value = nullable_text_column(*statement, 0);
  // Unlike an unreadable step row, an unreadable value here fails the whole snapshot. Skipping it
  // would look the same as a session that has no evaluation.
  if (!value) return Outcome::failure("Failed to decode evaluation_previous_goal: " + column_type_name(*statement, 0));
  evaluation = std::move(*value);
  return nullptr;
}

Outcome read_latest_validation(sqlite::Connection& db, const std::string& test_session_id,
                               LatestValidation& validation) {
  auto statement =
      prepare(db, validation_status_query, test_session_id,
              "Failed to prepare Kestrafin validation status query: ", "Failed to query Kestrafin validation status: ");
  if (!statement) return Outcome::failure(statement.error().message);
  auto row = first_row(*statement, "Failed to read Kestrafin validation status row: ");
  if (!row) return Outcome::failure(row.error().message);
  if (!*row) return nullptr;
  auto status = nullable_text_column(*statement, 0);
  if (!status) {
    return Outcome::failure("Failed to decode AgentStepValidation.status: " + column_type_name(*statement, 0));
  }
  auto actual_result = nullable_text_column(*statement, 1);
  if (!actual_result) {
    return Outcome::failure("Failed to decode AgentStepValidation.actual_result: " + column_type_name(*statement, 1));
  }
  // Stored only after both columns have been decoded, so a failure leaves the caller's value as it
  // was.
  validation.status = std::move(*status);
  validation.actual_result = std::move(*actual_result);
  return nullptr;
}

// Keeps the key in the object with a JSON null instead of leaving it out. Both branches name Json
// because the conditional needs one common type.
Json nullable(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// The validation outranks what the steps suggest: a derived "failed" with the validation "success"
// gives "success". "error" is reported as "failed", and any other status, or none, leaves the
// derived one. Comparing an empty optional with a text is simply false, so no separate test is
// needed.
std::string final_status(const std::string& derived, const std::optional<std::string>& validation_status) {
  if (validation_status == "error") return "failed";
  if (validation_status == "success") return "success";
  if (validation_status == "cancelled") return "cancelled";
  return derived;
}

}  // namespace

// Only puts the path together, without touching the disk: "/data" gives
// "/data/kestrafin/kestrafin/data/kestrafin.db".
fs::path agent_db_path(const fs::path& data_home) {
  return data_home / "kestrafin" / "kestrafin" / "data" / "kestrafin.db";
}

// Writes every member, with null for the empty optionals, so all rows have the same keys.
Json KestrafinStepResultRow::to_json() const {
  Json object = Json::object();
  object["created_at"] = nullable(created_at);
  object["browser_session_id"] = browser_session_id;
  object["step_number"] = step_number;
  object["step_type"] = step_type;
  object["status"] = nullable(status);
  object["progress"] = nullable(progress);
  object["summary"] = nullable(summary);
  object["failure_message"] = nullable(failure_message);
  object["next_step"] = nullable(next_step);
  object["thinking"] = nullable(thinking);
  return object;
}

std::vector<KestrafinStepResultRow> fold_step_rows(std::vector<KestrafinStepResultRow> rows) {
  std::map<std::int64_t, KestrafinStepResultRow> by_step;
  for (auto& row : rows) {
    // try_emplace copies the row only when the step is new. When the step is already there the row
    // is left untouched, so it can still be moved in below.
    auto [it, inserted] = by_step.try_emplace(row.step_number, row);
    if (inserted) continue;
    // Times are compared as text, which follows real time only while they share one format with
    // the largest unit first. With "10:00:05" stored, "10:00:02" is dropped and "10:00:07"
    // replaces it; equal times let the later row win. A missing time becomes the empty text, which
    // sorts before any other.
    std::string_view stored = it->second.created_at ? std::string_view(*it->second.created_at) : std::string_view();
    std::string_view incoming = row.created_at ? std::string_view(*row.created_at) : std::string_view();
    if (stored > incoming) continue;
    it->second = std::move(row);
  }
  std::vector<KestrafinStepResultRow> folded;
  folded.reserve(by_step.size());
  // The map is ordered by its key, so the rows come out by ascending step number without a sort.
  for (auto& [step, row] : by_step) folded.push_back(std::move(row));
  return folded;
}

DerivedStatus derive_session_status(const std::vector<KestrafinStepResultRow>& steps,
                                    const std::optional<std::string>& last_evaluation) {
  // The first failing step in the given order decides. Its reason is the failure message, else the
  // summary, else a made-up text such as "Step 4 reported failure".
  for (const auto& row : steps) {
    if (row.status == "fail" || row.progress == "failed") {
      if (row.failure_message) return {"failed", row.failure_message};
      if (row.summary) return {"failed", row.summary};
      return {"failed", "Step " + std::to_string(row.step_number) + " reported failure"};
    }
  }
  // The phrases are searched for anywhere in the text, with case counting, and the whole
  // evaluation then becomes the reason.
  if (last_evaluation && (last_evaluation->find("Verdict: Failure") != std::string::npos ||
                          last_evaluation->find("Verdict: Failed") != std::string::npos)) {
    return {"failed", last_evaluation};
  }
  // Success is not derived here. Without a sign of failure the session counts as running, and only
  // the validation's status can turn that into "success" or "cancelled" in final_status.
  return {"running", std::nullopt};
}

Outcome read_session_snapshot(const fs::path& db_path, const std::string& test_session_id,
                              std::optional<std::uint32_t> steps_limit) {
  std::error_code error;
  // The error code form does not throw, so a path that cannot be examined gives the same text as a
  // missing file.
  auto status = fs::status(db_path, error);
  if (error || !fs::exists(status)) return Outcome::failure("Kestrafin DB not found at " + db_path.string());

  // Read-only and never created; the agent may be writing at the same time, so its locks
  // are waited for as every connection does.
  std::optional<sqlite::Connection> db;
  try {
    db.emplace(sqlite::Connection::open(db_path.string(), {.create = false, .read_only = true}));
  } catch (const sqlite::Error& failure) {
    // The engine's own text, without the path the layer adds to "unable to open database file".
    bool cannot_open = failure.primary_code() == SQLITE_CANTOPEN;
    return Outcome::failure(std::string("Failed to open Kestrafin DB: ") +
                            (cannot_open ? sqlite3_errstr(SQLITE_CANTOPEN) : failure.what()));
  }

  // No limit means 200, and a larger one is cut: 5000 becomes 2000. Zero is kept and reads no
  // steps, while the evaluation and validation are still read.
  std::uint32_t limit = steps_limit ? std::min(*steps_limit, max_steps_limit) : default_steps_limit;
  std::vector<KestrafinStepResultRow> rows;
  if (auto outcome = read_step_rows(*db, test_session_id, limit, rows); !outcome.ok()) return outcome;
  auto steps = fold_step_rows(std::move(rows));

  std::optional<std::string> evaluation;
  if (auto outcome = read_latest_evaluation(*db, test_session_id, evaluation); !outcome.ok()) return outcome;
  LatestValidation validation;
  if (auto outcome = read_latest_validation(*db, test_session_id, validation); !outcome.ok()) return outcome;

  // Must come before the extra row is added below, because that row has the status "fail" and
  // would itself make the session count as failed.
  DerivedStatus derived = derive_session_status(steps, evaluation);
  std::optional<std::string> failure_reason = validation.actual_result ? validation.actual_result : derived.reason;
  if (failure_reason) {
    KestrafinStepResultRow failure_row;
    failure_row.status = "fail";
    failure_row.failure_message = failure_reason;
    // Appended after folding so that it stays last; its step number is left at 0, which
    // fold_step_rows would sort ahead of step 1.
    steps.push_back(std::move(failure_row));
  }

  Json step_results = Json::array();
  for (const auto& row : steps) step_results.push_back(row.to_json());
  Json snapshot = Json::object();
  snapshot["step_results"] = std::move(step_results);
  // This status may differ from test_session_status below, which keeps the validation's own word:
  // "error" there appears as "failed" here.
  snapshot["status"] = final_status(derived.status, validation.status);
  snapshot["failure_reason"] = nullable(failure_reason);
  snapshot["last_evaluation_previous_goal"] = nullable(evaluation);
  snapshot["test_session_status"] = nullable(validation.status);
  return snapshot;
}

Outcome session_snapshot(const Paths& paths, const std::string& test_session_id,
                         std::optional<std::uint32_t> steps_limit) {
  // An empty folder would give a relative path, and the database would then be looked for under
  // the current directory.
  if (paths.data_home.empty()) return Outcome::failure("Unable to resolve home directory");
  return read_session_snapshot(agent_db_path(paths.data_home), test_session_id, steps_limit);
}

}  // namespace kestrafin::cloud
