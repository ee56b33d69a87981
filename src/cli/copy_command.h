// copy: the cards and accounts of the folder's encrypted file into an empty database on a PostgreSQL
// server, all in one transaction or nothing.
#pragma once

#include "command.h"

class CopyCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("copy"); }
    QString summary() const override;
    void describe(QCommandLineParser& parser) const override;
    void run(const QCommandLineParser& parser, const ProgramFolder& folder) override;
};
