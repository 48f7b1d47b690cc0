#pragma once

#include "platform/sysutils/LargePages.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The cell storage of a string grid. Each column keeps its texts end to end in one buffer and
// a cell is a span of it, so a table of a million rows costs no allocation per cell. Rows are
// reached through an index, so inserting or reordering rows moves indexes, not texts.
class TGridCells {
public:
    // The units a cell keeps of a text; the rest is cut where the text enters. Far above what
    // reaches a grid: the register reader caps a text at 1 MiB, an edit field at 32,767 characters.
    static constexpr std::size_t kMaxTextUnits = std::size_t{1} << 20;

    int RowCount() const { return static_cast<int>(m_rowOf.size()); }
    int ColCount() const { return static_cast<int>(m_columns.size()); }
    // Valid until the cells next change.
    std::u16string_view Cell(int col, int row) const { return m_columns[col].text(m_rowOf[row]); }

    void SetCell(int col, int row, std::u16string_view text);
    // SetCell of the text converted from code page 932, written straight into the column.
    void SetCellAnsi(int col, int row, std::string_view ansi);
    // Growing adds empty cells; shrinking drops them.
    void SetRowCount(int rows);
    // Growing adds empty columns; shrinking drops them. The rows stay as they are.
    void SetColCount(int cols);
    // Inserts an empty row before `row`; the rows from there on move down by one.
    void InsertRow(int row);
    // Row first + i takes the row that stood at first + order[i].
    void PermuteRows(int first, const std::vector<int>& order);

private:
    // Spans reach only as far as the last stored row written, so a column that stays empty
    // below its header, as the status and student columns after a load, costs nothing per row.
    class Column {
    public:
        std::u16string_view text(std::uint32_t stored) const;
        void assign(std::uint32_t stored, std::u16string_view text, std::size_t storedRows);
        // Makes room for a text of `size` units in place of the old one and returns where to write it.
        char16_t* reserve(std::uint32_t stored, std::size_t size, std::size_t storedRows);
        // The column of just these stored rows, in this order, with no room left unused.
        Column taken(const std::vector<std::uint32_t>& stored) const;

    private:
        struct Span {
            std::uint64_t offset : 40;
            std::uint64_t size : 24; // kMaxTextUnits at most
        };
        // Leaves new units unset: every unit a span covers is written before it is read.
        template <typename T>
        struct UnsetOnGrowth : sysutils::LargePageAllocator<T> {
            template <typename U>
            struct rebind {
                using other = UnsetOnGrowth<U>;
            };
            UnsetOnGrowth() = default;
            template <typename U>
            UnsetOnGrowth(const UnsetOnGrowth<U>&) noexcept
            {
            }
            template <typename U>
            void construct(U* at) noexcept
            {
                ::new (static_cast<void*>(at)) U;
            }
        };
        void pack();
        void makeRoom(std::uint32_t stored, std::size_t used, std::size_t storedRows);

        std::vector<char16_t, UnsetOnGrowth<char16_t>> m_text;
        std::vector<Span, sysutils::LargePageAllocator<Span>> m_spans; // per stored row
        std::size_t m_unused = 0;  // units of m_text that no span covers any more
    };

    std::vector<Column> m_columns;
    std::vector<std::uint32_t, sysutils::LargePageAllocator<std::uint32_t>> m_rowOf; // grid row -> stored row
};
