/*
 * Wraps SQLite handles in move-only owners and turns failed opens, binds and steps into
 * exceptions. A connection prepares statements, which are then bound, stepped and read column by
 * column; a transaction sends its BEGIN, COMMIT or ROLLBACK through the same connection.
 * Statements keep the raw connection handle just to fetch error text. That text describes the
 * handle's latest failure, so it has to be read before another call on the connection replaces it.
 */
#include "core/sqlite.hpp"

#include <limits>
#include <utility>

namespace kestrafin::sqlite {
namespace {

[[noreturn]] void throw_error(sqlite3* db, int code) {
  // With a handle the message belongs to the call that just failed; without one (out of
  // memory at open) only the code's generic text is left.
  std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  int extended = db ? sqlite3_extended_errcode(db) : code;
  // The handle's extended code is kept only if its low byte agrees with the failed call: for code
  // 5 a handle code of 261 fits (261 & 0xff is 5), while a handle code of 0 gives way to 5.
  if ((extended & 0xff) != (code & 0xff)) extended = code;
  throw Error(extended, message);
}

int open_flags(const OpenOptions& options) {
  int flags = SQLITE_OPEN_NOMUTEX;
  flags |= options.read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  // SQLite accepts the create flag only together with read-write, so read_only overrides create.
  if (options.create && !options.read_only) flags |= SQLITE_OPEN_CREATE;
  if (options.uri) flags |= SQLITE_OPEN_URI;
#ifdef SQLITE_OPEN_EXRESCODE
  flags |= SQLITE_OPEN_EXRESCODE;
#endif
  return flags;
}

// Builds of SQLite with URI names on by default read "file:..." as a URI even without the
// flag; "./" in front keeps a relative name a plain file name.
std::string plain_file_name(const std::string& path) {
  if (path.rfind("file:", 0) == 0) return "./" + path;
  return path;
}

}  // namespace

Connection Connection::open(const std::string& path, const OpenOptions& options) {
  // c_str() ends at the first NUL for SQLite, which would then open a different, shorter name.
  if (path.find('\0') != std::string::npos) {
    throw Error(SQLITE_MISUSE, "the database path contains a NUL character");
  }
  const std::string file_name = options.uri ? path : plain_file_name(path);
  sqlite3* raw = nullptr;
  int code = sqlite3_open_v2(file_name.c_str(), &raw, open_flags(options), nullptr);
  Connection connection(raw);  // closes the handle on every way out, failed opens included
  if (code != SQLITE_OK) {
    // The open may already return an extended code, such as 526, whose low byte is 14,
    // SQLITE_CANTOPEN. SQLite's own text lacks the path, so it is added here.
    if ((code & 0xff) == SQLITE_CANTOPEN) {
      throw Error(code, std::string(sqlite3_errstr(SQLITE_CANTOPEN)) + ": " + path);
    }
    throw_error(raw, code);
  }
  sqlite3_extended_result_codes(raw, 1);
  code = sqlite3_busy_timeout(raw, static_cast<int>(options.busy_timeout.count()));
  if (code != SQLITE_OK) throw_error(raw, code);
  return connection;
}

// The source is left with a null handle, so its destructor closes nothing.
Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    if (db_) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Connection::~Connection() {
  // Statements may still exist here: sqlite3_close_v2 puts off freeing the connection until the
  // last of them is finalized.
  if (db_) sqlite3_close_v2(db_);
}

void Connection::fail(int code) const { throw_error(db_, code); }

void Connection::execute(const std::string& sql) {
  int code = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) fail(code);
}

Statement Connection::prepare(std::string_view sql) {
  if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) fail(SQLITE_TOOBIG);
  sqlite3_stmt* raw = nullptr;
  // The length is passed, so `sql` needs no terminating NUL. Only the first statement in the text
  // is compiled, and the rest is not reported.
  int code = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  if (code != SQLITE_OK) fail(code);
  return Statement(db_, raw);
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), statement_(std::exchange(other.statement_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    if (statement_) sqlite3_finalize(statement_);
    db_ = std::exchange(other.db_, nullptr);
    statement_ = std::exchange(other.statement_, nullptr);
  }
  return *this;
}

Statement::~Statement() {
  if (statement_) sqlite3_finalize(statement_);
}

void Statement::check_bind(int code) const {
  if (code != SQLITE_OK) throw_error(db_, code);
}

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the viewed bytes need not
  // outlive it.
  check_bind(sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  check_bind(sqlite3_bind_int64(statement_, index, value));
  return *this;
}

Statement& Statement::bind_null(int index) {
  check_bind(sqlite3_bind_null(statement_, index));
  return *this;
}

bool Statement::step() {
  int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  throw_error(db_, code);
}

void Statement::run() {
  while (step()) {
  }
}

int Statement::column_count() const { return sqlite3_column_count(statement_); }

int Statement::column_type(int column) const { return sqlite3_column_type(statement_, column); }

std::string Statement::column_name(int column) const {
  const char* name = sqlite3_column_name(statement_, column);
  return name ? name : "";
}

std::string Statement::column_text(int column) const {
  // The text is fetched before its length, because the fetch may convert the value and change its
  // byte count. Using that length keeps embedded NULs. A NULL column also reads as an empty
  // string; call column_type first to tell the two apart.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  if (!text) return {};
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::int64_t Statement::column_int64(int column) const { return sqlite3_column_int64(statement_, column); }

// Deferred takes no lock until the first read or write, while immediate claims the write lock now,
// so a busy database shows up here. If BEGIN throws, the destructor does not run and nothing is
// rolled back.
Transaction::Transaction(Connection& connection, Kind kind) : connection_(connection) {
  switch (kind) {
    case Kind::deferred:
      connection_.execute("BEGIN DEFERRED");
      break;
    case Kind::immediate:
      connection_.execute("BEGIN IMMEDIATE");
      break;
    case Kind::exclusive:
      connection_.execute("BEGIN EXCLUSIVE");
      break;
  }
}

Transaction::~Transaction() {
  // A failed COMMIT (SQLITE_BUSY) leaves the transaction open; it is undone here too.
  if (open_ && !sqlite3_get_autocommit(connection_.handle())) {
    // Autocommit being off proves a transaction is still open, as SQLite ends one by itself after
    // some errors. The result is ignored because a destructor must not throw.
    sqlite3_exec(connection_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

void Transaction::commit() {
  connection_.execute("COMMIT");
  open_ = false;
}

}  // namespace kestrafin::sqlite
