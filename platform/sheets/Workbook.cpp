/*
 * Keeps a sheet's cells in one vector ordered by row, then column, and the texts they refer to in
 * a pool addressed by index. The setters pass a StoredCell to store, which appends cells that come
 * in order at once and leaves others in an unsorted tail for mergeUnsorted to fold in. finish has
 * to run after the last setter, because cell does a binary search over the whole vector. A text
 * cell carries only an index, so reading it needs the pool that index belongs to.
 */
#include "platform/sheets/Workbook.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace sheets {

std::uint32_t StringPool::add(std::u16string_view text)
{
    // The pool never holds more characters than 32 bits can count, so this subtraction cannot wrap
    // and each end offset fits its type.
    if (text.size() > std::numeric_limits<std::uint32_t>::max() - m_chars.size())
        throw std::length_error("The texts exceed the string pool.");
    m_chars.insert(m_chars.end(), text.begin(), text.end());
    // The offsets start as a single 0 and gain the end of each string: adding "ab" and "cde" makes
    // them 0, 2, 5, so string 1 is the 3 characters from 2.
    m_offsets.push_back(static_cast<std::uint32_t>(m_chars.size()));
    return size() - 1;
}

std::u16string_view StringPool::at(std::uint32_t index) const
{
    if (index >= size())
        return {};
    // The view points into m_chars, so a later add that reallocates the buffer leaves it dangling.
    return {m_chars.data() + m_offsets[index], m_offsets[index + 1] - m_offsets[index]};
}

void StringPool::reserve(std::size_t strings, std::size_t characters)
{
    m_offsets.reserve(strings + 1);
    m_chars.reserve(characters);
}

void StringPool::truncate(std::uint32_t count)
{
    if (count >= size())
        return;
    // This offset is where the first dropped string starts, and it stays behind as the end of the
    // last one kept.
    m_chars.resize(m_offsets[count]);
    m_offsets.resize(std::size_t{count} + 1);
}

namespace {

template<class Cell>
bool before(const Cell& a, const Cell& b)
{
    return a.row != b.row ? a.row < b.row : a.column < b.column;
}

template<class Cell>
bool samePlace(const Cell& a, const Cell& b)
{
    return a.row == b.row && a.column == b.column;
}

// Below this many, cells out of order wait unmerged.
constexpr std::size_t kMinUnsortedCells = 4096;

} // namespace

void Sheet::store(const StoredCell& cell)
{
    markUsed(cell.row, cell.column);
    // The shortcuts hold only while there is no unsorted tail: then back() is the highest position
    // of all. Once a tail exists, even a cell beyond all others joins it.
    if (m_sortedEnd == m_cells.size()) {
        if (m_cells.empty() || before(m_cells.back(), cell)) {
            m_cells.push_back(cell);
            ++m_sortedEnd;
            return;
        }
        if (samePlace(m_cells.back(), cell)) {
            m_cells.back() = cell;
            return;
        }
    }
    const auto sortedEnd = m_cells.begin() + static_cast<std::ptrdiff_t>(m_sortedEnd);
    const auto found = std::lower_bound(m_cells.begin(), sortedEnd, cell, before<StoredCell>);
    // Only the sorted part is searched, so two values for one cell can both wait in the tail until
    // mergeUnsorted drops the earlier.
    if (found != sortedEnd && samePlace(*found, cell)) {
        *found = cell;
        return;
    }
    m_cells.push_back(cell);
    // Letting the tail grow as long as the sorted part keeps the merges few: 100 sorted cells wait
    // for 4096 in the tail, 10,000 sorted cells wait for 10,000.
    if (m_cells.size() - m_sortedEnd >= std::max(kMinUnsortedCells, m_sortedEnd))
        mergeUnsorted();
}

void Sheet::mergeUnsorted()
{
    if (m_sortedEnd == m_cells.size())
        return;
    const auto sortedEnd = m_cells.begin() + static_cast<std::ptrdiff_t>(m_sortedEnd);
    // Stable, so that of two values for one cell the later stays last, and is the one kept.
    std::stable_sort(sortedEnd, m_cells.end(), before<StoredCell>);
    // Walking backwards makes unique keep the last of equal cells and pack the survivors at the
    // end of the vector. The leftovers lie in front of them, from sortedEnd to keepLast.base().
    // The erase invalidates sortedEnd, so the merge computes its boundary afresh.
    const auto keepLast = std::unique(m_cells.rbegin(), std::make_reverse_iterator(sortedEnd), samePlace<StoredCell>);
    m_cells.erase(sortedEnd, keepLast.base());
    // None of these is in the sorted part: a cell found there was replaced in place.
    std::inplace_merge(m_cells.begin(), m_cells.begin() + static_cast<std::ptrdiff_t>(m_sortedEnd), m_cells.end(),
                       before<StoredCell>);
    m_sortedEnd = m_cells.size();
}

void Sheet::setNumber(std::uint32_t row, std::uint32_t column, double value, bool isDate)
{
    // Columns up to kMaxColumns, 16384, fit the 16 bits stored here; callers must stay in that
    // range.
    StoredCell cell{row, static_cast<std::uint16_t>(column), isDate ? CellKind::Date : CellKind::Number, 0, {}};
    cell.number = value;
    store(cell);
}

void Sheet::setText(std::uint32_t row, std::uint32_t column, std::uint32_t stringIndex)
{
    StoredCell cell{row, static_cast<std::uint16_t>(column), CellKind::Text, 0, {}};
    cell.string = stringIndex;
    store(cell);
}

void Sheet::setBool(std::uint32_t row, std::uint32_t column, bool value)
{
    store(StoredCell{row, static_cast<std::uint16_t>(column), CellKind::Bool, static_cast<std::uint8_t>(value), {}});
}

void Sheet::setError(std::uint32_t row, std::uint32_t column, std::uint8_t code)
{
    store(StoredCell{row, static_cast<std::uint16_t>(column), CellKind::Error, code, {}});
}

void Sheet::markUsed(std::uint32_t row, std::uint32_t column)
{
    if (!m_any) {
        m_used = CellRange{row, column, row, column};
        m_any = true;
        return;
    }
    m_used.firstRow = std::min(m_used.firstRow, row);
    m_used.lastRow = std::max(m_used.lastRow, row);
    m_used.firstColumn = std::min(m_used.firstColumn, column);
    m_used.lastColumn = std::max(m_used.lastColumn, column);
}

void Sheet::markRowFormatted(std::uint32_t row)
{
    m_firstFormattedRow = m_anyFormattedRow ? std::min(m_firstFormattedRow, row) : row;
    m_lastFormattedRow = m_anyFormattedRow ? std::max(m_lastFormattedRow, row) : row;
    m_anyFormattedRow = true;
}

void Sheet::finish()
{
    mergeUnsorted();
}

CellRange Sheet::usedRange() const
{
    if (!m_any)
        return {};
    CellRange used = m_used;
    if (m_anyFormattedRow) {
        used.firstRow = std::min(used.firstRow, m_firstFormattedRow);
        used.lastRow = std::max(used.lastRow, m_lastFormattedRow);
    }
    return used;
}

CellValue Sheet::cell(std::uint32_t row, std::uint32_t column, const StringPool& strings) const
{
    const auto matches = [&](std::size_t i) { return m_cells[i].row == row && m_cells[i].column == column; };
    std::size_t index = m_cells.size();
    // A remembered index is checked against the wanted position before use, so one made stale by a
    // merge costs only a search. The entry after it is the next filled cell of the row, or the
    // first of a later row.
    if (m_hint < m_cells.size() && matches(m_hint)) {
        index = m_hint;
    } else if (m_hint + 1 < m_cells.size() && matches(m_hint + 1)) {
        index = m_hint + 1;
    } else {
        const auto it = std::lower_bound(m_cells.begin(), m_cells.end(), std::pair(row, column),
                                         [](const StoredCell& c, const std::pair<std::uint32_t, std::uint32_t>& key) {
                                             return c.row != key.first ? c.row < key.first : c.column < key.second;
                                         });
        if (it != m_cells.end() && it->row == row && it->column == column)
            index = static_cast<std::size_t>(it - m_cells.begin());
    }
    // A miss returns a value of kind Empty and leaves m_hint where it was, so a gap does not lose
    // the reader's place.
    if (index == m_cells.size())
        return {};
    m_hint = index;
    const StoredCell& stored = m_cells[index];
    CellValue value;
    value.kind = stored.kind;
    switch (stored.kind) {
    case CellKind::Number:
    case CellKind::Date: value.number = stored.number; break;
    case CellKind::Text: value.text = strings.at(stored.string); break;
    case CellKind::Bool: value.boolean = stored.small != 0; break;
    case CellKind::Error: value.error = stored.small; break;
    case CellKind::Empty: break;
    }
    return value;
}

} // namespace sheets
