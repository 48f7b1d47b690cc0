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
