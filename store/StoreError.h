#pragma once

#include <stdexcept>
#include <string>

namespace store {

// Why the store did not do what it was asked; nothing was changed in it.
class StoreError : public std::runtime_error {
public:
    enum class Kind {
        Unreachable,  // cannot be opened, reached, or did not answer in time
        Refused,      // reached, but the statement failed (disk full, permissions, …)
        NewerSchema,  // written by a newer Orvane
        InUse,        // an SQLite file another Orvane already works with
    };

    StoreError(Kind kind, const std::string& reason) : std::runtime_error(reason), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

} // namespace store
