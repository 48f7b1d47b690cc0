/*
 * Maps the failure codes the automation layer knows to fixed English texts, which raise in
 * AutoCall.cpp uses when the server gave no description.
 */
#include "platform/ole/OleException.h"

#include <cstdio>

namespace ole {

std::u16string systemErrorText(HRESULT code)
{
    switch (code) {
    case E_FAIL: return u"Unspecified error";
    case E_OUTOFMEMORY: return u"Not enough memory resources are available to complete this operation";
    case E_INVALIDARG: return u"The parameter is incorrect";
    case DISP_E_MEMBERNOTFOUND: return u"Member not found";
    case DISP_E_PARAMNOTFOUND: return u"Parameter not found";
    case DISP_E_TYPEMISMATCH: return u"Type mismatch";
    case DISP_E_UNKNOWNNAME: return u"Unknown name";
    case DISP_E_EXCEPTION: return u"Exception occurred";
    case DISP_E_OVERFLOW: return u"Out of present range";
    case DISP_E_BADPARAMCOUNT: return u"Invalid number of parameters";
    case REGDB_E_CLASSNOTREG: return u"Class not registered";
    case CO_E_CLASSSTRING: return u"Invalid class string";
    default: {
        char buffer[48];
        // Other codes show as eight hex digits: HRESULT_FROM_WIN32(2) gives "Error 0x80070002".
        // The cast is needed because failure codes are negative and %X takes an unsigned value.
        std::snprintf(buffer, sizeof buffer, "Error 0x%08X", static_cast<unsigned>(code));
        // The text is plain ASCII, so widening it char by char is a valid UTF-16 conversion.
        return std::u16string(buffer, buffer + std::char_traits<char>::length(buffer));
    }
    }
}

} // namespace ole
