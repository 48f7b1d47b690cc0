#include "platform/vcl/GridCells.h"

#include "platform/text/Cp932.h"

#include <algorithm>
#include <numeric>

static_assert(TGridCells::kMaxTextUnits < (std::size_t{1} << 24), "a span's size holds a whole cell");

namespace {

// Texts a column may leave behind before it packs its buffer: lends and returns overwrite a
// few units at a time, so a pack comes rarely and costs little next to the edits before it.
constexpr std::size_t kUnusedBeforePacking = std::size_t{1} << 20;

// Rows a column is filled with from the top before it foretells its size from them.
constexpr std::size_t kRowsBeforeForecast = 1024;

bool isAscii(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The text as a cell keeps it: cut at the cap, and before a surrogate pair the cut would split.
std::u16string_view capped(std::u16string_view text)
{
    if (text.size() <= TGridCells::kMaxTextUnits)
        return text;
    const char16_t last = text[TGridCells::kMaxTextUnits - 1];
    const bool splitsPair = last >= 0xD800 && last < 0xDC00;
    return text.substr(0, TGridCells::kMaxTextUnits - (splitsPair ? 1 : 0));
}

} // namespace

std::u16string_view TGridCells::Column::text(std::uint32_t stored) const
{
    if (stored >= m_spans.size() || m_spans[stored].size == 0)
        return {};
    const Span span = m_spans[stored];
    return {m_text.data() + span.offset, span.size};
}

void TGridCells::Column::pack()
{
    std::vector<std::uint32_t> all(m_spans.size());
    std::iota(all.begin(), all.end(), 0u);
    *this = taken(all);
}

void TGridCells::Column::makeRoom(std::uint32_t stored, std::size_t used, std::size_t storedRows)
{
    // A column written row after row from the top, as a load fills one, goes on so to its last
    // row: once its first rows show what a row takes, it makes room for all of them at once.
    const bool filling = stored == m_spans.size() && stored >= kRowsBeforeForecast;
    // Spans: geometric, and short of the rows there are when they are known ahead; a table that
    // grows a row at a time, as the history does, still grows by an eighth at least.
    if (stored >= m_spans.capacity()) {
        const std::size_t capacity = m_spans.capacity();
        const std::size_t ahead = filling ? storedRows : std::min(2 * capacity, storedRows);
        m_spans.reserve(std::max({std::size_t{stored} + 1, ahead, capacity + capacity / 8}));
    }
    const std::size_t needed = m_text.size() + used;
    if (needed <= m_text.capacity())
        return;
    // Texts: by halves, not doubling, so less is held twice while they move; a fill, as much
    // again per row to come as so far, with an eighth to spare.
    const std::size_t capacity = m_text.capacity();
    const std::size_t perRow = (needed + stored) / (std::size_t{stored} + 1);
    const std::size_t forecast = filling ? perRow * storedRows / 8 * 9 : 0;
    m_text.reserve(std::max({needed, capacity + capacity / 2, forecast}));
}

char16_t* TGridCells::Column::reserve(std::uint32_t stored, std::size_t size, std::size_t storedRows)
{
    const std::size_t oldSize = stored < m_spans.size() ? m_spans[stored].size : 0;
    if (size <= oldSize) { // overwrite in place, or empty an empty cell
        if (size == oldSize)
            return m_text.data() + (oldSize == 0 ? 0 : m_spans[stored].offset);
        m_unused += oldSize - size;
        m_spans[stored].size = size;
        return m_text.data() + m_spans[stored].offset;
    }
    if (m_unused > std::max(m_text.size() - m_unused, kUnusedBeforePacking))
        pack();
    const std::size_t offset = m_text.size();
    makeRoom(stored, size, storedRows);
    if (stored >= m_spans.size())
        m_spans.resize(stored + 1);
    m_text.resize(offset + size);
    Span& span = m_spans[stored];
    m_unused += oldSize;
    span.offset = offset;
    span.size = size;
    return m_text.data() + offset;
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
        units += text(stored[i]).size();
    packed.m_text.resize(units);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < rows; ++i) {
        if (text(stored[i]).empty())
            continue;
        const Span span = m_spans[stored[i]];
        std::copy_n(m_text.data() + span.offset, span.size, packed.m_text.data() + offset);
        packed.m_spans[i].offset = offset;
        packed.m_spans[i].size = span.size;
        offset += span.size;
    }
    return packed;
}

void TGridCells::SetCell(int col, int row, std::u16string_view text)
{
    m_columns[col].assign(m_rowOf[row], capped(text), m_rowOf.size());
}

void TGridCells::SetCellAnsi(int col, int row, std::string_view ansi)
{
    if (!isAscii(ansi)) {
        SetCell(col, row, text::fromAnsi(ansi));
        return;
    }
    // ASCII is its own UTF-16: widen each byte where the text goes.
    ansi = ansi.substr(0, kMaxTextUnits);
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
