// orvane_bench_make_hostile <dir>: writes the two small workbooks that repeat their XML to cost
// a reader far more than their content: hostile-cells.xlsx, 30,000,000 copies of the cell A1
// (660 MB of XML), and hostile-strings.xlsx, 30,000,000 empty shared strings of which the one
// cell uses one (390 MB). The parts are deflated as they are made, never held whole.
#include "bench/OutputFolder.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// The unit of 22 bytes for a cell, or 13 for an empty string, times this count makes nearly the
// whole size of each large part.
constexpr unsigned long kCopies = 30000000;

// A part made of a head, a unit repeated, and a tail, handed to libzip as it reads.
struct RepeatedPart {
    std::string head, unit, tail;
    unsigned long copies;
    // The next byte to hand out. Opening the source sets it back to 0 and only read() advances it.
    std::uint64_t position = 0;

    std::uint64_t size() const { return head.size() + unit.size() * copies + tail.size(); }

    // Works out one byte of the part without building it; offset must be below size(). With head
    // "ab", unit "xyz", 2 copies and tail "!", offset 6 is 4 past the head, and 4 % 3 = 1 gives
    // 'y'; offset 8 is 6 past it, the end of the copies, so it gives tail[0]. An empty unit with 0
    // copies never reaches the modulo, since no offset is below a repeated length of 0.
    char at(std::uint64_t offset) const
    {
        if (offset < head.size())
            return head[offset];
        offset -= head.size();
        const std::uint64_t repeated = unit.size() * copies;
        if (offset < repeated)
            return unit[offset % unit.size()];
        return tail[offset - repeated];
    }

    // Gives at most what is left, and 0 once the part is used up, which libzip takes as its end.
    // As position never passes size(), the subtraction can't wrap.
    zip_int64_t read(char* out, zip_uint64_t length)
    {
        const std::uint64_t count = std::min<std::uint64_t>(length, size() - position);
        for (std::uint64_t i = 0; i < count; ++i)
            out[i] = at(position + i);
        position += count;
        return static_cast<zip_int64_t>(count);
    }
};

// The callback through which libzip pulls a part; state is the RepeatedPart given to
// zip_source_function.
zip_int64_t supply(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto& part = *static_cast<RepeatedPart*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN: part.position = 0; return 0;
    case ZIP_SOURCE_READ: return part.read(static_cast<char*>(data), length);
    case ZIP_SOURCE_CLOSE: return 0;
    // Only the size is marked as known, computed from the lengths without producing the text.
    case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = part.size();
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return 2 * sizeof(int);
    // Nothing to release: the part belongs to the caller of zip_source_function.
    case ZIP_SOURCE_FREE: return 0;
    // No seeking is offered, so the part is read from front to back. The -1 ends the argument
    // list.
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: return -1;
    }
}

// A whole attribute, not just the namespace, to be pasted into an opening tag.
const char* const kMain = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
const std::string kRelationshipTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string relationships(const std::string& content)
{
    return R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" + content +
           "</Relationships>";
}

std::string relationship(const char* id, const char* type, const char* target)
{
    return std::string(R"(<Relationship Id=")") + id + R"(" Type=")" + kRelationshipTypes + type + R"(" Target=")" +
           target + R"("/>)";
}

// Writes one workbook; strings is null when it has no shared string table. libzip reads the
// sources only in zip_close, so the small parts, sheet and *strings must all stay alive and in
// place until then.
bool write(const std::filesystem::path& path, RepeatedPart sheet, RepeatedPart* strings)
{
    // ZIP_EXCL makes zip_open fail on an existing file, so an earlier run's output goes first.
    std::filesystem::remove(path);
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!archive)
        return false;
    std::string workbookRelationships = relationship("rId1", "worksheet", "worksheets/sheet1.xml");
    // Named only when the part is added below, so that the workbook never refers to an absent one.
    if (strings)
        workbookRelationships += relationship("rId2", "sharedStrings", "sharedStrings.xml");
    const std::string smallParts[][2] = {
        {"[Content_Types].xml",
         R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Default Extension="xml" ContentType="application/xml"/></Types>)"},
        {"_rels/.rels", relationships(relationship("rId1", "officeDocument", "xl/workbook.xml"))},
        {"xl/workbook.xml", std::string("<workbook ") + kMain +
                                R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                                R"(<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels", relationships(workbookRelationships)},
    };
    bool ok = true;
    for (const auto& [name, content] : smallParts) {
        // The last 0 leaves the buffer with smallParts: libzip neither copies nor frees it.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        ok = ok && source && zip_file_add(archive, name.c_str(), source, 0) >= 0;
    }
    const auto addRepeated = [&](const char* name, RepeatedPart& part) {
        zip_source_t* source = zip_source_function(archive, supply, &part);
        ok = ok && source && zip_file_add(archive, name, source, 0) >= 0;
    };
    addRepeated("xl/worksheets/sheet1.xml", sheet);
    if (strings)
        addRepeated("xl/sharedStrings.xml", *strings);
    // The deflating and writing happen in zip_close. A failed close leaves the archive open, as
    // does skipping it when ok is false, so zip_discard has to free it.
    if (!ok || zip_close(archive) != 0) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), zip_strerror(archive));
        zip_discard(archive);
        return false;
    }
    return true;
}

// Leaves worksheet and sheetData open; the tail of each part must close them.
std::string worksheetHead()
{
    return std::string("<worksheet ") + kMain + "><sheetData>";
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path dir = outputFolder(argc, argv);

    RepeatedPart cells{worksheetHead() + R"(<row r="1">)", R"(<c r="A1"><v>1</v></c>)", "</row></sheetData></worksheet>",
                       kCopies};
    // With t="s" the value is an index into the shared strings: 30,000,000 / 2 = 15,000,000, the
    // middle of the table. The sheet itself repeats nothing.
    RepeatedPart oneCell{worksheetHead() + R"(<row r="1"><c r="A1" t="s"><v>)" + std::to_string(kCopies / 2) +
                             "</v></c></row>",
                         "", "</sheetData></worksheet>", 0};
    RepeatedPart emptyStrings{std::string("<sst ") + kMain + ">", "<si><t/></si>", "</sst>", kCopies};
    if (!write(dir / "hostile-cells.xlsx", cells, nullptr) ||
        !write(dir / "hostile-strings.xlsx", oneCell, &emptyStrings))
        return 1;
    std::printf("wrote %s and %s\n", (dir / "hostile-cells.xlsx").c_str(), (dir / "hostile-strings.xlsx").c_str());
    return 0;
}
