// The grid's cell storage and the equipment index, against plain models of what they must hold.
#include "forms/EquipmentColumns.h"
#include "forms/EquipmentIndex.h"
#include "platform/text/Cp932.h"
#include "platform/vcl/GridCells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using Table = std::vector<std::vector<std::u16string>>; // [row][col]

void expectSame(const TGridCells& cells, const Table& model)
{
    ASSERT_EQ(cells.RowCount(), static_cast<int>(model.size()));
    for (int row = 0; row < cells.RowCount(); ++row) {
        ASSERT_EQ(cells.ColCount(), static_cast<int>(model[row].size()));
        for (int col = 0; col < cells.ColCount(); ++col)
            ASSERT_EQ(cells.Cell(col, row), model[row][col]) << "cell " << col << ", " << row;
    }
}

// The row the desks' scan from row 1 would find, or -1.
int scanFor(const TGridCells& cells, const std::string& key)
{
    for (int row = 1; row < cells.RowCount(); ++row)
        if (text::toAnsi(cells.Cell(equipment::kIdColumn, row)) == key)
            return row;
    return -1;
}

// "\x8B\x40" is 機 and "\x82\xA0" あ in CP932; "\x81\x60" and "\x87\x90" map to characters that
// come back as other bytes; "\xFF" is no character at all.
const std::string kAnsiTexts[] = {"", "PC-0000001", "A", "\x8B\x40-1", "\x82\xA0", "\x81\x60-2", "\x87\x90-3", "\xFF-4",
                                  "pc-0000001", "PC-0000001 "};

TEST(GridCells, AnsiWriteHoldsTheConvertedText)
{
    TGridCells cells;
    cells.SetColCount(2);
    cells.SetRowCount(static_cast<int>(std::size(kAnsiTexts)));
    for (int row = 0; row < cells.RowCount(); ++row)
        cells.SetCellAnsi(1, row, kAnsiTexts[row]);
    for (int row = 0; row < cells.RowCount(); ++row) {
        EXPECT_EQ(cells.Cell(1, row), text::fromAnsi(kAnsiTexts[row])) << row;
        EXPECT_TRUE(cells.Cell(0, row).empty());
    }
}

// Random edits, resizes, insertions and reorders, with texts long and short enough that
// columns overwrite in place, move texts and pack their buffers.
void keepsEveryCell(unsigned seed)
{
    std::mt19937 random(seed);
    TGridCells cells;
    Table model;
    const auto resizeModel = [&](int cols, int rows) {
        model.resize(static_cast<std::size_t>(rows));
        for (auto& row : model)
            row.resize(static_cast<std::size_t>(cols));
    };
    cells.SetColCount(3);
    cells.SetRowCount(40);
    resizeModel(3, 40);
    const auto someText = [&] {
        const std::size_t length = random() % 4 == 0 ? 0 : random() % 3 == 0 ? 3000 + random() % 3000 : random() % 12;
        std::u16string text(length, u'x');
        for (char16_t& c : text)
            c = static_cast<char16_t>(u'0' + random() % 40 + (random() % 7 == 0 ? 0x3000 : 0));
        return text;
    };
    for (int step = 0; step < 4000; ++step) {
        const int rows = cells.RowCount();
        const int cols = cells.ColCount();
        switch (random() % 40) {
        case 0: {
            const int newRows = static_cast<int>(random() % 80);
            cells.SetRowCount(newRows);
            resizeModel(cols, newRows);
            break;
        }
        case 1: {
            const int newCols = 1 + static_cast<int>(random() % 4);
            cells.SetColCount(newCols);
            resizeModel(newCols, rows);
            break;
        }
        case 2: {
            const int row = static_cast<int>(random() % (rows + 1));
            cells.InsertRow(row);
            model.insert(model.begin() + row, std::vector<std::u16string>(static_cast<std::size_t>(cols)));
            break;
        }
        case 3:
            if (rows > 1) {
                const int first = static_cast<int>(random() % rows);
                std::vector<int> order(static_cast<std::size_t>(rows - first));
                std::iota(order.begin(), order.end(), 0);
                std::shuffle(order.begin(), order.end(), random);
                cells.PermuteRows(first, order);
                const Table before = model;
                for (std::size_t i = 0; i < order.size(); ++i)
                    model[first + i] = before[first + order[i]];
            }
            break;
        default:
            if (rows > 0 && cols > 0) {
                const int row = static_cast<int>(random() % rows);
                const int col = static_cast<int>(random() % cols);
                model[row][col] = someText();
                cells.SetCell(col, row, model[row][col]);
            }
        }
        if (step % 50 == 0)
            expectSame(cells, model);
    }
    expectSame(cells, model);
}

TEST(GridCells, KeepsEveryCellThroughEditsResizesAndReorders)
{
    for (unsigned seed = 1; seed <= 3; ++seed)
        keepsEveryCell(seed);
}

// Texts are cut where they enter: the readers and the edit fields pass nothing this long, and a
// cell that kept it would outgrow what its span can say.
TEST(GridCells, CutsATextLongerThanTheCap)
{
    constexpr std::size_t cap = TGridCells::kMaxTextUnits;
    const std::u16string longText(std::size_t{1} << 24, u'L');
    const std::u16string pairAtTheCap = std::u16string(cap - 1, u'x') + u"\U0001F600";
    const std::string longAnsi(cap + 10, 'A');
    const std::string longKanji = [] {
        std::string kanji;
        for (std::size_t i = 0; i < cap; ++i)
            kanji += "\x8B\x40"; // 機
        return kanji;
    }();
    TGridCells cells;
    cells.SetColCount(1);
    cells.SetRowCount(6);
    cells.SetCell(0, 1, u"before");
    cells.SetCell(0, 2, longText);
    cells.SetCell(0, 3, pairAtTheCap);
    cells.SetCellAnsi(0, 4, longAnsi);
    cells.SetCellAnsi(0, 5, longKanji);
    cells.SetCell(0, 0, u"after");
    EXPECT_EQ(cells.Cell(0, 0), u"after");
    EXPECT_EQ(cells.Cell(0, 1), u"before");
    EXPECT_EQ(cells.Cell(0, 2), std::u16string(cap, u'L'));
    EXPECT_EQ(cells.Cell(0, 3), std::u16string(cap - 1, u'x')); // no half of a surrogate pair
    EXPECT_EQ(cells.Cell(0, 4), std::u16string(cap, u'A'));
    EXPECT_EQ(cells.Cell(0, 5), std::u16string(cap, u'\u6A5F'));
    cells.SetCell(0, 2, u"short again");
    EXPECT_EQ(cells.Cell(0, 2), u"short again");
    EXPECT_EQ(cells.Cell(0, 1), u"before");
}

// A column filled from the top takes room ahead from its first rows; texts that grow longer
// further down must still all fit.
TEST(GridCells, KeepsAFillWhoseTextsOutgrowItsFirstRows)
{
    TGridCells cells;
    cells.SetColCount(2);
    cells.SetRowCount(20000);
    Table model(static_cast<std::size_t>(cells.RowCount()), std::vector<std::u16string>(2));
    for (int row = 0; row < cells.RowCount(); ++row) {
        model[row][1] = u"PC-" + std::u16string(static_cast<std::size_t>(1 + row / 2000), u'0') + u"1";
        if (row % 3 == 0)
            cells.SetCellAnsi(1, row, text::toAnsi(model[row][1]));
        else
            cells.SetCell(1, row, model[row][1]);
    }
    cells.SetCell(0, 0, u"header");
    model[0][0] = u"header";
    expectSame(cells, model);
}

// As the form uses it: built after each load, renumbered by each sort, blind to the writes of
// the desks to the other columns.
TEST(EquipmentIndex, LookupAgreesWithAScanFromRowOne)
{
    std::mt19937 random(7);
    std::vector<std::string> keys(std::begin(kAnsiTexts), std::end(kAnsiTexts));
    keys.push_back(text::toAnsi(u"\u6A5F")); // 機 as a key of its own: the header below holds it too
    TGridCells cells;
    cells.SetColCount(3);
    EquipmentIndex index;
    for (const std::string& key : keys)
        ASSERT_EQ(index.FirstRowOf(key), -1) << "before a load";
    const auto load = [&] {
        // The ID column filled from row 0, IDs repeating, the header among them.
        cells.SetRowCount(1 + static_cast<int>(random() % 60));
        for (int row = 0; row < cells.RowCount(); ++row)
            cells.SetCellAnsi(1, row, row == 0 ? "\x8B\x40" : kAnsiTexts[random() % std::size(kAnsiTexts)]);
        index.Build(cells);
    };
    for (int round = 0; round < 20; ++round) {
        load();
        for (int step = 0; step < 60; ++step) {
            const int rows = cells.RowCount();
            switch (random() % 6) {
            case 0: { // the sort
                std::vector<int> order(static_cast<std::size_t>(rows - 1));
                std::iota(order.begin(), order.end(), 0);
                std::shuffle(order.begin(), order.end(), random);
                cells.PermuteRows(1, order);
                index.Permute(1, order);
                break;
            }
            case 1:
                load();
                break;
            case 2: // the desks write the other columns only
                cells.SetCell(random() % 2 == 0 ? 0 : 2, static_cast<int>(random() % rows), u"\u8CB8");
                break;
            default:
                break;
            }
            for (const std::string& key : keys)
                ASSERT_EQ(index.FirstRowOf(key), scanFor(cells, key)) << "round " << round << " step " << step;
        }
    }
    index.Clear();
    for (const std::string& key : keys)
        ASSERT_EQ(index.FirstRowOf(key), -1) << "after Clear";
}

} // namespace
