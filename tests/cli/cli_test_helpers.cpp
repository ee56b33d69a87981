#include "cli_test_helpers.h"

#include "cli/card_store.h"
#include "data/connection.h"
#include "data/database.h"
#include "data/settings.h"
#include "data/sqlcipher_engine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <stdexcept>

QString CliProgram()
{
    return QDir(qEnvironmentVariable("VITACARD_PROGRAM_DIR")).filePath(QStringLiteral("vitacard-cli"));
}

CliResult RunCli(const QString& folder, const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    QStringList all = arguments;
    if (!folder.isEmpty())
        all << QStringLiteral("--folder") << folder;
    process.start(CliProgram(), all);
    if (!process.waitForStarted())
        throw std::runtime_error("vitacard-cli does not start");
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(300000);
    CliResult result;
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

std::vector<Card> StoredCards(const QString& folder)
{
    const Connection db =
        Connection::open(QDir(folder).filePath(DatabaseFileName), ReadDatabasePassword(folder));
    std::vector<Card> cards;
    SqlCipherEngine engine(db.handle());
    CardStore::forEachCard(engine, [&cards](const CardView& view) {
        Card& card = cards.emplace_back();
        for (int i = 0; i < CardField::Count; ++i)
            if (view.fields[i])
                card.fields[i] = std::string(*view.fields[i]);
    });
    return cards;
}

qint64 StoredCardCount(const QString& folder)
{
    return qint64(StoredCards(folder).size());
}

QString FixturePath(const QString& name)
{
    return QDir(qEnvironmentVariable("VITACARD_CLI_FIXTURES")).filePath(QStringLiteral("fixtures/") + name);
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}
