/*
 * Lets tests look at private state of CPfExcel without adding public getters to it. Each accessor
 * takes a reader and reads one member, changing nothing. CPfExcel must grant this struct access
 * for it to compile.
 */
#pragma once

#include "excel/PfExcel.h"

// Reads the reader's members, which it keeps to itself.
struct CPfExcelInspector {
    // The reference accessors return the live member, so a result held across CloseBook shows the
    // later state.
    static const ole::OleVariant& app(const CPfExcel& reader) { return reader.m_app; }
    static const ole::OleVariant& book(const CPfExcel& reader) { return reader.m_book; }
    static const ole::OleVariant& range(const CPfExcel& reader) { return reader.m_range; }
    static const ole::OleVariant& sheets(const CPfExcel& reader) { return reader.m_sheets; }
    static const ole::OleVariant& sheet(const CPfExcel& reader) { return reader.m_sheet; }
    static const ole::OleVariant& spare(const CPfExcel& reader) { return reader.m_spare; }
    static const std::u16string& fileName(const CPfExcel& reader) { return reader.m_fileName; }
    static const std::u16string& lastError(const CPfExcel& reader) { return reader.m_lastError; }
    static bool isOpen(const CPfExcel& reader) { return reader.m_isOpen; }
    static std::int32_t cols(const CPfExcel& reader) { return reader.m_cols; }
    static std::int32_t rows(const CPfExcel& reader) { return reader.m_rows; }
};
