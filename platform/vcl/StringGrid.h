#pragma once

#include "platform/vcl/Controls.h"
#include "platform/vcl/GridCells.h"

#include <QAbstractScrollArea>
#include <QPainter>

#include <functional>
#include <vector>

// What a cell-drawing handler draws with: the grid's painter, and a brush and font that the
// canvas keeps from one call, and one repaint, to the next.
class TCanvas {
public:
    QColor BrushColor;
    QFont Font;
    QColor FontColor;
    QPainter* Painter = nullptr; // valid only while the grid paints

    void FillRect(const QRect& rect);
};

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
using TShiftState = Qt::KeyboardModifiers;
struct TGridDrawState {
    bool fixed = false;
    bool selected = false;
    bool focused = false;
};

using TDrawCellEvent = std::function<void(QObject* sender, int col, int row, const QRect& rect, TGridDrawState state)>;
using TMouseEvent = std::function<void(QObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;

// A grid of texts addressed by column and row, with one fixed header row that stays in view.
// Cells are painted one by one, through OnDrawCell when it is set; grid lines are one pixel.
// Coordinates are those of the grid's client area (inside its border).
class TStringGrid : public QAbstractScrollArea {
public:
    TStringGrid(QWidget* parent, const QString& name);

    const TGridCells& Storage() const { return m_cells; }

    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);
    // SetCells of a code page 932 text, converted once on its way into the cells.
    void SetCellsAnsi(int col, int row, std::string_view ansi);
    int RowCount() const { return m_cells.RowCount(); }
    void SetRowCount(int rows);
    int ColCount() const { return m_cells.ColCount(); }
    void SetColCount(int cols);
    int ColWidths(int col) const { return m_colWidths[col]; }
    void SetColWidths(int col, int width);
    int DefaultRowHeight() const { return m_rowHeight; }
    void SetDefaultRowHeight(int height);
    void SetDefaultColWidth(int width);
    // Reorders rows first.. as PermuteRows of the storage does, and repaints.
    void PermuteRows(int first, const std::vector<int>& order);
    void InsertRow(int row);

    // The cell under a point; both -1 when the point lies in no cell. A point on a grid
    // line belongs to the cell to its left or above it.
    void MouseToCell(int x, int y, int& col, int& row) const;
    QRect CellRect(int col, int row) const;
    int TopRow() const { return m_topRow; }
    int Col() const { return m_col; }
    int Row() const { return m_row; }

    TCanvas* Canvas() { return &m_canvas; }
    TDrawCellEvent OnDrawCell;
    TMouseEvent OnMouseUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    static constexpr int kLineWidth = 1;
    static constexpr int kFixedRows = 1;

    int columnLeft(int col) const;
    int visibleRowCount() const;
    void updateScrollBars();
    void updateCell(int col, int row);
    void selectCell(int col, int row, bool extend);
    void drawCell(QPainter& painter, int col, int row);

    TGridCells m_cells;
    std::vector<int> m_colWidths;
    int m_defaultColWidth = 64;
    int m_rowHeight = 24;
    int m_topRow = kFixedRows; // the first scrolled row in view
    int m_col = 0;
    int m_row = kFixedRows;
    int m_anchorCol = 0;
    int m_anchorRow = kFixedRows;
    TCanvas m_canvas;
};
