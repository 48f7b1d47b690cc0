#pragma once

#include <QColor>

#include <cstdint>

// Colours as the forms name them: 0x00BBGGRR for fixed colours, system colours by index.
using TColor = std::int32_t;

inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);
inline constexpr TColor clBtnHighlight = static_cast<TColor>(0xFF000014);
inline constexpr TColor clWindow = static_cast<TColor>(0xFF000005);
inline constexpr TColor clWindowText = static_cast<TColor>(0xFF000008);

namespace vcl {
// System colours come from the palette of the running style.
QColor toQColor(TColor color);
} // namespace vcl
