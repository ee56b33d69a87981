// backup: an encrypted, checked copy of the database, with the same key and cipher settings.
#pragma once

#include "command.h"

class BackupCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("backup"); }
    QString summary() const override;
    void describe(QCommandLineParser& parser) const override;
    int maxArguments() const override { return 1; }
    void run(const QCommandLineParser& parser, const ProgramFolder& folder) override;
};
