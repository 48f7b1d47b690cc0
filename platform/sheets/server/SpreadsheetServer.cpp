/*
 * Registers a class factory for the spreadsheet application object and creates such objects,
 * reading workbooks through loadWorkbookFile unless the caller passes its own loader; both
 * creation paths end in the same constructor.
 */
#include "platform/sheets/server/SpreadsheetServer.h"

#include "platform/ole/ComRegistry.h"
#include "platform/sheets/server/Application.h"
#include "platform/sheets/server/WorkbookFile.h"

namespace sheets {

void registerSpreadsheetServer()
{
    ole::registerClass(kSpreadsheetServerProgId, kSpreadsheetServerClsid,
                       [] { return createSpreadsheetApplication(); });
}

ole::IDispatch* createSpreadsheetApplication()
{
    return createSpreadsheetApplication(loadWorkbookFile);
}

ole::IDispatch* createSpreadsheetApplication(WorkbookLoader loader)
{
    return new server::Application(std::move(loader));
}

} // namespace sheets
