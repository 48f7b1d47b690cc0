/*
 * Only a listed unit's holder is looked up; an unlisted one goes to decide with none.
 */
#include "forms/InMemoryDesk.h"

namespace desk {

InMemoryDesk::InMemoryDesk(std::function<Holder(const std::string&)> holderOnTable)
    : m_holderOnTable(std::move(holderOnTable))
{
}

void InMemoryDesk::submit(const Scan& scan)
{
    emit decided(decide(scan, scan.listed ? m_holderOnTable(scan.equipment) : Holder()));
}

} // namespace desk
