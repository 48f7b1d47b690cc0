// Files the reader refuses, each with a ReadError that says why.

#include "platform/sheets/ReadError.h"
#include "platform/sheets/xls/XlsReader.h"
#include "platform/sheets/xls/CompoundFile.h"
#include "platform/text/Utf.h"
#include "tests/sheets/xls/EncryptedWorkbooks.h"
#include "tests/support/xls/BiffStream.h"
#include "tests/support/xls/CompoundFileWriter.h"
#include "tests/support/xls/XlsBook.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace testing_support::xls;
using Stream = std::vector<std::uint8_t>;

// A file that must be refused, with a fragment of the expected message. The fragment shows that
// the intended check refused the file and not some earlier one.
struct Refused {
    const char* name;
    std::function<Stream()> file;
    const char* reason; // a part of the message
};

void PrintTo(const Refused& refused, std::ostream* out)
{
    *out << refused.name;
}

// A one-sheet workbook with a shared string in A1 and a number in A2.
Stream registerStream()
{
    XlsBook book;
    // ID is the only shared string in the book, which is why the index case below expects "shared
    // string 10000 of 1".
    book.addSheet(u"Register").set(1, 1, u"ID").set(2, 1, 1.5);
    return book.workbookStream();
}

// Workbook is one of the two stream names the reader looks for, so damage made to the stream is
// reached and not hidden behind a missing stream.
Stream inCompoundFile(const Stream& stream)
{
    return compoundFile({{"Workbook", stream}});
}

// The offset of the first record with the given id.
std::size_t recordAt(const Stream& stream, std::uint16_t id)
{
    // A record is a 2-byte id and a 2-byte length, both little-endian, followed by its data. A
    // record with 16 bytes of data at offset 0 thus puts the next one at 20. The bound keeps the
    // four header bytes inside the stream.
    for (std::size_t at = 0; at + 4 <= stream.size(); at += 4 + (stream[at + 2] | stream[at + 3] << 8)) {
        if ((stream[at] | stream[at + 1] << 8) == id)
            return at;
    }
    // Reaches the test as an error that is not a ReadError, so a missing record fails the case and
    // cannot pass for a refusal.
    throw std::logic_error("no such record");
}

// The register stream with bytes changed at an offset from the start of a record.
Stream patched(std::uint16_t id, std::size_t offset, std::initializer_list<std::uint8_t> bytes)
{
    Stream stream = registerStream();
    // offset counts from the record's header: 0 is the id, 2 the length and 4 the first data byte.
    // Bytes are overwritten in place, so nothing after them moves; they must lie within the
    // stream.
    std::copy(bytes.begin(), bytes.end(), stream.begin() + static_cast<std::ptrdiff_t>(recordAt(stream, id) + offset));
    return inCompoundFile(stream);
}

// The register in a compound file with bytes changed at an offset that where() finds in it.
Stream patchedCompound(const std::function<std::size_t(const Stream&)>& where, std::initializer_list<std::uint8_t> bytes)
{
    // The damage is done after wrapping, because these cases are about the container. where()
    // receives the finished file, since some offsets depend on its layout.
    Stream file = inCompoundFile(registerStream());
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(where(file)));
    return file;
}

// The first directory entry, the root, in a compound file of 512-byte sectors.
std::size_t rootEntry(const Stream& file)
{
    // The header keeps the number of the first directory sector at 0x30, little-endian. The top
    // byte is widened first so that the shift by 24 cannot run into the sign bit of an int.
    const std::size_t firstSector = file[0x30] | file[0x31] << 8 | file[0x32] << 16 | std::size_t{file[0x33]} << 24;
    // The header itself fills the first 512 bytes, so sector 0 starts at 512 and sector 3, for
    // instance, at 2048.
    return (firstSector + 1) * 512;
}

// A BIFF8 globals substream holding just the given records after its BOF.
Stream globals(const std::function<void(BiffStream&)>& records)
{
    BiffStream stream;
    stream.add(0x0809, Bytes().u16(0x0600).u16(0x0005).u32(0).u32(0).u32(6));
    // No end record is added here. A case that wants one adds 0x000A itself, and globalsWithoutEnd
    // depends on its absence.
    records(stream);
    return inCompoundFile(stream.bytes());
}

// The agile fixture asking for more hash rounds than the format allows.
Stream agileSpinCount(const std::string& spinCount)
{
    const auto streams = sheets::xls::readWorkbookStreams(xls_fixtures::dataFile("xlsx/encrypted_agile.xlsx"));
    const auto& encrypted = std::get<sheets::xls::EncryptedPackageStreams>(streams);
    std::string info(encrypted.encryptionInfo.begin(), encrypted.encryptionInfo.end());
    // Has to match the fixture's XML to the letter. If it did not, find would give npos and
    // replace would throw std::out_of_range, so the case cannot run on unchanged settings
    // unnoticed.
    const std::string from = R"(spinCount="100000")";
    info.replace(info.find(from), from.size(), "spinCount=\"" + spinCount + "\"");
    // The new count may have more digits than the old one, 10000001 against 100000, so the
    // container is written anew instead of being patched in place.
    return compoundFile({{"EncryptionInfo", Stream(info.begin(), info.end())},
                         {"EncryptedPackage", encrypted.encryptedPackage}});
}

std::vector<Refused> refusedFiles()
{
    // Record data starts at offset 4. In Sst, offset 2 is the length and 12, after two 4-byte
    // counts, the first string's length: FF 7F makes it 32767. In LabelSst, 10 follows row, column
    // and format, and 10 27 reads as index 10000. In BoundSheet, 4 is the sheet's stream offset,
    // where 0 0 0 1 means 16777216.
    constexpr std::uint16_t BoundSheet = 0x0085, Sst = 0x00FC, LabelSst = 0x00FD;
    return {
        {"emptyFile", [] { return Stream{}; }, "not an Excel workbook"},
        {"garbage", [] { return Stream{'P', 'K', 3, 4, 0x14, 0, 0, 0, 8, 0, 'g', 'a', 'r', 'b'}; },
         "not an Excel workbook"},
        {"compoundFileWithoutWorkbook", [] { return compoundFile({{"WordDocument", Stream(600, 0)}}); },
         "no Workbook or Book stream"},
        {"encryptedOfficeOpenXml",
         [] { return compoundFile({{"EncryptionInfo", Stream(64, 1)}, {"EncryptedPackage", Stream(5000, 2)}}); },
         "password-protected"},
        {"filePass", [] { return globals([](BiffStream& s) { s.add(0x002F, Bytes().u16(1).u32(0x12345678)); }); },
         "password-protected"},
        {"otherPasswordRc4CryptoApi",
         [] { return xls_fixtures::encryptedRegister({XlsEncryptionMethod::Rc4CryptoApi, u"secret"}); },
         "password-protected"},
        {"otherPasswordRc4", [] { return xls_fixtures::encryptedRegister({XlsEncryptionMethod::Rc4, u"secret"}); },
         "password-protected"},
        {"otherPasswordXorObfuscation",
         [] { return xls_fixtures::encryptedRegister({XlsEncryptionMethod::Xor, u"secret"}); }, "password-protected"},
        {"otherPasswordAgilePackage", [] { return xls_fixtures::dataFile("xlsx/encrypted_agile_other_password.xlsx"); },
         "password-protected"},
        {"otherPasswordStandardPackage",
         [] { return xls_fixtures::dataFile("xlsx/encrypted_standard_other_password.xlsx"); }, "password-protected"},
        {"agileSpinCountOverTheLimit", [] { return agileSpinCount("10000001"); }, "over a limit"},
        {"truncatedCompoundFile",
         [] {
             // 700 bytes keep the whole 512-byte header but only 188 bytes of the first sector, so
             // the file is recognised and then found too short.
             Stream file = inCompoundFile(registerStream());
             file.resize(700);
             return file;
         },
         "compound file"},
        {"unusualSectorSize", [] { return patchedCompound([](const Stream&) { return 0x1E; }, {10, 0}); },
         "sizes no compound file has"},
        {"allocationTableLargerThanTheFile",
         [] { return patchedCompound([](const Stream&) { return 0x2C; }, {0xFF, 0xFF, 0, 0}); },
         "allocation table is larger than the file"},
        {"rootDirectoryEntryWithSiblings",
         [] { return patchedCompound([](const Stream& file) { return rootEntry(file) + 0x44; }, {1, 0, 0, 0}); },
         "directory is malformed"},
        {"thousandsOfDirectoryEntries",
         [] {
             // The workbook stream itself is complete, so only the number of directory entries can
             // cause the refusal.
             std::vector<CompoundStream> streams{{"Workbook", registerStream()}};
             for (int i = 0; i < 5000; ++i)
                 streams.push_back({"s" + std::to_string(i), {}});
             return compoundFile(streams);
         },
         "too many entries"},
        {"streamCutInsideARecord",
         [] {
             Stream stream = registerStream();
             // An end record without data takes 4 bytes, so cutting 7 reaches into the record
             // before it. Cutting just 4 would fall on a record boundary.
             stream.resize(stream.size() - 7);
             return inCompoundFile(stream);
         },
         "runs past the end of the stream"},
        {"recordLengthPastTheEnd", [] { return patched(Sst, 2, {0xF0, 0xFF}); }, "runs past the end of the stream"},
        {"sharedStringLongerThanItsData", [] { return patched(Sst, 12, {0xFF, 0x7F}); }, "ends before its data"},
        {"sharedStringIndexOutOfRange", [] { return patched(LabelSst, 10, {0x10, 0x27}); }, "shared string 10000 of 1"},
        {"sheetOffsetIntoTheGlobals", [] { return patched(BoundSheet, 4, {0, 0, 0, 0}); }, "does not start where"},
        {"sheetOffsetPastTheStream", [] { return patched(BoundSheet, 4, {0, 0, 0, 1}); }, "does not start where"},
        {"globalsWithoutEnd", [] { return globals([](BiffStream& s) { s.add(0x0042, Bytes().u16(1200)); }); },
         "have no end"},
        {"noSheets", [] { return globals([](BiffStream& s) { s.add(0x000A); }); }, "lists no sheets"},
        {"activeChartSheet",
         [] {
             XlsBook book;
             book.addSheet(u"Data");
             book.addChart(u"Chart");
             // Tabs count from 0, so this selects the chart. A tab that exists but is no worksheet
             // is refused, unlike a number past the last tab, for which the first sheet is read.
             book.setActiveTab(1);
             return book.fileBytes();
         },
         "is not a worksheet"},
        {"excel4Workbook",
         [] {
             BiffStream s;
             s.add(0x0409, Bytes().u16(0).u16(0x0100));
             s.add(0x000A);
             // Returned bare, without a compound file around it, so this case goes through the
             // reader's detection of a plain record stream.
             return s.bytes();
         },
         "Excel 4.0 workbook"},
    };
}

class RefusedXls : public testing::TestWithParam<Refused> {};

TEST_P(RefusedXls, throwsReadErrorSayingWhy)
{
    // Built outside the try block, since agileSpinCount itself calls the reader's code: a
    // ReadError from building the file must not count as the refusal.
    const Stream file = GetParam().file();
    try {
        sheets::readXlsBuffer(file.data(), file.size());
        // Reached only if nothing was thrown. Exceptions of other types are not caught here, so
        // googletest reports them as failures too.
        FAIL() << "read without complaint";
    } catch (const sheets::ReadError& error) {
        // The message is turned into UTF-8 to be searched for the narrow fragment, which must
        // match in case and spacing.
        EXPECT_NE(text::toUtf8(error.Message()).find(GetParam().reason), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedXls, testing::ValuesIn(refusedFiles()),
                         [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

TEST(XlsFile, thatCannotBeOpenedIsAReadError)
{
    // A file that cannot be opened arrives as the same exception type as a damaged one, so a
    // caller can handle both in one place.
    EXPECT_THROW(sheets::readXls("/nonexistent/register.xls"), sheets::ReadError);
}

} // namespace
