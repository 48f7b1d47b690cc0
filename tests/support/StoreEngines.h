#pragma once

#include "store/StoreSetUp.h"
#include "tests/support/PostgresServer.h"

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

// The two engines of the lending store, as the rows of a parameterised test.
enum class StoreEngine { Sqlite, Postgres };

inline std::string engineName(const ::testing::TestParamInfo<StoreEngine>& info)
{
    return info.param == StoreEngine::Sqlite ? "Sqlite" : "Postgres";
}

// One server for a whole test program; each test makes a database of its own on it.
inline PostgresServer& postgresServer()
{
    static PostgresServer server;
    return server;
}

// A database of its own for a test, set up by its owner (the server's superuser) as desks find it.
inline std::string newPostgresStore()
{
    const std::string location = postgresServer().uri(postgresServer().newDatabase());
    store::setUpStore(location, "");
    return location;
}

} // namespace testing_support
