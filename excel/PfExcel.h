#pragma once

#include "platform/ole/OleTypes.h"
#include "platform/ole/OleVariant.h"

#include <cstdint>
#include <string>

class Exception;

// Reads one workbook through the spreadsheet server's automation interface: starts the server
// hidden, opens the workbook, measures the active sheet's used range and hands out the text
// of single cells. Automation failures never escape: they show in the results and in
// m_lastError.
class CPfExcel {
public:
    // Why the last automation call failed, as far as the server's failure code tells.
    enum class ErrorKind { Other, FileMissing, AccessDenied, NotWorkbook, Damaged, PasswordProtected };

    CPfExcel();
    ~CPfExcel();
    CPfExcel(const CPfExcel&) = delete;
    CPfExcel& operator=(const CPfExcel&) = delete;

    // True once the workbook is open and its used range measured. An empty path starts no server.
    bool OpenBook(const std::u16string& path);
    // The row count of the used range, header row included; -1 until one was measured.
    std::int32_t GetRowCount() const;
    // The text of the active sheet's cell (1-based sheet coordinates) in code page 932; the
    // empty text when the read fails. Only while the reader is open.
    std::string GetCellText(std::int32_t row, std::int32_t column);
    // Closes the workbook and quits the server if open; always releases every reference.
    void CloseBook();
    // The message of the last automation error caught, and its kind; after a failed OpenBook,
    // why the workbook could not be opened.
    const std::u16string& GetLastError() const;
    ErrorKind GetLastErrorKind() const;

private:
    friend struct CPfExcelInspector; // tests read the members directly

    void RememberError(const Exception& error);

    ole::OleVariant m_app;
    ole::OleVariant m_book;
    ole::OleVariant m_range;
    ole::OleVariant m_sheets;
    ole::OleVariant m_sheet;
    ole::OleVariant m_spare;
    std::u16string m_fileName;
    std::u16string m_lastError;
    ole::HRESULT m_lastErrorCode; // the failure code that came with m_lastError
    bool m_isOpen;
    std::int32_t m_cols;
    std::int32_t m_rows;
};
