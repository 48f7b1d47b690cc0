#pragma once

#include "platform/ole/Dispatch.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

// The common ground of the spreadsheet server's objects: members looked up by name in a
// fixed table, and every invocation checked for its kind, its argument count and its types
// before the object answers it.
namespace sheets::server {

struct Member {
    std::u16string_view name;
    std::uint16_t kinds;    // the DISPATCH_ flags the member answers
    std::uint8_t arguments; // positional arguments of a get or a method call
};

// A counted reference to one of our own objects, typed so that objects can reach each other.
template <typename T>
class Ref {
public:
    Ref() = default;
    // Takes a reference of its own.
    explicit Ref(T* object) : m_object(object)
    {
        if (m_object)
            m_object->AddRef();
    }
    // Takes over the reference a new object is born with.
    static Ref adopt(T* object)
    {
        Ref ref;
        ref.m_object = object;
        return ref;
    }
    Ref(const Ref& other) : Ref(other.m_object) {}
    Ref(Ref&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    Ref& operator=(Ref other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~Ref()
    {
        if (m_object)
            m_object->Release();
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }

private:
    T* m_object = nullptr;
};

class ServerObject : public ole::RefCounted {
public:
    ole::HRESULT GetIDsOfNames(std::u16string_view name, ole::LCID lcid, ole::DISPID* dispId) final;
    ole::HRESULT Invoke(ole::DISPID dispId, ole::LCID lcid, std::uint16_t flags, const ole::DispParams& params,
                        ole::OleVariant* result, ole::ExcepInfo* excepInfo) final;

protected:
    explicit ServerObject(std::span<const Member> members) : m_members(members) {}

    // Answers a checked call: member is the index in the table; kind is DISPATCH_PROPERTYPUT
    // for a put (its value is params.args[0]), else the kind the caller asked for. May throw
    // InvokeFailure for a bare code, or Exception, whose message becomes the description.
    virtual ole::OleVariant answer(std::size_t member, std::uint16_t kind, const ole::DispParams& params) = 0;

private:
    std::span<const Member> m_members;
};

struct InvokeFailure {
    ole::HRESULT code;
};

// The argument at index as the member needs it; another type fails with DISP_E_TYPEMISMATCH
// (or DISP_E_OVERFLOW for a number out of range).
std::int32_t intArgument(const ole::DispParams& params, std::size_t index);
bool boolArgument(const ole::DispParams& params, std::size_t index);
const std::u16string& textArgument(const ole::DispParams& params, std::size_t index);

} // namespace sheets::server
