/*
 * Stores the grid's cells and finds the row of an equipment ID through a hash table over the IDs'
 * CP932 bytes. The table names stored rows, which sorting does not move, and m_rowAt turns them
 * into grid rows. Writes to the ID column extend the table where they can and otherwise mark it
 * invalid; FirstRowOf rebuilds it when needed. Changes that can move or drop rows must therefore
 * update m_rowAt or clear m_indexValid.
 */
#include "forms/EquipmentCells.h"

#include "platform/text/Cp932.h"

#include <algorithm>
#include <bit>
#include <functional>

namespace {

// A slot packs the upper half of the hash with the stored row plus 1 in the lower 32 bits. The
// plus 1 keeps stored row 0 apart from a free slot.
constexpr std::uint64_t kFreeSlot = 0;
constexpr std::uint64_t kRowBits = 0xFFFFFFFFu;

bool isAscii(std::u16string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

bool isAscii(std::string_view bytes)
{
    // Where char is signed, bytes from 0x80 up are negative and would pass the test without the
    // cast.
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The ID's CP932 form, as a desk compares it; ASCII needs no converter.
void keyOf(std::u16string_view id, std::string& key)
{
    if (isAscii(id))
        key.assign(id.begin(), id.end());
    else
        key = text::toAnsi(id);
}

} // namespace

// The write comes as a callable so that the cell can be examined before and after it. An empty
// asciiKey with a null pointer means the key must be made from the stored text.
template <typename Write>
void EquipmentCells::writeId(int row, Write write, std::string_view asciiKey)
{
    const std::uint32_t stored = StoredRow(row);
    const bool had = !StoredCell(kIdColumn, stored).empty();
    write();
    const std::u16string_view id = StoredCell(kIdColumn, stored);
    m_ids = m_ids - (had ? 1 : 0) + (id.empty() ? 0 : 1);
    // Even rewriting the same ID ends the index, since the old entry would remain beside the new
    // one.
    if (had) { // an entry cannot be taken out again
        m_indexValid = false;
        return;
    }
    if (id.empty())
        return;
    if (!m_indexValid) {
        if (m_ids != 1) // other IDs are not in it: the next lookup rebuilds it
            return;
        rebuildIndex(); // this ID alone, as a load's first row starts it
        return;
    }
    // Cleared during the insertion, so that an exception from the conversion or an allocation
    // leaves the index marked for rebuilding, not half changed.
    m_indexValid = false;
    if (asciiKey.data() != nullptr) {
        addToIndex(stored, asciiKey);
    } else {
        std::string key;
        keyOf(id, key);
        addToIndex(stored, key);
    }
    m_indexValid = true;
}

void EquipmentCells::SetCell(int col, int row, std::u16string_view text)
{
    if (col != kIdColumn) {
        TGridCells::SetCell(col, row, text);
        return;
    }
    writeId(row, [&] { TGridCells::SetCell(col, row, text); }, {});
}

void EquipmentCells::SetCellAnsi(int col, int row, std::string_view ansi)
{
    if (col != kIdColumn) {
        TGridCells::SetCellAnsi(col, row, ansi);
        return;
    }
    // An ASCII text is its own key; any other is keyed as the desks see it, after the round trip.
    writeId(row, [&] { TGridCells::SetCellAnsi(col, row, ansi); }, isAscii(ansi) ? ansi : std::string_view());
}

void EquipmentCells::SetRowCount(int rows)
{
    const int before = RowCount();
    TGridCells::SetRowCount(rows);
    // Dropped rows may have held IDs, so the count is taken afresh.
    if (RowCount() < before) {
        countIds();
        m_indexValid = false;
    } else if (m_indexValid) {
        // The same size rule as in rebuildIndex: a table of 256 slots serves up to 127 rows, and
        // the 128th forces a rebuild.
        if (2 * static_cast<std::size_t>(RowCount()) + 2 > m_slots.size()) {
            m_indexValid = false;
            return;
        }
        // New rows are stored after the old ones, in grid order, and hold no ID.
        m_rowAt.resize(static_cast<std::size_t>(RowCount()));
        for (int row = before; row < RowCount(); ++row)
            m_rowAt[row] = row;
        // Once in use, this list has one link for each stored row, with -1 for no further row.
        if (!m_sameId.empty())
            m_sameId.resize(m_rowAt.size(), -1);
    }
}

void EquipmentCells::SetColCount(int cols)
{
    const int before = ColCount();
    TGridCells::SetColCount(cols);
    if (ColCount() != before) {
        countIds();
        m_indexValid = false;
    }
}

void EquipmentCells::InsertRow(int row)
{
    TGridCells::InsertRow(row);
    // The rows below have new places, so m_rowAt no longer holds. The ID count is kept, which
    // relies on the new row being blank.
    m_indexValid = false;
}

void EquipmentCells::PermuteRows(int first, const std::vector<int>& order)
{
    TGridCells::PermuteRows(first, order);
    // The index names stored rows, which a permutation leaves alone: only their places change.
    if (m_indexValid)
        for (std::size_t i = 0; i < order.size(); ++i)
            m_rowAt[StoredRow(first + static_cast<int>(i))] = first + static_cast<int>(i);
}

// Row 0 counts too, in step with writeId, which counts a write to any row.
void EquipmentCells::countIds()
{
    m_ids = 0;
    if (ColCount() > kIdColumn)
        for (int row = 0; row < RowCount(); ++row)
            m_ids += Cell(kIdColumn, row).empty() ? 0 : 1;
}

// ASCII texts are compared unit by unit, which spares a conversion for each candidate.
bool EquipmentCells::idEquals(std::uint32_t stored, std::string_view key) const
{
    const std::u16string_view id = StoredCell(kIdColumn, stored);
    if (isAscii(id))
        return std::equal(id.begin(), id.end(), key.begin(), key.end(),
                          [](char16_t c, char k) { return c == static_cast<unsigned char>(k); });
    return text::toAnsi(id) == key;
}

// Probes from the hash's slot to the next free one. The search ends because at most half the slots
// are filled. The ID must not be empty, and its row must not be in the table yet.
void EquipmentCells::addToIndex(std::uint32_t stored, std::string_view key)
{
    const std::uint64_t hash = std::hash<std::string_view>{}(key);
    const std::uint64_t tag = hash & ~kRowBits;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint64_t entry = m_slots[slot];
        if (entry == kFreeSlot) {
            m_slots[slot] = tag | (stored + 1u);
            return;
        }
        const auto head = static_cast<std::uint32_t>((entry & kRowBits) - 1);
        // The tag rules out most other IDs cheaply; equal tags still need the texts compared.
        if ((entry & ~kRowBits) == tag && idEquals(head, key)) {
            if (m_sameId.empty())
                m_sameId.assign(m_rowAt.size(), -1);
            // Links the new row right behind the head, so the slot itself stays unchanged. Stored
            // rows 3, 7 and 9 with one ID end up as 3, 9, 7: the chain is in no useful order.
            m_sameId[stored] = m_sameId[head];
            m_sameId[head] = static_cast<std::int32_t>(stored);
            return;
        }
    }
}

void EquipmentCells::rebuildIndex()
{
    m_indexValid = false;
    const auto rows = static_cast<std::size_t>(RowCount());
    // A power of two lets a mask replace the remainder, and twice the rows plus 2 leaves free
    // slots: 100 rows ask for 202 and get 256.
    m_slots.assign(std::bit_ceil(2 * rows + 2), kFreeSlot);
    m_sameId.clear();
    m_rowAt.resize(rows);
    // Filled before any ID is added, because addToIndex sizes the chain list by it.
    for (int row = 0; row < RowCount(); ++row)
        m_rowAt[StoredRow(row)] = row;
    if (ColCount() > kIdColumn) {
        std::string key;
        for (std::uint32_t stored = 0; stored < rows; ++stored) {
            const std::u16string_view id = StoredCell(kIdColumn, stored);
            if (id.empty())
                continue;
            keyOf(id, key);
            addToIndex(stored, key);
        }
    }
    m_indexValid = true;
}

// Takes the ID in CP932 and gives the first grid row holding it, or -1. Row 0 is never the answer,
// even if its text matches.
int EquipmentCells::FirstRowOf(const std::string& key)
{
    if (ColCount() <= kIdColumn)
        return -1;
    if (key.empty()) { // empty IDs stay out of the index
        for (int row = 1; row < RowCount(); ++row)
            if (Cell(kIdColumn, row).empty())
                return row;
        return -1;
    }
    if (!m_indexValid)
        rebuildIndex();
    const std::uint64_t hash = std::hash<std::string_view>{}(key);
    const std::uint64_t tag = hash & ~kRowBits;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = hash & mask; m_slots[slot] != kFreeSlot; slot = (slot + 1) & mask) {
        const std::uint64_t entry = m_slots[slot];
        const auto head = static_cast<std::int32_t>((entry & kRowBits) - 1);
        // Another ID that landed in this run of slots; the search goes on to the next.
        if ((entry & ~kRowBits) != tag || !idEquals(static_cast<std::uint32_t>(head), key))
            continue;
        // The rows holding this ID, wherever a sort put them: the first from row 1 on wins.
        int first = -1;
        // The chain is walked to its end because a sort may have put any of its rows first.
        for (std::int32_t stored = head; stored >= 0; stored = m_sameId.empty() ? -1 : m_sameId[stored]) {
            const int row = m_rowAt[stored];
            if (row >= 1 && (first < 0 || row < first))
                first = row;
        }
        return first;
    }
    return -1;
}
