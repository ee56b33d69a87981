// Running the built vitacard-cli on a test's own program folder, and reading its cards back byte for byte.
#pragma once

#include "formats/card.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

struct CliResult
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

QString CliProgram();
// Runs vitacard-cli with `arguments` on `folder`, `input` on its stdin.
CliResult RunCli(const QString& folder, const QStringList& arguments, const QByteArray& input = {});

// The cards of the folder's database, opened with the key in its vitacard.ini.
std::vector<Card> StoredCards(const QString& folder);
qint64 StoredCardCount(const QString& folder);

QString FixturePath(const QString& name);
QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const QByteArray& bytes);
