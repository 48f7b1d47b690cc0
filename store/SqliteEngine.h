#pragma once

#include "store/Engine.h"

struct sqlite3;

namespace store {

// An SQLite database file that one desk has to itself: a second Orvane of the user on the same
// file is refused rather than sharing it (an exclusive lock on a file in the user's private
// runtime folder, named after the file's resolved path, which the system drops when the process
// ends, however it ends). A file it creates is this user's alone (0600), as are its -wal and
// -shm files; one that exists keeps its mode. WAL with a full sync at every commit, so a
// committed transaction survives a crash or a power cut.
class SqliteEngine : public Engine {
public:
    // location: a path or a file: URI (SqliteLocation.h).
    explicit SqliteEngine(const std::string& location);
    ~SqliteEngine() override;

    void setWaitLimits(const WaitLimits& limits) override;
    std::vector<Row> run(std::string_view sql, const std::vector<Value>& params = {}) override;
    std::vector<std::vector<Row>> runTransaction(const std::vector<Statement>& statements) override;
    void beginWrite() override;
    void rollback() noexcept override;
    const Dialect& dialect() const override;

private:
    [[noreturn]] void fail(int code) const;
    std::vector<Row> run(std::string_view sql, const std::vector<Value>& params, const Value& inserted);

    int m_lockFile = -1;
    sqlite3* m_db = nullptr;
};

} // namespace store
