#include "program_icon.h"

#include <QString>

QIcon ProgramIcon()
{
    // The same pictures that are installed for the desktop, at every size that is made.
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1x%1/example.tavrel.Vitacard.png").arg(size),
                     QSize(size, size));
    return icon;
}
