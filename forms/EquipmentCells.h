#pragma once

#include "platform/vcl/GridCells.h"
#include "platform/sysutils/LargePages.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The cells of the equipment grid, with an index from each row's equipment ID, in its CP932
// form, to the rows that hold it, so a lookup does not scan the table. The index is kept over
// stored rows: a sort moves no entry, and a load that fills the ID column row by row adds each
// ID as it is written.
class EquipmentCells : public TGridCells {
public:
    static constexpr int kIdColumn = 1;

    void SetCell(int col, int row, std::u16string_view text) override;
    void SetCellAnsi(int col, int row, std::string_view ansi) override;
    void SetRowCount(int rows) override;
    void SetColCount(int cols) override;
    void InsertRow(int row) override;
    void PermuteRows(int first, const std::vector<int>& order) override;

    // The first row from 1 on whose ID equals the key byte for byte; -1 when none does.
    int FirstRowOf(const std::string& key);

private:
    // An ID on its way into the index: its slot is fetched while the IDs after it are written.
    struct Pending {
        std::uint32_t stored;
        std::uint64_t hash;
    };
    static constexpr std::size_t kPendingIds = 16;

    template <typename Write>
    void writeId(int row, Write write, std::string_view asciiKey);
    void countIds();
    void rebuildIndex();
    void queueForIndex(std::uint32_t stored, std::string_view key);
    void addOldestPending();
    void flushPending();
    void addToIndex(Pending id);
    bool idEquals(std::uint32_t stored, std::string_view key) const;

    // Open addressing, at most two thirds full: per slot the stored row + 1 (0 when free) in the
    // low half and the key's hash in the high half, so a probe compares texts only on a likely match.
    std::vector<std::uint64_t, sysutils::LargePageAllocator<std::uint64_t>> m_slots;
    // Stored row -> the next stored row with the same ID, or -1; empty while no ID repeats.
    std::vector<std::int32_t, sysutils::LargePageAllocator<std::int32_t>> m_sameId;
    std::vector<std::int32_t, sysutils::LargePageAllocator<std::int32_t>> m_rowAt; // stored row -> grid row
    // IDs written but not yet in the slots, oldest at m_firstPending; they count only while the
    // index is valid, and every lookup adds them first.
    Pending m_pending[kPendingIds] = {};
    std::size_t m_firstPending = 0;
    std::size_t m_pendingCount = 0;
    std::size_t m_ids = 0; // rows whose ID is not empty
    bool m_indexValid = false;
};
