/*
 * Turns calls by member name into IDispatch calls. The get, put, method and procedure wrappers
 * differ only in the flag, arguments and result slot they hand to invoke, which resolves the name
 * to an id and then calls by that id. A failure at either step, or while createOleObject looks up
 * and creates a class, goes through raise and leaves as EOleException.
 */
#include "platform/ole/AutoCall.h"

#include "platform/ole/ComRegistry.h"
#include "platform/ole/Dispatch.h"
#include "platform/ole/OleException.h"

namespace ole {
namespace {

[[noreturn]] void raise(HRESULT hr, const ExcepInfo* info)
{
    // The server's own text and code win when it gave them; a zero scode falls back to hr, so the
    // exception does not carry S_OK.
    if (hr == DISP_E_EXCEPTION && info && !info->description.empty())
        throw EOleException(info->description, info->scode ? info->scode : hr);
    throw EOleException(systemErrorText(hr), hr);
}

void invoke(const OleVariant& object, std::u16string_view name, std::uint16_t flags, const DispParams& params,
            OleVariant* result)
{
    IDispatch* target = object.dispatch();
    if (!target)
        raise(DISP_E_TYPEMISMATCH, nullptr); // a call needs an object
    DISPID id = 0;
    if (const HRESULT hr = target->GetIDsOfNames(name, LOCALE_SYSTEM_DEFAULT, &id); FAILED(hr))
        raise(hr, nullptr);
    ExcepInfo info;
    if (const HRESULT hr = target->Invoke(id, LOCALE_SYSTEM_DEFAULT, flags, params, result, &info); FAILED(hr))
        raise(hr, &info);
}

} // namespace

OleVariant propertyGet(const OleVariant& object, std::u16string_view name, std::initializer_list<OleVariant> args)
{
    OleVariant result;
    invoke(object, name, DISPATCH_PROPERTYGET, DispParams{{args.begin(), args.size()}, {}}, &result);
    return result;
}

void propertyPut(const OleVariant& object, std::u16string_view name, const OleVariant& value)
{
    // The first argument is the named one, so this single id labels the value being put.
    static constexpr DISPID kNamedValue[] = {DISPID_PROPERTYPUT};
    invoke(object, name, DISPATCH_PROPERTYPUT, DispParams{{&value, 1}, kNamedValue}, nullptr);
}

OleVariant methodCall(const OleVariant& object, std::u16string_view name, std::initializer_list<OleVariant> args)
{
    OleVariant result;
    invoke(object, name, DISPATCH_METHOD, DispParams{{args.begin(), args.size()}, {}}, &result);
    return result;
}

void procedureCall(const OleVariant& object, std::u16string_view name)
{
    invoke(object, name, DISPATCH_METHOD, DispParams{}, nullptr);
}

OleVariant createOleObject(std::u16string_view progId)
{
    CLSID clsid;
    if (const HRESULT hr = CLSIDFromProgID(progId, &clsid); FAILED(hr))
        raise(hr, nullptr);
    IDispatch* object = nullptr;
    if (const HRESULT hr = CoCreateInstance(clsid, &object); FAILED(hr))
        raise(hr, nullptr);
    // The factory's reference passes to the variant. The OleVariant constructor would add a second
    // one that nobody releases.
    return OleVariant::adopt(object);
}

} // namespace ole
