/*
 * Weighs one scan against the current holder and reports the result without recording it.
 */
#include "forms/LendingDesk.h"

namespace desk {

Outcome decide(const Scan& scan, const Holder& holderNow)
{
    Outcome outcome{scan, Decision::NotFound, {}, false, {}};
    if (!scan.listed)
        return outcome;
    if (scan.kind == Scan::Kind::Lend) {
        if (!holderNow) {
            outcome.decision = Decision::Lent;
            outcome.holder = scan.student;
        } else {
            // The holder reported is the one already on record, so a refused loan can name who has
            // the item.
            outcome.decision = *holderNow == scan.student ? Decision::AlreadyLentToStudent : Decision::LentToAnother;
            outcome.holder = *holderNow;
        }
    } else {
        outcome.decision = holderNow ? Decision::Returned : Decision::NotLent;
        // A return names the student who had the item, or nobody.
        outcome.holder = holderNow.value_or(std::string());
    }
    return outcome;
}

} // namespace desk
