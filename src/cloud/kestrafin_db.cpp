#include "cloud/kestrafin_db.hpp"

#include <sqlite3.h>

#include <map>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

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

constexpr const char* latest_evaluation_query = R"sql(
SELECT as1.evaluation_previous_goal
FROM AgentStep as1
JOIN BrowserSession bs ON bs.id = as1.browser_session_id
WHERE bs.test_session_id = ?1
ORDER BY as1.step_number DESC, CASE WHEN as1.created_at IS NULL THEN 1 ELSE 0 END, as1.created_at DESC
LIMIT 1
)sql";

constexpr const char* validation_status_query = R"sql(
SELECT asv.status, asv.actual_result
FROM AgentStepValidation asv
JOIN AgentStep as1 ON as1.id = asv.agent_step_id
JOIN BrowserSession bs ON bs.id = as1.browser_session_id
WHERE bs.test_session_id = ?1
ORDER BY as1.step_number DESC, CASE WHEN asv.created_at IS NULL THEN 1 ELSE 0 END, asv.created_at DESC
LIMIT 1
)sql";

struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

std::string engine_error(sqlite3* db) { return sqlite3_errmsg(db); }

// A prepared statement with the test session bound as ?1, or the failure text.
struct Prepared {
  Statement statement;
  std::optional<std::string> error;
};

Prepared prepare(sqlite3* db, const char* sql, const std::string& test_session_id, std::string_view prepare_failure,
                 std::string_view bind_failure) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return {nullptr, std::string(prepare_failure) + engine_error(db)};
  }
  Statement statement(raw);
  if (sqlite3_bind_text(raw, 1, test_session_id.data(), static_cast<int>(test_session_id.size()), SQLITE_TRANSIENT) !=
      SQLITE_OK) {
    return {nullptr, std::string(bind_failure) + engine_error(db)};
  }
  return {std::move(statement), std::nullopt};
}

// A column that must hold valid UTF-8 text; nullopt when it holds anything else.
std::optional<std::string> text_column(sqlite3_stmt* statement, int column) {
  if (sqlite3_column_type(statement, column) != SQLITE_TEXT) return std::nullopt;
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  std::string text(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

// A column that holds text or null: the outer optional is empty when it holds neither.
std::optional<std::optional<std::string>> nullable_text_column(sqlite3_stmt* statement, int column) {
  if (sqlite3_column_type(statement, column) == SQLITE_NULL) return std::optional<std::string>();
  auto text = text_column(statement, column);
  if (!text) return std::nullopt;
  return std::optional<std::string>(std::move(*text));
}

std::string column_type_name(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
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
std::optional<KestrafinStepResultRow> decode_step_row(sqlite3_stmt* statement) {
  auto created_at = nullable_text_column(statement, 0);
  auto browser_session_id = text_column(statement, 1);
  auto step_type = text_column(statement, 3);
  auto action = text_column(statement, 4);
  auto thinking = nullable_text_column(statement, 5);
  auto actual_result = nullable_text_column(statement, 6);
  bool step_is_integer = sqlite3_column_type(statement, 2) == SQLITE_INTEGER;
  if (!created_at || !browser_session_id || !step_type || !action || !thinking || !actual_result || !step_is_integer) {
    return std::nullopt;
  }
  KestrafinStepResultRow row;
  row.created_at = std::move(*created_at);
  row.browser_session_id = std::move(*browser_session_id);
  row.step_number = sqlite3_column_int64(statement, 2);
  row.step_type = std::move(*step_type);
  row.summary = std::move(*action);
  row.failure_message = std::move(*actual_result);
  row.thinking = std::move(*thinking);
  return row;
}

// Reads the step rows; unreadable rows are skipped, and a failed step ends the reading
// with what was read so far (the agent may hold the database busy).
Outcome read_step_rows(sqlite3* db, const std::string& test_session_id, std::uint32_t limit,
                       std::vector<KestrafinStepResultRow>& rows) {
  auto prepared =
      prepare(db, step_results_query, test_session_id,
              "Failed to prepare Kestrafin step results query: ", "Failed to query Kestrafin step results: ");
  if (prepared.error) return Outcome::failure(*prepared.error);
  sqlite3_stmt* statement = prepared.statement.get();
  if (sqlite3_bind_int64(statement, 2, limit) != SQLITE_OK) {
    return Outcome::failure("Failed to query Kestrafin step results: " + engine_error(db));
  }
  while (sqlite3_step(statement) == SQLITE_ROW) {
    if (auto row = decode_step_row(statement)) rows.push_back(std::move(*row));
  }
  return nullptr;
}

struct LatestValidation {
  std::optional<std::string> status;
  std::optional<std::string> actual_result;
};

Outcome read_latest_evaluation(sqlite3* db, const std::string& test_session_id,
                               std::optional<std::string>& evaluation) {
  auto prepared =
      prepare(db, latest_evaluation_query, test_session_id,
              "Failed to prepare Kestrafin latest evaluation query: ", "Failed to query Kestrafin latest evaluation: ");
  if (prepared.error) return Outcome::failure(*prepared.error);
  sqlite3_stmt* statement = prepared.statement.get();
  int step = sqlite3_step(statement);
  if (step == SQLITE_DONE) return nullptr;
  if (step != SQLITE_ROW)
    return Outcome::failure("Failed to read Kestrafin latest evaluation row: " + engine_error(db));
  auto value = nullable_text_column(statement, 0);
  if (!value) return Outcome::failure("Failed to decode evaluation_previous_goal: " + column_type_name(statement, 0));
  evaluation = std::move(*value);
  return nullptr;
}

Outcome read_latest_validation(sqlite3* db, const std::string& test_session_id, LatestValidation& validation) {
  auto prepared =
      prepare(db, validation_status_query, test_session_id,
              "Failed to prepare Kestrafin validation status query: ", "Failed to query Kestrafin validation status: ");
  if (prepared.error) return Outcome::failure(*prepared.error);
  sqlite3_stmt* statement = prepared.statement.get();
  int step = sqlite3_step(statement);
  if (step == SQLITE_DONE) return nullptr;
  if (step != SQLITE_ROW)
    return Outcome::failure("Failed to read Kestrafin validation status row: " + engine_error(db));
  auto status = nullable_text_column(statement, 0);
  if (!status) {
    return Outcome::failure("Failed to decode AgentStepValidation.status: " + column_type_name(statement, 0));
  }
  auto actual_result = nullable_text_column(statement, 1);
  if (!actual_result) {
    return Outcome::failure("Failed to decode AgentStepValidation.actual_result: " + column_type_name(statement, 1));
  }
  validation.status = std::move(*status);
  validation.actual_result = std::move(*actual_result);
  return nullptr;
}

Json nullable(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

std::string final_status(const std::string& derived, const std::optional<std::string>& validation_status) {
  if (validation_status == "error") return "failed";
  if (validation_status == "success") return "success";
  if (validation_status == "cancelled") return "cancelled";
  return derived;
}

}  // namespace

fs::path agent_db_path(const fs::path& data_home) {
  return data_home / "kestrafin" / "kestrafin" / "data" / "kestrafin.db";
}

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
    auto [it, inserted] = by_step.try_emplace(row.step_number, row);
    if (inserted) continue;
    std::string_view stored = it->second.created_at ? std::string_view(*it->second.created_at) : std::string_view();
    std::string_view incoming = row.created_at ? std::string_view(*row.created_at) : std::string_view();
    if (stored > incoming) continue;
    it->second = std::move(row);
  }
  std::vector<KestrafinStepResultRow> folded;
  folded.reserve(by_step.size());
  for (auto& [step, row] : by_step) folded.push_back(std::move(row));
  return folded;
}

DerivedStatus derive_session_status(const std::vector<KestrafinStepResultRow>& steps,
                                    const std::optional<std::string>& last_evaluation) {
  for (const auto& row : steps) {
    if (row.status == "fail" || row.progress == "failed") {
      if (row.failure_message) return {"failed", row.failure_message};
      if (row.summary) return {"failed", row.summary};
      return {"failed", "Step " + std::to_string(row.step_number) + " reported failure"};
    }
  }
  if (last_evaluation && (last_evaluation->find("Verdict: Failure") != std::string::npos ||
                          last_evaluation->find("Verdict: Failed") != std::string::npos)) {
    return {"failed", last_evaluation};
  }
  return {"running", std::nullopt};
}

Outcome read_session_snapshot(const fs::path& db_path, const std::string& test_session_id,
                              std::optional<std::uint32_t> steps_limit) {
  std::error_code error;
  auto status = fs::status(db_path, error);
  if (error || !fs::exists(status)) return Outcome::failure("Kestrafin DB not found at " + db_path.string());

  sqlite3* raw = nullptr;
  // Read-only, never created, used by this call alone: no need for the engine's own mutex.
  int opened = sqlite3_open_v2(db_path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  Database db(raw);
  if (opened != SQLITE_OK) {
    std::string text = raw ? engine_error(raw) : sqlite3_errstr(opened);
    return Outcome::failure("Failed to open Kestrafin DB: " + text);
  }
  // The agent may be writing at the same time; wait for its locks like every connection does.
  sqlite3_busy_timeout(raw, 5000);

  std::uint32_t limit = steps_limit ? std::min(*steps_limit, max_steps_limit) : default_steps_limit;
  std::vector<KestrafinStepResultRow> rows;
  if (auto outcome = read_step_rows(raw, test_session_id, limit, rows); !outcome.ok()) return outcome;
  auto steps = fold_step_rows(std::move(rows));

  std::optional<std::string> evaluation;
  if (auto outcome = read_latest_evaluation(raw, test_session_id, evaluation); !outcome.ok()) return outcome;
  LatestValidation validation;
  if (auto outcome = read_latest_validation(raw, test_session_id, validation); !outcome.ok()) return outcome;

  DerivedStatus derived = derive_session_status(steps, evaluation);
  std::optional<std::string> failure_reason = validation.actual_result ? validation.actual_result : derived.reason;
  if (failure_reason) {
    KestrafinStepResultRow failure_row;
    failure_row.status = "fail";
    failure_row.failure_message = failure_reason;
    steps.push_back(std::move(failure_row));
  }

  Json step_results = Json::array();
  for (const auto& row : steps) step_results.push_back(row.to_json());
  Json snapshot = Json::object();
  snapshot["step_results"] = std::move(step_results);
  snapshot["status"] = final_status(derived.status, validation.status);
  snapshot["failure_reason"] = nullable(failure_reason);
  snapshot["last_evaluation_previous_goal"] = nullable(evaluation);
  snapshot["test_session_status"] = nullable(validation.status);
  return snapshot;
}

Outcome session_snapshot(const Paths& paths, const std::string& test_session_id,
                         std::optional<std::uint32_t> steps_limit) {
  if (paths.data_home.empty()) return Outcome::failure("Unable to resolve home directory");
  return read_session_snapshot(agent_db_path(paths.data_home), test_session_id, steps_limit);
}

}  // namespace kestrafin::cloud
