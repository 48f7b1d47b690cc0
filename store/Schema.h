#pragma once

#include "store/Engine.h"

#include <string>
#include <vector>

namespace store {

// Brings the schema (in the connection's schema, "orvane" on PostgreSQL) up to this Orvane's
// version, inside the caller's write transaction; returns that version. StoreError with
// NewerSchema or Damaged when the store says a version it cannot have come from here.
int upgradeSchema(Engine& engine);

// Reads a PostgreSQL store's version without creating or changing anything: StoreError with
// NotSetUp (no store, or no desk's rights for this role), OlderSchema, NewerSchema or Damaged
// unless it is this Orvane's. shownLocation goes
// into the command the refusal names.
void checkPostgresSchema(Engine& engine, const std::string& shownLocation);

// The version that orvane_schema's rows record; Damaged unless one row of a whole number.
int schemaVersionOf(const std::vector<Engine::Row>& rows);

} // namespace store
