#pragma once

#include "platform/ole/OleTypes.h"
#include "platform/ole/OleVariant.h"

#include <string>
#include <string_view>
#include <span>

namespace ole {

// Arguments of one invocation, held by the caller for its duration. Positional arguments stand
// in their natural order, left to right; the first namedArgs.size() of them are the named ones
// (a property put names its value DISPID_PROPERTYPUT).
struct DispParams {
    std::span<const OleVariant> args;
    std::span<const DISPID> namedArgs;
};

// What a server reports when it raises an exception (the invocation returns DISP_E_EXCEPTION).
struct ExcepInfo {
    std::u16string source;
    std::u16string description;
    HRESULT scode = S_OK;
};

// A late-bound automation object with an intrusive reference count. Callers resolve a member
// name to a dispatch id, then invoke it by id.
class IDispatch {
public:
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

    // One name at a time; an unknown name gives DISP_E_UNKNOWNNAME.
    virtual HRESULT GetIDsOfNames(std::u16string_view name, LCID lcid, DISPID* dispId) = 0;

    // result may be null when the caller asks for none; excepInfo may be null.
    virtual HRESULT Invoke(DISPID dispId, LCID lcid, std::uint16_t flags, const DispParams& params,
                           OleVariant* result, ExcepInfo* excepInfo) = 0;

protected:
    virtual ~IDispatch() = default;
};

// Reference counting shared by every object implementation.
class RefCounted : public IDispatch {
public:
    std::uint32_t AddRef() override { return ++m_refs; }
    std::uint32_t Release() override
    {
        const std::uint32_t left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    // No one but the holder asking has a reference.
    bool heldOnlyOnce() const { return m_refs == 1; }

private:
    std::uint32_t m_refs = 1; // the creator holds the first reference
};

} // namespace ole
