#pragma once

#include "forms/LendingDesk.h"

#include <functional>

namespace desk {

// The desk without a store: the equipment table is the lending state, each scan decided
// against it at once, its outcome given before submit returns.
class InMemoryDesk : public LendingDesk {
public:
    // holderOnTable: the holder of a listed unit as the table shows it.
    explicit InMemoryDesk(std::function<Holder(const std::string& equipment)> holderOnTable);

    void submit(const Scan& scan) override;
    std::vector<HeldUnit> holdings() const override { return {}; }
    bool keepsLendingState() const override { return false; }

private:
    std::function<Holder(const std::string&)> m_holderOnTable;
};

} // namespace desk
