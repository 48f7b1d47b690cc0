#include "forms/ProgramIcon.h"

#include "forms/orvane-icon-16.xpm"
#include "forms/orvane-icon.xpm"

QImage programImage(int size)
{
    if (size == 16)
        return QImage(orvane_icon_16_xpm);
    const QImage picture(orvane_icon_xpm);
    // Whole multiples keep every pixel square and sharp; any other size is averaged down from
    // the sharp picture of the next multiple at twice its size or more.
    const int base = picture.width();
    if (size % base == 0)
        return picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const int sharp = (2 * size + base - 1) / base * base;
    return picture.scaled(sharp, sharp, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QPixmap programPicture()
{
    return QPixmap::fromImage(programImage(32));
}

QIcon programIcon()
{
    QIcon icon;
    for (const int size : kProgramIconSizes)
        icon.addPixmap(QPixmap::fromImage(programImage(size)));
    return icon;
}
