#pragma once

#include "platform/ole/OleTypes.h"

#include <string>
#include <variant> // std::bad_variant_access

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
    OleVariant(std::int32_t value) : m_vt(VT_I4) { m_scalar.i4 = value; }
    OleVariant(double value) : m_vt(VT_R8) { m_scalar.r8 = value; }
    OleVariant(bool value) : m_vt(VT_BOOL) { m_scalar.boolean = value; }
    OleVariant(std::u16string value) : m_vt(VT_BSTR), m_text(std::move(value)) {}
    OleVariant(const char16_t* value) : m_vt(VT_BSTR), m_text(value) {}
    OleVariant(Date value) : m_vt(VT_DATE) { m_scalar.r8 = value.value; }
    OleVariant(Error value) : m_vt(VT_ERROR) { m_scalar.scode = value.scode; }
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

    VARTYPE vt() const { return m_vt; }
    // Each throws std::bad_variant_access when the variant holds another type.
    std::int32_t intValue() const { return held(VT_I4).i4; }
    double doubleValue() const { return held(VT_R8).r8; }
    bool boolValue() const { return held(VT_BOOL).boolean; }
    const std::u16string& text() const
    {
        held(VT_BSTR);
        return m_text;
    }
    double dateValue() const { return held(VT_DATE).r8; }
    HRESULT errorCode() const { return held(VT_ERROR).scode; }
    IDispatch* dispatch() const { return m_vt == VT_DISPATCH ? m_scalar.object : nullptr; } // no reference is added

private:
    // A tag and a plain union rather than std::variant: every automation call moves and destroys
    // several variants, and a tag test costs less than a visit over a string alternative.
    union Scalar {
        std::int32_t i4;
        double r8; // VT_R8 and VT_DATE
        bool boolean;
        HRESULT scode;
        IDispatch* object;
    };
    const Scalar& held(VARTYPE type) const
    {
        if (m_vt != type)
            throw std::bad_variant_access();
        return m_scalar;
    }
    void release();
    void takeFrom(OleVariant& other) noexcept;

    VARTYPE m_vt = VT_EMPTY;
    Scalar m_scalar{};
    std::u16string m_text; // VT_BSTR only
};

// The automation conversion to a 32-bit integer: numbers round half to even, texts are parsed;
// a value out of range gives DISP_E_OVERFLOW, one of another kind DISP_E_TYPEMISMATCH.
HRESULT changeTypeToInt32(const OleVariant& value, std::int32_t* out);

} // namespace ole
