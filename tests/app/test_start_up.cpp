// Start-up through the whole program: the splash, its 49 ticks, the first run on a missing database, and
// the orderly end on a database that cannot be opened.
#include "accounts/sign_in_window.h"
#include "app/first_account_window.h"
#include "app/program.h"
#include "app/shell_test_helpers.h"
#include "app/splash_window.h"
#include "app/window_registry.h"
#include "data/connection.h"
#include "data/database_error.h"
#include "data/password_hash.h"
#include "data/settings.h"
#include "support/refused_start.h"
#include "support/test_program.h"
#include "support/window_bench.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <optional>
#include <sys/stat.h>

namespace {

// Looks the splash up in the program's window set. Once the splash has been unloaded, or before it
// is in the set, there is nothing to find, so callers that go straight on to its timer must call
// this after `start()` and before the 49th tick.
frmSplash* Splash(Program& program)
{
    return program.windows().find<frmSplash>(WindowName::frmSplash);
}

// The splash's 49 ticks of a program started without an account: the first-run window they lead to.
FirstAccountWindow* FirstRunAfterSplash(Program& program)
{
    // Precondition: `program.start()` has returned and the splash still has all its ticks ahead.
    // The window is looked up after the last tick, and callers check the pointer because a start
    // that led to the sign-in window instead would have no such window.
    Tick(Splash(program)->Timer1, 49);
    return program.windows().find<FirstAccountWindow>(WindowName::FirstAccount);
}

} // namespace

// Tests here declare the folder first, then the scripted user, then the `Program`. Locals are
// destroyed in reverse order, so the program ends before the user object it was given and before
// its folder; keep that order in new tests. For a slot with a `_data` partner, Qt Test runs the
// slot once per row of that table.
class TestStartUp : public QObject
{
    Q_OBJECT

private slots:
    void signInAppearsOnThe49thTick();
    void signInBeforeTheCardsAreReadWaitsForThem();
    void lockedDatabaseAtStartShowsTheWait();
    void generalDateForm_data();
    void generalDateForm();
    void firstRunCreatesTheDatabaseAndTheFirstAccount();
    void firstRunGivesTheFolderAKeyOfItsOwn_data();
    void firstRunGivesTheFolderAKeyOfItsOwn();
    void filesTheProgramWritesAreTheUsersOnly();
    void firstRunRefusesIncompleteAccounts_data();
    void firstRunRefusesIncompleteAccounts();
    void firstRunCancelledEndsWithoutAnAccount();
    void databaseWithoutNamedAccountsAsksForTheFirst();
    void brokenDatabaseIsReportedAndEnds_data();
    void brokenDatabaseIsReportedAndEnds();
};

// The account is added before the program starts, because a named account is what makes the splash
// lead to the sign-in window and not to the first-account window.
void TestStartUp::signInAppearsOnThe49thTick()
{
    TestProgram folder;
    folder.addAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    ScriptedInteraction user;
    Program program(user, folder.folder());
    program.start();

    frmSplash* splash = Splash(program);
    QVERIFY(splash && splash->isVisible());
    QVERIFY(program.db().isOpen());
    QCOMPARE(splash->Label3->text(), QStringLiteral("          Adding and Searching For Vitacard"));
    QVERIFY(splash->Label2->text().trimmed().size() > 0);
    QCOMPARE(splash->Timer1->interval(), 1);
    QVERIFY(splash->Timer1->isActive());

    // Split as 48 + 1 to pin the boundary: after 48 ticks the splash must still be visible and no
    // sign-in window loaded, and one more tick must swap them. A single call with 49 would also
    // pass if the change came too early.
    Tick(splash->Timer1, 48);
    QVERIFY(program.windows().isVisible(WindowName::frmSplash));
    QVERIFY(!program.windows().isLoaded(WindowName::frmLogin));

    Tick(splash->Timer1, 1);
    // From here on `splash` is not used again, as the window has left the set.
    QVERIFY(!program.windows().isLoaded(WindowName::frmSplash));
    QVERIFY(program.windows().isVisible(WindowName::frmLogin));
    QVERIFY(!program.windows().isLoaded(WindowName::FirstAccount));
    auto* login = program.windows().find<frmLogin>(WindowName::frmLogin);
    QCOMPARE(login->TxtUserName->currentText(), QStringLiteral("alice"));
    QVERIFY(user.messages.isEmpty());
    QCOMPARE(user.processEnds, 0);
}

// The sign-in window shows once the accounts are read; the cards are read meanwhile. A sign-in accepted
// before that read ends waits for it with the hourglass (the windows painting on), then the main window
// has every card.
void TestStartUp::signInBeforeTheCardsAreReadWaitsForThem()
{
    // Large enough that the cards are normally still being read when the sign-in window appears.
    // With a smaller number the read may end first, and the test would then skip its main check
    // more often.
    constexpr int Cards = 400000;
    TestProgram folder;
    folder.addAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    // One statement fills the table: `n` starts at 1 and grows while `i < Cards`, so the row
    // 399,999 still yields 400,000 and that one yields nothing more. Card 1 becomes "Person 1" at
    // "1 Long Road".
    folder.execute(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO vitacard (Name, address) SELECT 'Person ' || i, i || ' Long Road' "
                       "FROM n;")
            .arg(Cards));
    ScriptedInteraction user;
    Program program(user, folder.folder());
    program.start();
    Tick(Splash(program)->Timer1, 49);
    auto* login = program.windows().find<frmLogin>(WindowName::frmLogin);
    QVERIFY(login && login->isVisible());
    // Must be taken before the password is typed: by the time the main window is up the read has
    // ended, and whether there was anything to wait for could no longer be told.
    const bool readingAtTheSignIn = !program.db().profileRecordsRead();

    // Latches to true if the busy cursor is on at any timer tick. The cursor is off again when the
    // key click returns, so looking afterwards would miss it. The timer can fire only if events
    // are handled during the wait, so a wait that froze the windows would leave this false.
    bool hourglassSeen = false;
    QTimer watch;
    watch.setInterval(1);
    connect(&watch, &QTimer::timeout, [&] { hourglassSeen = hourglassSeen || user.busyCursor; });
    watch.start();
    QTest::keyClicks(login->txtPassword, QStringLiteral("secret"));
    // The sign-in and its wait happen inside this call: the checks below follow at once, without
    // waiting for the main window.
    QTest::keyClick(login->txtPassword, Qt::Key_Return);
    watch.stop();

    QVERIFY(program.windows().isVisible(WindowName::MDIForm1));
    QCOMPARE(program.db().ProfileRecords().RecordCount(), Cards);
    QVERIFY(user.messages.isEmpty());
    QVERIFY(!user.busyCursor);
    // Comes after the other checks, so that the main window, the card count and the absence of
    // messages are tested even on a machine too fast for the hourglass to be needed.
    if (!readingAtTheSignIn)
        QSKIP("the cards were read before the sign-in window showed: nothing was waited for");
    // The read of 400,000 cards takes several times the sign-in's Argon2id check.
    QVERIFY(hourglassSeen);
}

// A database file that another program holds is waited for at the start (ten seconds by default). The user
// sees the splash meanwhile, saying what the program waits for, under the busy cursor; once the other
// program lets go, the start goes on as usual.
void TestStartUp::lockedDatabaseAtStartShowsTheWait()
{
    // The lock is held by a second connection in this same process and released from a timer while
    // `start()` is still waiting. That works only because the wait lets timers fire.
    TestProgram folder;
    folder.addAccount(QStringLiteral("alice"), QStringLiteral("secret"));
    // Another program that keeps the database to itself, as the sqlcipher shell can.
    std::optional<Connection> holder(Connection::open(folder.databasePath(), TestProgram::Password));
    // The transaction is left open on purpose, so the lock lasts until `holder` is reset. `WHERE
    // 0` matches no row, so the delete leaves the cards as they are.
    holder->exec("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; DELETE FROM vitacard WHERE 0;");

    ScriptedInteraction user;
    Program program(user, folder.folder());
    // In milliseconds, and longer than the 3000 after which the timer below lets go in any case.
    // If the waiting line never shows, the start can still succeed, and the test then fails on
    // `waitShown` with a clear text.
    program.db().setBusyTimeout(8000);
    // The splash is not in the window set yet while its load step waits: look among the top-level windows.
    bool waitShown = false;
    bool waitFits = false;
    QString waitText;
    QElapsedTimer sinceStart;
    QTimer watch;
    watch.setInterval(20);
    // Runs every 20 ms during the wait inside `start()`. It captures locals by reference; `watch`
    // is declared after them and so is destroyed first, which ends the connection before they go.
    connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* splash = qobject_cast<frmSplash*>(window);
            // The three conditions must hold at the same moment: splash on screen, waiting line on
            // screen, busy cursor on. Seeing them at different times would not count.
            if (splash && splash->isVisible() && splash->lblWaiting->isVisible() && user.busyCursor) {
                waitShown = true;
                waitText = splash->lblWaiting->text();
                // The whole line fits in the small window, in as many lines as it needs.
                const QLabel* line = splash->lblWaiting;
                // A wrapped line is as wide as its label, so its height is what can be cut off:
                // text that needs 45 pixels at the label's width fits a height of 48 but not of
                // 40. An unwrapped line is measured by its width instead.
                waitFits = line->wordWrap() ? line->heightForWidth(line->width()) <= line->height()
                                            : line->sizeHint().width() <= line->width();
            }
        }
        // Let go once the wait was seen, or after a while in any case.
        if (holder && (waitShown || sinceStart.elapsed() > 3000))
            holder.reset();
    });
    // Started before the timer, since the timer's handler reads `elapsed()`, which has no defined
    // value on a `QElapsedTimer` that was never started.
    sinceStart.start();
    watch.start();
    // Returns after the lock was let go and the database opened, which is why the results can be
    // checked right below without waiting.
    program.start();
    watch.stop();

    QVERIFY2(waitShown, "nothing showed that the program waits for the database");
    QVERIFY2(waitText.contains(QStringLiteral("Waiting for the database file")), qPrintable(waitText));
    QVERIFY2(waitFits, "the waiting line is cut off");
    QVERIFY(user.messages.isEmpty());
    QVERIFY(program.db().isOpen());
    QVERIFY(!user.busyCursor);
    frmSplash* splash = Splash(program);
    // The splash is now in the window set, so it can be found in the usual way, and its waiting
    // line must have gone again.
    QVERIFY(splash && splash->isVisible() && !splash->lblWaiting->isVisible());
    QVERIFY(splash->Timer1->isActive());
    Tick(splash->Timer1, 49);
    QVERIFY(program.windows().isVisible(WindowName::frmLogin));
    QVERIFY(user.messages.isEmpty());
}

// A moment of exactly midnight is shown as a date alone. The row one second past midnight guards
// the boundary: 00:00:00 gives "3/5/24", 00:00:01 gives "3/5/24 12:00:01 AM".
void TestStartUp::generalDateForm_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("expected");
    // Day and month differ and both have one digit, so the rows tell apart their order and their
    // leading zeros: "3/5/24" for en_US, "05.03.24" for de_DE.
    const QDate day(2024, 3, 5);
    QTest::newRow("C afternoon") << "C" << QDateTime(day, QTime(13, 5, 7)) << "5 Mar 2024 13:05:07";
    QTest::newRow("C midnight") << "C" << QDateTime(day, QTime(0, 0, 0)) << "5 Mar 2024";
    QTest::newRow("en_US afternoon") << "en_US" << QDateTime(day, QTime(13, 5, 7)) << "3/5/24 1:05:07 PM";
    QTest::newRow("en_US midnight") << "en_US" << QDateTime(day, QTime(0, 0, 0)) << "3/5/24";
    QTest::newRow("en_US one second past")
        << "en_US" << QDateTime(day, QTime(0, 0, 1)) << "3/5/24 12:00:01 AM";
    QTest::newRow("de_DE") << "de_DE" << QDateTime(day, QTime(9, 0, 0)) << "05.03.24 09:00:00";
}

void TestStartUp::generalDateForm()
{
    QFETCH(QString, locale);
    QFETCH(QDateTime, moment);
    QFETCH(QString, expected);
    // The locale is passed in, so the result does not depend on the settings of the machine that
    // runs the test.
    QCOMPARE(GeneralDateText(moment, QLocale(locale)), expected);
}

void TestStartUp::firstRunCreatesTheDatabaseAndTheFirstAccount()
{
    // `false` leaves the folder without a database file, which is what makes this a first run; the
    // next line makes sure of it.
    TestProgram folder(false);
    QVERIFY(!QFile::exists(folder.databasePath()));
    ScriptedInteraction user;
    Program program(user, folder.folder());
    program.start();

    // Created and encrypted with the setting: no plain SQLite header, and another password opens nothing.
    QVERIFY(program.db().isOpen());
    QVERIFY(QFile::exists(folder.databasePath()));
    QVERIFY(!ReadFile(folder.databasePath()).startsWith("SQLite format 3"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, Connection::open(folder.databasePath(), QStringLiteral("other")));
    QVERIFY(user.messages.isEmpty());

    // The database already exists by now, made during `start()`. It is the lack of an account in
    // it that leads to this window.
    auto* first = FirstRunAfterSplash(program);
    QVERIFY(!program.windows().isLoaded(WindowName::frmLogin));
    QVERIFY(first && first->isVisible());

    QTest::keyClicks(first->txtUserName, QStringLiteral("Ann"));
    QTest::keyClicks(first->txtPassword, QStringLiteral("s3cret"));
    QTest::keyClicks(first->txtRepeat, QStringLiteral("s3cret"));
    // Return in the last box creates the account, just as the button does in the tests further
    // down.
    QTest::keyClick(first->txtRepeat, Qt::Key_Return);
    WindowBench::settle();

    QVERIFY(user.messages.isEmpty());
    const auto accounts = folder.rows(QStringLiteral("Login"));
    // Stops the test if the table is empty, so `accounts[0]` exists in the lines below.
    QCOMPARE(accounts.size(), std::size_t(1));
    QCOMPARE(accounts[0][0], Value(QStringLiteral("Ann")));
    // The value may be absent, so it is tested before it is dereferenced. Together with the next
    // line this shows that a hash is stored, not the typed password, and that the hash belongs to
    // that password.
    QVERIFY(accounts[0][1] && PasswordHash::isHash(*accounts[0][1]));
    QVERIFY(PasswordHash::matches(accounts[0][1], QStringLiteral("s3cret")));
    QVERIFY(!program.windows().isLoaded(WindowName::FirstAccount));

    auto* login = program.windows().find<frmLogin>(WindowName::frmLogin);
    QVERIFY(login && login->isVisible());
    QCOMPARE(login->TxtUserName->currentText(), QStringLiteral("Ann"));
    // As at every later start the name box has the focus: pick the name, Tab, type the password.
    QVERIFY2(
        login->focusWidget() == login->TxtUserName || login->focusWidget() == login->TxtUserName->lineEdit(),
        qPrintable(login->focusWidget() ? login->focusWidget()->objectName() : QStringLiteral("nothing")));
    // Signing in with the new account closes the circle: the stored hash must be accepted by the
    // real sign-in window, not just by `PasswordHash::matches`.
    QTest::keyClicks(login->txtPassword, QStringLiteral("s3cret"));
    QTest::keyClick(login->txtPassword, Qt::Key_Return);

    // No profiles yet: the count message, and the main window all the same.
    QCOMPARE(user.messages, QStringList{QStringLiteral(
                                "There is one or nothing record to delete.Therefore Add some Records")});
    QVERIFY(program.windows().isVisible(WindowName::MDIForm1));
    QCOMPARE(program.db().CurrentUser, QStringLiteral("Ann"));
    QCOMPARE(user.processEnds, 0);
}

// Rows with an empty `kept` expect a new random password; the others expect the settings file to
// stay byte for byte as it was.
void TestStartUp::firstRunGivesTheFolderAKeyOfItsOwn_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("withDatabase");
    QTest::addColumn<QString>("kept"); // the password the settings keep; empty: a new random one
    // Built to catch a careless rewrite: a comment line, CRLF line ends, a `password` entry in
    // another section that must not change, and an entry after the right one that must survive.
    const QByteArray shipped = "; Vitacard's setting\r\n[window]\r\npassword=not this one\r\n[database]\r\n"
                               "password=DawnletRoz\r\nother=1\r\n";
    QTest::newRow("shipped password, no database") << shipped << false << QString();
    // The file ends right after the password, so the new one has to be put in place without adding
    // a line end.
    QTest::newRow("shipped password, no line end")
        << QByteArray("[database]\npassword=DawnletRoz") << false << QString();
    // As a run ended between writing the new password and creating the database leaves it.
    QTest::newRow("own password, no database")
        << QByteArray("[database]\npassword=0123abcd our own\n") << false << "0123abcd our own";
    // The database is already encrypted with this password. A new one in the settings would lock
    // the user out of it, so here even the shipped password is kept.
    QTest::newRow("shipped password, existing database") << shipped << true << "DawnletRoz";
}

void TestStartUp::firstRunGivesTheFolderAKeyOfItsOwn()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, withDatabase);
    QFETCH(QString, kept);
    // Collects the password of both runs. They start from identical settings in two different
    // folders, so equal random passwords would mean that folders share a key.
    QStringList keys;
    for (int run = 0; run < 2; ++run) {
        TestProgram folder(withDatabase);
        const QString ini = folder.filePath(SettingsFileName);
        // Replaces the settings file of the test folder before the program is made, so that the
        // start reads this row's text.
        QVERIFY(WriteFile(ini, settings));
        ScriptedInteraction user;
        Program program(user, folder.folder());
        program.start();
        QVERIFY2(user.messages.isEmpty(), qPrintable(user.messages.join(u'\n')));
        QVERIFY(program.db().isOpen());

        // Read back from the settings file, not asked of the running program, because the file is
        // what the next start will go by.
        const QString key = ReadDatabasePassword(folder.folder());
        if (kept.isEmpty()) {
            // 64 lower-case hexadecimal digits stand for 32 bytes, or 256 bits. The comparison
            // after it swaps the password in the original text and expects the whole file to
            // match, line ends included.
            QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(key).hasMatch(),
                     qPrintable(key));
            // Only the password changed in the settings file.
            QCOMPARE(ReadFile(ini), QByteArray(settings).replace("=DawnletRoz", "=" + key.toLatin1()));
        } else {
            QCOMPARE(key, kept);
            QCOMPARE(ReadFile(ini), settings);
        }
        // Proves that file and setting belong together: a new password written to the settings but
        // not used for the database would fail here.
        QVERIFY(Connection::open(folder.databasePath(), key).isOpen());
        // Left out for the row that keeps the shipped password, which of course still opens its
        // database.
        if (key != ShippedDatabasePassword)
            QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                     Connection::open(folder.databasePath(), ShippedDatabasePassword));
        keys << key;
    }
    // Every program folder gets a key of its own.
    QCOMPARE(keys[0] == keys[1], !kept.isEmpty());
}

// Under the usual umask (022), the database, its journal files and the settings file with the new key are
// created readable by their owner only.
void TestStartUp::filesTheProgramWritesAreTheUsersOnly()
{
    // With this mask a file created with the usual mode 0666 ends up as 0644, readable by
    // everyone. Finding 0600 below therefore shows that the program itself narrowed the mode, not
    // the environment.
    const mode_t umaskBefore = ::umask(022);
    // The mask belongs to the whole process, and a failed check returns from the function early.
    // The guard puts it back on each way out, so later tests are not affected.
    const auto restore = qScopeGuard([&] { ::umask(umaskBefore); });
    TestProgram folder(false);
    // Listed before the program is made, so that subtracting these names later leaves the files
    // the program added.
    const QStringList shipped = QDir(folder.folder()).entryList(QDir::Files);
    ScriptedInteraction user;
    Program program(user, folder.folder());
    program.start();
    auto* first = FirstRunAfterSplash(program);
    QVERIFY(first);
    QTest::keyClicks(first->txtUserName, QStringLiteral("Ann"));
    QTest::keyClicks(first->txtPassword, QStringLiteral("s3cret"));
    QTest::keyClicks(first->txtRepeat, QStringLiteral("s3cret"));
    first->cmdCreate->click();
    QCOMPARE(folder.rows(QStringLiteral("Login")).size(), std::size_t(1));

    // Has to be listed while `program` still has the database open: SQLite removes the `-wal` and
    // `-shm` files when the last connection closes in the normal way.
    QStringList written = QDir(folder.folder()).entryList(QDir::Files);
    for (const QString& name : shipped)
        written.removeOne(name);
    // The settings file was in the folder from the beginning and so was just removed from the
    // list, but the first run rewrote it with the new password. Its mode must be checked too.
    written << SettingsFileName;
    // The name just added stands at the end, and the comparison below depends on the order.
    written.sort();
    QCOMPARE(written, QStringList({"vitacard.db", "vitacard.db-shm", "vitacard.db-wal", "vitacard.ini"}));
    for (const QString& name : written) {
        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(folder.filePath(name)).constData(), &status), 0);
        // 0777 masks off the file type bits, leaving the permissions; 0600 is read and write for
        // the owner alone. A failure prints the mode in octal, such as 644.
        QVERIFY2((status.st_mode & 0777) == 0600,
                 qPrintable(QStringLiteral("%1 has mode %2").arg(name).arg(status.st_mode & 0777, 0, 8)));
    }
}

// Each row breaks one rule and expects that rule's own message. A name of spaces counts as no
// name.
void TestStartUp::firstRunRefusesIncompleteAccounts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QString>("message");
    const QString noName = QStringLiteral("Please type a user name for the first account.");
    QTest::newRow("no name") << ""
                             << "pw"
                             << "pw" << noName;
    QTest::newRow("only spaces") << "   "
                                 << "pw"
                                 << "pw" << noName;
    QTest::newRow("no password") << "Ann"
                                 << ""
                                 << ""
                                 << "Please choose a password and type it in both password boxes.";
    // The two differ in the case of one letter, so a comparison that ignores case would wrongly
    // accept them.
    QTest::newRow("passwords differ") << "Ann"
                                      << "pw"
                                      << "pW"
                                      << "The two passwords differ. Please type the same password twice.";
}

void TestStartUp::firstRunRefusesIncompleteAccounts()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, repeat);
    QFETCH(QString, message);
    TestProgram folder(false);
    ScriptedInteraction user;
    Program program(user, folder.folder());
    program.start();
    auto* first = FirstRunAfterSplash(program);
    QVERIFY(first);

    QTest::keyClicks(first->txtUserName, name);
    QTest::keyClicks(first->txtPassword, password);
    QTest::keyClicks(first->txtRepeat, repeat);
    QTest::mouseClick(first->cmdCreate, Qt::LeftButton);

    // One click gives exactly one message, with no second complaint after it. The window stays
    // open so that the user can correct the entry.
    QCOMPARE(user.messages, QStringList{message});
    QVERIFY(folder.rows(QStringLiteral("Login")).empty());
    QVERIFY(program.windows().isVisible(WindowName::FirstAccount));
    QVERIFY(!program.windows().isLoaded(WindowName::frmLogin));
}

void TestStartUp::firstRunCancelledEndsWithoutAnAccount()
{
    // The Cancel button and the window's close button must end the first run in the same way. A
    // fresh folder for each keeps the two apart.
    for (const bool closeButton : {false, true}) {
        TestProgram folder(false);
        ScriptedInteraction user;
        Program program(user, folder.folder());
        program.start();
        auto* first = FirstRunAfterSplash(program);
        QVERIFY(first);
        // A half-filled form is abandoned, so the check of the `Login` table below shows that a
        // typed name is not saved on the way out.
        QTest::keyClicks(first->txtUserName, QStringLiteral("Ann"));
        if (closeButton)
            PressCloseButton(first);
        else
            first->cmdCancel->click();
        WindowBench::settle();

        // The end is asked for once, not twice, although both the closing window and the ending
        // program might do so.
        QCOMPARE(user.processEnds, 1);
        QVERIFY(!program.db().isOpen());
        QVERIFY(!program.windows().isLoaded(WindowName::FirstAccount));
        QVERIFY(folder.rows(QStringLiteral("Login")).empty());
    }
}

// A row in `Login` without a usable name gives nobody a way to sign in, so it must not count as an
// account.
void TestStartUp::databaseWithoutNamedAccountsAsksForTheFirst()
{
    TestProgram folder;
    // The first row has no name at all, the second has a name that is empty; both have to be
    // passed over.
    folder.insertRow(QStringLiteral("Login"),
                     {std::nullopt, QStringLiteral("x"), std::nullopt, std::nullopt});
    folder.insertRow(QStringLiteral("Login"), {QString(), QStringLiteral("y"), std::nullopt, std::nullopt});
    ScriptedInteraction user;
    Program program(user, folder.folder());
    program.start();
    Tick(Splash(program)->Timer1, 49);
    QVERIFY(program.windows().isVisible(WindowName::FirstAccount));
    QVERIFY(!program.windows().isLoaded(WindowName::frmLogin));
}

// `fault` is more than a label: the test below branches on its text, so a new row must fit those
// comparisons. "empty password, no database" matches two of them, by its beginning and by its end,
// and gets both a blank setting and a folder without a database.
void TestStartUp::brokenDatabaseIsReportedAndEnds_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("advice");
    QTest::addColumn<QStringList>("neverSays");
    // Only a file the password does not open points at the password setting.
    const QString checkPassword = QStringLiteral("Check the database password in vitacard.ini");
    const QString backup = QStringLiteral("from a backup");
    const QString writable = QStringLiteral("make the folder and the database file writable for you");
    QTest::newRow("zero-length file") << "empty"
                                      << "is empty" << backup << QStringList{checkPassword};
    // Random bytes and a wrong password share one reason, because an encrypted file opened with
    // the wrong key looks just like noise.
    QTest::newRow("random bytes") << "random"
                                  << "password setting is wrong or the file is damaged" << checkPassword
                                  << QStringList{};
    QTest::newRow("wrong password setting")
        << "password"
        << "password setting is wrong or the file is damaged" << checkPassword << QStringList{};
    QTest::newRow("table missing") << "table"
                                   << "Login" << backup << QStringList{checkPassword};
    QTest::newRow("settings file missing")
        << "settings"
        << "vitacard.ini"
        << "Put the settings file vitacard.ini" << QStringList{checkPassword, backup};
    // "not an error" is SQLite's own text for the result code that means success. It would turn up
    // if a refusal made without any SQLite failure were reported with SQLite's last message.
    QTest::newRow("empty password setting")
        << "empty password"
        << "The database password in the settings file"
        << "Put the settings file vitacard.ini"
        << QStringList{checkPassword, backup, QStringLiteral("not an error")};
    QTest::newRow("empty password setting on a first run")
        << "empty password, no database"
        << "is empty (nothing follows \"password=\")"
        << "Put the settings file vitacard.ini"
        << QStringList{checkPassword, backup, QStringLiteral("not an error")};
    // The 0.3 seconds in the text come from the 300 milliseconds passed to `CheckRefusedStart` for
    // this fault; change both together.
    QTest::newRow("locked by another program")
        << "locked"
        << "is in use by another program: it stayed locked while Vitacard waited 0.3 seconds"
        << "Close the other program" << QStringList{checkPassword, backup};
    QTest::newRow("read-only file") << "read-only file"
                                    << "is read-only" << writable << QStringList{checkPassword, backup};
    QTest::newRow("read-only folder")
        << "read-only folder"
        << "cannot be written" << writable << QStringList{checkPassword, backup};
}

void TestStartUp::brokenDatabaseIsReportedAndEnds()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    QFETCH(QString, advice);
    QFETCH(QStringList, neverSays);
    // "empty" and "random" write their own file at the database path and the "no database" case
    // needs none; the other faults start from a sound database.
    TestProgram folder(fault != "empty" && fault != "random" && !fault.endsWith("no database"));
    const QString path = folder.databasePath();
    const QString settings = folder.filePath(QStringLiteral("vitacard.ini"));
    // Declared outside the branches so that the lock and the read-only state last through the
    // refused start. Both come after `folder` and so are destroyed before it.
    std::optional<Connection> holder;
    std::optional<ReadOnlyGuard> readOnly;
    if (fault == "empty") {
        QVERIFY(WriteFile(path, QByteArray()));
    } else if (fault == "random") {
        QByteArray noise(16384, Qt::Uninitialized);
        // A fixed seed gives the same bytes in each run, so a failure can be repeated.
        QRandomGenerator generator(20240305);
        for (char& c : noise)
            c = char(generator.bounded(256));
        QVERIFY(WriteFile(path, noise));
    } else if (fault == "password") {
        // The database keeps the password it was made with; changing just the setting makes the
        // two disagree.
        QVERIFY(WriteFile(settings, "[database]\npassword=NotTheOne\n"));
    } else if (fault.startsWith("empty password")) {
        QVERIFY(WriteFile(settings, "[database]\npassword=\n"));
    } else if (fault == "table") {
        // This connection ends with the branch, so the table is gone and the file is free again
        // before the program starts.
        Connection connection = Connection::open(path, TestProgram::Password);
        connection.exec("DROP TABLE Login;");
    } else if (fault == "settings") {
        QVERIFY(QFile::remove(settings));
    } else if (fault == "locked") {
        // Another program that keeps the database to itself, as the sqlcipher shell can.
        holder.emplace(Connection::open(path, TestProgram::Password));
        // Unlike in the test of the waiting splash, nobody lets go here, so the program's wait has
        // to run out.
        holder->exec("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; DELETE FROM vitacard WHERE 0;");
    } else if (fault.startsWith("read-only")) {
        readOnly.emplace(fault == "read-only file" ? path : folder.folder());
        if (!readOnly->made())
            QSKIP("this file system cannot make a file read-only for the superuser (no immutable attribute)");
    }
    CheckRefusedStart(folder, reason, advice, neverSays, fault == "locked" ? 300 : -1);
    // Whatever the fault, a refused start must not leave a file behind at the building path.
    QCOMPARE(QFile::exists(Connection::buildingPath(path)), false);
}

QTEST_MAIN(TestStartUp)
#include "test_start_up.moc"
