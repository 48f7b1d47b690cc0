#include "platform/sheets/server/ServerObject.h"

#include "platform/sheets/ReadError.h"
#include "platform/sysutils/Exception.h"
#include "platform/text/Utf.h"

#include <new>

namespace sheets::server {

using namespace ole;

namespace {

constexpr char16_t foldCase(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

const OleVariant& argument(const DispParams& params, std::size_t index)
{
    // Invoke has checked the count; the guard keeps a wrong table entry from reading past it.
    if (index >= params.args.size())
        throw InvokeFailure{DISP_E_BADPARAMCOUNT};
    return params.args[index];
}

// A put carries exactly one value, named as the property's new value.
HRESULT checkPut(const DispParams& params)
{
    if (params.namedArgs.size() != 1 || params.namedArgs[0] != DISPID_PROPERTYPUT)
        return DISP_E_PARAMNOTFOUND;
    return params.args.size() == 1 ? S_OK : DISP_E_BADPARAMCOUNT;
}

HRESULT checkCall(const Member& member, const DispParams& params)
{
    if (!params.namedArgs.empty())
        return DISP_E_PARAMNOTFOUND; // no member here takes named arguments
    return params.args.size() == member.arguments ? S_OK : DISP_E_BADPARAMCOUNT;
}

// Two names of the same length, compared as automation compares them: letters without regard to case.
bool sameMemberName(std::u16string_view a, std::u16string_view b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldCase(a[i]) != foldCase(b[i]))
            return false;
    return true;
}

void describe(ExcepInfo* excepInfo, std::u16string description, HRESULT scode = S_OK)
{
    if (!excepInfo)
        return;
    excepInfo->source = u"Orvane spreadsheet server";
    excepInfo->description = std::move(description);
    excepInfo->scode = scode;
}

// The code that tells a client why a workbook could not be read; the description says the rest.
HRESULT failureCode(ReadFailure kind)
{
    switch (kind) {
    case ReadFailure::Missing: return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case ReadFailure::AccessDenied: return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    case ReadFailure::NotWorkbook: return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
    case ReadFailure::Damaged: return HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
    case ReadFailure::PasswordProtected: return HRESULT_FROM_WIN32(ERROR_INVALID_PASSWORD);
    case ReadFailure::Other: break;
    }
    return S_OK;
}

} // namespace

HRESULT ServerObject::GetIDsOfNames(std::u16string_view name, LCID, DISPID* dispId)
{
    // Clients mostly spell names as the table does, so an exact match is tried first.
    for (std::size_t i = 0; i < m_members.size(); ++i) {
        const std::u16string_view candidate = m_members[i].name;
        if (candidate.size() == name.size() && (candidate == name || sameMemberName(candidate, name))) {
            *dispId = static_cast<DISPID>(i + 1);
            return S_OK;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

HRESULT ServerObject::Invoke(DISPID dispId, LCID, std::uint16_t flags, const DispParams& params, OleVariant* result,
                             ExcepInfo* excepInfo)
{
    if (dispId < 1 || static_cast<std::size_t>(dispId) > m_members.size())
        return DISP_E_MEMBERNOTFOUND;
    const std::size_t index = static_cast<std::size_t>(dispId - 1);
    const Member& member = m_members[index];
    const std::uint16_t asked = flags & member.kinds;
    if (asked == 0)
        return DISP_E_MEMBERNOTFOUND;
    const std::uint16_t kind = (asked & DISPATCH_PROPERTYPUT) ? DISPATCH_PROPERTYPUT : asked;
    if (const HRESULT hr = kind == DISPATCH_PROPERTYPUT ? checkPut(params) : checkCall(member, params); FAILED(hr))
        return hr;
    try {
        OleVariant value = answer(index, kind, params);
        if (result)
            *result = std::move(value);
        return S_OK;
    } catch (const InvokeFailure& failure) {
        return failure.code;
    } catch (const ReadError& e) {
        describe(excepInfo, e.Message(), failureCode(e.kind()));
    } catch (const Exception& e) {
        describe(excepInfo, e.Message());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        // Nothing may cross the object's boundary but a code.
        describe(excepInfo, text::fromUtf8(e.what()));
    }
    return DISP_E_EXCEPTION;
}

std::int32_t intArgument(const DispParams& params, std::size_t index)
{
    std::int32_t value = 0;
    if (const HRESULT hr = changeTypeToInt32(argument(params, index), &value); FAILED(hr))
        throw InvokeFailure{hr};
    return value;
}

bool boolArgument(const DispParams& params, std::size_t index)
{
    const OleVariant& value = argument(params, index);
    switch (value.vt()) {
    case VT_BOOL: return value.boolValue();
    case VT_I4: return value.intValue() != 0;
    case VT_R8: return value.doubleValue() != 0;
    default: throw InvokeFailure{DISP_E_TYPEMISMATCH};
    }
}

const std::u16string& textArgument(const DispParams& params, std::size_t index)
{
    const OleVariant& value = argument(params, index);
    if (value.vt() != VT_BSTR)
        throw InvokeFailure{DISP_E_TYPEMISMATCH};
    return value.text();
}

} // namespace sheets::server
