/*
 * Keeps a process-wide map from ProgID to class id and factory, and creates objects from it.
 * Creation takes two steps: CLSIDFromProgID gives the class id, then CoCreateInstance finds the
 * factory by that id. ScopedClassRegistration swaps an entry in and restores the old one when
 * destroyed.
 */
#include "platform/ole/ComRegistry.h"

#include <map>

namespace ole {
namespace {

struct Registration {
    CLSID clsid;
    ClassFactory factory;
};

std::map<std::u16string, Registration, std::less<>>& registry()
{
    // Built on first use, so a registration made during static initialization finds it ready.
    static std::map<std::u16string, Registration, std::less<>> classes;
    return classes;
}

} // namespace

void registerClass(std::u16string progId, const CLSID& clsid, ClassFactory factory)
{
    registry()[std::move(progId)] = Registration{clsid, std::move(factory)};
}

void unregisterClass(std::u16string_view progId)
{
    auto& classes = registry();
    if (auto it = classes.find(progId); it != classes.end())
        classes.erase(it);
}

HRESULT CLSIDFromProgID(std::u16string_view progId, CLSID* clsid)
{
    const auto& classes = registry();
    const auto it = classes.find(progId);
    if (it == classes.end())
        return CO_E_CLASSSTRING;
    *clsid = it->second.clsid;
    return S_OK;
}

HRESULT CoCreateInstance(const CLSID& clsid, IDispatch** object)
{
    *object = nullptr;
    // The map is keyed by ProgID, so a class id needs a scan; if two entries share one, the first
    // in ProgID order is used.
    for (const auto& [progId, registration] : registry()) {
        if (registration.clsid == clsid) {
            *object = registration.factory();
            return *object ? S_OK : E_OUTOFMEMORY;
        }
    }
    return REGDB_E_CLASSNOTREG;
}

ScopedClassRegistration::ScopedClassRegistration(std::u16string progId, const CLSID& clsid, ClassFactory factory)
    : m_progId(std::move(progId))
{
    auto& classes = registry();
    // The old entry must be saved first, because registerClass overwrites it.
    if (auto it = classes.find(m_progId); it != classes.end()) {
        m_hadPrevious = true;
        m_previousClsid = it->second.clsid;
        m_previousFactory = it->second.factory;
    }
    registerClass(m_progId, clsid, std::move(factory));
}

ScopedClassRegistration::~ScopedClassRegistration()
{
    // Guards on the same ProgID must end in reverse order of creation, or an earlier guard's entry
    // comes back.
    if (m_hadPrevious)
        registerClass(m_progId, m_previousClsid, std::move(m_previousFactory));
    else
        unregisterClass(m_progId);
}

} // namespace ole
