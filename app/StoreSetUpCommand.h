#pragma once

#include "app/CommandLine.h"

namespace startup {

// orvane --store LOCATION --set-up-store [DESK_ROLE], run by the store's owner without a window
// (store/StoreSetUp.h): prints the schema version on standard output and returns 0; on failure,
// one line on standard error and 1; with no store named, one line and 2. The store may come from
// orvane.conf as a desk's does.
int RunStoreSetUp(const CommandLine& commandLine);

} // namespace startup
