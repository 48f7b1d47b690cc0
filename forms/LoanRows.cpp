/*
 * Turns loan records into the text of the history list's cells, and the dates typed above it into
 * bounds for the store's query. Store times are UTC text: they are parsed, moved to the local zone
 * and written out again, while startOfLocalDay goes the opposite way. Nothing is kept between
 * calls, so the caller passes in the current time.
 */
#include "forms/LoanRows.h"

#include "platform/text/FormatDateTime.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace loans {
namespace {

constexpr const char* kStoreTime = "yyyy-MM-dd HH:mm:ss.zzz";

QDateTime fromStore(const std::string& utc)
{
    QDateTime time = QDateTime::fromString(QString::fromStdString(utc), QString::fromLatin1(kStoreTime));
    // Parsing yields a local time with the UTC digits; this relabels it as UTC without moving the
    // clock, and the next line does the shift. At UTC+9, 20:00 on 1 March becomes 05:00 on 2
    // March.
    time.setTimeZone(QTimeZone::utc());
    return time.toLocalTime();
}

sysutils::DateTime toDateTime(const QDateTime& local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

QDateTime fromDateTime(const sysutils::DateTime& time)
{
    return QDateTime(QDate(time.year, time.month, time.day), QTime(time.hour, time.minute, time.second));
}

QString elapsed(const std::string& lentAt, const sysutils::DateTime& now)
{
    // A lend time ahead of this PC's clock counts as zero, not as a negative span. Started hours
    // are dropped: 185,000 seconds are 51 hours, shown as 2日 3時間.
    const qint64 hours = std::max<qint64>(fromStore(lentAt).secsTo(fromDateTime(now)), 0) / 3600;
    return QStringLiteral("%1日 %2時間").arg(hours / 24).arg(hours % 24);
}

} // namespace

QStringList header()
{
    return {QStringLiteral("機器ID"),   QStringLiteral("学籍番号"), QStringLiteral("貸出日時"), QStringLiteral("貸出窓口"),
            QStringLiteral("返却日時"), QStringLiteral("返却窓口"), QStringLiteral("経過")};
}

QString localTime(const std::string& utc)
{
    return QString::fromStdString(text::FormatDateTime("yyyy/mm/dd hh:nn:ss", toDateTime(fromStore(utc))));
}

QStringList cells(const store::Loan& loan, RowKind kind, const sysutils::DateTime& now)
{
    const auto text = [](const std::string& utf8) { return QString::fromStdString(utf8); };
    QString state;
    switch (kind) {
    case RowKind::Loan: state = loan.returnedAt ? QString() : elapsed(loan.lentAt, now); break;
    case RowKind::Conflict: state = QStringLiteral("競合"); break;
    case RowKind::Pending: state = QStringLiteral("未送信"); break;
    }
    return {text(loan.equipment),
            text(loan.student),
            loan.lentAt.empty() ? QString() : localTime(loan.lentAt), // a return on its own has no lend
            text(loan.lentDesk),
            loan.returnedAt ? localTime(*loan.returnedAt) : QString(),
            text(loan.returnedDesk.value_or(std::string())),
            state};
}

std::string startOfLocalDay(const QDate& day)
{
    // At UTC+9, 2026-03-02 gives "2026-03-01 15:00:00.000".
    return QDateTime(day, QTime(0, 0)).toUTC().toString(QString::fromLatin1(kStoreTime)).toStdString();
}

std::optional<QDate> typedDate(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("^\\s*(\\d{4})[/-](\\d{1,2})[/-](\\d{1,2})\\s*$"));
    const QRegularExpressionMatch match = shape.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // The pattern checks only the digits' layout; a day such as 2026/02/30 gets this far and is
    // turned away here.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace loans
