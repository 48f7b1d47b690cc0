#pragma once

#include "platform/sheets/xls/BiffRecords.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sheets::xls {

// Decodes the 8-bit strings of BIFF5 and older in the code page that the CODEPAGE record
// names (Windows-1252 when there is none). An unknown code page falls back to Windows-1252;
// a byte sequence the code page lacks becomes U+FFFD.
class CodePageDecoder {
public:
    CodePageDecoder() = default;
    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder&) = delete;
    CodePageDecoder& operator=(const CodePageDecoder&) = delete;

    void setCodePage(std::uint16_t codePage);
    void append(std::string_view bytes, std::u16string& out);

private:
    void open();
    void close();

    std::uint16_t m_codePage = 1252;
    void* m_converter = nullptr; // iconv_t, opened at the first byte beyond ASCII
    std::string m_buffer;
};

// A BIFF8 string: its character count (lengthBytes wide), a flags byte, then the characters;
// formatting runs and phonetic data after them are skipped. Replaces out.
void readUnicodeString(ContinuedReader& in, int lengthBytes, std::u16string& out);

// A BIFF2-5 string: its byte count (lengthBytes wide) and the bytes. Replaces out; scratch
// is working space, kept to spare allocations.
void readByteString(ContinuedReader& in, int lengthBytes, CodePageDecoder& decoder, std::string& scratch,
                    std::u16string& out);

} // namespace sheets::xls
