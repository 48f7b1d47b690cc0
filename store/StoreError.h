#pragma once

#include <stdexcept>
#include <string>

namespace store {

// Why the store did not do what it was asked. Nothing was done in it, unless outcomeUnknown():
// then the request reached the store and its answer was lost, so it may have been carried out.
class StoreError : public std::runtime_error {
public:
    enum class Kind {
        Unreachable,  // cannot be opened, reached, or did not answer in time
        Refused,      // reached, but the statement failed (disk full, permissions, …)
        NewerSchema,  // written by a newer Orvane
        InUse,        // an SQLite file another Orvane already works with
        NotSetUp,     // a PostgreSQL database whose owner has not set the store up, or not for this desk's role
        OlderSchema,  // set up by an older Orvane: its owner has to upgrade it
        Damaged,      // the schema's version record is not one Orvane wrote
        BadLocation,  // neither a PostgreSQL location libpq can read nor a file that can be a store
        NetworkFileSystem, // an SQLite file on a network file system, where its locks do not hold
        Tls,          // the server could not be checked with TLS, or refused it
        Unstorable,   // a value the database cannot hold (a character its encoding lacks)
    };
    enum class Outcome { NothingDone, Unknown };

    StoreError(Kind kind, const std::string& reason, Outcome outcome = Outcome::NothingDone)
        : std::runtime_error(reason), m_kind(kind), m_outcome(outcome)
    {
    }
    Kind kind() const { return m_kind; }
    // A transaction sent again with the same ScanOrigin finds out which: it takes effect once.
    bool outcomeUnknown() const { return m_outcome == Outcome::Unknown; }

private:
    Kind m_kind;
    Outcome m_outcome;
};

} // namespace store
