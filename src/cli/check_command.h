// check: opens the database as the program does and reports its state.
#pragma once

#include "command.h"

class CheckCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("check"); }
    QString summary() const override;
    void describe(QCommandLineParser& parser) const override;
    void run(const QCommandLineParser& parser, const ProgramFolder& folder) override;
};
