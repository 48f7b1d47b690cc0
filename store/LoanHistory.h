#pragma once

#include "store/Engine.h"

#include <chrono>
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

// One loan, its times in UTC as "YYYY-MM-DD HH:MM:SS.mmm". A conflict the store recorded, and a
// transaction a desk has not sent yet, are listed in the same shape: a lend with its scan's time
// and desk as lentAt and lentDesk; a return with them as returnedAt and returnedDesk.
struct Loan {
    std::string equipment;
    std::string student;
    std::string lentAt;
    std::string lentDesk;
    std::optional<std::string> returnedAt; // none while the unit is out
    std::optional<std::string> returnedDesk;
};

// When the row happened: its lend, or a return on its own.
const std::string& timeOf(const Loan& loan);
// Whether the query asks for the row, as the store's statement would.
bool asks(const LoanQuery& query, const Loan& loan);
// Newest first, or with openOnly and no unit or student longest out first, as the store orders.
bool longestOutFirst(const LoanQuery& query);

// A point in time as the store's texts give it: "YYYY-MM-DD HH:MM:SS.mmm" in UTC.
std::string utcText(std::chrono::system_clock::time_point at);

// The statement that answers a query, in the engine's dialect, and its parameters: newest first,
// or with openOnly and no unit or student longest out first. Each kind of search is served by an
// index of its own (by unit, by student, open by age).
struct LoanStatement {
    std::string sql;
    std::vector<Engine::Value> params;
};
LoanStatement loanStatement(const LoanQuery& query, const Engine::Dialect& dialect);
// The same for the transactions recorded as conflicts (none when openOnly: they are no loans).
LoanStatement conflictStatement(const LoanQuery& query, const Engine::Dialect& dialect);

} // namespace store
