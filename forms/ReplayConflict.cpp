#include "forms/ReplayConflict.h"

#include <QDateTime>

#include <string_view>
#include <utility>

namespace desk {

namespace {

// What the store decided, when it is not what this desk showed: a scan whose first sending
// reached the store after all, and was decided there as the unit was then.
std::optional<QString> otherDecision(const Outbox::Entry& entry, Decision decided)
{
    if (entry.decidedBy == store::DecidedBy::Store || !entry.listed)
        return std::nullopt;
    const bool changedHands = decided == Decision::Lent || decided == Decision::Returned;
    if (changedHands == (entry.decidedBy == store::DecidedBy::DeskDone))
        return std::nullopt;
    QString what;
    switch (decided) {
    case Decision::Lent: what = QStringLiteral("貸し出しました"); break;
    case Decision::AlreadyLentToStudent: what = QStringLiteral("この学生に貸出済でした"); break;
    case Decision::LentToAnother: what = QStringLiteral("別の学生に貸出中でした"); break;
    case Decision::Returned: what = QStringLiteral("返却しました"); break;
    case Decision::NotLent: what = QStringLiteral("貸出されていませんでした"); break;
    case Decision::NotFound:
    case Decision::Failed: return std::nullopt;
    }
    return QStringLiteral("先に届いていた同じ取引を保存先が処理済：") + what;
}

// The store's reason of a conflict in the operator's words; one this desk does not know, as given.
QString reasonText(const std::string& reason)
{
    static const std::pair<std::string_view, const char16_t*> kReasons[] = {
        {"older than the latest change of the unit", u"この機器にはより新しい処理があるため、何も変えていません"},
        {"lent to another student since before the scan; that loan closed",
         u"スキャン前から別の学生に貸出中だったため、その貸出を終えて貸し出しました"},
        {"turned away at the desk, available in the store", u"窓口では断りましたが、保存先では貸出可能でした"},
    };
    for (const auto& [said, text] : kReasons)
        if (reason == said)
            return QString::fromUtf16(text);
    return QString::fromStdString(reason);
}

// One line of the conflicts' list: what was scanned, when, and the store's reason.
QString conflictLine(const Outbox::Entry& entry, const QString& reason)
{
    const QString when =
        QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(entry.scannedAt.time_since_epoch()).count())
            .toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    return QString::fromStdString(entry.equipment) + QStringLiteral(", ") +
           (entry.isReturn ? QStringLiteral("return") : QString::fromStdString(entry.student)) + QStringLiteral(", ") +
           when + QStringLiteral("：") + reason;
}

} // namespace

std::optional<QString> conflictOf(const Outbox::Entry& entry, Decision decided,
                                  const std::optional<std::string>& storeConflict)
{
    if (storeConflict)
        return conflictLine(entry, reasonText(*storeConflict));
    if (const std::optional<QString> other = otherDecision(entry, decided))
        return conflictLine(entry, *other);
    return std::nullopt;
}

} // namespace desk
