#include "library/store/sqlite_database.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include "base/percent_encoding.h"

namespace pairwell::photos::sqlite {
namespace {

// Waits of this length add up to the longest time a writer waits for another.
constexpr auto kBusyPause = std::chrono::milliseconds(5);
constexpr int kBusyAttempts = 10 * 60 * 1000 / 5;

// The file a connection works on, for messages; `fallback` when SQLite does not tell.
std::string fileOf(sqlite3* connection, const std::string& fallback = {}) {
  const char* name = connection != nullptr ? sqlite3_db_filename(connection, "main") : nullptr;
  return name != nullptr && *name != '\0' ? std::string(name) : fallback;
}

// Throws what the failure `code` of `connection` means: a failure of the disk below the database
// as the system's error naming the file, anything else as SQLite's own.
[[noreturn]] void throwError(sqlite3* connection, int code, const std::string& file = {}) {
  int primary = code & 0xFF;
  if (code == SQLITE_CANTOPEN_SYMLINK) {
    throw Error(code, "数据库文件是指向别处的链接");
  }
  int systemError = connection != nullptr ? sqlite3_system_errno(connection) : 0;
  if (primary == SQLITE_FULL) {
    systemError = ENOSPC;
  }
  bool ofTheDisk = primary == SQLITE_FULL || primary == SQLITE_IOERR ||
                   primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY;
  if (ofTheDisk && systemError != 0) {
    throwSystemError(systemError, "无法读写照片库索引" + inQuotes(fileOf(connection, file)));
  }
  throw Error(code, connection != nullptr ? sqlite3_errmsg(connection) : sqlite3_errstr(code));
}

}  // namespace

Error::Error(int code, const std::string& message)
    : pairwell::Error("照片库索引出错：" + message), code_(code) {}

Statement::Statement(sqlite3* connection, std::string_view sql) : connection_(connection) {
  sqlite3_stmt* statement = nullptr;
  int code =
      sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
  statement_.reset(statement);
  if (code != SQLITE_OK) {
    throwError(connection, code);
  }
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (int code = sqlite3_bind_int64(statement_.get(), index, value); code != SQLITE_OK) {
    throwError(connection_, code);
  }
  return *this;
}

Statement& Statement::bindBlob(int index, std::string_view bytes) {
  // An empty blob is still a blob, not NULL: give SQLite a pointer that is never null.
  static const char kNothing = 0;
  int code = sqlite3_bind_blob64(statement_.get(), index, bytes.empty() ? &kNothing : bytes.data(),
                                 bytes.size(), SQLITE_TRANSIENT);
  if (code != SQLITE_OK) {
    throwError(connection_, code);
  }
  return *this;
}

Statement& Statement::bindText(int index, const std::optional<std::string>& text) {
  if (!text) {
    return bindNull(index);
  }
  int code = sqlite3_bind_text64(statement_.get(), index, text->data(), text->size(),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
  if (code != SQLITE_OK) {
    throwError(connection_, code);
  }
  return *this;
}

Statement& Statement::bindNull(int index) {
  if (int code = sqlite3_bind_null(statement_.get(), index); code != SQLITE_OK) {
    throwError(connection_, code);
  }
  return *this;
}

bool Statement::step() {
  int code = sqlite3_step(statement_.get());
  if (code == SQLITE_ROW) {
    return true;
  }
  if (code == SQLITE_DONE) {
    return false;
  }
  // The statement's own code is the general one; the connection tells the specific failure.
  int detailed = sqlite3_extended_errcode(connection_);
  sqlite3_reset(statement_.get());
  throwError(connection_, detailed != SQLITE_OK ? detailed : code);
}

void Statement::run() {
  while (step()) {
  }
  reset();
}

void Statement::reset() {
  sqlite3_reset(statement_.get());
  sqlite3_clear_bindings(statement_.get());
}

std::int64_t Statement::int64(int column) const {
  return sqlite3_column_int64(statement_.get(), column);
}

std::string Statement::blob(int column) const {
  const void* bytes = sqlite3_column_blob(statement_.get(), column);
  int size = sqlite3_column_bytes(statement_.get(), column);
  return bytes == nullptr ? std::string() : std::string(static_cast<const char*>(bytes), size);
}

std::optional<std::string> Statement::text(int column) const {
  const unsigned char* text = sqlite3_column_text(statement_.get(), column);
  if (text == nullptr) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(text),
                     sqlite3_column_bytes(statement_.get(), column));
}

bool Statement::isNull(int column) const {
  return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
}

Connection::Connection(const FileLocation& file, StopCheck stop, Access access)
    : stop_(std::move(stop)), access_(access) {
  // SQLite refuses a link anywhere in the name it opens (SQLITE_OPEN_NOFOLLOW), yet the folders
  // above the database may be links (a library on another disk): the folder is named as it
  // really is, and only the database's own name is held to having no link.
  std::error_code unresolved;
  FileLocation folder = std::filesystem::canonical(file.parent_path(), unresolved);
  FileLocation named = unresolved ? file : folder / file.filename();
  sqlite3* connection = nullptr;
  int code = SQLITE_OK;
  constexpr int kFlags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
  if (access == Access::readWrite) {
    code = sqlite3_open_v2(named.c_str(), &connection,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | kFlags, nullptr);
  } else if (access == Access::readOnly) {
    code = sqlite3_open_v2(named.c_str(), &connection, SQLITE_OPEN_READONLY | kFlags, nullptr);
  } else {
    std::string uri = "file:" + percentEncoded(named.native(), kPathUnreserved) + "?immutable=1";
    code = sqlite3_open_v2(uri.c_str(), &connection,
                           SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | kFlags, nullptr);
  }
  connection_.reset(connection);
  if (code != SQLITE_OK) {
    // The code an opening returns is only the primary one; the connection knows the detail.
    throwError(connection, connection != nullptr ? sqlite3_extended_errcode(connection) : code,
               file.native());
  }
  sqlite3_extended_result_codes(connection, 1);
  sqlite3_busy_handler(connection, &Connection::onBusy, this);
}

void Connection::throwIfCancelled() const {
  if (stop_ && stop_()) {
    throw Cancelled();
  }
}

std::string Connection::file() const {
  return fileOf(connection_.get());
}

std::int64_t Connection::lastInsertedRow() const {
  return sqlite3_last_insert_rowid(connection_.get());
}

void Connection::setDurability(Durability durability) {
  if (durability_ == durability || access_ != Access::readWrite) {
    return;
  }
  // In WAL mode NORMAL still keeps the database consistent; it only leaves the log unflushed.
  execute(durability == Durability::full ? "PRAGMA synchronous = FULL"
                                         : "PRAGMA synchronous = NORMAL");
  durability_ = durability;
}

void Connection::useWriteAheadLog() {
  for (int attempt = 0;; ++attempt) {
    try {
      Statement mode = prepare("PRAGMA journal_mode = WAL");
      while (mode.step()) {
      }
      return;
    } catch (const Error& error) {
      if (error.code() != SQLITE_BUSY || onBusy(this, attempt) == 0) {
        throwIfCancelled();
        throw;
      }
    }
  }
}

int Connection::onBusy(void* self, int attempts) {
  auto* connection = static_cast<Connection*>(self);
  if ((connection->stop_ && connection->stop_()) || attempts >= kBusyAttempts) {
    return 0;
  }
  std::this_thread::sleep_for(kBusyPause);
  return 1;
}

Transaction::Transaction(Connection& connection, Connection::Durability durability)
    : connection_(connection) {
  try {
    connection_.setDurability(durability);
    connection_.execute("BEGIN IMMEDIATE");
  } catch (const pairwell::Error&) {
    open_ = false;
    // A wait for another writer that was cut short by a cancellation is no failure of its own.
    connection_.throwIfCancelled();
    throw;
  }
}

Transaction::~Transaction() {
  if (open_) {
    try {
      connection_.execute("ROLLBACK");
    } catch (...) {
      // SQLite may have rolled back already (after an I/O error); nothing more can be undone.
    }
  }
}

void Transaction::commit() {
  connection_.execute("COMMIT");
  open_ = false;
}

ReadTransaction::ReadTransaction(Connection& connection) : connection_(connection) {
  connection_.execute("BEGIN DEFERRED");
}

ReadTransaction::~ReadTransaction() {
  try {
    connection_.execute("COMMIT");
  } catch (...) {
    // Nothing was written: there is nothing to keep or lose.
  }
}

}  // namespace pairwell::photos::sqlite
