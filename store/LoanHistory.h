#pragma once

#include "store/Engine.h"

#include <cstddef>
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
    std::size_t limit = 0;           // at most this many loans; 0: every one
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

// The statement that answers a query, in the engine's dialect, and its parameters: newest first,
// or with openOnly and no unit or student longest out first. Each kind of search is served by an
// index of its own (by unit, by student, open by age).
struct LoanStatement {
    std::string sql;
    std::vector<Engine::Value> params;
};
LoanStatement loanStatement(const LoanQuery& query, const Engine::Dialect& dialect);

} // namespace store
