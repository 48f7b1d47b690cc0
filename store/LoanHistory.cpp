// The lending history: who had a unit, what a student holds, what has been out longest.
#include "store/LoanHistory.h"

#include "store/LendingStore.h"

namespace store {

LoanStatement loanStatement(const LoanQuery& query, const Engine::Dialect& dialect)
{
    LoanStatement statement;
    std::string sql = "SELECT equipment, student, {text(lent_at)}, lent_desk, {text(returned_at)}, returned_desk "
                      "FROM loans WHERE 1 = 1";
    const auto where = [&](const std::string& condition, std::string value) {
        statement.params.push_back(std::move(value));
        const std::string n = "$" + std::to_string(statement.params.size());
        std::string text = condition;
        for (std::size_t at = text.find('?'); at != std::string::npos; at = text.find('?', at + n.size()))
            text.replace(at, 1, n);
        sql += " AND " + text;
    };
    if (!query.equipment.empty())
        where("{key(equipment)} = {key(?)} AND equipment = ?", query.equipment);
    if (!query.student.empty())
        where("{key(student)} = {key(?)} AND student = ?", query.student);
    if (query.from)
        where("lent_at >= {utc(?)}", *query.from);
    if (query.to)
        where("lent_at < {utc(?)}", *query.to);
    if (query.openOnly)
        sql += " AND returned_at IS NULL";
    const bool longestOutFirst = query.openOnly && query.equipment.empty() && query.student.empty();
    sql += longestOutFirst ? " ORDER BY lent_at ASC" : " ORDER BY lent_at DESC";
    if (query.limit > 0)
        sql += " LIMIT " + std::to_string(query.limit);
    statement.sql = inDialect(sql, dialect);
    return statement;
}

std::vector<Loan> LendingStore::searchLoans(const LoanQuery& query)
{
    Engine& engine = ready();
    const LoanStatement statement = loanStatement(query, engine.dialect());
    std::vector<Loan> loans;
    for (auto& row : engine.run(statement.sql, statement.params))
        loans.push_back({std::move(*row[0]), std::move(*row[1]), std::move(*row[2]), std::move(*row[3]),
                         std::move(row[4]), std::move(row[5])});
    return loans;
}

} // namespace store
