// vitacard-cli: the command-line companion of Vitacard, on the program folder it lies in.
#include "cli/command.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vitacard-cli"));
    return RunCommandLine(QCoreApplication::arguments(), QCoreApplication::applicationDirPath());
}
