/*
 * Answers the automation calls on the application and its workbook collection. Open runs the
 * loader, wraps the result in an object and records it in the application's list, which Quit and
 * the destructor close and empty. The visibility and alert flags are merely stored and read back.
 */
#include "platform/sheets/server/Application.h"

#include "platform/text/Utf.h"

namespace sheets::server {

using namespace ole;

namespace {

// The values are indexes into the table below, which is how Invoke names a member to answer, so
// both must keep the same order.
enum ApplicationMember : std::size_t { AppVisible, AppDisplayAlerts, AppWorkBooks, AppQuit };
constexpr Member kApplicationMembers[] = {
    {u"Visible", DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, 0},
    {u"DisplayAlerts", DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, 0},
    {u"WorkBooks", DISPATCH_PROPERTYGET, 0},
    {u"Quit", DISPATCH_METHOD, 0},
};

enum WorkbooksMember : std::size_t { BooksOpen };
constexpr Member kWorkbooksMembers[] = {
    {u"Open", DISPATCH_METHOD, 1},
};

// A get answers the flag's value; a put sets it.
OleVariant flag(bool& value, std::uint16_t kind, const DispParams& params)
{
    if (kind != DISPATCH_PROPERTYPUT)
        return value;
    value = boolArgument(params, 0);
    return {};
}

} // namespace

Application::Application(WorkbookLoader loader) : ServerObject(kApplicationMembers), m_loader(std::move(loader)) {}

Application::~Application()
{
    closeAll();
}

void Application::closeAll()
{
    // Books still held by a client stay objects, but without their data.
    for (const Ref<WorkbookObject>& book : m_books)
        book->close();
    m_books.clear();
}

Ref<WorkbookObject> Application::open(const std::u16string& path)
{
    auto book = Ref<WorkbookObject>::adopt(new WorkbookObject(m_loader(text::toUtf8(path))));
    // Reached only once loading has succeeded; a loader that throws leaves the list as it was.
    m_books.push_back(book);
    return book;
}

OleVariant Application::answer(std::size_t member, std::uint16_t kind, const DispParams& params)
{
    switch (member) {
    case AppVisible: return flag(m_visible, kind, params);
    case AppDisplayAlerts: return flag(m_displayAlerts, kind, params);
    // Each get makes a new collection, whose own reference keeps the application alive for as long
    // as a client holds it.
    case AppWorkBooks: return OleVariant::adopt(new WorkbooksCollection(Ref(this)));
    // Only the books go: the application object still answers, and a later Open fills the list
    // again.
    case AppQuit:
        closeAll();
        return {};
    }
    throw InvokeFailure{DISP_E_MEMBERNOTFOUND};
}

WorkbooksCollection::WorkbooksCollection(Ref<Application> application)
    : ServerObject(kWorkbooksMembers), m_application(std::move(application))
{
}

OleVariant WorkbooksCollection::answer(std::size_t member, std::uint16_t, const DispParams& params)
{
    if (member != BooksOpen)
        throw InvokeFailure{DISP_E_MEMBERNOTFOUND};
    return OleVariant(m_application->open(textArgument(params, 0)).get());
}

} // namespace sheets::server
