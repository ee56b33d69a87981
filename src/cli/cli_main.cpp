// vitacard-cli: the command-line companion of Vitacard, on the program folder it lies in.
#include "cli/command.h"
#include "data/process_protection.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    // It holds the database key and the passwords it is given, as the window program does.
    ProtectProcess();
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vitacard-cli"));
    return RunCommandLine(QCoreApplication::arguments(), QCoreApplication::applicationDirPath());
}
