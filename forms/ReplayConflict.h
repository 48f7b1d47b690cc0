#pragma once

#include "forms/LendingDesk.h"
#include "forms/Outbox.h"

#include <QString>

#include <optional>
#include <string>

namespace desk {

// The line the history tab's list of conflicts shows for a transaction sent late, when the
// store's answer makes it one: the store recorded it as a conflict (its reason), or decided it
// otherwise than this desk showed (its first sending arrived after all). None otherwise.
std::optional<QString> conflictOf(const Outbox::Entry& entry, Decision decided,
                                  const std::optional<std::string>& storeConflict);

} // namespace desk
