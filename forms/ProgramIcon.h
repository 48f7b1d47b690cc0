#pragma once

#include <array>

#include <QIcon>
#include <QImage>
#include <QPixmap>

// The program's picture, a laptop with a lending tag: drawn at 32 × 32 in 16 colours, and once
// more at 16 × 16 where halving the big one would lose its lines.
inline constexpr std::array<int, 6> kProgramIconSizes{16, 32, 48, 64, 128, 256};

// The picture at `size` pixels square, the same for the window and the installed theme icons.
QImage programImage(int size);
QPixmap programPicture();
QIcon programIcon();
