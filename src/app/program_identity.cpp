/*
 * Puts the build's version macros into Qt's application metadata and answers the two information
 * options. ProgramWebAddress reads that metadata back, so SetProgramIdentity must have run before
 * it. AnswerInformationRequest needs only the macros and stdio, which lets main call it before
 * anything else is set up.
 */
#include "program_identity.h"

#include "version.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstring>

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

std::optional<int> AnswerInformationRequest(int argc, char* argv[])
{
    // Starts at 1 to skip the program's name. The first known option wins: "--help --version"
    // prints only the help, and "x -V" still prints the version.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-V") == 0) {
            std::fputs("vitacard-app " VITACARD_VERSION "\n", stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs("Usage: vitacard-app\n"
                       "Vitacard keeps personal profile cards behind a sign-in, in an encrypted database, "
                       "and shows each card as a page. It works on the program folder it lies in: the "
                       "database vitacard.db, its setting vitacard.ini and the page folder vitacard/.\n"
                       "\n"
                       "Options:\n"
                       "  -h, --help     Show this help and end.\n"
                       "  -V, --version  Show the version and end.\n"
                       "\n"
                       "A second start on the same folder brings the running window forward. "
                       "The command-line companion is vitacard-cli.\n",
                       stdout);
            return 0;
        }
    }
    // No value means start normally; main tests for a value, so exit code 0 still counts as an
    // answer.
    return std::nullopt;
}
