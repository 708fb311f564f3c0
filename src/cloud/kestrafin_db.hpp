#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/outcome.hpp"
#include "core/paths.hpp"

namespace kestrafin::cloud {

// The browser agent's own session database. The agent writes it; we only ever read it.
std::filesystem::path agent_db_path(const std::filesystem::path& data_home);

// One step of an agent session as the interface shows it.
struct KestrafinStepResultRow {
  std::optional<std::string> created_at;
  std::string browser_session_id;
  std::int64_t step_number = 0;
  std::string step_type;
  std::optional<std::string> status;
  std::optional<std::string> progress;
  std::optional<std::string> summary;
  std::optional<std::string> failure_message;
  std::optional<std::string> next_step;
  std::optional<std::string> thinking;

  Json to_json() const;
};

// Keeps one row per step number, ascending: a later row replaces an earlier one of the same
// step unless it is older by its action time (a missing time counts as the oldest).
std::vector<KestrafinStepResultRow> fold_step_rows(std::vector<KestrafinStepResultRow> rows);

struct DerivedStatus {
  std::string status;
  std::optional<std::string> reason;
};

// The session's status as the steps and the agent's last evaluation tell it.
DerivedStatus derive_session_status(const std::vector<KestrafinStepResultRow>& steps,
                                    const std::optional<std::string>& last_evaluation);

constexpr std::uint32_t default_steps_limit = 200;
constexpr std::uint32_t max_steps_limit = 2000;

// Reads the snapshot of one test session from the agent database at `db_path`: the snapshot
// object, or a failure text.
Outcome read_session_snapshot(const std::filesystem::path& db_path, const std::string& test_session_id,
                              std::optional<std::uint32_t> steps_limit);

// The command body: locates the database under the user's data folder and reads it.
Outcome session_snapshot(const Paths& paths, const std::string& test_session_id,
                         std::optional<std::uint32_t> steps_limit);

}  // namespace kestrafin::cloud
