#include "platform/ole/OleVariant.h"

#include "platform/ole/Dispatch.h"
#include "platform/text/Utf.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ole {

OleVariant::OleVariant(IDispatch* object)
{
    if (object) {
        object->AddRef();
        m_value = Dispatch{object};
    }
}

OleVariant OleVariant::adopt(IDispatch* object)
{
    OleVariant v;
    if (object)
        v.m_value = Dispatch{object};
    return v;
}

OleVariant::OleVariant(const OleVariant& other) : m_value(other.m_value)
{
    if (IDispatch* object = dispatch())
        object->AddRef();
}

OleVariant::OleVariant(OleVariant&& other) noexcept : m_value(std::move(other.m_value))
{
    other.m_value = std::monostate{};
}

OleVariant& OleVariant::operator=(const OleVariant& other)
{
    if (this != &other) {
        OleVariant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

OleVariant& OleVariant::operator=(OleVariant&& other) noexcept
{
    if (this != &other) {
        release();
        m_value = std::move(other.m_value);
        other.m_value = std::monostate{};
    }
    return *this;
}

OleVariant::~OleVariant()
{
    // Values other than objects go with the variant itself.
    if (std::holds_alternative<Dispatch>(m_value))
        release();
}

void OleVariant::clear()
{
    release();
}

void OleVariant::release()
{
    // Reset before releasing: the object's destructor may reach this variant again.
    IDispatch* object = dispatch();
    m_value = std::monostate{};
    if (object)
        object->Release();
}

IDispatch* OleVariant::dispatch() const
{
    const auto* held = std::get_if<Dispatch>(&m_value);
    return held ? held->object : nullptr;
}

VARTYPE OleVariant::vt() const
{
    static constexpr VARTYPE kTypes[] = {VT_EMPTY, VT_I4, VT_R8, VT_BOOL, VT_BSTR, VT_DATE, VT_ERROR, VT_DISPATCH};
    return kTypes[m_value.index()];
}

namespace {

HRESULT roundToInt32(double value, std::int32_t* out)
{
    if (!std::isfinite(value))
        return DISP_E_OVERFLOW;
    const double rounded = std::nearbyint(value); // the default rounding mode: half to even
    if (rounded < std::numeric_limits<std::int32_t>::min() || rounded > std::numeric_limits<std::int32_t>::max())
        return DISP_E_OVERFLOW;
    *out = static_cast<std::int32_t>(rounded);
    return S_OK;
}

} // namespace

HRESULT changeTypeToInt32(const OleVariant& value, std::int32_t* out)
{
    switch (value.vt()) {
    case VT_EMPTY:
        *out = 0;
        return S_OK;
    case VT_I4:
        *out = value.intValue();
        return S_OK;
    case VT_R8:
        return roundToInt32(value.doubleValue(), out);
    case VT_DATE:
        return roundToInt32(value.dateValue(), out);
    case VT_BOOL:
        *out = value.boolValue() ? -1 : 0;
        return S_OK;
    case VT_BSTR: {
        const std::string utf8 = text::toUtf8(value.text());
        if (utf8.empty())
            return DISP_E_TYPEMISMATCH;
        char* end = nullptr;
        errno = 0;
        const double parsed = std::strtod(utf8.c_str(), &end);
        if (end == utf8.c_str() || *end != '\0')
            return DISP_E_TYPEMISMATCH;
        return roundToInt32(parsed, out);
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

} // namespace ole
