#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/cancellation.h"
#include "base/error.h"
#include "base/file_location.h"
#include "base/stop_check.h"

// SQLite through its C API, behind small owners: one connection, prepared statements with bound
// parameters, and transactions that roll back unless committed.
//
// Failures of the disk under the database (full, read-only, unreadable) are thrown as a
// pairwell::Error with the system's errno, naming the database file, like every other failure
// of a file; what SQLite itself reports is an sqlite::Error.
namespace pairwell::photos::sqlite {

// A failure reported by SQLite. what() is "照片库索引出错：" followed by SQLite's message.
class Error : public pairwell::Error {
 public:
  Error(int code, const std::string& message);
  // SQLite's primary result code (SQLITE_CORRUPT, SQLITE_BUSY ...).
  int code() const { return code_ & 0xFF; }
  // Whether the database file is damaged or is no database at all.
  bool damaged() const { return code() == SQLITE_CORRUPT || code() == SQLITE_NOTADB; }
  // Whether the database's name is a symbolic link, which is never opened.
  bool isLink() const { return code_ == SQLITE_CANTOPEN_SYMLINK; }

 private:
  int code_;  // the extended result code
};

struct ConnectionCloser {
  void operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

class Statement {
 public:
  Statement(sqlite3* connection, std::string_view sql);

  // Parameters count from 1. Text that need not be valid UTF-8 (file names) goes in as a blob.
  Statement& bind(int index, std::int64_t value);
  Statement& bindBlob(int index, std::string_view bytes);
  Statement& bindText(int index, const std::optional<std::string>& text);
  Statement& bindNull(int index);

  // Runs the statement to its next row: true when there is one, false when it is done.
  bool step();
  // Runs a statement that yields no rows.
  void run();
  // Clears the bindings and makes the statement ready to run again.
  void reset();

  std::int64_t int64(int column) const;
  std::string blob(int column) const;
  std::optional<std::string> text(int column) const;
  bool isNull(int column) const;

 private:
  sqlite3* connection_;
  std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement_;
};

// How a connection opens its file. None follows a symbolic link in the file's name: the database
// is the library's own file, and a link could make SQLite write somewhere else entirely.
enum class Access {
  // Reads and writes, creating the file when it is missing.
  readWrite,
  // Reads beside writers of this and other processes (a WAL database needs its shared-memory
  // file for that); never writes, never creates.
  readOnly,
  // Reads the file as it lies on disk, without the shared-memory and log files SQLite would
  // otherwise make beside it (which a full disk cannot take) and without locking. Only sound
  // while nobody writes to the database; the caller makes sure of that.
  readOnlySnapshot,
};

class Connection {
 public:
  // Opens the database file `file`. A writer that finds the database locked waits, up to ten
  // minutes, unless `stop` says to stop, which makes it fail with Cancelled.
  Connection(const FileLocation& file, StopCheck stop, Access access = Access::readWrite);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Statement prepare(std::string_view sql) { return Statement(connection_.get(), sql); }
  // Runs one statement that takes no parameters and yields no rows.
  void execute(std::string_view sql) { prepare(sql).run(); }
  // Throws Cancelled when the stop check given at opening says to stop.
  void throwIfCancelled() const;
  bool readOnly() const { return access_ != Access::readWrite; }
  Access access() const { return access_; }
  // The rowid of the last row this connection inserted.
  std::int64_t lastInsertedRow() const;
  // How many rows the last statement changed.
  int changedRows() const { return sqlite3_changes(connection_.get()); }
  // The path of the database file.
  std::string file() const;

  // Switches the database to write-ahead logging, which it keeps. SQLite refuses the switch at
  // once, without waiting, while another connection is switching it too: it is asked again, as a
  // writer waits for another.
  void useWriteAheadLog();

  // Whether every commit from now on is flushed to disk (`full`), or only written (`relaxed`:
  // a power loss may take the last commits back, never leaving the database inconsistent).
  enum class Durability { relaxed, full };
  void setDurability(Durability durability);

 private:
  static int onBusy(void* self, int attempts);

  StopCheck stop_;
  Access access_;
  std::optional<Durability> durability_;
  std::unique_ptr<sqlite3, ConnectionCloser> connection_;
};

// A write transaction: taken with BEGIN IMMEDIATE, so writers in every process take turns, and
// rolled back when it goes out of scope uncommitted. Its commit is as durable as `durability`.
class Transaction {
 public:
  explicit Transaction(Connection& connection,
                       Connection::Durability durability = Connection::Durability::full);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void commit();

 private:
  Connection& connection_;
  bool open_ = true;
};

// A read transaction: every statement inside it reads the database as it was when the first of
// them ran, whatever other connections commit meanwhile. Ended when it goes out of scope.
class ReadTransaction {
 public:
  explicit ReadTransaction(Connection& connection);
  ~ReadTransaction();
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  Connection& connection_;
};

}  // namespace pairwell::photos::sqlite
