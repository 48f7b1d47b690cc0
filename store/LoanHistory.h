#pragma once

#include <optional>
#include <string>
#include <vector>

namespace store {

// What the lending history is asked: exact matches, any part left empty matches everything.
struct LoanQuery {
    std::string equipment;
    std::string student;
    bool openOnly = false;           // only loans not yet returned
    std::optional<std::string> from; // lent at or after, "YYYY-MM-DD HH:MM:SS.mmm" in UTC
    std::optional<std::string> to;   // lent before, likewise
};

// One loan, its times in UTC as "YYYY-MM-DD HH:MM:SS.mmm".
struct Loan {
    std::string equipment;
    std::string student;
    std::string lentAt;
    std::string lentDesk;
    std::optional<std::string> returnedAt; // none while the unit is out
    std::optional<std::string> returnedDesk;
};

} // namespace store
