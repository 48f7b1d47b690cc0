#pragma once

#include <QString>

#include <string>

namespace store {
class StoreError;
}

namespace desk {

// Why the store could not be used, for a box: what happened, where, and the store's reason.
QString storeFailureText(const store::StoreError& error, const std::string& shownLocation);

} // namespace desk
