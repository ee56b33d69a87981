// rekey: a new database key, in the database and in vitacard.ini, safe against a kill at any moment.
#pragma once

#include "command.h"

class RekeyCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("rekey"); }
    QString summary() const override;
    void describe(QCommandLineParser& parser) const override;
    void run(const QCommandLineParser& parser, const ProgramFolder& folder) override;
};
