#include "copy_command.h"

#include "program_folder.h"

#include "data/database.h"
#include "data/packed_rows.h"
#include "data/postgres_engine.h"
#include "data/schema.h"
#include "data/sqlcipher_engine.h"

#include <QDir>
#include <QStringDecoder>

namespace {

const QString ToServerOption = QStringLiteral("to-server");

struct FileTable
{
    TableShape shape;
    QString what; // "cards" or "accounts", for messages
    PackedRows store;
    std::vector<PackedRows::Ref> refs;
};

// The server keeps text in UTF-8 and cannot hold U+0000; the file may hold either. Such a record is
// refused before anything is sent, with its place (never its content).
void RequireStorableOnServer(const FileTable& table)
{
    const int columns = int(table.shape.columns.size());
    for (std::size_t row = 0; row < table.refs.size(); ++row) {
        for (int column = 0; column < columns; ++column) {
            const StoredValue value = table.store.fieldUtf8(table.refs[row], column);
            if (!value)
                continue;
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = decoder.decode(QByteArrayView(value->data(), qsizetype(value->size())));
            if (decoder.hasError() || value->find('\0') != std::string_view::npos)
                Refuse(
                    QStringLiteral("Record %1 of the %2 (in the file's order) holds in its field \"%3\" %4, "
                                   "which the database server cannot store. Nothing was copied: change "
                                   "that field in Vitacard, then copy again.")
                        .arg(row + 1)
                        .arg(table.what, table.shape.columns[column],
                             decoder.hasError() ? QStringLiteral("bytes that are not UTF-8")
                                                : QStringLiteral("the character U+0000")));
        }
    }
}

} // namespace

QString CopyCommand::summary() const
{
    return QStringLiteral("Copy every card and account into an empty database on a PostgreSQL server.");
}

void CopyCommand::describe(QCommandLineParser& parser) const
{
    parser.addOption(QCommandLineOption(
        ToServerOption,
        QStringLiteral("The server's database, as a libpq connection string (as connection= in "
                       "vitacard.ini, without a password: libpq's password file gives it), for instance "
                       "\"host=cards.office.example dbname=vitacard user=vitacard sslmode=verify-full "
                       "sslrootcert=office-ca.crt\". A server not on this computer needs "
                       "sslmode=verify-full. The database must hold no cards and no accounts; its tables are "
                       "made when it has none. Every record is copied exactly (Null stays Null), in one "
                       "transaction, and counted on the server before the copy is reported. vitacard.ini is "
                       "not changed."),
        QStringLiteral("connection")));
}

void CopyCommand::run(const QCommandLineParser& parser, const ProgramFolder& folder)
{
    if (!parser.positionalArguments().isEmpty())
        WrongUsage(QStringLiteral("copy takes no file: vitacard-cli copy --to-server <connection>"));
    if (!parser.isSet(ToServerOption) || parser.value(ToServerOption).trimmed().isEmpty())
        WrongUsage(QStringLiteral("name the server's database: vitacard-cli copy --to-server <connection>"));
    const QString connection = parser.value(ToServerOption);
    folder.requireFileEngine(
        QStringLiteral("copy"),
        QStringLiteral("The cards are on the server already; to copy them to another server, use the "
                       "server's own tools (pg_dump and pg_restore, or a streaming standby)."));

    // Nobody changes the file while it is copied.
    const std::unique_ptr<FolderLock> lock = folder.claim(QStringLiteral("copy again"));
    ConfiguredDatabase opened = folder.open();
    const Connection& db = opened.file();
    FileTable cards{Schema::shape(Schema::Profiles), QStringLiteral("cards"), {}, {}};
    FileTable accounts{Schema::shape(Schema::Accounts), QStringLiteral("accounts"), {}, {}};
    {
        SqlCipherEngine file(db.handle());
        for (FileTable* table : {&cards, &accounts}) {
            file.readRows(table->shape, table->store, table->refs);
            RequireStorableOnServer(*table);
        }
    }

    const std::unique_ptr<PostgresEngine> server = PostgresEngine::connect(connection);
    const TableShape shapes[] = {cards.shape, accounts.shape};
    server->prepareTables(shapes);

    std::vector<PostgresEngine::TableRows> content;
    for (const FileTable* table : {&cards, &accounts}) {
        PostgresEngine::TableRows rows{table->shape, {}};
        rows.rows.reserve(table->refs.size());
        const int columns = int(table->shape.columns.size());
        for (const PackedRows::Ref ref : table->refs) {
            std::vector<StoredValue> values;
            for (int column = 0; column < columns; ++column)
                values.push_back(table->store.fieldUtf8(ref, column));
            rows.rows.push_back(std::move(values));
        }
        content.push_back(std::move(rows));
    }
    const QString occupied = server->fillEmptyTables(content);
    if (!occupied.isEmpty()) {
        QString there = server->description();
        there[0] = there[0].toUpper();
        Refuse(QStringLiteral("%1 holds %2 already (in the table \"%3\"): copy goes only into a database "
                              "without cards and accounts. Nothing was copied. Name a new, empty database "
                              "(createdb --owner=... --encoding=UTF8 --template=template0 <name>), or empty "
                              "this one first if what it holds is not needed.")
                   .arg(there,
                        occupied == cards.shape.name ? QStringLiteral("cards") : QStringLiteral("accounts"),
                        occupied));
    }

    // Counted again after the commit, as any other program connecting now sees them.
    const std::int64_t cardsThere = server->countRows(cards.shape);
    const std::int64_t accountsThere = server->countRows(accounts.shape);
    if (cardsThere != std::int64_t(cards.refs.size()) || accountsThere != std::int64_t(accounts.refs.size()))
        Refuse(QStringLiteral("The copy was stored, but %1 now holds %2 and %3 where the file has %4 and %5: "
                              "another program has written there since. Check the database before switching "
                              "to it.")
                   .arg(server->description(), CardCount(cardsThere), AccountCount(accountsThere),
                        CardCount(qint64(cards.refs.size())), AccountCount(qint64(accounts.refs.size()))));

    PrintResult(QStringLiteral("Copied %1 and %2 from %3 to %4; counted there after the commit: %1 and %2.")
                    .arg(CardCount(qint64(cards.refs.size())), AccountCount(qint64(accounts.refs.size())),
                         QDir::toNativeSeparators(folder.databasePath()), server->description()));
    PrintResult(QStringLiteral("vitacard.ini is unchanged: Vitacard still works on the file. To work on the "
                               "server, close Vitacard and write in the [database] section of vitacard.ini "
                               "(on each desktop):\n  engine=postgresql\n  connection=%1")
                    .arg(connection));
}
