#include "program_identity.h"

#include "version.h"

#include <QGuiApplication>

void SetProgramIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral(VITACARD_ORGANISATION));
    QCoreApplication::setOrganizationDomain(QStringLiteral(VITACARD_DOMAIN));
    QCoreApplication::setApplicationName(QStringLiteral(VITACARD_PRODUCT));
    QCoreApplication::setApplicationVersion(QStringLiteral(VITACARD_VERSION));
    // Ties the windows to the installed desktop entry (its icon and name in the task bar).
    QGuiApplication::setDesktopFileName(QStringLiteral(VITACARD_DESKTOP_ID));
}

QString ProgramWebAddress()
{
    return QStringLiteral("www.") + QCoreApplication::organizationDomain();
}
