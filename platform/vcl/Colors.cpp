/*
 * Turns a TColor into a QColor, telling system colours from fixed ones by a top byte of 0xFF.
 * System colours are looked up at each call, so a QColor kept by a caller does not follow a later
 * palette change.
 */
#include "platform/vcl/Colors.h"

#include <QApplication>
#include <QPalette>

namespace vcl {

QColor toQColor(TColor color)
{
    const auto value = static_cast<std::uint32_t>(color);
    if ((value & 0xFF000000u) == 0xFF000000u) {
        const QPalette palette = QApplication::palette();
        switch (color) {
        case clBtnFace: return palette.color(QPalette::Button);
        case clBtnHighlight: return palette.color(QPalette::Light);
        case clWindow: return palette.color(QPalette::Base);
        case clWindowText: return palette.color(QPalette::Text);
        default: return palette.color(QPalette::Window);
        }
    }
    // Red is the low byte: clRed, 0x0000FF, gives QColor(255, 0, 0).
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

} // namespace vcl
