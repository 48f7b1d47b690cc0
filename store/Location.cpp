/*
 * Sorts a location by isPostgresLocation alone, so text it does not recognise is handled as an
 * SQLite file.
 */
#include "store/Location.h"

#include "store/PostgresLocation.h"
#include "store/SqliteLocation.h"
#include "store/StoreError.h"

namespace store {

std::string shownLocation(const std::string& location)
{
    return isPostgresLocation(location) ? shownPostgresLocation(location) : location;
}

void checkLocation(const std::string& location)
{
    // The resolved file is dropped: this call matters only for what it throws.
    if (!isPostgresLocation(location))
        resolvedSqliteFile(location);
    else if (!readPostgresLocation(location))
        throw StoreError(StoreError::Kind::BadLocation, "not a PostgreSQL location libpq can read");
}

} // namespace store
