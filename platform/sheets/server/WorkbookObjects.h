#pragma once

#include "platform/sheets/Workbook.h"
#include "platform/sheets/server/ServerObject.h"

#include <memory>

// An opened workbook as the server shows it, and the sheet objects that read from it.
namespace sheets::server {

class WorkbookObject final : public ServerObject {
public:
    explicit WorkbookObject(Workbook model);

    // The workbook's cells; throws Exception once the workbook is closed.
    const Workbook& model() const;
    // Lets go of the workbook's data; the object itself lives on while anyone holds it.
    void close() { m_model.reset(); }

private:
    ole::OleVariant answer(std::size_t member, std::uint16_t kind, const ole::DispParams& params) override;
    void ensureOpen() const;

    std::unique_ptr<Workbook> m_model;
};

// The collection of a workbook's sheets: an object to hold, nothing to ask.
class WorksheetsCollection final : public ServerObject {
public:
    WorksheetsCollection() : ServerObject({}) {}

private:
    // Unreachable: with no members, every invocation fails before it gets here.
    ole::OleVariant answer(std::size_t, std::uint16_t, const ole::DispParams&) override
    {
        throw InvokeFailure{ole::DISP_E_MEMBERNOTFOUND};
    }
};

// The active sheet: the only sheet the readers keep the cells of.
class WorksheetObject final : public ServerObject {
public:
    explicit WorksheetObject(Ref<WorkbookObject> book);

private:
    ole::OleVariant answer(std::size_t member, std::uint16_t kind, const ole::DispParams& params) override;

    Ref<WorkbookObject> m_book;
    // The reader asks for the sheet's cells once per cell it reads; ranges never change, so
    // every caller can share one.
    ole::OleVariant m_cells;
};

} // namespace sheets::server
