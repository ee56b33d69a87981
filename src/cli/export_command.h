// export: every card to a vCard or CSV file (or stdout), for an account that signs in.
#pragma once

#include "command.h"

class ExportCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("export"); }
    QString summary() const override;
    void describe(QCommandLineParser& parser) const override;
    int maxArguments() const override { return 1; }
    void run(const QCommandLineParser& parser, const ProgramFolder& folder) override;
};
