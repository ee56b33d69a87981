/*
 * Streams the cards and accounts of the folder's encrypted file into a PostgreSQL database and
 * reports what arrived. run checks the command line, claims and opens the file, connects, and
 * notes which tables the server lacks before prepareTables makes them. Then copyIntoEmptyTables
 * pulls each table through a callback that visits the file row by row, tests each row with
 * RequireStorableOnServer and passes it on. The two FileTable objects tie the steps together: the
 * callbacks count into them, and those counts are compared with the server's own at the end. Each
 * refusal leaves run at once, so the order of the steps decides what has happened by then.
 */
#include "copy_command.h"

#include "program_folder.h"

#include "data/database.h"
#include "data/postgres_engine.h"
#include "data/schema.h"
#include "data/sqlcipher_engine.h"

#include <QDir>
#include <QUtf8StringView>

namespace {

// One constant for describe and run, so the option that is declared and the one that is looked up
// cannot drift apart.
const QString ToServerOption = QStringLiteral("to-server");

// The state of one table during the copy. The streaming callbacks hold pointers to these objects
// and change them, so they must outlive the list of streams.
struct FileTable
{
    // Used for reading the file and for writing the server, so both sides see the same columns in
    // the same order.
    TableShape shape;
    QString what;            // "cards" or "accounts", for messages
    std::int64_t copied = 0; // the records sent so far
    bool madeHere = false;   // the server's table is made for this copy
};

// The server keeps text in UTF-8 and cannot hold U+0000; the file may hold either. Such a record stops the
// copy (nothing of it stays), with its place (never its content).
void RequireStorableOnServer(const FileTable& table, std::span<const StoredValue> row)
{
    // The row runs parallel to shape.columns, so the index of a bad value also finds the field
    // name for the message.
    for (std::size_t column = 0; column < row.size(); ++column) {
        const StoredValue& value = row[column];
        if (!value)
            continue;
        // U+0000 is valid UTF-8, a single zero byte, so it needs a test of its own: the bytes 41
        // 00 42 pass isValidUtf8 and still stop the copy, while a lone E9 already fails the first
        // test.
        const bool utf8 = QUtf8StringView(value->data(), qsizetype(value->size())).isValidUtf8();
        if (utf8 && value->find('\0') == std::string_view::npos)
            continue;
        // copied counts the records sent before this one, so the place is one more: with two
        // records sent, the bad one is record 3.
        Refuse(QStringLiteral("Record %1 of the %2 (in the file's order) holds in its field \"%3\" %4, "
                              "which the database server cannot store. Nothing was copied: change "
                              "that field in Vitacard, then copy again.")
                   .arg(table.copied + 1)
                   .arg(table.what, table.shape.columns[int(column)],
                        utf8 ? QStringLiteral("the character U+0000")
                             : QStringLiteral("bytes that are not UTF-8")));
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
    // Trimming serves only this test for emptiness; the connection string itself is used as typed.
    if (!parser.isSet(ToServerOption) || parser.value(ToServerOption).trimmed().isEmpty())
        WrongUsage(QStringLiteral("name the server's database: vitacard-cli copy --to-server <connection>"));
    const QString connection = parser.value(ToServerOption);
    folder.requireFileEngine(
        QStringLiteral("copy"),
        QStringLiteral("The cards are on the server already; to copy them to another server, use the "
                       "server's own tools (pg_dump and pg_restore, or a streaming standby)."));

    // Nobody changes the file while it is copied.
    const std::unique_ptr<FolderLock> lock = folder.claim(QStringLiteral("copy again"));
    // Opened only after the claim. The lock lives until run returns, so it also covers the final
    // counts.
    ConfiguredDatabase opened = folder.open();
    const Connection& db = opened.file();
    SqlCipherEngine file(db.handle());
    FileTable cards{Schema::shape(Schema::Profiles), QStringLiteral("cards")};
    FileTable accounts{Schema::shape(Schema::Accounts), QStringLiteral("accounts")};

    const std::unique_ptr<PostgresEngine> server = PostgresEngine::connect(connection);
    // Tables made here go again when the copy fails: a refused copy leaves the database as it was.
    for (FileTable* table : {&cards, &accounts}) {
        // The count serves as a probe and its number is dropped: a DatabaseError is taken to mean
        // that the table is not there. This must come before prepareTables, after which both
        // tables exist and madeHere would stay false for each.
        try {
            server->countRows(table->shape);
        } catch (const DatabaseError&) {
            table->madeHere = true;
        }
    }
    const TableShape shapes[] = {cards.shape, accounts.shape};
    server->prepareTables(shapes);

    // Each table streamed from the file to the server, checked as it goes: nothing of it is held.
    std::vector<PostgresEngine::TableStream> content;
    for (FileTable* table : {&cards, &accounts}) {
        // The callback keeps a reference to file and a copy of the pointer to the FileTable; both
        // are locals of run and outlive the copy.
        content.push_back({table->shape,
                           [&file, table](const PostgresEngine::RowSink& put) {
                               // Starts from zero on each run of the callback, so that copied is
                               // the count of one pass and not a sum.
                               table->copied = 0;
                               file.visitRows(table->shape, [&](std::span<const StoredValue> row) {
                                   // Checked before put, so an unstorable record is never handed
                                   // to the server; the refusal leaves through visitRows and
                                   // copyIntoEmptyTables. The count goes up only after put has
                                   // returned.
                                   RequireStorableOnServer(*table, row);
                                   put(row);
                                   ++table->copied;
                               });
                           },
                           table->madeHere});
    }
    // Returns the name of a table that already holds records, or an empty string when the copy
    // went through.
    const QString occupied = server->copyIntoEmptyTables(content);
    if (!occupied.isEmpty()) {
        QString there = server->description();
        // The description opens the sentence here, so its first letter becomes a capital;
        // elsewhere it stands inside a sentence.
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
    // By now the copy is committed, so a difference does not undo it; the message says that it was
    // stored and gives both pairs of counts.
    if (cardsThere != std::int64_t(cards.copied) || accountsThere != std::int64_t(accounts.copied))
        Refuse(QStringLiteral("The copy was stored, but %1 now holds %2 and %3 where the file has %4 and %5: "
                              "another program has written there since. Check the database before switching "
                              "to it.")
                   .arg(server->description(), CardCount(cardsThere), AccountCount(accountsThere),
                        CardCount(cards.copied), AccountCount(accounts.copied)));

    // %1 and %2 stand twice in the text and arg fills both places. The repeated figures are true
    // of the server because the comparison above has just passed.
    PrintResult(QStringLiteral("Copied %1 and %2 from %3 to %4; counted there after the commit: %1 and %2.")
                    .arg(CardCount(cards.copied), AccountCount(accounts.copied),
                         QDir::toNativeSeparators(folder.databasePath()), server->description()));
    PrintResult(QStringLiteral("vitacard.ini is unchanged: Vitacard still works on the file. To work on the "
                               "server, close Vitacard and write in the [database] section of vitacard.ini "
                               "(on each desktop):\n  engine=postgresql\n  connection=%1")
                    .arg(connection));
}
