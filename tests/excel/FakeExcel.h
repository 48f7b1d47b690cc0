#pragma once

#include "platform/ole/ComRegistry.h"
#include "platform/ole/Dispatch.h"

#include <optional>
#include <string>
#include <vector>

// A recording stand-in for the spreadsheet server: a tree of objects that logs every name
// lookup and invocation, answers with fixed objects and values, and fails one chosen step.
namespace fake_excel {

struct Call {
    std::string text; // "lookup app.Visible", "put app.Visible(false) named(-3)", "get cells.Item(3, 1) =>"
    ole::LCID lcid;
    int liveObjects; // fake objects alive when the call came
};

enum class Phase { Lookup, Invoke };

struct Failure {
    std::string object; // app, books, book, sheets, sheet, range, columns, rows, cells, cell
    std::u16string member;
    Phase phase;
};

// Out of memory in the call-th invocation (from 1) of one member of one object: the fake
// throws std::bad_alloc out of Invoke, as the client's own allocation in the call would.
struct OutOfMemory {
    std::string object;
    std::u16string member;
    int call = 1;
};

class Server {
public:
    // Registers the fake under "Excel.Application" for the lifetime of the server.
    Server();

    std::vector<Call> log;
    int liveObjects = 0;   // fake objects not yet released
    int applications = 0;  // application objects the factory made
    bool failCreation = false;
    std::optional<Failure> failure; // at a lookup: DISP_E_UNKNOWNNAME; at an invocation: an exception
    std::optional<OutOfMemory> outOfMemory;
    int outOfMemoryCalls = 0; // invocations of that member so far
    ole::OleVariant columnsCount = std::int32_t{3};
    ole::OleVariant rowsCount = std::int32_t{7};
    ole::OleVariant cellValue;

    std::vector<std::string> texts() const;
    // The message an invocation failure of this member carries as its description.
    static std::u16string failureDescription(const std::string& object, std::u16string_view member);

    // The object a variant holds, by its role in the tree; "empty" for no object.
    static std::string roleOf(const ole::OleVariant& value);
    ole::OleVariant makeObject(const std::string& role);

private:
    ole::ScopedClassRegistration m_registration;
};

} // namespace fake_excel
