/*
 * Paints a scrolling grid of texts and handles its mouse and keyboard selection. The texts live in
 * m_cells; the grid itself keeps the column widths, the top row and the selection, which is the
 * rectangle between the anchor and the current cell. Rows scroll by whole rows, columns by pixels.
 * Setters that change the geometry call updateScrollBars, which derives m_topRow again, and
 * CellRect, MouseToCell and painting all rely on that value. Mouse and keys both change the
 * selection through selectCell.
 */
#include "platform/vcl/StringGrid.h"

#include "platform/vcl/Ansi.h"
#include "platform/vcl/Application.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>

#include <algorithm>

void TCanvas::FillRect(const QRect& rect)
{
    Painter->fillRect(rect, BrushColor);
}

TStringGrid::TStringGrid(QWidget* parent, const QString& name)
    : QAbstractScrollArea(parent)
{
    setObjectName(name);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(true);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, vcl::toQColor(clWindow));
    viewport()->setPalette(palette);
    m_canvas.BrushColor = vcl::toQColor(clWindow);
    m_canvas.FontColor = vcl::toQColor(clWindowText);
    m_canvas.Font = QFont();
    SetColCount(5);
    SetRowCount(5);
}

QString TStringGrid::Cells(int col, int row) const
{
    return vcl::fromUtf16(m_cells.Cell(col, row));
}

void TStringGrid::SetCells(int col, int row, const QString& text)
{
    m_cells.SetCell(col, row, vcl::utf16Of(text));
    updateCell(col, row);
}

void TStringGrid::SetCellsAnsi(int col, int row, std::string_view ansi)
{
    m_cells.SetCellAnsi(col, row, ansi);
    updateCell(col, row);
}

void TStringGrid::SetRowCount(int rows)
{
    m_cells.SetRowCount(rows);
    // With 5 rows the current row is held to 1..4. The inner max keeps the clamp's bounds in order
    // when there is no row below the header; m_row then stays 1.
    m_row = std::clamp(m_row, kFixedRows, std::max(kFixedRows, rows - 1));
    // The anchor may lie past the new last row, so the selection shrinks to the current cell.
    m_anchorRow = m_row;
    updateScrollBars();
    viewport()->update();
}

void TStringGrid::SetColCount(int cols)
{
    m_cells.SetColCount(cols);
    // Columns that remain keep their widths; added ones get the default.
    m_colWidths.resize(static_cast<std::size_t>(std::max(cols, 0)), m_defaultColWidth);
    m_col = std::clamp(m_col, 0, std::max(0, cols - 1));
    m_anchorCol = m_col;
    updateScrollBars();
    viewport()->update();
}

void TStringGrid::SetColWidths(int col, int width)
{
    m_colWidths[col] = width;
    updateScrollBars();
    viewport()->update();
}

void TStringGrid::SetDefaultRowHeight(int height)
{
    m_rowHeight = height;
    updateScrollBars();
    viewport()->update();
}

void TStringGrid::SetDefaultColWidth(int width)
{
    m_defaultColWidth = width;
    // Replaces widths set earlier through SetColWidths as well.
    std::fill(m_colWidths.begin(), m_colWidths.end(), width);
    updateScrollBars();
    viewport()->update();
}

void TStringGrid::PermuteRows(int first, const std::vector<int>& order)
{
    // The selection keeps its row numbers and does not follow the texts that move.
    m_cells.PermuteRows(first, order);
    viewport()->update();
}

void TStringGrid::InsertRow(int row)
{
    m_cells.InsertRow(row);
    updateScrollBars();
    viewport()->update();
}

int TStringGrid::columnLeft(int col) const
{
    // With columns 64 wide and the bar at 100, column 2 starts at -100 + 65 + 65 = 30.
    int x = -horizontalScrollBar()->value();
    for (int c = 0; c < col; ++c)
        x += m_colWidths[c] + kLineWidth;
    return x;
}

QRect TStringGrid::CellRect(int col, int row) const
{
    int top = 0;
    if (row >= kFixedRows) {
        // A row scrolled off above gets a null rectangle, as it would otherwise land on the
        // header; a row below the view still gets its place there.
        if (row < m_topRow)
            return {};
        // With rows 24 high and m_topRow 5, row 7 starts at 25 + 2 * 25 = 75.
        top = kFixedRows * (m_rowHeight + kLineWidth) + (row - m_topRow) * (m_rowHeight + kLineWidth);
    } else {
        top = row * (m_rowHeight + kLineWidth);
    }
    return {columnLeft(col), top, m_colWidths[col], m_rowHeight};
}

void TStringGrid::MouseToCell(int x, int y, int& col, int& row) const
{
    col = row = -1;
    const int pitch = m_rowHeight + kLineWidth;
    if (x < 0 || y < 0 || x >= viewport()->width() || y >= viewport()->height())
        return;
    int foundCol = -1;
    for (int c = 0, left = columnLeft(0); c < ColCount(); ++c) {
        // The closing <= takes in the grid line: a column 64 wide at 0 owns x 0 to 64, and the
        // next starts at 65.
        if (x >= left && x <= left + m_colWidths[c]) {
            foundCol = c;
            break;
        }
        left += m_colWidths[c] + kLineWidth;
    }
    // Row i of the view spans its cell and the line below it.
    const int visual = y / pitch;
    // The inverse of CellRect: with a pitch of 25 and m_topRow 5, y = 80 is view row 3, hence row
    // 5 + (3 - 1) = 7.
    const int foundRow = visual < kFixedRows ? visual : m_topRow + (visual - kFixedRows);
    if (foundCol < 0 || foundRow < 0 || foundRow >= RowCount())
        return;
    col = foundCol;
    row = foundRow;
}

int TStringGrid::visibleRowCount() const
{
    const int pitch = m_rowHeight + kLineWidth;
    // Counts whole rows below the header: a viewport 240 high with a pitch of 25 shows (240 - 25)
    // / 25 = 8. The minimum of 1 keeps the page keys moving in a tiny window.
    return std::max(1, (viewport()->height() - kFixedRows * pitch) / pitch);
}

void TStringGrid::updateScrollBars()
{
    const int scrolledRows = std::max(0, RowCount() - kFixedRows);
    const int page = visibleRowCount();
    // With 20 rows and 8 in view the range is 0..11, and at 11 the rows 12 to 19 are shown.
    verticalScrollBar()->setRange(0, std::max(0, scrolledRows - page));
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(1);
    int width = 0;
    for (int w : m_colWidths)
        width += w + kLineWidth;
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(m_defaultColWidth / 4 + 1);
    // Read after setRange, which may have pulled the value into a shorter range.
    m_topRow = kFixedRows + verticalScrollBar()->value();
}

void TStringGrid::updateCell(int col, int row)
{
    // The row at m_topRow + visibleRowCount() may show in part, so it still counts as in view.
    if (row >= kFixedRows && (row < m_topRow || row > m_topRow + visibleRowCount()))
        return;
    viewport()->update(CellRect(col, row));
}

void TStringGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void TStringGrid::scrollContentsBy(int, int)
{
    // The header stays put while the other rows move, so everything is painted afresh instead of
    // shifting pixels by the deltas.
    m_topRow = kFixedRows + verticalScrollBar()->value();
    viewport()->update();
}

void TStringGrid::drawCell(QPainter& painter, int col, int row)
{
    const QRect rect = CellRect(col, row);
    // The grid-line pen set by paintEvent must outlast the cell, so the changes made to the
    // painter here or in the handler are undone by restore().
    painter.save();
    painter.setClipRect(rect);
    if (OnDrawCell) {
        // The anchor may lie on either side of the current cell: anchor column 3 and current
        // column 1 select columns 1 to 3.
        const bool selected = col >= std::min(m_col, m_anchorCol) && col <= std::max(m_col, m_anchorCol) &&
                              row >= std::min(m_row, m_anchorRow) && row <= std::max(m_row, m_anchorRow);
        vcl::dispatchEvent(OnDrawCell, this, col, row, rect,
                   TGridDrawState{row < kFixedRows, selected, hasFocus() && col == m_col && row == m_row});
    } else {
        // Default drawing sets off the header row but not the selection or the focus.
        painter.fillRect(rect, row < kFixedRows ? vcl::toQColor(clBtnFace) : vcl::toQColor(clWindow));
        painter.setPen(vcl::toQColor(clWindowText));
        painter.drawText(rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         Cells(col, row));
    }
    painter.restore();
}

void TStringGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    m_canvas.Painter = &painter;
    const QRect dirty = event->rect();
    // Includes the row that may be cut off at the bottom edge.
    const int lastVisible = std::min(RowCount() - 1, m_topRow + visibleRowCount());
    std::vector<int> rows;
    for (int row = 0; row < std::min(kFixedRows, RowCount()); ++row)
        rows.push_back(row);
    for (int row = m_topRow; row <= lastVisible; ++row)
        rows.push_back(row);

    painter.setPen(palette().color(QPalette::Mid));
    for (int row : rows) {
        const QRect first = CellRect(0, row);
        // The line below the row belongs to it, so a row is skipped only when that line is outside
        // the dirty area too.
        if (first.top() > dirty.bottom() || first.bottom() + kLineWidth < dirty.top())
            continue;
        for (int col = 0; col < ColCount(); ++col) {
            const QRect rect = CellRect(col, row);
            if (rect.left() > dirty.right() || rect.right() + kLineWidth < dirty.left())
                continue;
            // QRect::right() is the last pixel inside: for a cell at 0 and 64 wide it is 63, so
            // the line falls on 64, between this cell and the next.
            painter.drawLine(rect.right() + 1, rect.top(), rect.right() + 1, rect.bottom() + 1);
            painter.drawLine(rect.left(), rect.bottom() + 1, rect.right() + 1, rect.bottom() + 1);
            drawCell(painter, col, row);
        }
    }
    m_canvas.Painter = nullptr;
}

void TStringGrid::selectCell(int col, int row, bool extend)
{
    // Ignores the -1 of a point outside the cells, the header row and steps past either end,
    // leaving the selection as it was. The column has no upper check here, so callers must cap it.
    if (col < 0 || row < kFixedRows || row >= RowCount())
        return;
    m_col = col;
    m_row = row;
    if (!extend) {
        m_anchorCol = col;
        m_anchorRow = row;
    }
    if (row < m_topRow)
        verticalScrollBar()->setValue(row - kFixedRows);
    else if (row >= m_topRow + visibleRowCount())
        verticalScrollBar()->setValue(row - kFixedRows - visibleRowCount() + 1);
    viewport()->update();
}

void TStringGrid::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton) {
        int col, row;
        MouseToCell(event->position().toPoint().x(), event->position().toPoint().y(), col, row);
        selectCell(col, row, false);
    }
}

void TStringGrid::mouseMoveEvent(QMouseEvent* event)
{
    // A move event carries no button of its own, so the held ones are tested. The anchor stays
    // where the press put it.
    if (event->buttons() & Qt::LeftButton) {
        int col, row;
        MouseToCell(event->position().toPoint().x(), event->position().toPoint().y(), col, row);
        selectCell(col, row, true);
    }
}

void TStringGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (!OnMouseUp)
        return;
    TMouseButton button = TMouseButton::mbLeft;
    if (event->button() == Qt::RightButton)
        button = TMouseButton::mbRight;
    else if (event->button() == Qt::MiddleButton)
        button = TMouseButton::mbMiddle;
    else if (event->button() != Qt::LeftButton)
        return;
    // Viewport coordinates, so a handler can pass them straight to MouseToCell.
    const QPoint point = event->position().toPoint();
    vcl::dispatchEvent(OnMouseUp, this, button, event->modifiers(), point.x(), point.y());
}

void TStringGrid::keyPressEvent(QKeyEvent* event)
{
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Up: selectCell(m_col, m_row - 1, extend); break;
    case Qt::Key_Down: selectCell(m_col, m_row + 1, extend); break;
    case Qt::Key_Left: selectCell(m_col - 1, m_row, extend); break;
    case Qt::Key_Right: selectCell(std::min(m_col + 1, ColCount() - 1), m_row, extend); break;
    // Capped because selectCell ignores a row out of range: from row 3 with 8 in view the target
    // would be -5, and the key would do nothing.
    case Qt::Key_PageUp: selectCell(m_col, std::max(kFixedRows, m_row - visibleRowCount()), extend); break;
    case Qt::Key_PageDown: selectCell(m_col, std::min(RowCount() - 1, m_row + visibleRowCount()), extend); break;
    case Qt::Key_Home: selectCell(m_col, kFixedRows, extend); break;
    case Qt::Key_End: selectCell(m_col, RowCount() - 1, extend); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}
