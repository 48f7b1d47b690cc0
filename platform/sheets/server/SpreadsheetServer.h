#pragma once

#include "platform/ole/Dispatch.h"
#include "platform/sheets/Workbook.h"

#include <functional>
#include <string>

// The built-in spreadsheet server. The workbook reader drives a spreadsheet application by
// automation calls by name; this server answers those calls from the workbook file itself,
// registered under the ProgID the reader asks for.
namespace sheets {

inline constexpr char16_t kSpreadsheetServerProgId[] = u"Excel.Application";

// Our own class identifier for the server (the ProgID is what clients look up).
inline constexpr ole::CLSID kSpreadsheetServerClsid{{0x52, 0x9b, 0x89, 0xc9, 0xdb, 0xf9, 0x40, 0x3b, 0xa7, 0x2e,
                                                     0x2f, 0x3b, 0xf8, 0x2f, 0x3d, 0x7a}};

// Turns the path given to Open into a workbook; throws an Exception (ReadError) whose
// message the server hands on as its description of the failure.
using WorkbookLoader = std::function<Workbook(const std::string& utf8Path)>;

// Registers the server's class factory under "Excel.Application"; start-up calls it once.
void registerSpreadsheetServer();

// A new application object, with one reference held for the caller. Its Open reads files
// through loadWorkbookFile; tests and benchmarks pass a loader that hands out a model instead.
ole::IDispatch* createSpreadsheetApplication();
ole::IDispatch* createSpreadsheetApplication(WorkbookLoader loader);

} // namespace sheets
