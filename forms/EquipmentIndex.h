#pragma once

#include "platform/sysutils/LargePages.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TGridCells;

// An index from the equipment IDs of the table's unit rows, in their CP932 form as the desks
// compare them, to the rows that hold them, so a lookup does not scan the table. Only a load
// writes IDs and only the sort moves them: the load builds the index once it has filled the
// table, and the sort renumbers it. The desks write the other columns, which it does not see.
class EquipmentIndex {
public:
    // Indexes rows 1 on of the equipment table's cells, which each lookup reads again. One that
    // throws leaves an index that may miss rows, until the next Build or Clear.
    void Build(const TGridCells& cells);
    // Forgets every row: no lookup finds one until the next Build.
    void Clear() noexcept;
    // Rows first + i now hold the units that stood at first + order[i], as TGridCells::PermuteRows
    // moves them.
    void Permute(int first, const std::vector<int>& order);
    // The first row from 1 on whose ID equals the key byte for byte; -1 when none does.
    int FirstRowOf(std::string_view key) const;

private:
    template <typename T>
    using Table = std::vector<T, sysutils::LargePageAllocator<T>>;

    void add(std::int32_t unit, std::uint64_t hash, std::string& key);
    bool idEquals(std::int32_t unit, std::string_view key) const;

    const TGridCells* m_cells = nullptr;
    // Units are numbered by the rows the load left them in; 0, the header row, is none.
    // Open addressing, at most two thirds full: per slot a unit (0 when free) in the low half and
    // its key's hash in the high half, so a probe compares texts only on a likely match.
    Table<std::uint64_t> m_slots;
    Table<std::int32_t> m_sameId; // unit -> the next unit with the same ID, or -1; empty while none repeats
    Table<std::int32_t> m_rowOf;  // unit -> the row it stands in now
};
