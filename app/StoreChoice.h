#pragma once

#include "app/CommandLine.h"

#include <QString>

namespace startup {

// The lending store to use: --store wins over the key "store" in Orvane/orvane.conf in the
// XDG config folders, read per key: the first file that has the key, the user's first, then the
// system-wide ones; empty for none.
QString ChosenStore(const CommandLine& commandLine);

// This desk as the store's record names it: the computer and the display.
QString DeskName();

} // namespace startup
