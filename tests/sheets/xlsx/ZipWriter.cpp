/*
 * Writes zip archives into a string, with zlib for the compression and the checksums. An entry is
 * complete before it is packed: its deflated bytes, CRC and declared size are set when it is made,
 * and zipArchive copies them into the headers without checking them against each other. Large
 * entries of one repeated character are put together from a single compressed block, so they cost
 * little time to make.
 */
#include "tests/sheets/xlsx/ZipWriter.h"

#include <zlib.h>

#include <stdexcept>

namespace xlsx_test {

namespace {

// One raw deflate stream. Its state lasts from one run to the next, so the outputs joined in order
// form a single stream, which is complete only after a run with Z_FINISH.
class Deflater {
public:
    Deflater()
    {
        // Negative window bits leave out the zlib header and trailer, because a zip entry holds
        // bare deflate data.
        if (deflateInit2(&m_stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2 failed");
    }
    ~Deflater() { deflateEnd(&m_stream); }

    std::string run(std::string_view input, int flush)
    {
        std::string output;
        // The cast is for zlib's non-const pointer type; deflate only reads the input.
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        m_stream.avail_in = static_cast<uInt>(input.size());
        // A full buffer may mean that more output is waiting, so the loop ends only when space is
        // left over. An output of 70000 bytes takes two rounds, 65536 and then 4464.
        do {
            char buffer[1 << 16];
            m_stream.next_out = reinterpret_cast<Bytef*>(buffer);
            m_stream.avail_out = sizeof buffer;
            deflate(&m_stream, flush);
            output.append(buffer, sizeof buffer - m_stream.avail_out);
        } while (m_stream.avail_out == 0);
        return output;
    }

private:
    z_stream m_stream{};
};

std::uint32_t crcOf(std::string_view data)
{
    return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Low byte first, as zip requires: 0x04034B50 through put32 becomes the bytes 50 4B 03 04.
void put16(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// The fields that the local header and the directory entry share, from "version needed" on.
void putCommonFields(std::string& out, const ZipEntry& entry)
{
    put16(out, 20);       // version needed
    put16(out, 0);        // flags
    put16(out, 8);        // deflated
    put16(out, 0);        // time
    put16(out, 0x21);     // date: 1980-01-01
    put32(out, entry.crc);
    put32(out, static_cast<std::uint32_t>(entry.deflated.size()));
    // Written as the entry states it, without comparing it with what the data inflates to.
    put32(out, entry.declaredSize);
    put16(out, static_cast<std::uint32_t>(entry.name.size()));
    put16(out, 0); // extra field length
}

} // namespace

ZipEntry deflatedEntry(std::string name, std::string_view content)
{
    return {std::move(name), Deflater().run(content, Z_FINISH), crcOf(content),
            static_cast<std::uint32_t>(content.size())};
}

ZipEntry bombEntry(std::string name, std::string_view prefix, char filler, std::uint32_t count)
{
    // After a full flush the deflater has forgotten all history, so every block of filler
    // deflates to the same bytes.
    constexpr std::uint32_t kBlock = 1 << 20;
    const std::string block(kBlock, filler);
    Deflater deflater;
    // The full flush also ends the prefix on a byte boundary, so the blocks can be appended as
    // plain bytes.
    ZipEntry entry{std::move(name), deflater.run(prefix, Z_FULL_FLUSH), crcOf(prefix),
                   static_cast<std::uint32_t>(prefix.size() + count)};
    const std::string deflatedBlock = deflater.run(block, Z_FULL_FLUSH);
    const auto blockCrc = static_cast<uLong>(crcOf(block));
    // Appends whole blocks only. A count of 2621440 gives two blocks of 1048576 and leaves 524288
    // for the rest.
    for (std::uint32_t done = kBlock; done <= count; done += kBlock) {
        entry.deflated += deflatedBlock;
        // Works out the CRC of the joined data from the two CRCs and the second length, so the
        // filler is not read again for each block.
        entry.crc = static_cast<std::uint32_t>(crc32_combine(entry.crc, blockCrc, kBlock));
    }
    const std::string_view rest(block.data(), count % kBlock);
    // Needed even when the rest is empty, because this run writes the end of the deflate stream.
    entry.deflated += deflater.run(rest, Z_FINISH);
    entry.crc = static_cast<std::uint32_t>(crc32_combine(entry.crc, crcOf(rest), static_cast<z_off_t>(rest.size())));
    return entry;
}

std::string zipArchive(const std::vector<ZipEntry>& entries)
{
    std::string archive;
    std::string directory;
    for (const ZipEntry& entry : entries) {
        // Taken before the local header is written, because the directory entry must point at that
        // header.
        const auto offset = static_cast<std::uint32_t>(archive.size());
        put32(archive, 0x04034B50);
        putCommonFields(archive, entry);
        archive += entry.name;
        archive += entry.deflated;

        put32(directory, 0x02014B50);
        put16(directory, 20); // version made by
        putCommonFields(directory, entry);
        put16(directory, 0); // comment length
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, offset);
        directory += entry.name;
    }
    // The directory is gathered separately and appended after the last entry, so its offset is the
    // archive's size at this point.
    const auto directoryOffset = static_cast<std::uint32_t>(archive.size());
    archive += directory;
    put32(archive, 0x06054B50);
    put16(archive, 0);
    put16(archive, 0);
    // The count is written twice, for this disk and for the whole archive, which are the same in a
    // single file. Each field holds 16 bits.
    put16(archive, static_cast<std::uint32_t>(entries.size()));
    put16(archive, static_cast<std::uint32_t>(entries.size()));
    put32(archive, static_cast<std::uint32_t>(directory.size()));
    put32(archive, directoryOffset);
    put16(archive, 0); // comment length
    return archive;
}

} // namespace xlsx_test
