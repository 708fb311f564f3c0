// The agent session snapshot over real SQLite files shaped like the agent's database.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "cloud/kestrafin_db.hpp"
#include "support/test_app.hpp"

namespace kestrafin::cloud {
namespace {

namespace fs = std::filesystem;
using testing::TestApp;

// The agent's database under the test's HOME, with the agent's four tables. Columns carry no
// declared types so that a test can store a value of the wrong kind, as a faulty agent might.
class AgentDb {
 public:
  // sqlite3_open creates a missing file but not missing folders, so the parent folder is made
  // first. Sessions 'b1' and 'b2' both belong to test session 'T1', which the tests ask for, while
  // 'other' belongs to 'T2' and serves to show that its steps stay out of the answer.
  explicit AgentDb(const TestApp& test) : path_(agent_db_path(test.home() / ".local" / "share")) {
    fs::create_directories(path_.parent_path());
    if (sqlite3_open(path_.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot create the fixture");
    exec(R"sql(
      CREATE TABLE BrowserSession (id, test_session_id);
      CREATE TABLE AgentStep (id, browser_session_id, step_number, type, thinking, evaluation_previous_goal,
                              created_at);
      CREATE TABLE AgentStepAction (id INTEGER PRIMARY KEY, agent_step_id, action, created_at);
      CREATE TABLE AgentStepValidation (id INTEGER PRIMARY KEY, agent_step_id, status, actual_result, created_at);
      INSERT INTO BrowserSession VALUES ('b1', 'T1'), ('b2', 'T1'), ('other', 'T2');
    )sql");
  }
  // The connection stays open for the whole test, so the command under test reads the file next to
  // it. Each fixture statement commits on its own, which makes the rows visible to that second
  // connection.
  ~AgentDb() { sqlite3_close(db_); }

  // Takes several statements in one string. SQLite stops at the first that fails and keeps the
  // effect of those before it. The message belongs to SQLite, so it is copied into a std::string
  // before sqlite3_free and the throw.
  void exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = message ? message : "?";
      sqlite3_free(message);
      throw std::runtime_error("fixture SQL failed: " + text);
    }
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  sqlite3* db_ = nullptr;
};

// For calls that must succeed. It uses EXPECT because the ASSERT macros return without a value and
// can't be used in a function that returns one; after a failure the caller still goes on with
// whatever value came back.
Json snapshot_call(TestApp& test, Json args) {
  auto result = test.call("get_kestrafin_session_snapshot", std::move(args));
  EXPECT_TRUE(result.ok) << result.error;
  return result.value;
}

// No AgentDb is made here, so the data folder does not exist. The last check makes sure that
// looking for the database does not create that folder as a side effect.
TEST(SessionSnapshot, MissingDatabaseNamesTheFullPath) {
  TestApp test;
  auto result = test.call("get_kestrafin_session_snapshot", {{"testSessionId", "T1"}});
  ASSERT_FALSE(result.ok);
  fs::path expected = test.home() / ".local/share/kestrafin/kestrafin/data/kestrafin.db";
  EXPECT_EQ(result.error, "Kestrafin DB not found at " + expected.string());
  EXPECT_FALSE(fs::exists(expected.parent_path()));  // nothing was created
}

// The one stored step belongs to 'T2' and carries a failed verdict. If the session filter let it
// through, the answer would hold a row and the status would be failed instead of running. The
// explicit null for stepsLimit must be accepted like an absent one.
TEST(SessionSnapshot, SessionWithoutStepsIsRunning) {
  TestApp test;
  AgentDb db(test);
  db.exec(
      "INSERT INTO AgentStep VALUES ('s9', 'other', 1, 'act', NULL, 'Verdict: Failed', '10:00');"
      "INSERT INTO AgentStepAction VALUES (NULL, 's9', 'click', '10:00');");
  Json expected = {{"step_results", Json::array()},
                   {"status", "running"},
                   {"failure_reason", nullptr},
                   {"last_evaluation_previous_goal", nullptr},
                   {"test_session_status", nullptr}};
  Json value = snapshot_call(test, {{"testSessionId", "T1"}, {"stepsLimit", nullptr}});
  EXPECT_EQ(value.dump(), expected.dump());  // key order matters to the interface
}

TEST(SessionSnapshot, ActionsFoldIntoOneRowPerStep) {
  TestApp test;
  AgentDb db(test);
  // Step 4 has three actions, and the one at 10:05 must beat both 10:00 and the one without a
  // time. Step 2 exists in both browser sessions, at 09:00 and 09:31, so the later one wins. Three
  // rows can't be decoded: step 5 has no type, step 6 has a number as its action, and step 7 has a
  // time that is not valid UTF-8. They are left out of the rows without failing the call.
  db.exec(R"sql(
    INSERT INTO AgentStep VALUES ('s4', 'b1', 4, 'act', 'think 4', 'goal 4', '10:00');
    INSERT INTO AgentStep VALUES ('s2', 'b1', 2, 'act', NULL, 'goal 2', '09:00');
    INSERT INTO AgentStep VALUES ('s2b', 'b2', 2, 'nav', 'other browser', NULL, '09:30');
    INSERT INTO AgentStep VALUES ('s5', 'b1', 5, NULL, NULL, NULL, '11:00');
    INSERT INTO AgentStep VALUES ('s6', 'b1', 6, 'act', NULL, NULL, '11:00');
    INSERT INTO AgentStep VALUES ('s7', 'b1', 7, 'act', NULL, 'goal 7', '11:00');
    INSERT INTO AgentStepAction VALUES (NULL, 's4', 'first', '10:00');
    INSERT INTO AgentStepAction VALUES (NULL, 's4', 'second', '10:05');
    INSERT INTO AgentStepAction VALUES (NULL, 's4', 'untimed', NULL);
    INSERT INTO AgentStepAction VALUES (NULL, 's2', 'open', '09:00');
    INSERT INTO AgentStepAction VALUES (NULL, 's2b', 'open elsewhere', '09:31');
    INSERT INTO AgentStepAction VALUES (NULL, 's5', 'typeless step', '11:00');
    INSERT INTO AgentStepAction VALUES (NULL, 's6', 42, '11:01');
    INSERT INTO AgentStepAction VALUES (NULL, 's7', 'bad bytes', CAST(X'FF' AS TEXT));
    INSERT INTO AgentStepValidation VALUES (NULL, 's4', 'running', 'old result', '10:01');
    INSERT INTO AgentStepValidation VALUES (NULL, 's4', 'running', 'new result', '10:06');
  )sql");
  Json value = snapshot_call(test, {{"testSessionId", "T1"}});
  const Json& rows = value["step_results"];
  // Steps 5, 6 and 7 hold values of the wrong kind; the latest validation adds a failure row.
  ASSERT_EQ(rows.size(), 3u) << rows.dump();
  // Rows are grouped by step number alone, not by browser session, and come out in ascending
  // order, with the added failure row at the end.
  EXPECT_EQ(rows[0]["step_number"], 2);
  EXPECT_EQ(rows[0]["browser_session_id"], "b2");  // two browser sessions share step 2
  EXPECT_EQ(rows[0]["summary"], "open elsewhere");
  // created_at and summary come from the winning action, type and thinking from the step, and
  // failure_message from the step's newest validation: 10:06 beats 10:01.
  Json step4 = {
      {"created_at", "10:05"}, {"browser_session_id", "b1"}, {"step_number", 4},    {"step_type", "act"},
      {"status", nullptr},     {"progress", nullptr},        {"summary", "second"}, {"failure_message", "new result"},
      {"next_step", nullptr},  {"thinking", "think 4"}};
  EXPECT_EQ(rows[1].dump(), step4.dump());
  // The added row has step number 0 yet stands last, so it is appended after the real steps have
  // been sorted.
  EXPECT_EQ(rows[2]["step_number"], 0);
  EXPECT_EQ(rows[2]["failure_message"], "new result");
  // Status and reason are found separately: the validation's status gives running, while its
  // actual_result still fills failure_reason.
  EXPECT_EQ(value["status"], "running");
  EXPECT_EQ(value["failure_reason"], "new result");
  EXPECT_EQ(value["last_evaluation_previous_goal"], "goal 7");  // the highest step, even if unreadable
  EXPECT_EQ(value["test_session_status"], "running");
}

// Calls the fold directly, with three rows for step 3. The second has the same time as the first
// and replaces it; the third, at 09:00, comes last but is older and loses. Time decides first, and
// input order breaks a tie.
TEST(SessionSnapshot, EqualTimesLetTheLaterRowWin) {
  KestrafinStepResultRow first;
  first.step_number = 3;
  first.created_at = "10:00";
  first.summary = "first";
  KestrafinStepResultRow second = first;
  second.summary = "second";
  KestrafinStepResultRow older = first;
  older.created_at = "09:00";
  older.summary = "older";
  auto folded = fold_step_rows({first, second, older});
  ASSERT_EQ(folded.size(), 1u);
  EXPECT_EQ(folded[0].summary, "second");
}

// The limit counts actions, keeps the newest ones and never exceeds 2000.
TEST(SessionSnapshot, StepLimitKeepsTheNewestActions) {
  TestApp test;
  AgentDb db(test);
  // Makes 2100 steps with one action each. The times are compared as text, so they are padded to
  // five digits: '00999' sorts before '01000', whereas '999' would sort after '1000' and the
  // newest actions would be picked wrongly.
  db.exec(R"sql(
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2100)
    INSERT INTO AgentStep SELECT 's' || i, 'b1', i, 'act', NULL, NULL, printf('%05d', i) FROM n;
    INSERT INTO AgentStepAction SELECT NULL, id, 'do ' || step_number, created_at FROM AgentStep;
  )sql");
  struct Case {
    Json limit;
    std::size_t rows;
    int first_step;
  };
  // With one action per step, the first step kept is 2100 - rows + 1. No limit gives 200 rows from
  // 1901, 5000 is cut to 2000 rows from 101, and 3 gives rows from 2098. A limit of zero is
  // honoured as no rows and does not fall back to the default.
  for (const Case& c : {Case{nullptr, 200, 1901}, Case{5000u, 2000, 101}, Case{3u, 3, 2098}, Case{0u, 0, 0}}) {
    Json args = {{"testSessionId", "T1"}};
    // The null case leaves the key out altogether; an explicit null is covered by
    // SessionWithoutStepsIsRunning.
    if (!c.limit.is_null()) args["stepsLimit"] = c.limit;
    Json value = snapshot_call(test, args);
    const Json& rows = value["step_results"];
    ASSERT_EQ(rows.size(), c.rows) << "limit " << c.limit.dump();
    // front() and back() must not be called on an empty array, so the zero case ends here.
    if (c.rows == 0) continue;
    EXPECT_EQ(rows.front()["step_number"], c.first_step) << "limit " << c.limit.dump();
    EXPECT_EQ(rows.back()["step_number"], 2100);
  }
}

TEST(SessionSnapshot, LatestValidationDecidesStatusAndFailureRow) {
  // The validation text is pasted into an INSERT as the status and actual_result columns, so it
  // carries its own SQL quotes.
  struct Case {
    const char* validation;  // VALUES of the latest validation of step 2, or empty for none
    const char* evaluation;
    const char* status;
    Json failure_reason;
  };
  // A validation status decides before the evaluation text does, and an unknown one counts as
  // running. Without a status, the evaluation means failure if it holds the verdict, also in
  // mid-text and as "Failure", but not in lower case. The reason is looked up on its own:
  // actual_result first, even for a success, then the evaluation if it holds the verdict. So the
  // last case is a success that still has a reason.
  const Case cases[] = {
      {"'error', 'button missing'", "fine", "failed", "button missing"},
      {"'success', 'all good'", "fine", "success", "all good"},
      {"'cancelled', NULL", "fine", "cancelled", nullptr},
      {"'whatever', NULL", "fine", "running", nullptr},
      {"NULL, NULL", "Verdict: Failure here", "failed", "Verdict: Failure here"},
      {"", "Step went wrong. Verdict: Failed", "failed", "Step went wrong. Verdict: Failed"},
      {"", "verdict: failed", "running", nullptr},
      {"'success', NULL", "Verdict: Failed", "success", "Verdict: Failed"},
  };
  for (const Case& c : cases) {
    // Each case gets a new app and database, since creating the tables again in a used file would
    // fail.
    TestApp test;
    AgentDb db(test);
    db.exec(std::string("INSERT INTO AgentStep VALUES ('s1', 'b1', 1, 'act', NULL, 'older', '09:00');"
                        "INSERT INTO AgentStep VALUES ('s2', 'b1', 2, 'act', NULL, '") +
            c.evaluation +
            "', '10:00');"
            "INSERT INTO AgentStepAction VALUES (NULL, 's2', 'click', '10:00');");
    // The validation of step 1 is the newest by time, 12:00 against 10:01, so picking by time
    // alone would report 'stale'.
    if (*c.validation) {
      // A later validation of a lower step loses to the highest step's.
      db.exec(std::string("INSERT INTO AgentStepValidation VALUES (NULL, 's2', ") + c.validation +
              ", '10:01'); INSERT INTO AgentStepValidation VALUES (NULL, 's1', 'error', 'stale', '12:00');");
    }
    Json value = snapshot_call(test, {{"testSessionId", "T1"}});
    SCOPED_TRACE(std::string(c.validation) + " / " + c.evaluation);
    EXPECT_EQ(value["status"], c.status);
    EXPECT_EQ(value["failure_reason"], c.failure_reason);
    EXPECT_EQ(value["last_evaluation_previous_goal"], c.evaluation);
    const Json& rows = value["step_results"];
    // Step 1 has no action and so gives no row. That leaves one row for step 2, plus the added row
    // whenever there is a reason.
    ASSERT_EQ(rows.size(), c.failure_reason.is_null() ? 1u : 2u);
    if (c.failure_reason.is_null()) continue;
    // The added row says "fail" where the session status says "failed", and it uses empty texts,
    // not nulls, for the session and type. Comparing the dumps also fixes the order of the keys.
    Json synthetic = {{"created_at", nullptr}, {"browser_session_id", ""},
                      {"step_number", 0},      {"step_type", ""},
                      {"status", "fail"},      {"progress", nullptr},
                      {"summary", nullptr},    {"failure_message", c.failure_reason},
                      {"next_step", nullptr},  {"thinking", nullptr}};
    EXPECT_EQ(rows.back().dump(), synthetic.dump());
  }
}

// Calls the status rule directly, with a row whose progress is "failed". Such a row decides before
// the evaluation text: its summary is the reason even though a verdict is given. Without a summary
// a text is built from the step number, and a failure_message takes the place of that built text.
TEST(SessionSnapshot, StepRowsCarryingFailureDecideFirst) {
  KestrafinStepResultRow plain;
  plain.step_number = 1;
  plain.summary = "ok";
  KestrafinStepResultRow failed = plain;
  failed.step_number = 2;
  failed.progress = "failed";
  EXPECT_EQ(derive_session_status({plain, failed}, "Verdict: Failed").reason, "ok");
  failed.summary.reset();
  EXPECT_EQ(derive_session_status({plain, failed}, std::nullopt).reason, "Step 2 reported failure");
  failed.failure_message = "boom";
  auto derived = derive_session_status({plain, failed}, std::nullopt);
  EXPECT_EQ(derived.status, "failed");
  EXPECT_EQ(derived.reason, "boom");
}

// Unlike an unreadable step row, which is skipped, an unreadable evaluation or validation value
// fails the whole call, and the error names the column. The wrong kinds are a number for the
// evaluation, a number for the status and a blob for the result.
TEST(SessionSnapshot, UndecodableValuesAndBrokenFilesFailWithTheirTexts) {
  struct Case {
    const char* sql;
    const char* prefix;
  };
  // clang-format off
  const Case cases[] = {
      {"INSERT INTO AgentStep VALUES ('s1', 'b1', 1, 'act', NULL, 7, '10:00');", "Failed to decode evaluation_previous_goal: "},
      {"INSERT INTO AgentStep VALUES ('s1', 'b1', 1, 'act', NULL, NULL, '10:00');" "INSERT INTO AgentStepValidation VALUES (NULL, 's1', 3, NULL, '10:00');", "Failed to decode AgentStepValidation.status: "},
      {"INSERT INTO AgentStep VALUES ('s1', 'b1', 1, 'act', NULL, NULL, '10:00');" "INSERT INTO AgentStepValidation VALUES (NULL, 's1', 'error', X'00', '10:00');", "Failed to decode AgentStepValidation.actual_result: "},
      {"DROP TABLE AgentStepAction;", "Failed to prepare Kestrafin step results query: no such table: AgentStepAction"},
  };
  // clang-format on
  for (const Case& c : cases) {
    TestApp test;
    AgentDb db(test);
    db.exec(c.sql);
    auto result = test.call("get_kestrafin_session_snapshot", {{"testSessionId", "T1"}});
    ASSERT_FALSE(result.ok) << c.sql;
    // rfind with position 0 tests only the start of the text, so the decoder's own wording after
    // the prefix is left open.
    EXPECT_EQ(result.error.rfind(c.prefix, 0), 0u) << result.error;
  }

  TestApp test;
  fs::path path = agent_db_path(test.home() / ".local" / "share");
  fs::create_directories(path.parent_path());
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // call. SQLite reads a file's content only when it first needs the schema, which is why the
  // error comes from preparing the query and not from opening.
  std::ofstream(path) << "not a database at all, just some text that is long enough to have a header";
  auto result = test.call("get_kestrafin_session_snapshot", {{"testSessionId", "T1"}});
  ASSERT_FALSE(result.ok);
  EXPECT_EQ(result.error, "Failed to prepare Kestrafin step results query: file is not a database");
}

TEST(SessionSnapshot, LeavesTheDatabaseUntouched) {
  TestApp test;
  AgentDb db(test);
  db.exec(
      "INSERT INTO AgentStep VALUES ('s1', 'b1', 1, 'act', NULL, NULL, '10:00');"
      "INSERT INTO AgentStepAction VALUES (NULL, 's1', 'click', '10:00');");
  // Both values are taken after the fixture's writes. The later change of permissions does not
  // alter the time of last write, so a difference can only come from a write to the file.
  auto before = fs::last_write_time(db.path());
  auto size = fs::file_size(db.path());
  fs::permissions(db.path(), fs::perms::owner_read);  // a read-only file still reads
  Json value = snapshot_call(test, {{"testSessionId", "T1"}});
  EXPECT_EQ(value["step_results"].size(), 1u);
  EXPECT_EQ(fs::last_write_time(db.path()), before);
  EXPECT_EQ(fs::file_size(db.path()), size);
  // SQLite puts a rollback journal of this name beside the database while it writes, so one left
  // here would be a sign of a write.
  EXPECT_FALSE(fs::exists(db.path().string() + "-journal"));
}

}  // namespace
}  // namespace kestrafin::cloud
