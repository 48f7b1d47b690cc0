/*
 * Implements the variant's ownership rules and its conversion to a 32-bit integer. The tag decides
 * which storage counts: the string for VT_BSTR, the union for other values. Copies add an object
 * reference, moves hand it over through takeFrom, and release gives it up.
 */
#include "platform/ole/OleVariant.h"

#include "platform/ole/Dispatch.h"
#include "platform/text/Utf.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace ole {

OleVariant::OleVariant(IDispatch* object)
{
    // A null pointer leaves the variant VT_EMPTY, so a VT_DISPATCH variant always has an object to
    // count.
    if (object) {
        object->AddRef();
        m_vt = VT_DISPATCH;
        m_scalar.object = object;
    }
}

OleVariant OleVariant::adopt(IDispatch* object)
{
    OleVariant v;
    if (object) {
        v.m_vt = VT_DISPATCH;
        v.m_scalar.object = object;
    }
    return v;
}

OleVariant::OleVariant(const OleVariant& other) : m_vt(other.m_vt), m_scalar(other.m_scalar)
{
    // The union was copied whole, so the object pointer is already shared and needs its own
    // reference.
    if (m_vt == VT_BSTR)
        m_text = other.m_text;
    else if (m_vt == VT_DISPATCH)
        m_scalar.object->AddRef();
}

OleVariant::OleVariant(OleVariant&& other) noexcept
{
    takeFrom(other);
}

OleVariant& OleVariant::operator=(const OleVariant& other)
{
    if (this != &other) {
        // The copy takes its reference before the move releases the old value, which keeps an
        // object alive when the old value was its last other holder.
        OleVariant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

OleVariant& OleVariant::operator=(OleVariant&& other) noexcept
{
    // On self-assignment release would empty the value before takeFrom could read it.
    if (this != &other) {
        release();
        takeFrom(other);
    }
    return *this;
}

OleVariant::~OleVariant()
{
    // Values other than objects go with the variant itself.
    if (m_vt == VT_DISPATCH)
        m_scalar.object->Release();
}

void OleVariant::takeFrom(OleVariant& other) noexcept
{
    // Emptying the source's tag stops its destructor from releasing the moved reference. The
    // target must hold no object here, since its pointer is overwritten without a release.
    m_vt = std::exchange(other.m_vt, VT_EMPTY);
    m_scalar = other.m_scalar;
    if (m_vt == VT_BSTR)
        m_text = std::move(other.m_text);
}

void OleVariant::clear()
{
    release();
}

void OleVariant::release()
{
    // Reset before releasing: the object's destructor may reach this variant again.
    IDispatch* object = dispatch();
    m_vt = VT_EMPTY;
    m_text.clear();
    if (object)
        object->Release();
}

namespace {

HRESULT roundToInt32(double value, std::int32_t* out)
{
    if (!std::isfinite(value))
        return DISP_E_OVERFLOW;
    const double rounded = std::nearbyint(value); // the default rounding mode: half to even
    // The check follows the rounding: 2147483647.4 becomes 2147483647 and fits, while 2147483647.5
    // becomes 2147483648 and overflows.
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
    // Automation's true has all bits set, hence -1 rather than 1.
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
        // The whole text must be a number: "2.5" goes on to round to 2, but "12 kg" is a type
        // mismatch. A number too large for a double parses as infinity, which roundToInt32 reports
        // as overflow.
        if (end == utf8.c_str() || *end != '\0')
            return DISP_E_TYPEMISMATCH;
        return roundToInt32(parsed, out);
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

} // namespace ole
