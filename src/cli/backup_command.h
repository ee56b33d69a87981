// backup: an encrypted, checked copy of the database that stands alone (under a passphrase the user gives),
// or, for scripts, one under the folder's own key; restore: such a copy put back in place of the database.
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

class RestoreCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("restore"); }
    QString summary() const override;
    void describe(QCommandLineParser& parser) const override;
    int maxArguments() const override { return 1; }
    void run(const QCommandLineParser& parser, const ProgramFolder& folder) override;
};
