#pragma once

#include "platform/ole/Dispatch.h"

#include <functional>
#include <string>
#include <string_view>

// Which automation servers exist: the program registers its built-in ones at start-up and a
// test may register a fake under the same ProgID for the time of the test.
namespace ole {

// Makes a new object and returns it with one reference held for the caller.
using ClassFactory = std::function<IDispatch*()>;

void registerClass(std::u16string progId, const CLSID& clsid, ClassFactory factory);
void unregisterClass(std::u16string_view progId);

// An unknown ProgID gives CO_E_CLASSSTRING, as for a server that is not installed.
HRESULT CLSIDFromProgID(std::u16string_view progId, CLSID* clsid);
// An unknown class gives REGDB_E_CLASSNOTREG.
HRESULT CoCreateInstance(const CLSID& clsid, IDispatch** object);

// Registers a server for the lifetime of the guard, putting back whatever stood there before.
class ScopedClassRegistration {
public:
    ScopedClassRegistration(std::u16string progId, const CLSID& clsid, ClassFactory factory);
    ~ScopedClassRegistration();
    ScopedClassRegistration(const ScopedClassRegistration&) = delete;
    ScopedClassRegistration& operator=(const ScopedClassRegistration&) = delete;

private:
    std::u16string m_progId;
    bool m_hadPrevious = false;
    CLSID m_previousClsid;
    ClassFactory m_previousFactory;
};

} // namespace ole
