#pragma once

#include "store/LendingStore.h"
#include "store/PostgresEngine.h"
#include "tests/support/StoreEngines.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// A statement on a store as an administrator's tool would run it: beside the desks, not as one.
inline std::vector<store::Engine::Row> storeQuery(StoreEngine engine, const std::string& location, const std::string& sql)
{
    if (engine == StoreEngine::Postgres)
        return store::PostgresEngine(location).run(sql);
    sqlite3* db = nullptr;
    sqlite3_open(location.c_str(), &db);
    std::vector<store::Engine::Row> rows;
    char* error = nullptr;
    const auto addRow = [](void* to, int columns, char** values, char**) {
        auto& row = static_cast<std::vector<store::Engine::Row>*>(to)->emplace_back();
        for (int c = 0; c < columns; ++c)
            row.push_back(values[c] ? store::Engine::Value(values[c]) : std::nullopt);
        return 0;
    };
    if (sqlite3_exec(db, sql.c_str(), addRow, &rows, &error) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << error;
        sqlite3_free(error);
    }
    sqlite3_close(db);
    return rows;
}

using Holdings = std::vector<std::pair<std::string, std::string>>;

inline Holdings holdingsOf(store::LendingStore& store)
{
    Holdings held;
    for (const auto& holding : store.holdings())
        held.emplace_back(holding.equipment, holding.student);
    std::sort(held.begin(), held.end());
    return held;
}

// A test's own store on the row's engine: a file in a folder of its own, or a database set up
// by its owner; and statements on it beside the desks.
class StoreOnEachEngine : public ::testing::TestWithParam<StoreEngine> {
protected:
    std::vector<store::Engine::Row> query(const std::string& sql) const { return storeQuery(GetParam(), location, sql); }

    TempDir folder;
    std::string location =
        GetParam() == StoreEngine::Sqlite ? (folder.path() / "lending.db").string() : newPostgresStore();
};

} // namespace testing_support
