// The lending history: who had a unit, what a student holds, what has been out longest.
#include "store/LoanHistory.h"

#include "store/LendingStore.h"

namespace store {

namespace {

// The query's conditions after the select, on the unit, the student and the time column.
LoanStatement statementOf(std::string sql, const LoanQuery& query, const std::string& time,
                          const Engine::Dialect& dialect)
{
    LoanStatement statement;
    // Appends one condition and binds its value once, however many ? it holds: each becomes the
    // number of the value just pushed. With unit and student both set, the student's condition
    // reads "{key(student)} = {key($2)} AND student = $2". The text starts with AND, so the select
    // passed in must already end in a WHERE condition.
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
    // The range is half open: a loan made exactly at from is included, one exactly at to is not.
    if (query.from)
        where(time + " >= {utc(?)}", *query.from);
    if (query.to)
        where(time + " < {utc(?)}", *query.to);
    sql += " ORDER BY " + time + (longestOutFirst(query) ? " ASC" : " DESC");
    // A limit of zero or less means no limit.
    if (query.limit > 0)
        sql += " LIMIT " + std::to_string(query.limit);
    // Translated last, because the conditions added above carry {key()} and {utc()} forms too.
    statement.sql = inDialect(sql, dialect);
    return statement;
}

// Reads columns by position, so both selects must keep the same order. The first four are
// dereferenced and must not be NULL; the last two may be.
std::vector<Loan> loansIn(std::vector<Engine::Row> rows)
{
    std::vector<Loan> loans;
    for (auto& row : rows)
        loans.push_back({std::move(*row[0]), std::move(*row[1]), std::move(*row[2]), std::move(*row[3]),
                         std::move(row[4]), std::move(row[5])});
    return loans;
}

} // namespace

bool longestOutFirst(const LoanQuery& query)
{
    return query.openOnly && query.equipment.empty() && query.student.empty();
}

// A return's conflict has an empty lentAt, so its time is taken from returnedAt.
const std::string& timeOf(const Loan& loan)
{
    return loan.lentAt.empty() && loan.returnedAt ? *loan.returnedAt : loan.lentAt;
}

// Applies the query's filters to a loan in memory, without its limit. Times are compared as text,
// so the bounds must be written in the same sortable form as the loan's times.
bool asks(const LoanQuery& query, const Loan& loan)
{
    const std::string& time = timeOf(loan);
    return (query.equipment.empty() || query.equipment == loan.equipment) &&
           (query.student.empty() || query.student == loan.student) && (!query.openOnly || !loan.returnedAt) &&
           (!query.from || time >= *query.from) && (!query.to || time < *query.to);
}

LoanStatement loanStatement(const LoanQuery& query, const Engine::Dialect& dialect)
{
    // "1 = 1" keeps the WHERE valid when no condition follows.
    return statementOf("SELECT equipment, student, {text(lent_at)}, lent_desk, {text(returned_at)}, returned_desk "
                       "FROM loans WHERE " + std::string(query.openOnly ? "returned_at IS NULL" : "1 = 1"),
                       query, "lent_at", dialect);
}

// With openOnly it selects nothing. A student filter leaves out returns' conflicts, as their NULL
// student equals no value.
LoanStatement conflictStatement(const LoanQuery& query, const Engine::Dialect& dialect)
{
    // A return's conflict has no student: its time and desk stand where a return's would.
    return statementOf("SELECT equipment, coalesce(student, ''), "
                       "CASE WHEN student IS NULL THEN '' ELSE {text(at)} END, CASE WHEN student IS NULL THEN '' ELSE desk END, "
                       "CASE WHEN student IS NULL THEN {text(at)} END, CASE WHEN student IS NULL THEN desk END "
                       "FROM transactions WHERE outcome LIKE 'conflict:%'" + std::string(query.openOnly ? " AND 1 = 0" : ""),
                       query, "at", dialect);
}

std::vector<Loan> LendingStore::searchLoans(const LoanQuery& query)
{
    Engine& engine = ready();
    const LoanStatement statement = loanStatement(query, engine.dialect());
    return loansIn(engine.run(statement.sql, statement.params));
}

std::vector<Loan> LendingStore::searchConflicts(const LoanQuery& query)
{
    Engine& engine = ready();
    const LoanStatement statement = conflictStatement(query, engine.dialect());
    return loansIn(engine.run(statement.sql, statement.params));
}

} // namespace store
