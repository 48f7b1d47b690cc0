/*
 * Supplies the bytes of password-protected .xls workbooks, either built in memory with the
 * encryption the caller passes or read from the test data directory.
 */
#include "tests/sheets/xls/EncryptedWorkbooks.h"

#include "tests/support/Files.h"
#include "tests/support/Paths.h"
#include "tests/support/xls/XlsBook.h"

#include <cstdio>

namespace xls_fixtures {

using namespace testing_support::xls;

std::vector<std::uint8_t> encryptedRegister(const XlsEncryption& encryption)
{
    XlsBook book;
    XlsSheet& sheet = book.addSheet(u"台帳");
    sheet.set(1, 1, u"機材番号").set(2, 2, 12.0);
    // The number trails the row by one because row 1 is the heading: row 2 holds PC-001 and row 61
    // holds PC-060.
    for (std::uint32_t row = 2; row <= 61; ++row) {
        char id[16];
        std::snprintf(id, sizeof id, "PC-%03u", static_cast<unsigned>(row - 1));
        sheet.set(row, 1, std::u16string(id, id + std::char_traits<char>::length(id)));
    }
    book.addSheet(u"Notes", true).set(1, 1, u"note");
    book.setEncryption(encryption);
    return book.fileBytes();
}

std::vector<std::uint8_t> dataFile(const std::string& name)
{
    const std::string bytes = testing_support::readFile(testing_support::dataPath(name));
    return {bytes.begin(), bytes.end()};
}

} // namespace xls_fixtures
