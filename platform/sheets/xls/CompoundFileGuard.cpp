#include "platform/sheets/xls/CompoundFileGuard.h"

#include "platform/sheets/xls/BiffRecords.h"
#include "platform/sheets/xls/XlsErrors.h"

#include <vector>

namespace sheets::xls {

namespace {

// Header fields.
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kSectorShift = 0x1E, kMiniSectorShift = 0x20, kFatSectorCount = 0x2C,
                      kFirstDirectorySector = 0x30, kMiniStreamCutoff = 0x38, kFirstMiniFatSector = 0x3C,
                      kFirstDifatSector = 0x44, kDifatSectorCount = 0x48, kHeaderDifat = 0x4C;
constexpr std::uint32_t kHeaderDifatEntries = 109;
// Directory entry fields.
constexpr std::size_t kEntrySize = 128, kEntryType = 0x42, kLeftSibling = 0x44, kRightSibling = 0x48,
                      kChild = 0x4C;
constexpr std::uint8_t kStorage = 1, kStream = 2, kRoot = 5;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

// A school's register has a handful of entries; a hundred times more is still far from
// what makes libgsf's recursion and insertion sort a hazard.
constexpr std::size_t kMaxDirectoryEntries = 4096;
// libgsf puts a bitmap of the mini allocation table on the stack: keep it within 1 MB.
constexpr std::size_t kMaxMiniFatBitmap = 1u << 20;

class Structure {
public:
    explicit Structure(std::span<const std::uint8_t> file) : m_file(file) {}

    void check()
    {
        readHeader();
        readFat();
        checkDirectory(chain(readU32(m_file.data() + kFirstDirectorySector)));
        const std::size_t miniFatSectors = chain(readU32(m_file.data() + kFirstMiniFatSector)).size();
        if (miniFatSectors * (m_sectorSize / 4) / 8 > kMaxMiniFatBitmap)
            throwDamaged("its mini allocation table is too long");
    }

private:
    void readHeader()
    {
        if (m_file.size() < kHeaderSize)
            throwDamaged("its compound file header is cut short");
        const std::uint8_t* header = m_file.data();
        const std::uint16_t shift = readU16(header + kSectorShift);
        if ((shift != 9 && shift != 12) || readU16(header + kMiniSectorShift) != 6 ||
            readU32(header + kMiniStreamCutoff) != 4096)
            throwDamaged("its compound file header has sizes no compound file has");
        m_sectorSize = std::size_t{1} << shift;
        // Sectors start after the header, which fills the first sector.
        m_sectorCount = m_file.size() > m_sectorSize ? (m_file.size() - m_sectorSize) / m_sectorSize : 0;
    }

    // A whole sector of the file, or null past its end.
    const std::uint8_t* sector(std::uint32_t id) const
    {
        return id < m_sectorCount ? m_file.data() + (std::size_t{id} + 1) * m_sectorSize : nullptr;
    }

    void readFat()
    {
        const std::uint8_t* header = m_file.data();
        const std::size_t perSector = m_sectorSize / 4;
        const std::uint32_t fatSectors = readU32(header + kFatSectorCount);
        // The table needs one entry per sector of the file, and no more than one sector's slack.
        if (fatSectors > m_sectorCount / perSector + 1)
            throwDamaged("its allocation table is larger than the file");
        std::vector<std::uint32_t> fatIds;
        for (std::uint32_t i = 0; i < std::min(fatSectors, kHeaderDifatEntries); ++i)
            fatIds.push_back(readU32(header + kHeaderDifat + 4 * i));
        std::uint32_t difat = readU32(header + kFirstDifatSector);
        for (std::uint32_t n = readU32(header + kDifatSectorCount); n > 0 && fatIds.size() < fatSectors; --n) {
            const std::uint8_t* data = sector(difat);
            if (!data)
                break;
            for (std::size_t i = 0; i + 1 < perSector && fatIds.size() < fatSectors; ++i)
                fatIds.push_back(readU32(data + 4 * i));
            difat = readU32(data + 4 * (perSector - 1));
        }
        m_fat.assign(fatIds.size() * perSector, kNoStream);
        for (std::size_t i = 0; i < fatIds.size(); ++i) {
            const std::uint8_t* data = sector(fatIds[i]);
            if (!data)
                continue;
            for (std::size_t k = 0; k < perSector; ++k)
                m_fat[i * perSector + k] = readU32(data + 4 * k);
        }
    }

    // The sectors of a chain as libgsf follows it: through the table, each sector once, even
    // through sectors past the end of the file, which it then fails to read.
    std::vector<std::uint32_t> chain(std::uint32_t start) const
    {
        std::vector<std::uint32_t> sectors;
        std::vector<bool> seen(m_fat.size());
        for (std::uint32_t id = start; id < m_fat.size() && !seen[id]; id = m_fat[id]) {
            seen[id] = true;
            sectors.push_back(id);
        }
        return sectors;
    }

    // Walks the tree as libgsf does: from the root through left and right siblings and the
    // children of storages, each entry once.
    void checkDirectory(const std::vector<std::uint32_t>& sectors) const
    {
        const std::size_t perSector = m_sectorSize / kEntrySize;
        const std::size_t entryCount = sectors.size() * perSector;
        const auto entry = [&](std::uint32_t index) -> const std::uint8_t* {
            const std::uint8_t* data = sector(sectors[index / perSector]);
            return data ? data + (index % perSector) * kEntrySize : nullptr;
        };
        const std::uint8_t* root = entryCount > 0 ? entry(0) : nullptr;
        if (!root)
            throwDamaged("its compound file has no directory");
        // libgsf loses entries beside the root, and the root has none.
        if (readU32(root + kLeftSibling) != kNoStream || readU32(root + kRightSibling) != kNoStream)
            throwDamaged("its compound file directory is malformed");

        std::vector<bool> seen(entryCount);
        std::vector<std::uint32_t> pending{0};
        std::size_t visited = 0;
        while (!pending.empty()) {
            const std::uint32_t index = pending.back();
            pending.pop_back();
            if (index >= entryCount || seen[index])
                continue;
            seen[index] = true;
            const std::uint8_t* data = entry(index);
            if (!data)
                continue;
            const std::uint8_t type = data[kEntryType];
            if (type != kStorage && type != kStream && type != kRoot)
                continue;
            if (++visited > kMaxDirectoryEntries)
                throwDamaged("its compound file directory has too many entries");
            pending.push_back(readU32(data + kLeftSibling));
            pending.push_back(readU32(data + kRightSibling));
            if (type != kStream || index == 0) // libgsf takes the first entry for the root whatever its type
                pending.push_back(readU32(data + kChild));
        }
    }

    std::span<const std::uint8_t> m_file;
    std::size_t m_sectorSize = 512;
    std::size_t m_sectorCount = 0;
    std::vector<std::uint32_t> m_fat;
};

} // namespace

void checkCompoundFileStructure(std::span<const std::uint8_t> file)
{
    Structure(file).check();
}

} // namespace sheets::xls
