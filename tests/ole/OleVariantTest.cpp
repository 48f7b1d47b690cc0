/*
 * Tests the Automation layer beneath the reader: reference counting in OleVariant, conversion to a
 * 32-bit integer, and calls by name. Counted is a small object that reports its own destruction
 * through a counter, so tests can see when the last reference goes.
 */
#include "platform/ole/AutoCall.h"
#include "platform/ole/ComRegistry.h"
#include "platform/ole/Dispatch.h"
#include "platform/ole/OleException.h"

#include <gtest/gtest.h>

namespace {

using namespace ole;

// Counts references and answers one member, "Name".
class Counted : public RefCounted {
public:
    // The counter belongs to the test and must outlive the object, whose destructor writes to it.
    explicit Counted(int* destroyed) : m_destroyed(destroyed) {}
    ~Counted() override { ++*m_destroyed; }
    HRESULT GetIDsOfNames(std::u16string_view name, LCID, DISPID* id) override
    {
        if (name != u"Name")
            return DISP_E_UNKNOWNNAME;
        *id = 1;
        return S_OK;
    }
    HRESULT Invoke(DISPID, LCID lcid, std::uint16_t flags, const DispParams&, OleVariant* result,
                   ExcepInfo* info) override
    {
        // Anything but a property read is refused with a description, which the caller should see
        // as the exception's message.
        if (flags != DISPATCH_PROPERTYGET) {
            info->description = u"read-only";
            return DISP_E_EXCEPTION;
        }
        *result = OleVariant(std::u16string(lcid == LOCALE_SYSTEM_DEFAULT ? u"system" : u"other"));
        return S_OK;
    }

private:
    int* m_destroyed;
};

TEST(OleVariant, CountsDispatchReferences)
{
    int destroyed = 0;
    {
        OleVariant a = OleVariant::adopt(new Counted(&destroyed));
        OleVariant b = a;
        OleVariant c;
        c = b;
        // The object has three holders by now. Clearing a and overwriting b leaves c alone, so
        // nothing is destroyed until the scope ends, and then exactly once.
        a.clear();
        b = OleVariant(12);
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(c.vt(), VT_DISPATCH);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(OleVariant, ConvertsToInt32AsAutomationDoes)
{
    struct Case {
        OleVariant value;
        HRESULT hr;
        std::int32_t out;
    };
    // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4. True is -1 and an empty
    // variant 0.
    const Case cases[] = {
        {OleVariant(7), S_OK, 7},          {OleVariant(2.5), S_OK, 2},        {OleVariant(3.5), S_OK, 4},
        {OleVariant(-1.5), S_OK, -2},      {OleVariant(u"42"), S_OK, 42},     {OleVariant(true), S_OK, -1},
        {OleVariant(), S_OK, 0},           {OleVariant(1e10), DISP_E_OVERFLOW, 0},
        {OleVariant(u"x"), DISP_E_TYPEMISMATCH, 0}, {OleVariant(OleVariant::Error{0}), DISP_E_TYPEMISMATCH, 0},
    };
    for (const Case& c : cases) {
        std::int32_t out = 0;
        EXPECT_EQ(changeTypeToInt32(c.value, &out), c.hr);
        // The out value in the failing rows is only a filler and is not compared.
        if (c.hr == S_OK) {
            EXPECT_EQ(out, c.out);
        }
    }
}

TEST(AutoCall, CallsByNameWithTheSystemLocaleAndRaisesFailures)
{
    int destroyed = 0;
    const CLSID clsid{{1, 2, 3}};
    {
        // Declared before the object, so it is destroyed after it.
        ScopedClassRegistration registration(u"Test.Object", clsid, [&] { return new Counted(&destroyed); });
        const OleVariant object = createOleObject(u"Test.Object");
        EXPECT_EQ(propertyGet(object, u"Name").text(), u"system");
        try {
            propertyGet(object, u"Missing");
            FAIL();
        } catch (const EOleException& e) {
            // The lookup fails before any invocation, so the message is the system text for the
            // code.
            EXPECT_EQ(e.ErrorCode(), DISP_E_UNKNOWNNAME);
            EXPECT_EQ(e.Message(), u"Unknown name");
        }
        try {
            propertyPut(object, u"Name", OleVariant(1));
            FAIL();
        } catch (const EOleException& e) {
            EXPECT_EQ(e.Message(), u"read-only");
        }
    }
    EXPECT_EQ(destroyed, 1);
    // Leaving the scope removed the registration, so the same name no longer creates anything.
    EXPECT_THROW(createOleObject(u"Test.Object"), EOleException);
    CLSID unused;
    EXPECT_EQ(CLSIDFromProgID(u"Test.Object", &unused), CO_E_CLASSSTRING);
}

} // namespace
