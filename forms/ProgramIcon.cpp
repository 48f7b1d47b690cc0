#include "forms/ProgramIcon.h"

#include "forms/orvane-icon.xpm"

QPixmap programPicture()
{
    return QPixmap(orvane_icon_xpm);
}

QIcon programIcon()
{
    return QIcon(programPicture());
}
