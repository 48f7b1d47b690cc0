// Writes the program icon as the hicolor theme wants it: DIR/<n>x<n>/apps/orvane.png.
#include "forms/ProgramIcon.h"

#include <QDir>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    for (const int size : kProgramIconSizes) {
        // The one size fills both %2 places: DIR out with size 48 gives out/48x48/apps.
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
        const QString file = folder + QStringLiteral("/orvane.png");
        // mkpath also succeeds on a folder that exists, so a second run works. The first failure
        // ends the run, leaving the sizes already written.
        if (!QDir().mkpath(folder) || !programImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(file));
            return 1;
        }
    }
    return 0;
}
