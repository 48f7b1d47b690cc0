#include "platform/vcl/GridCells.h"

#include "platform/text/Cp932.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// Texts a column may leave behind before it packs its buffer: lends and returns overwrite a
// few units at a time, so a pack comes rarely and costs little next to the edits before it.
constexpr std::size_t kUnusedBeforePacking = std::size_t{1} << 20;

bool isAscii(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

std::size_t TGridCells::Column::sizeOf(Span span) const
{
    if (span.size < kLongSize)
        return span.size;
    std::uint64_t size = 0;
    std::memcpy(&size, m_text.data() + span.offset, sizeof size);
    return size;
}

std::u16string_view TGridCells::Column::text(std::uint32_t stored) const
{
    if (stored >= m_spans.size() || m_spans[stored].size == 0)
        return {};
    const Span span = m_spans[stored];
    const std::size_t size = sizeOf(span);
    return {m_text.data() + span.offset + (footprint(size) - size), size};
}

void TGridCells::Column::pack()
{
    std::vector<std::uint32_t> all(m_spans.size());
    std::iota(all.begin(), all.end(), 0u);
    *this = taken(all);
}

char16_t* TGridCells::Column::reserve(std::uint32_t stored, std::size_t size, std::size_t storedRows)
{
    const std::size_t oldSize = stored < m_spans.size() ? sizeOf(m_spans[stored]) : 0;
    if (size <= oldSize && oldSize < kLongSize) { // overwrite in place, or empty an empty cell
        if (size == oldSize)
            return m_text.data() + (oldSize == 0 ? 0 : m_spans[stored].offset);
        m_unused += oldSize - size;
        m_spans[stored].size = size;
        return m_text.data() + m_spans[stored].offset;
    }
    if (m_unused > std::max(m_text.size() - m_unused, kUnusedBeforePacking))
        pack();
    if (stored >= m_spans.size()) // geometric, yet never beyond the rows there are
        m_spans.reserve(std::min(std::max<std::size_t>(stored + 1, 2 * m_spans.capacity()), storedRows));
    const std::size_t offset = m_text.size();
    const std::size_t used = footprint(size);
    if (offset + used > m_text.capacity()) // by halves, not doubling: less held twice while it moves
        m_text.reserve(std::max(offset + used, m_text.capacity() + m_text.capacity() / 2));
    if (stored >= m_spans.size())
        m_spans.resize(stored + 1);
    m_text.resize(offset + used);
    if (size >= kLongSize) {
        const std::uint64_t longSize = size;
        std::memcpy(m_text.data() + offset, &longSize, sizeof longSize);
    }
    Span& span = m_spans[stored];
    m_unused += footprint(oldSize);
    span.offset = offset;
    span.size = std::min<std::uint64_t>(size, kLongSize);
    return m_text.data() + offset + (used - size);
}

void TGridCells::Column::assign(std::uint32_t stored, std::u16string_view text, std::size_t storedRows)
{
    std::copy(text.begin(), text.end(), reserve(stored, text.size(), storedRows));
}

TGridCells::Column TGridCells::Column::taken(const std::vector<std::uint32_t>& stored) const
{
    Column packed;
    // Up to the last row that holds a text.
    std::size_t rows = stored.size();
    while (rows > 0 && text(stored[rows - 1]).empty())
        --rows;
    packed.m_spans.resize(rows);
    std::size_t units = 0;
    for (std::size_t i = 0; i < rows; ++i)
        units += text(stored[i]).empty() ? 0 : footprint(sizeOf(m_spans[stored[i]]));
    packed.m_text.resize(units);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < rows; ++i) {
        if (text(stored[i]).empty())
            continue;
        const Span span = m_spans[stored[i]];
        const std::size_t used = footprint(sizeOf(span));
        std::copy_n(m_text.data() + span.offset, used, packed.m_text.data() + offset);
        packed.m_spans[i].offset = offset;
        packed.m_spans[i].size = span.size;
        offset += used;
    }
    return packed;
}

void TGridCells::SetCell(int col, int row, std::u16string_view text)
{
    m_columns[col].assign(m_rowOf[row], text, m_rowOf.size());
}

void TGridCells::SetCellAnsi(int col, int row, std::string_view ansi)
{
    if (!isAscii(ansi)) {
        m_columns[col].assign(m_rowOf[row], text::fromAnsi(ansi), m_rowOf.size());
        return;
    }
    // ASCII is its own UTF-16: widen each byte where the text goes.
    std::copy(ansi.begin(), ansi.end(), m_columns[col].reserve(m_rowOf[row], ansi.size(), m_rowOf.size()));
}

void TGridCells::SetRowCount(int rows)
{
    rows = std::max(rows, 0);
    if (rows < RowCount()) {
        // Keep the remaining rows in grid order and let the dropped texts go.
        const std::vector<std::uint32_t> kept(m_rowOf.begin(), m_rowOf.begin() + rows);
        std::vector<Column> columns;
        columns.reserve(m_columns.size());
        for (const Column& column : m_columns)
            columns.push_back(column.taken(kept));
        m_columns = std::move(columns);
        m_rowOf.resize(kept.size());
        std::iota(m_rowOf.begin(), m_rowOf.end(), 0u);
        return;
    }
    m_rowOf.reserve(static_cast<std::size_t>(rows));
    while (RowCount() < rows)
        m_rowOf.push_back(static_cast<std::uint32_t>(m_rowOf.size()));
}

void TGridCells::SetColCount(int cols)
{
    m_columns.resize(static_cast<std::size_t>(std::max(cols, 0)));
}

void TGridCells::InsertRow(int row)
{
    m_rowOf.insert(m_rowOf.begin() + row, static_cast<std::uint32_t>(m_rowOf.size()));
}

void TGridCells::PermuteRows(int first, const std::vector<int>& order)
{
    std::vector<std::uint32_t> moved(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        moved[i] = m_rowOf[first + order[i]];
    std::copy(moved.begin(), moved.end(), m_rowOf.begin() + first);
}
