#pragma once

// A thin RAII layer over the SQLite C interface: one connection per owner, statements that
// finalize themselves, transactions that roll back unless committed, and every failing
// library call turned into an exception that carries SQLite's own message.

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrafin::sqlite {

// A failed SQLite call. what() is SQLite's message for it (for example
// "UNIQUE constraint failed: function_nodes.node_id" or "database is locked").
class Error : public std::runtime_error {
 public:
  Error(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  // The extended result code (or SQLITE_MISUSE for a path SQLite cannot be given).
  int code() const { return code_; }
  int primary_code() const { return code_ & 0xff; }

 private:
  int code_;
};

struct OpenOptions {
  bool create = true;
  bool read_only = false;
  // Off: a path beginning with "file:" names a file of that name, never a URI that could
  // point the connection elsewhere or into memory.
  bool uri = false;
  std::chrono::milliseconds busy_timeout{5000};
};

class Statement;

// One connection, closed when the object goes. Opened without SQLite's own mutex: a
// connection belongs to one thread at a time.
class Connection {
 public:
  // Opens (and with options.create, creates) the database file at `path`. Throws Error; when
  // SQLite cannot open the file the message is "unable to open database file: <path>".
  static Connection open(const std::string& path, const OpenOptions& options = {});

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs SQL without parameters (one or more statements).
  void execute(const std::string& sql);
  Statement prepare(std::string_view sql);

  std::int64_t last_insert_rowid() const;
  std::int64_t changes() const;
  sqlite3* handle() const { return db_; }

  // Throws the connection's current error for the failed result `code`.
  [[noreturn]] void fail(int code) const;

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

// One prepared statement. Parameters are numbered from 1, columns from 0.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, std::int64_t value);
  Statement& bind_null(int index);

  // Advances to the next row: true when a row is ready, false at the end.
  bool step();
  // Steps to the end, for statements that give no rows.
  void run();

  int column_count() const;
  int column_type(int column) const;  // SQLITE_INTEGER, SQLITE_TEXT, SQLITE_NULL...
  std::string column_name(int column) const;
  std::string column_text(int column) const;
  std::int64_t column_int64(int column) const;

 private:
  friend class Connection;
  Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
  void check_bind(int code) const;

  sqlite3* db_ = nullptr;  // the owning connection's handle, for its error message
  sqlite3_stmt* statement_ = nullptr;
};

// A transaction that rolls back when it goes out of scope uncommitted.
class Transaction {
 public:
  enum class Kind { deferred, immediate, exclusive };

  explicit Transaction(Connection& connection, Kind kind = Kind::deferred);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  void commit();

 private:
  Connection& connection_;
  bool open_ = true;
};

}  // namespace kestrafin::sqlite
