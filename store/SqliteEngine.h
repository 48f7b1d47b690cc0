#pragma once

#include "store/Engine.h"

struct sqlite3;

namespace store {

// An SQLite database file that one desk has to itself: a second Orvane on the same file is
// refused rather than sharing it (an exclusive lock on a file beside it, which the system
// drops when the process ends, however it ends). WAL with a full sync at every commit, so a
// committed transaction survives a crash or a power cut.
class SqliteEngine : public Engine {
public:
    explicit SqliteEngine(const std::string& path);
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
