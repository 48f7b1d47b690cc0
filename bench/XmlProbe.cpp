// orvane_bench_probe [--inflate-only] <file.xlsx> [part...]: the floor under an .xlsx load. It
// inflates the parts (by default the first worksheet and the shared strings) as the reader does
// and runs them through the XML parser with handlers that keep nothing; --inflate-only stops
// after inflating. Prints the seconds and peak memory in the form bench/run reads.
#include "platform/sheets/ReadError.h"
#include "platform/sheets/xlsx/ZipPackage.h"

#include <expat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using sheets::xlsx::ZipPackage;
using sheets::xlsx::ZipPart;

constexpr std::size_t kChunkBytes = std::size_t{128} << 10;
constexpr std::uint64_t kAnySize = std::uint64_t{1} << 40;

void XMLCALL noStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL noEnd(void*, const XML_Char*) {}
void XMLCALL noText(void*, const XML_Char*, int) {}

// Returns the inflated size of the part.
std::uint64_t probe(ZipPart part, bool parse)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetElementHandler(parser, noStart, noEnd);
    XML_SetCharacterDataHandler(parser, noText);
    std::vector<char> scratch(kChunkBytes);
    std::uint64_t total = 0;
    for (;;) {
        char* buffer = parse ? static_cast<char*>(XML_GetBuffer(parser, static_cast<int>(kChunkBytes))) : scratch.data();
        const std::size_t count = part.read(buffer, kChunkBytes);
        total += count;
        if (parse && XML_ParseBuffer(parser, static_cast<int>(count), count == 0) != XML_STATUS_OK) {
            std::fprintf(stderr, "%s: %s\n", part.name().c_str(), XML_ErrorString(XML_GetErrorCode(parser)));
            std::exit(1);
        }
        if (count == 0)
            break;
    }
    XML_ParserFree(parser);
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    const bool parse = !(argc > 1 && std::strcmp(argv[1], "--inflate-only") == 0);
    if (!parse)
        ++first;
    if (argc <= first) {
        std::fprintf(stderr, "usage: %s [--inflate-only] <file.xlsx> [part...]\n", argv[0]);
        return 2;
    }
    std::vector<std::string> parts(argv + first + 1, argv + argc);
    if (parts.empty())
        parts = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml"};

    const auto start = std::chrono::steady_clock::now();
    std::uint64_t bytes = 0;
    try {
        const ZipPackage package = ZipPackage::openFile(argv[first]);
        for (const std::string& name : parts) {
            if (package.contains(name))
                bytes += probe(package.open(name, kAnySize), parse);
        }
    } catch (const sheets::ReadError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto cpu = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    std::printf("bytes=%llu seconds=%.4f cpu_seconds=%.4f peak_rss_mb=%.1f\n", static_cast<unsigned long long>(bytes),
                seconds, cpu(usage.ru_utime) + cpu(usage.ru_stime), usage.ru_maxrss / 1024.0);
    return 0;
}
