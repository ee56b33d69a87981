// Two desktops on one database server: while this program's search, delete and account windows are open,
// another process (desktop_writer, a desktop of its own) adds and deletes records, and the open lists
// follow by themselves, without any user action, keeping what the user typed, where the cursor stands,
// what is selected and the entry chosen in the list. The card on view that the other desktop deleted stays
// on view, and a deletion that the other desktop made first is still told as such. A database made before
// the tables told of their changes gets its triggers once.
#include "accounts/change_password_dialog.h"
#include "accounts/delete_account_window.h"
#include "app/window_registry.h"
#include "data/database.h"
#include "data/name_list.h"
#include "data/name_order.h"
#include "pages/profile_page.h"
#include "profiles/delete_profile_window.h"
#include "profiles/search_window.h"
#include "support/test_program.h"
#include "support/test_server.h"
#include "support/window_bench.h"
#include "ui/simple_combo_box.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <iterator>
#include <set>

namespace {

// Generous: a loaded machine may take its time, and nothing here is timed.
constexpr int Patience = 30'000;

// Starts the other desktop with `steps` (action, name, action, name...) on `setting`.
std::unique_ptr<QProcess> StartOtherDesktop(const QString& setting, const QStringList& steps)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(QStringLiteral(DESKTOP_WRITER), QStringList{setting} + steps);
    return process;
}

// Runs the other desktop to its end without letting this program's events run meanwhile; the time its
// last change was committed, or 0 when it failed.
qint64 RunOtherDesktop(const QString& setting, const QStringList& steps)
{
    const std::unique_ptr<QProcess> process = StartOtherDesktop(setting, steps);
    if (!process->waitForFinished(Patience) || process->exitCode() != 0) {
        qWarning("the other desktop failed: %s", process->readAllStandardError().constData());
        return 0;
    }
    return process->readAllStandardOutput().trimmed().toLongLong();
}

Row Card(const QString& name)
{
    return {name,
            QStringLiteral("30"),
            QStringLiteral("1 Road"),
            QStringLiteral("0123"),
            QStringLiteral("a@example.org"),
            QStringLiteral("Male"),
            QStringLiteral("alice")};
}

QString ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

// The entry chosen in a simple combo box's list, or an empty text.
QString Chosen(SimpleComboBox* box)
{
    const QModelIndex current = box->listView()->currentIndex();
    if (!current.isValid() || !box->listView()->selectionModel()->isSelected(current))
        return QString();
    return box->names().value(current.row());
}

// The time (milliseconds since the epoch) of the first change of `box`'s entries from now on.
struct FirstChange
{
    explicit FirstChange(SimpleComboBox* box)
    {
        for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            QObject::connect(box->listView()->model(), signal, &guard, [this] { note(); });
        QObject::connect(box->listView()->model(), &QAbstractItemModel::modelReset, &guard,
                         [this] { note(); });
        QObject::connect(box->listView()->model(), &QAbstractItemModel::layoutChanged, &guard,
                         [this] { note(); });
    }
    void note()
    {
        if (at == 0)
            at = QDateTime::currentMSecsSinceEpoch();
    }
    QObject guard;
    qint64 at = 0;
};

// Every record of the snapshot, each field as read (Null apart from an empty text), in its order.
std::vector<std::vector<Value>> Snapshot(RecordSet& records)
{
    std::vector<std::vector<Value>> rows;
    for (records.MoveFirst(); !records.AtEOF(); records.MoveNext()) {
        std::vector<Value> row;
        for (const char* field : {"Name", "age", "address", "phone", "email", "sex", "Who"})
            row.push_back(records.Field(QString::fromLatin1(field)));
        rows.push_back(std::move(row));
    }
    return rows;
}

// The records Find stops at for each of `names` (letter case aside), from the first record to the end:
// each one's age, which tells them apart here.
QStringList Found(RecordSet& records, const QStringList& names)
{
    QStringList found;
    for (const QString& name : names) {
        records.MoveFirst();
        for (records.Find(QStringLiteral("Name"), name); !records.AtEOF();
             records.Find(QStringLiteral("Name"), name)) {
            found << name + QLatin1Char(':') +
                         records.Field(QStringLiteral("age")).value_or(QStringLiteral("-"));
            records.MoveNext();
            if (records.AtEOF())
                break;
        }
    }
    return found;
}

// The keys ScanRecords gives the records now.
std::set<std::uint64_t> Keys(RecordSet& records)
{
    std::set<std::uint64_t> keys;
    records.ScanRecords([&](std::uint64_t key, const auto&) { keys.insert(key); });
    return keys;
}

} // namespace

class TestServerLiveLists : public QObject
{
    Q_OBJECT

private slots:
    void openListsFollowTheOtherDesktop()
    {
        TestProgram program;
        QVERIFY(program.onServer());
        for (const QString& name :
             {QStringLiteral("Anna"), QStringLiteral("Bob"), QStringLiteral("Carl"), QStringLiteral("Eve")})
            program.insertRow(QStringLiteral("vitacard"), Card(name));
        WindowBench bench(program);
        // As the main window opens them: shown, then filled.
        auto* search = bench.show<Form2>(WindowName::Form2);
        search->FillNameList();
        auto* remove = bench.show<Form1>(WindowName::Form1);
        remove->FillNameList();
        auto* searchBox = search->findChild<SimpleComboBox*>(QStringLiteral("Combo1"));
        auto* deleteBox = remove->findChild<SimpleComboBox*>(QStringLiteral("Combo1"));
        QVERIFY(searchBox && deleteBox);
        QCOMPARE(searchBox->names(), (QStringList{"Anna", "Bob", "Carl", "Eve"}));
        QTRY_VERIFY_WITH_TIMEOUT(bench.db.hearsChanges(), Patience);
        const QString other = program.serverSetting();

        // The user is typing in both windows: part of a name, the cursor inside it, some of it selected;
        // the search list shows the nearest name.
        searchBox->lineEdit()->setFocus();
        QTest::keyClicks(searchBox->lineEdit(), QStringLiteral("Car"));
        QCOMPARE(Chosen(searchBox), QStringLiteral("Carl"));
        searchBox->lineEdit()->setSelection(3, -2); // "ar", the cursor before it
        QTest::keyClicks(deleteBox->lineEdit(), QStringLiteral("Bo"));
        deleteBox->lineEdit()->setCursorPosition(1);

        // The other desktop adds two cards; nobody here does anything but wait.
        QWidget* const focused = QApplication::focusWidget();
        FirstChange searchChanged(searchBox), deleteChanged(deleteBox);
        const std::unique_ptr<QProcess> adding =
            StartOtherDesktop(other, {QStringLiteral("add-card"), QStringLiteral("Dora"),
                                      QStringLiteral("add-card"), QStringLiteral("Abe")});
        QTRY_COMPARE_WITH_TIMEOUT(searchBox->names(),
                                  (QStringList{"Abe", "Anna", "Bob", "Carl", "Dora", "Eve"}), Patience);
        QTRY_COMPARE_WITH_TIMEOUT(deleteBox->names(), searchBox->names(), Patience);
        // Ended already, most likely (its end was seen while the lists were awaited).
        QTRY_COMPARE_WITH_TIMEOUT(adding->state(), QProcess::NotRunning, Patience);
        QCOMPARE(adding->exitCode(), 0);
        const qint64 committed = adding->readAllStandardOutput().trimmed().toLongLong();
        qInfo("lists refilled %lld ms (search) and %lld ms (delete) after the other desktop's commit",
              searchChanged.at - committed, deleteChanged.at - committed);

        QCOMPARE(searchBox->text(), QStringLiteral("Car"));
        QCOMPARE(searchBox->lineEdit()->selectedText(), QStringLiteral("ar"));
        QCOMPARE(searchBox->lineEdit()->cursorPosition(), 1);
        QCOMPARE(Chosen(searchBox), QStringLiteral("Carl"));
        QCOMPARE(deleteBox->text(), QStringLiteral("Bo"));
        QCOMPARE(deleteBox->lineEdit()->cursorPosition(), 1);
        QVERIFY(!deleteBox->lineEdit()->hasSelectedText());
        QCOMPARE(QApplication::focusWidget(), focused);

        // The search window shows Anna's card; the other desktop deletes her: the name leaves both lists,
        // and the card stays on view as it was.
        searchBox->lineEdit()->selectAll();
        QTest::keyClicks(searchBox->lineEdit(), QStringLiteral("Anna"));
        QTest::mouseClick(search->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
        auto shownPage = [&] { return search->findChild<QWidget*>(QStringLiteral("Web")); };
        QTRY_VERIFY_WITH_TIMEOUT(shownPage() && shownPage()->isVisible(), Patience);
        const QString page = ReadFile(ViewPagePath(program.folder()));
        QVERIFY(page.contains(QStringLiteral("Anna")));
        QVERIFY(RunOtherDesktop(other, {QStringLiteral("delete-card"), QStringLiteral("Anna")}) != 0);
        QTRY_VERIFY_WITH_TIMEOUT(!searchBox->names().contains(QStringLiteral("Anna")), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(!deleteBox->names().contains(QStringLiteral("Anna")), Patience);
        QVERIFY(shownPage()->isVisible());
        QCOMPARE(ReadFile(ViewPagePath(program.folder())), page);

        // The user picks Bob to delete; the other desktop deletes him first, before this desktop has
        // heard of it: the deletion says so, and the list then loses him.
        deleteBox->lineEdit()->selectAll();
        QTest::keyClicks(deleteBox->lineEdit(), QStringLiteral("Bob"));
        QVERIFY(RunOtherDesktop(other, {QStringLiteral("delete-card"), QStringLiteral("Bob")}) != 0);
        bench.user.messages.clear();
        bench.user.queueAnswer(true);
        QTest::mouseClick(remove->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
        QCOMPARE(bench.user.messages, (QStringList{QStringLiteral("Delete the Record ?"),
                                                   QStringLiteral("The record was deleted by another program "
                                                                  "since it was read.")}));
        QTRY_VERIFY_WITH_TIMEOUT(!deleteBox->names().contains(QStringLiteral("Bob")), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(!searchBox->names().contains(QStringLiteral("Bob")), Patience);
        QCOMPARE(program.rows(QStringLiteral("vitacard")).size(), std::size_t(4));
    }

    // Changes heard while no list of the table is loaded are not read at once, but the window that opens
    // next shows them, the first one since the start as a later one.
    void windowOpenedLaterShowsWhatChangedMeanwhile()
    {
        TestProgram program;
        QVERIFY(program.onServer());
        program.insertRow(QStringLiteral("vitacard"), Card(QStringLiteral("Anna")));
        WindowBench bench(program);
        QTRY_VERIFY_WITH_TIMEOUT(bench.db.hearsChanges(), Patience);
        for (const QString& name : {QStringLiteral("Bob"), QStringLiteral("Carl")}) {
            QSignalSpy heard(&bench.db.tableChanges(), &TableChanges::changedElsewhere);
            QVERIFY(RunOtherDesktop(program.serverSetting(), {QStringLiteral("add-card"), name}) != 0);
            QTRY_VERIFY_WITH_TIMEOUT(!heard.isEmpty(), Patience);
            // As the main window opens it: shown, then filled.
            auto* search = bench.show<Form2>(WindowName::Form2);
            search->FillNameList();
            QVERIFY(search->findChild<SimpleComboBox*>(QStringLiteral("Combo1"))->names().contains(name));
            bench.windows.unload(WindowName::Form2);
            WindowBench::settle();
        }
    }

    void accountListsFollowTheOtherDesktop()
    {
        TestProgram program;
        QVERIFY(program.onServer());
        program.addAccount(QStringLiteral("alice"), QStringLiteral("secret1"));
        program.addAccount(QStringLiteral("bob"), QStringLiteral("secret2"));
        WindowBench bench(program);
        auto* accounts = bench.show<Form4>(WindowName::Form4);
        accounts->FillNameList();
        auto* password = bench.show<Dialog1>(WindowName::Dialog1);
        password->FillNameList();
        auto* accountBox = accounts->findChild<SimpleComboBox*>(QStringLiteral("Combo1"));
        auto* passwordBox = password->findChild<QComboBox*>(QStringLiteral("Combo1"));
        QVERIFY(accountBox && passwordBox);
        QTRY_VERIFY_WITH_TIMEOUT(bench.db.hearsChanges(), Patience);

        accountBox->setText(QStringLiteral("bo"));
        accountBox->lineEdit()->setCursorPosition(1);
        passwordBox->setCurrentIndex(passwordBox->findText(QStringLiteral("bob")));
        passwordBox->lineEdit()->setSelection(0, 2);

        QVERIFY(RunOtherDesktop(program.serverSetting(),
                                {QStringLiteral("add-account"), QStringLiteral("carol"),
                                 QStringLiteral("delete-account"), QStringLiteral("alice")}) != 0);
        QTRY_COMPARE_WITH_TIMEOUT(accountBox->names(), (QStringList{"bob", "carol"}), Patience);
        QTRY_COMPARE_WITH_TIMEOUT(passwordBox->count(), 2, Patience);
        QCOMPARE(passwordBox->itemText(0), QStringLiteral("bob"));
        QCOMPARE(passwordBox->itemText(1), QStringLiteral("carol"));
        QCOMPARE(accountBox->text(), QStringLiteral("bo"));
        QCOMPARE(accountBox->lineEdit()->cursorPosition(), 1);
        QCOMPARE(passwordBox->currentText(), QStringLiteral("bob"));
        QCOMPARE(passwordBox->lineEdit()->selectedText(), QStringLiteral("bo"));
    }

    // A database whose tables an older version made, without the triggers: the program's opening adds
    // them, once however often it opens, and from then on another program's change is heard.
    // Another program's statements, and the lists and snapshot after this program read only the rows they
    // named: the same as a whole new read gives, to the Null and empty text, the order and what Find finds.
    // A statement of more rows than one notice holds is told as the whole table, which is then read again.
    void readingTheToldRowsGivesWhatAWholeReadGives_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<bool>("rowsTold");
        QTest::newRow("insert")
            << QStringList{"INSERT INTO vitacard (\"Name\", age, address) VALUES ('abe', '7', "
                           "NULL), ('', '8', ''), (NULL, '9', 'x'), ('Zed', '10', 'y')"}
            << true;
        QTest::newRow("delete") << QStringList{"DELETE FROM vitacard WHERE \"Name\" IN ('Bob', 'Dee') OR "
                                               "\"Name\" IS NULL"}
                                << true;
        QTest::newRow("update")
            << QStringList{"UPDATE vitacard SET \"Name\" = 'ANNA', address = NULL WHERE "
                           "\"Name\" = 'Carl'",
                           "UPDATE vitacard SET \"Name\" = '', age = '' WHERE \"Name\" = 'Eve'",
                           "UPDATE vitacard SET \"Name\" = 'Fay' WHERE \"Name\" IS NULL"}
            << true;
        QTest::newRow("a mix in one transaction")
            << QStringList{"BEGIN",
                           "INSERT INTO vitacard (\"Name\", age) VALUES ('Gus', '11'), ('anna', '12')",
                           "UPDATE vitacard SET age = '13', \"Name\" = 'Bob' WHERE \"Name\" = 'Gus'",
                           "DELETE FROM vitacard WHERE \"Name\" = 'Anna' AND age = '1'",
                           "UPDATE vitacard SET phone = NULL WHERE \"Name\" = 'Dee'",
                           "COMMIT"}
            << true;
        QTest::newRow("more rows than a notice holds")
            << QStringList{"INSERT INTO vitacard (\"Name\", age) SELECT 'Card ' || g, g::text FROM "
                           "generate_series(1, 1500) g",
                           "DELETE FROM vitacard WHERE \"Name\" = 'Bob'"}
            << false;
        QTest::newRow("more rows than a notice holds, in statements of one transaction")
            << QStringList{"BEGIN",
                           "INSERT INTO vitacard (\"Name\", age) SELECT 'Card ' || g, g::text FROM "
                           "generate_series(1, 600) g",
                           "UPDATE vitacard SET \"Name\" = 'Card 7b' WHERE \"Name\" = 'Card 7'",
                           "INSERT INTO vitacard (\"Name\", age) SELECT 'Card ' || g, g::text FROM "
                           "generate_series(601, 1200) g",
                           "DELETE FROM vitacard WHERE \"Name\" = 'Dee'",
                           "COMMIT"}
            << false;
        QTest::newRow("truncate") << QStringList{"TRUNCATE vitacard"} << false;
    }
    void readingTheToldRowsGivesWhatAWholeReadGives()
    {
        QFETCH(QStringList, statements);
        QFETCH(bool, rowsTold);
        TestProgram program;
        QVERIFY(program.onServer());
        int age = 0;
        for (const Value& name : {Value("Anna"), Value("Bob"), Null, Value("Carl"), Value(""), Value("Dee"),
                                  Value("anna"), Value("Eve"), Value("Bob")}) {
            Row card = Card(QString());
            card[0] = name;
            card[1] = QString::number(++age);
            program.insertRow(QStringLiteral("vitacard"), card);
        }
        WindowBench bench(program);
        auto* search = bench.show<Form2>(WindowName::Form2);
        search->FillNameList();
        auto* box = search->findChild<SimpleComboBox*>(QStringLiteral("Combo1"));
        QVERIFY(box);
        RecordSet& records = bench.db.ProfileRecords();
        const QStringList probes{"anna", "BOB", "zed", "", "card 7", "fay"};
        Found(records, probes); // builds the index Find uses, which must follow the rows read
        const std::set<std::uint64_t> keysBefore = Keys(records);
        QTRY_VERIFY_WITH_TIMEOUT(bench.db.hearsChanges(), Patience);
        QSignalSpy heard(&bench.db.tableChanges(), &TableChanges::changedElsewhere);

        {
            RawServerConnection other(program.serverSetting());
            for (const QString& statement : statements)
                other.exec(statement);
        }
        // What a program that opens the database now reads.
        Database fresh;
        fresh.setEndProcessHook([] {});
        fresh.OpenServerDatabase(program.serverSetting());
        const std::vector<std::vector<Value>> whole = Snapshot(fresh.ProfileRecords());
        QStringList names;
        for (const std::vector<Value>& row : whole)
            if (row[0] && !row[0]->isEmpty())
                names << *row[0];
        if (box->isSorted())
            NameOrder().sort(names);

        QTRY_COMPARE_WITH_TIMEOUT(box->names(), names, Patience);
        QVERIFY(!heard.isEmpty());
        QCOMPARE(Snapshot(records), whole);
        QCOMPARE(Found(records, probes), Found(fresh.ProfileRecords(), probes));
        // Read in part, the records not named keep their keys (and their list entries); read whole, none.
        std::vector<std::uint64_t> kept;
        const std::set<std::uint64_t> keysAfter = Keys(records);
        std::set_intersection(keysBefore.begin(), keysBefore.end(), keysAfter.begin(), keysAfter.end(),
                              std::back_inserter(kept));
        QCOMPARE(!kept.empty(), rowsTold);
        // A list filled whole from the snapshot read in part shows the same.
        SimpleComboBox wholeList(box->isSorted());
        FillNameList(records, QStringLiteral("Name"), QStringLiteral("name"), wholeList);
        QCOMPARE(wholeList.names(), names);
    }

    // Tables made by a version that had no triggers, or by one whose trigger named the table alone for
    // every statement: both get today's triggers, once, and a raw insert is then told with its row id.
    void olderDatabaseGetsItsTriggersOnce_data()
    {
        QTest::addColumn<QStringList>("olderTriggers");
        QTest::newRow("no triggers") << QStringList();
        QTest::newRow("a trigger naming the table only") << QStringList{
            "CREATE FUNCTION \"vitacard_changed\"() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
            "PERFORM pg_notify('vitacard_changed', TG_TABLE_NAME); RETURN NULL; END$$",
            "CREATE TRIGGER \"vitacard_changed\" AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON "
            "\"vitacard\" FOR EACH STATEMENT EXECUTE FUNCTION \"vitacard_changed\"()",
            "CREATE TRIGGER \"vitacard_changed\" AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON "
            "\"Login\" FOR EACH STATEMENT EXECUTE FUNCTION \"vitacard_changed\"()"};
    }
    void olderDatabaseGetsItsTriggersOnce()
    {
        QFETCH(QStringList, olderTriggers);
        TestServerDatabase database;
        for (const char* sql :
             {"CREATE TABLE \"vitacard\" (rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, \"Name\" "
              "text, \"age\" text, \"address\" text, \"phone\" text, \"email\" text, \"sex\" text, \"Who\" "
              "text)",
              "CREATE TABLE \"Login\" (rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, \"User\" text, "
              "\"Pass\" text, \"Question\" text, \"Answer\" text)"})
            database.execute(QString::fromLatin1(sql));
        for (const QString& sql : olderTriggers)
            database.execute(sql);
        // Each table's triggers, with the events they fire on (pg_trigger.tgtype's bits).
        const auto triggers = [&] {
            RawServerConnection raw(database.setting());
            QStringList found;
            for (const std::vector<Value>& row : RawServerConnection::rows(raw.exec(QStringLiteral(
                     "SELECT c.relname || ' ' || t.tgname || ' ' || t.tgtype FROM pg_trigger t "
                     "JOIN pg_class c ON c.oid = t.tgrelid WHERE NOT t.tgisinternal ORDER BY 1"))))
                found << row[0].value_or(QString());
            return found;
        };
        QCOMPARE(triggers().size(), olderTriggers.isEmpty() ? 0 : 2);
        // AFTER, for each statement: 4 INSERT, 8 DELETE, 16 UPDATE, 32 TRUNCATE.
        const QStringList today{"Login vitacard_changed 32",    "Login vitacard_deleted 8",
                                "Login vitacard_inserted 4",    "Login vitacard_updated 16",
                                "vitacard vitacard_changed 32", "vitacard vitacard_deleted 8",
                                "vitacard vitacard_inserted 4", "vitacard vitacard_updated 16"};
        for (int opening = 0; opening < 2; ++opening) {
            Database db;
            db.setEndProcessHook([] {});
            db.OpenServerDatabase(database.setting());
            QCOMPARE(triggers(), today);
            QSignalSpy heard(&db.tableChanges(), &TableChanges::changedElsewhere);
            QTRY_VERIFY_WITH_TIMEOUT(db.hearsChanges(), Patience);
            database.insertRow(QStringLiteral("Login"), {QStringLiteral("zed"), Null, Null, Null});
            QTRY_VERIFY_WITH_TIMEOUT(!heard.isEmpty(), Patience);
            QCOMPARE(heard.first().first().toString(), QStringLiteral("Login"));
            const TableChanges::Rows told = db.tableChanges().take(QStringLiteral("Login"));
            QVERIFY(!told.all);
            QCOMPARE(qsizetype(told.rowids.size()), qsizetype(1));
            QCOMPARE(told.rowids.front(), std::int64_t(opening + 1));
            db.CloseDatabase();
        }
    }

    // The listening connection is lost when the server restarts (with the program idle, as over a
    // night): it is made again by itself, and since what changed meanwhile was never heard, both tables
    // count as changed once it stands.
    void listeningComesBackAfterARestart()
    {
        OwnTestServer server;
        QVERIFY(server.started());
        TestServerDatabase database;
        Database db;
        db.setEndProcessHook([] {});
        db.OpenServerDatabase(database.setting());
        QTRY_VERIFY_WITH_TIMEOUT(db.hearsChanges(), Patience);
        QSignalSpy heard(&db.tableChanges(), &TableChanges::changedElsewhere);

        QVERIFY(server.kill());
        QVERIFY(server.resume());
        QTRY_VERIFY_WITH_TIMEOUT(heard.size() >= 2, Patience);
        QVERIFY(db.hearsChanges());
        QStringList tables;
        for (const QList<QVariant>& signal : heard)
            tables << signal.first().toString();
        tables.sort();
        QCOMPARE(tables, (QStringList{"Login", "vitacard"}));

        heard.clear();
        database.insertRow(QStringLiteral("vitacard"), Card(QStringLiteral("Night")));
        QTRY_VERIFY_WITH_TIMEOUT(!heard.isEmpty(), Patience);
        QCOMPARE(heard.first().first().toString(), QStringLiteral("vitacard"));
        db.CloseDatabase();
    }
};

QTEST_MAIN(TestServerLiveLists)
#include "test_server_live_lists.moc"
