#pragma once

#include "platform/sheets/server/ServerObject.h"
#include "platform/sheets/server/SpreadsheetServer.h"
#include "platform/sheets/server/WorkbookObjects.h"

#include <vector>

// The server's application object and its collection of open workbooks.
namespace sheets::server {

class Application final : public ServerObject {
public:
    explicit Application(WorkbookLoader loader);
    ~Application() override;

    // Reads the workbook at the path; a failure throws with its reason.
    Ref<WorkbookObject> open(const std::u16string& path);

private:
    ole::OleVariant answer(std::size_t member, std::uint16_t kind, const ole::DispParams& params) override;
    void closeAll();

    WorkbookLoader m_loader;
    std::vector<Ref<WorkbookObject>> m_books;
    bool m_visible = false;
    bool m_displayAlerts = true;
};

class WorkbooksCollection final : public ServerObject {
public:
    explicit WorkbooksCollection(Ref<Application> application);

private:
    ole::OleVariant answer(std::size_t member, std::uint16_t kind, const ole::DispParams& params) override;

    Ref<Application> m_application;
};

} // namespace sheets::server
