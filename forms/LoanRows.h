#pragma once

#include "platform/sysutils/DateTime.h"
#include "store/LoanHistory.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

// The lending history's list: one row per loan.
namespace loans {

// What a row stands for. A conflict (a transaction the store recorded as one) and a pending
// transaction (made offline, not yet in the store) are drawn apart from a loan.
enum class RowKind { Loan, Conflict, Pending };

inline constexpr int kColumns = 7;
// 機器ID, 学籍番号, 貸出日時, 貸出窓口, 返却日時, 返却窓口, 経過.
QStringList header();

// The cells of a row, in the header's order: times local, in the history table's format; 経過
// for a loan still out, in whole days and hours up to now, empty for a returned one, and for a
// conflict or an unsent transaction what it is.
QStringList cells(const store::Loan& loan, RowKind kind, const sysutils::DateTime& now);

// A store time ("YYYY-MM-DD HH:MM:SS.mmm", UTC) as the history table shows a local time.
QString localTime(const std::string& utc);
// The start of a local day, as the store's query takes a time; the end of a day is the next start.
std::string startOfLocalDay(const QDate& day);
// A date as typed into a date field, "2026/12/08" (or with "-" between); none when it is no date.
std::optional<QDate> typedDate(const QString& text);

} // namespace loans
