#pragma once

#include <QIcon>
#include <QPixmap>

// The program's 32 × 32, 16-colour picture: a laptop with a lending tag.
QPixmap programPicture();
QIcon programIcon();
