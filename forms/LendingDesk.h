#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace desk {

// One transaction at the counter, with the texts as entered (CP932, as the desks compare them).
struct Scan {
    enum class Kind { Lend, Return };
    Kind kind = Kind::Lend;
    std::string equipment;
    std::string student; // empty on a return
    bool listed = true;  // the loaded register lists the unit
};

enum class Decision { Lent, AlreadyLentToStudent, LentToAnother, Returned, NotLent, NotFound, Failed };

struct Outcome {
    Scan scan;
    Decision decision = Decision::Failed;
    std::string holder;  // a lend: who holds the unit now; a return: who held it (CP932)
    bool unsent = false; // decided at this desk and not yet in the store
    QString failure;     // Failed: what the operator is told, first line for the panel
};

using Holder = std::optional<std::string>; // none: available

// A unit that is lent, and its holder (CP932).
struct HeldUnit {
    std::string equipment;
    std::string holder;
};

// The outcome of a scan of a listed unit whose holder is known: the rule every desk applies
// when it decides by itself.
Outcome decide(const Scan& scan, const Holder& holderNow);

// What the desks' forms call to lend and return: it decides, or has the store decide, and
// answers through signals on the window's thread, outcomes in the order of the scans.
class LendingDesk : public QObject {
    Q_OBJECT
public:
    // hist.txt and the history table come first: the caller records the scan before it.
    virtual void submit(const Scan& scan) = 0;
    // Every unit this desk knows to be lent now, for a load; answered without waiting.
    virtual std::vector<HeldUnit> holdings() const = 0;
    // Whether the lending state outlives the program (a store keeps it).
    virtual bool keepsLendingState() const = 0;
    // Transactions decided here that the store has not acknowledged yet.
    virtual int unsent() const { return 0; }
    // Whether the store answers and word of the other desks arrives.
    virtual bool following() const { return true; }

signals:
    void decided(const desk::Outcome& outcome);
    // Another desk lent or took back a unit.
    void unitChanged(const std::string& equipment, const desk::Holder& holder);
    // Every holding was read again: holdings() replaces what the table shows.
    void holdingsReplaced();
    // following() or unsent() changed.
    void stateChanged();
    // Transactions sent late that the store recorded as conflicts, one line each.
    void conflictsFound(const QStringList& conflicts);
    // The store cannot be used now, for a reason the operator must see (not merely away).
    void storeFailed(const QString& why);
};

} // namespace desk
