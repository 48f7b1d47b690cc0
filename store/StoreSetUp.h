#pragma once

#include <string>

namespace store {

// What the store's owner runs, apart from every desk: creates the schema or upgrades it to this
// Orvane's version, all in one transaction, and returns the version. On PostgreSQL the tables
// live in the schema "orvane" (created when missing); a store whose tables an older Orvane made
// in "public" is moved there whole, rows, indexes and numbering with them. With deskRole (not
// empty), that role is given exactly what a desk needs, whatever it held on these tables before:
// USAGE on the schema; SELECT and INSERT on loans and transactions; UPDATE of returned_at,
// returned_desk and closed_by on loans; SELECT on orvane_schema. No DDL, no DELETE, no
// TRUNCATE, no UPDATE of transactions. A superuser, the owner, or a member of the owner's
// role would hold more than that, and is refused. An SQLite file is its desk's own: it is
// created or upgraded, and takes no role. Every failure throws StoreError and changes nothing.
int setUpStore(const std::string& location, const std::string& deskRole);

} // namespace store
