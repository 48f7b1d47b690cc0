#pragma once

#include <string>

namespace store {

// A store's location, PostgreSQL (PostgresLocation.h) or else an SQLite file (SqliteLocation.h),
// as it may be shown in a box, on standard error or in a title: no setting libpq marks as secret.
std::string shownLocation(const std::string& location);

// Throws StoreError (BadLocation, NetworkFileSystem) when the location cannot be a store:
// PostgreSQL's unreadable by libpq, a file that cannot be an SQLite store. Connects to nothing
// and creates nothing.
void checkLocation(const std::string& location);

} // namespace store
