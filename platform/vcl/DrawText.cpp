/*
 * Converts the ANSI text, turns the format bits into Qt alignment flags and draws with the
 * canvas's settings, leaving the painter's state as it was.
 */
#include "platform/vcl/DrawText.h"

#include "platform/vcl/Ansi.h"

void DrawTextA(TCanvas& canvas, std::string_view ansiText, const QRect& rect, unsigned format)
{
    QPainter& painter = *canvas.Painter;
    QString text = vcl::fromAnsi(ansiText);
    Qt::Alignment alignment = (format & DT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
    alignment |= (format & DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop;
    int flags = static_cast<int>(alignment);
    if (format & DT_SINGLELINE)
        flags |= Qt::TextSingleLine;
    painter.save();
    // Intersecting keeps a clip already set on the painter in force.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setFont(canvas.Font);
    painter.setPen(canvas.FontColor);
    painter.setBackground(canvas.BrushColor);
    // Fills behind the text only, not the whole rectangle.
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.drawText(rect, flags, text);
    painter.restore();
}
