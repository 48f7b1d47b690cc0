#pragma once

#include "platform/vcl/StringGrid.h"

#include <string_view>

// Text output into a rectangle of a canvas, in the canvas font and colour over the brush
// colour, clipped to the rectangle.
inline constexpr unsigned DT_CENTER = 0x01;
inline constexpr unsigned DT_VCENTER = 0x04;
inline constexpr unsigned DT_SINGLELINE = 0x20;
// "&" is drawn as it is. Text is never taken apart for accelerator prefixes: this program
// draws cell contents, and an ID "A&B" must read A&B.
inline constexpr unsigned DT_NOPREFIX = 0x800;

void DrawTextA(TCanvas& canvas, std::string_view ansiText, const QRect& rect, unsigned format);
