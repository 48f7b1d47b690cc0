#pragma once

#include "platform/sheets/xlsx/CellSink.h"

#include <string>
#include <vector>

namespace sheets::xlsx {

// Keeps the cells of one chunk of the part, to be put into the sheet in the part's order.
class CellBatch final : public CellSink {
public:
    // Puts the cells kept into sink, checking its room before each cell with a value.
    void replay(CellSink& sink) const;
    // Empties the batch and keeps its memory.
    void clear();

    // A chunk holds far fewer cells than a sheet may: the sheet checks them as they are put.
    void checkRoom() override {}
    void reserve(std::size_t cells) override;
    void markRowFormatted(std::uint32_t row) override;
    void markUsed(CellPosition cell) override;
    void setNumber(CellPosition cell, double value, bool isDate) override;
    void setSharedString(CellPosition cell, std::uint32_t index) override;
    void setCellText(CellPosition cell, std::string_view utf8) override;
    void setBool(CellPosition cell, bool value) override;
    void setError(CellPosition cell, std::uint8_t code) override;

private:
    enum class Op : std::uint8_t { Reserve, RowFormatted, Used, Number, SharedString, Text, Bool, Error };
    struct Entry {
        CellPosition cell;
        Op op;
        std::uint8_t small; // the date flag, the boolean or the error code
        union {
            double number;
            std::uint32_t index;
            std::size_t count;
            struct {
                std::uint32_t offset, size; // in m_texts
            } text;
        };
    };

    Entry& add(Op op, CellPosition cell, std::uint8_t small = 0);

    std::vector<Entry> m_entries;
    std::string m_texts;
};

} // namespace sheets::xlsx
