// import: the cards of a vCard or CSV file, added in one transaction, for an account that signs in.
#pragma once

#include "command.h"

class ImportCommand : public Command
{
public:
    QString name() const override { return QStringLiteral("import"); }
    QString summary() const override;
    void describe(QCommandLineParser& parser) const override;
    int maxArguments() const override { return 1; }
    void run(const QCommandLineParser& parser, const ProgramFolder& folder) override;
};
