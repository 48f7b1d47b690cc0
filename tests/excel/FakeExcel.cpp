/*
 * Plays the Excel automation server for tests. Server registers a factory that hands out an "app"
 * object; from there each FakeObject answers by its role, and asking for a child makes a new
 * object with the child's role. Lookups and invocations are logged on the shared Server with their
 * locale and the number of objects then alive, and the faults a test sets there are checked on the
 * way. Objects hold a reference to the Server, so it must outlive them.
 */
#include "tests/excel/FakeExcel.h"

#include "platform/text/Utf.h"

#include <cstdio>
#include <map>
#include <new>

namespace fake_excel {

using namespace ole;

namespace {

// A member's DISPID is its position plus one: Visible is 1, Quit is 15. The table serves all
// roles, so a lookup succeeds for a listed name even on an object that has no use for it. Names
// must match in case.
const std::u16string kMembers[] = {u"Visible", u"DisplayAlerts", u"WorkBooks", u"Open",  u"WorkSheets",
                                   u"ActiveSheet", u"UsedRange", u"Columns", u"Rows", u"Count",
                                   u"Cells", u"Item", u"Value", u"Close", u"Quit"};

constexpr CLSID kFakeClsid{{0xFA, 0x4E}};

// Strings are quoted so that the log tells 'true' from true. Doubles get six decimals: 1.5 reads
// 1.500000.
std::string argumentText(const OleVariant& value)
{
    switch (value.vt()) {
    case VT_EMPTY: return "empty";
    case VT_I4: return std::to_string(value.intValue());
    case VT_BOOL: return value.boolValue() ? "true" : "false";
    case VT_BSTR: return "'" + text::toUtf8(value.text()) + "'";
    case VT_R8: return std::to_string(value.doubleValue());
    default: return "?";
    }
}

// Only a single flag gets a word; a combination is logged by its number.
std::string kindText(std::uint16_t flags)
{
    switch (flags) {
    case DISPATCH_PROPERTYGET: return "get";
    case DISPATCH_PROPERTYPUT: return "put";
    case DISPATCH_METHOD: return "method";
    default: return "flags" + std::to_string(flags);
    }
}

// The constructor and destructor keep the Server's liveObjects, from which a leaked reference
// shows as a count that does not fall back.
class FakeObject final : public RefCounted {
public:
    FakeObject(std::string role, Server& server) : m_role(std::move(role)), m_server(server) { ++m_server.liveObjects; }
    ~FakeObject() override { --m_server.liveObjects; }

    const std::string& role() const { return m_role; }

    HRESULT GetIDsOfNames(std::u16string_view name, LCID lcid, DISPID* dispId) override
    {
        // Logged before the failure check, so refused lookups are in the log too.
        m_server.log.push_back({"lookup " + m_role + "." + text::toUtf8(name), lcid, m_server.liveObjects});
        if (failsAt(name, Phase::Lookup))
            return DISP_E_UNKNOWNNAME;
        for (std::size_t i = 0; i < std::size(kMembers); ++i) {
            if (kMembers[i] == name) {
                *dispId = static_cast<DISPID>(i + 1);
                return S_OK;
            }
        }
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT Invoke(DISPID dispId, LCID lcid, std::uint16_t flags, const DispParams& params, OleVariant* result,
                   ExcepInfo* excepInfo) override
    {
        // dispId must be one that GetIDsOfNames() gave out; it is used as an index unchecked.
        const std::u16string& name = kMembers[dispId - 1];
        // Builds a line such as "get cells.Item(1, 2) =>" or "put app.Visible(false) named(-3)".
        // Arguments appear in the order in which params holds them, and the arrow means that the
        // caller asked for a result.
        std::string call = kindText(flags) + " " + m_role + "." + text::toUtf8(name) + "(";
        for (std::size_t i = 0; i < params.args.size(); ++i)
            call += (i ? ", " : "") + argumentText(params.args[i]);
        call += ")";
        if (!params.namedArgs.empty()) {
            call += " named(";
            for (std::size_t i = 0; i < params.namedArgs.size(); ++i)
                call += (i ? ", " : "") + std::to_string(params.namedArgs[i]);
            call += ")";
        }
        if (result)
            call += " =>";
        m_server.log.push_back({call, lcid, m_server.liveObjects});
        // The counter moves only when object and member both match, and is shared by all objects
        // of that role. From zero, with call set to 2, the first match passes, the second throws
        // and later ones pass again.
        if (const auto& oom = m_server.outOfMemory;
            oom && oom->object == m_role && oom->member == name && ++m_server.outOfMemoryCalls == oom->call)
            throw std::bad_alloc();
        if (failsAt(name, Phase::Invoke)) {
            if (excepInfo)
                excepInfo->description = Server::failureDescription(m_role, name);
            return DISP_E_EXCEPTION;
        }
        // Made even when the caller wants no result. The flags play no part, so a put is answered
        // like a get.
        OleVariant answer = this->answer(name);
        if (result)
            *result = std::move(answer);
        return S_OK;
    }

private:
    bool failsAt(std::u16string_view name, Phase phase) const
    {
        const auto& failure = m_server.failure;
        return failure && failure->object == m_role && failure->member == name && failure->phase == phase;
    }

    OleVariant answer(const std::u16string& name)
    {
        // One path through the table: app, books, book, sheet, range, columns, whose Count is the
        // Server's columnsCount. Asking twice for the same child gives two separate objects.
        static const std::map<std::pair<std::string, std::u16string>, std::string> children = {
            {{"app", u"WorkBooks"}, "books"},  {{"books", u"Open"}, "book"},
            {{"book", u"WorkSheets"}, "sheets"}, {{"book", u"ActiveSheet"}, "sheet"},
            {{"sheet", u"UsedRange"}, "range"}, {{"sheet", u"Cells"}, "cells"},
            {{"range", u"Columns"}, "columns"}, {{"range", u"Rows"}, "rows"},
            {{"cells", u"Item"}, "cell"},
        };
        if (const auto it = children.find({m_role, name}); it != children.end())
            return m_server.makeObject(it->second);
        if (m_role == "columns" && name == u"Count")
            return m_server.columnsCount;
        if (m_role == "rows" && name == u"Count")
            return m_server.rowsCount;
        if (m_role == "cell" && name == u"Value")
            return m_server.cellValue;
        // A pair with no answer of its own, such as Quit on app, still succeeds, with an empty
        // value.
        return {};
    }

    std::string m_role;
    Server& m_server;
};

} // namespace

Server::Server()
    : m_registration(u"Excel.Application", kFakeClsid, [this]() -> IDispatch* {
          // Read at each creation, so a test can set it after the Server is built. A refused
          // creation does not count in applications.
          if (failCreation)
              return nullptr;
          ++applications;
          return new FakeObject("app", *this);
      })
{
}

std::vector<std::string> Server::texts() const
{
    std::vector<std::string> result;
    for (const Call& call : log)
        result.push_back(call.text);
    return result;
}

// Invoke() reports this same text, so a test can work out the message to expect: "books" and
// "Open" give "books.Open failed".
std::u16string Server::failureDescription(const std::string& object, std::u16string_view member)
{
    return text::fromUtf8(object) + u"." + std::u16string(member) + u" failed";
}

// "empty" stands for any value that is not an object, numbers and strings included; "foreign" for
// an object that is not a FakeObject.
std::string Server::roleOf(const OleVariant& value)
{
    if (value.vt() != VT_DISPATCH)
        return "empty";
    const auto* object = dynamic_cast<const FakeObject*>(value.dispatch());
    return object ? object->role() : "foreign";
}

OleVariant Server::makeObject(const std::string& role)
{
    return OleVariant::adopt(new FakeObject(role, *this));
}

} // namespace fake_excel
