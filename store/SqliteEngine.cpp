/*
 * Runs SQL on one SQLite file while an exclusive lock on a neighbouring file keeps other desks
 * out; the lock is taken before the database is opened and held until after it is closed.
 * Statements go through the private run(), which prepares, binds and steps to the end, and hands
 * back values as text or null. SQLite's error codes reach callers as StoreError through fail().
 * runTransaction() puts a list of statements between beginWrite() and COMMIT, and carries a value
 * from one statement's result to the later ones as :inserted.
 */
#include "store/SqliteEngine.h"

#include "store/StoreError.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace store {

namespace {

// Owns one compiled statement, so that it is finalized on every way out of run(), a throw from
// fail() included. After a failed prepare the pointer is null, which sqlite3_finalize() accepts.
class Prepared {
public:
    Prepared(sqlite3* db, std::string_view sql)
    {
        // The length is passed because a string_view need not end in a null byte. Only the first
        // statement in the text is compiled.
        m_code = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_statement, nullptr);
    }
    ~Prepared() { sqlite3_finalize(m_statement); }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    int code() const { return m_code; }
    sqlite3_stmt* get() const { return m_statement; }

private:
    sqlite3_stmt* m_statement = nullptr;
    int m_code;
};

std::string lockPathOf(const std::string& path)
{
    return path + "-desk.lock";
}

} // namespace

SqliteEngine::SqliteEngine(const std::string& path)
{
    // The lock first: a second desk must not even set the journal mode of a file in use.
    m_lockFile = ::open(lockPathOf(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_lockFile < 0)
        throw StoreError(StoreError::Kind::Unreachable, lockPathOf(path) + ": " + std::strerror(errno));
    // LOCK_NB makes a held lock an immediate EWOULDBLOCK instead of a wait. The lock belongs to
    // this open descriptor, so a second engine on the same path within one process is refused too.
    if (::flock(m_lockFile, LOCK_EX | LOCK_NB) != 0) {
        // Kept because close() may overwrite errno.
        const int error = errno;
        ::close(m_lockFile);
        if (error == EWOULDBLOCK)
            throw StoreError(StoreError::Kind::InUse, path);
        throw StoreError(StoreError::Kind::Unreachable, lockPathOf(path) + ": " + std::strerror(error));
    }
    const int code = sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    try {
        // SQLite can hand out a handle even when opening fails, so this is thrown inside the try,
        // where the handler closes it. The handle is null only when it could not be allocated; the
        // message then comes from the code alone.
        if (code != SQLITE_OK)
            throw StoreError(StoreError::Kind::Unreachable,
                             path + ": " + (m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code)));
        sqlite3_extended_result_codes(m_db, 1);
        setWaitLimits({});
        const auto mode = run("PRAGMA journal_mode = WAL");
        // SQLite reports a refused change of journal mode by answering with the mode still in
        // force, not with an error, so the answer has to be read.
        if (mode.empty() || mode[0][0] != "wal")
            throw StoreError(StoreError::Kind::Refused, path + ": no write-ahead log");
        run("PRAGMA synchronous = FULL");
    } catch (...) {
        // A constructor that throws gets no destructor call, so both resources are released here.
        sqlite3_close(m_db);
        ::close(m_lockFile);
        throw;
    }
}

SqliteEngine::~SqliteEngine()
{
    // Closing may still write the log back into the database, so the lock goes last.
    sqlite3_close(m_db);
    ::close(m_lockFile);
}

void SqliteEngine::fail(int code) const
{
    // Extended codes keep the primary one in the low byte: SQLITE_BUSY_SNAPSHOT, 517, gives 5,
    // SQLITE_BUSY.
    const int primary = code & 0xFF;
    // Busy: another program holds the file longer than a desk can wait; the rest is the
    // file's or the disk's refusal.
    const auto kind = primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_CANTOPEN
                          ? StoreError::Kind::Unreachable
                          : StoreError::Kind::Refused;
    throw StoreError(kind, sqlite3_errmsg(m_db));
}

void SqliteEngine::setWaitLimits(const WaitLimits& limits)
{
    // The one wait: for a lock another program (an administrator's query) holds.
    sqlite3_busy_timeout(m_db, static_cast<int>(limits.answer.count()));
}

std::vector<Engine::Row> SqliteEngine::run(std::string_view sql, const std::vector<Value>& params)
{
    return run(sql, params, std::nullopt);
}

std::vector<std::vector<Engine::Row>> SqliteEngine::runTransaction(const std::vector<Statement>& statements)
{
    beginWrite();
    try {
        std::vector<std::vector<Row>> results;
        Value inserted;
        for (const Statement& statement : statements) {
            results.push_back(run(statement.sql, statement.params, inserted));
            // A later statement marked givesInserted replaces the value; one that returns no rows
            // leaves the earlier value in place.
            if (statement.givesInserted && !results.back().empty())
                inserted = results.back()[0][0];
        }
        run("COMMIT");
        return results;
    } catch (...) {
        rollback();
        throw;
    }
}

std::vector<Engine::Row> SqliteEngine::run(std::string_view sql, const std::vector<Value>& params, const Value& inserted)
{
    const Prepared statement(m_db, sql);
    if (statement.code() != SQLITE_OK)
        fail(statement.code());
    // Index 0 means that the statement does not mention :inserted. Before any statement has given
    // a value it is bound as null.
    if (const int index = sqlite3_bind_parameter_index(statement.get(), ":inserted"); index != 0) {
        const int code = inserted ? sqlite3_bind_text(statement.get(), index, inserted->data(),
                                                      static_cast<int>(inserted->size()), SQLITE_TRANSIENT)
                                  : sqlite3_bind_null(statement.get(), index);
        if (code != SQLITE_OK)
            fail(code);
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        char name[24];
        // Bound by name, since SQLite numbers such parameters by first appearance: in "VALUES ($2,
        // $1)" the index of $2 is 1, yet it must get params[1].
        std::snprintf(name, sizeof name, "$%zu", i + 1);
        const int index = sqlite3_bind_parameter_index(statement.get(), name);
        if (index == 0)
            continue; // a parameter the statement does not use
        const int code = params[i] ? sqlite3_bind_text(statement.get(), index, params[i]->data(),
                                                       static_cast<int>(params[i]->size()), SQLITE_TRANSIENT)
                                   : sqlite3_bind_null(statement.get(), index);
        if (code != SQLITE_OK)
            fail(code);
    }
    std::vector<Row> rows;
    for (;;) {
        const int code = sqlite3_step(statement.get());
        if (code == SQLITE_DONE)
            return rows;
        if (code != SQLITE_ROW)
            fail(code);
        Row& row = rows.emplace_back();
        for (int col = 0; col < sqlite3_column_count(statement.get()); ++col) {
            if (sqlite3_column_type(statement.get(), col) == SQLITE_NULL) {
                row.emplace_back();
                continue;
            }
            // The text is fetched before its size, because fetching may convert a number and the
            // size must be that of the converted text. The pointer lasts only until the next step,
            // hence the copy.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), col));
            row.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), col))));
        }
    }
}

const Engine::Dialect& SqliteEngine::dialect() const
{
    // Times as text that sorts as it reads, to the millisecond.
    static constexpr Dialect kSqlite{"text", "(strftime('%Y-%m-%d %H:%M:%f', 'now'))", "integer PRIMARY KEY",
                                     "CAST(:inserted AS integer)", {"", ""}, {"", ""}, {"", ""}, {"", ""}};
    return kSqlite;
}

void SqliteEngine::beginWrite()
{
    // The write lock at once, so the transaction cannot fail half-way for want of it.
    run("BEGIN IMMEDIATE");
}

void SqliteEngine::rollback() noexcept
{
    // Autocommit is back on when SQLite has already ended the transaction itself, as it may after
    // a full disk; ROLLBACK would then be an error.
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace store
