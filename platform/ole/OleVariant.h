#pragma once

#include "platform/ole/OleTypes.h"

#include <string>
#include <variant>

namespace ole {

class IDispatch;

enum VARTYPE : std::uint16_t {
    VT_EMPTY = 0,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
};

// An automation variant. A dispatch reference is counted: copying adds a reference;
// assigning, clearing and destroying release the one held.
class OleVariant {
public:
    struct Date { double value; };   // days since 1899-12-30, time of day as the fraction
    struct Error { HRESULT scode; }; // such as 0x800A07FA for #N/A

    OleVariant() = default;
    OleVariant(std::int32_t value) : m_value(value) {}
    OleVariant(double value) : m_value(value) {}
    OleVariant(bool value) : m_value(value) {}
    OleVariant(std::u16string value) : m_value(std::move(value)) {}
    OleVariant(const char16_t* value) : m_value(std::u16string(value)) {}
    OleVariant(Date value) : m_value(value) {}
    OleVariant(Error value) : m_value(value) {}
    // Takes a new reference of its own: the caller keeps the one it has.
    explicit OleVariant(IDispatch* object);

    OleVariant(const OleVariant& other);
    OleVariant(OleVariant&& other) noexcept;
    OleVariant& operator=(const OleVariant& other);
    OleVariant& operator=(OleVariant&& other) noexcept;
    ~OleVariant();

    // Adopts a reference that the caller hands over (as a server's factory returns it).
    static OleVariant adopt(IDispatch* object);

    void clear();

    VARTYPE vt() const;
    std::int32_t intValue() const { return std::get<std::int32_t>(m_value); }
    double doubleValue() const { return std::get<double>(m_value); }
    bool boolValue() const { return std::get<bool>(m_value); }
    const std::u16string& text() const { return std::get<std::u16string>(m_value); }
    double dateValue() const { return std::get<Date>(m_value).value; }
    HRESULT errorCode() const { return std::get<Error>(m_value).scode; }
    IDispatch* dispatch() const; // no reference is added; null unless VT_DISPATCH

private:
    struct Dispatch { IDispatch* object; };
    void release();

    std::variant<std::monostate, std::int32_t, double, bool, std::u16string, Date, Error, Dispatch> m_value;
};

// The automation conversion to a 32-bit integer: numbers round half to even, texts are parsed;
// a value out of range gives DISP_E_OVERFLOW, one of another kind DISP_E_TYPEMISMATCH.
HRESULT changeTypeToInt32(const OleVariant& value, std::int32_t* out);

} // namespace ole
