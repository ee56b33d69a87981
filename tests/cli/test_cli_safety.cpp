// vitacard-cli where it meets the rest of the machine: files that other users put in a shared folder, a
// mistyped destination, a lock left by a power cut or by another computer, and a backup that must stand
// alone. The built program, run as the user runs it.
#include "cli_test_helpers.h"
#include "support/test_program.h"

#include "data/connection.h"
#include "data/database.h"
#include "data/folder_lock.h"
#include "data/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString User = QStringLiteral("ann");
const QString UserPassword = QStringLiteral("pw1");

QByteArray password()
{
    return UserPassword.toUtf8() + '\n';
}

// The password itself goes through stdin, so the run also needs password() as its input.
QStringList signIn()
{
    return {QStringLiteral("--user"), User, QStringLiteral("--password-from-stdin")};
}

// The cards are named from "Person 0" up: the default of 3 ends with "Person 2", and 5 ends with
// "Person 4". Tests look for that last name in an export to see that it is complete. With 0 the
// folder has the account and no cards.
void fillFolder(const TestProgram& program, int cards = 3)
{
    program.addAccount(User, UserPassword);
    for (int i = 0; i < cards; ++i)
        program.addProfile(Value(QStringLiteral("Person %1").arg(i)));
}

// Runs `program arguments` as the user nobody (the tests run as root where a second user is available).
bool asNobody(const QString& program, const QStringList& arguments)
{
    // --clear-groups drops root's extra groups, which could otherwise still give access. Only an
    // exit code of 0 counts; execute() returns a negative number when setpriv cannot start or
    // crashes.
    return QProcess::execute(QStringLiteral("setpriv"),
                             QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", program} +
                                 arguments) == 0;
}

// Only root may change to another user, and setpriv does the change. Where this is false the tests
// still run, with a single user playing both parts.
bool secondUserAvailable()
{
    return ::geteuid() == 0 && QFileInfo::exists(QStringLiteral("/usr/bin/setpriv"));
}

// Lists hidden files, and through QDir::System also links whose target is missing, so a forgotten
// temporary or a dangling link cannot escape the exact comparisons made with this list. Sorted, so
// that the order does not matter.
QStringList entries(const QString& folder)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// The same destination for either command. An export signs in; a backup under the folder's own key
// does not, and has --force because the destination may exist already.
QStringList commandFor(const QString& command, const QString& dest)
{
    if (command == QLatin1String("export"))
        return QStringList{"export", "--format", "csv", "--output", dest} + signIn();
    return {QStringLiteral("backup"), dest, QStringLiteral("--force"), QStringLiteral("--same-key")};
}

} // namespace

// Each test builds its own folder and starts the real program on it, so no state passes from one
// to the next. Most checks come in pairs: what the command said, and what the files look like
// afterwards, including that nothing was added beside them.
class TestCliSafety : public QObject
{
    Q_OBJECT

private slots:
    void writesNeverFollowALink_data();
    void writesNeverFollowALink();
    void mistypedDestinationsAreRefused_data();
    void mistypedDestinationsAreRefused();
    void writesReplaceARegularFileAndLeaveNothingElse_data();
    void writesReplaceARegularFileAndLeaveNothingElse();
    void leftLocksAreTakenOverOthersExplained_data();
    void leftLocksAreTakenOverOthersExplained();
    void interruptedKeyChangeIsFinishedDespiteALeftLock();
    void lockIsPrivateUnderAnyUmask();
    void backupRestoredIntoANewInstall();
    void restoreReplacesTheDatabaseWhole();
    void secretsTypedAtATerminalAreNotShown_data();
    void secretsTypedAtATerminalAreNotShown();
    void cliWritesNoCoreAndIsNotDumpable();
};

// Writing through a link can do harm in two ways: with a target it would overwrite the victim's
// file, with a dangling link it would create one. Both commands are tried with both.
void TestCliSafety::writesNeverFollowALink_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("dangling");
    QTest::newRow("export over a link to the victim's file") << "export" << false;
    QTest::newRow("export through a dangling link") << "export" << true;
    QTest::newRow("backup over a link to the victim's file") << "backup" << false;
    QTest::newRow("backup through a dangling link") << "backup" << true;
}

void TestCliSafety::writesNeverFollowALink()
{
    QFETCH(QString, command);
    QFETCH(bool, dangling);
    TestProgram program;
    fillFolder(program);
    // The victim's own file, and a shared folder like /tmp (sticky, writable by everyone) where another user
    // has put a link to it under the name the victim is about to write.
    QTemporaryDir home;
    const QString victimFile = QDir(home.path()).filePath(QStringLiteral(".bashrc"));
    if (!dangling)
        WriteAll(victimFile, "the victim's settings\n");
    QTemporaryDir shared;
    // QTemporaryDir makes a folder only its owner can enter; 01777 opens it to the other user and
    // sets the sticky bit, as on /tmp.
    QVERIFY(::chmod(QFile::encodeName(shared.path()).constData(), 01777) == 0);
    const QString dest = QDir(shared.path()).filePath(QStringLiteral("cards.out"));
    if (secondUserAvailable()) {
        QVERIFY(::chmod(QFile::encodeName(home.path()).constData(), 0755) == 0);
        QVERIFY(asNobody(QStringLiteral("ln"), {QStringLiteral("-s"), victimFile, dest}));
        struct stat link
        {
        };
        // lstat() looks at the link itself; stat() would follow it to the victim's file, or fail
        // when the link dangles.
        QVERIFY(::lstat(QFile::encodeName(dest).constData(), &link) == 0 && S_ISLNK(link.st_mode));
        QVERIFY(link.st_uid != ::geteuid()); // the other user's
    } else {
        // Without a second user the link belongs to the user who runs the command, which has to
        // refuse it all the same.
        QVERIFY(QFile::link(victimFile, dest));
    }

    const CliResult result = RunCli(program.folder(), commandFor(command, dest), password());
    QCOMPARE(result.code, 1);
    // The message has to name the destination as it was typed, so that the user can find the link.
    QVERIFY2(result.err.contains("is a symbolic link") && result.err.contains(QFile::encodeName(dest)),
             result.err);
    // The link's target is what it was (or still missing), the link is still a link, nothing else is there.
    if (dangling)
        QVERIFY(!QFileInfo::exists(victimFile));
    else
        QCOMPARE(ReadAll(victimFile), QByteArray("the victim's settings\n"));
    QVERIFY(QFileInfo(dest).isSymLink());
    // The whole listing is compared, so a temporary file left next to the link would fail the test
    // as well.
    QCOMPARE(entries(shared.path()), QStringList{"cards.out"});
    QCOMPARE(entries(home.path()), dangling ? QStringList() : QStringList{".bashrc"});
}

// `says` is a piece of the message for that very file, which shows that the command recognised
// what it was pointed at and did not fail for some other reason. Ten names with two commands make
// 20 rows.
void TestCliSafety::mistypedDestinationsAreRefused_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("name"); // in the program folder; "@" names a link elsewhere to the folder
    QTest::addColumn<QString>("says");
    const QList<std::pair<QString, QString>> names = {
        {"vitacard.db", "is the database itself"},      {"vitacard.db-wal", "write-ahead log"},
        {"vitacard.db-shm", "shared-memory file"},      {"vitacard.db-journal", "journal"},
        {"vitacard.ini", "holds the database's key"},   {"vitacard.lock", "lock file"},
        {"vitacard/trans.gif", "page folder"},          {"vitacard/Person 1.htm", "page folder"},
        {"@/vitacard.ini", "holds the database's key"}, {"hard link to vitacard.ini", "under another name"},
    };
    for (const QString& command : {QStringLiteral("export"), QStringLiteral("backup")})
        for (const auto& [name, says] : names)
            QTest::addRow("%s %s", qPrintable(command), qPrintable(name)) << command << name << says;
}

void TestCliSafety::mistypedDestinationsAreRefused()
{
    QFETCH(QString, command);
    QFETCH(QString, name);
    QFETCH(QString, says);
    TestProgram program;
    fillFolder(program);
    // These two are made so that their rows aim at files that exist. Others, such as a journal,
    // may be absent, and the test then checks that they stay absent.
    WriteAll(program.filePath(QStringLiteral("vitacard/Person 1.htm")), "a saved page");
    WriteAll(program.filePath(QStringLiteral("vitacard.lock")), "");
    QTemporaryDir elsewhere;
    QString dest = program.filePath(name);
    // For "@/vitacard.ini", mid(1) leaves "/vitacard.ini", and the destination becomes
    // "folder/vitacard.ini" in another place, where "folder" is a link to the program's folder.
    // Comparing the paths as text would not find the match.
    if (name.startsWith(u'@')) {
        const QString link = QDir(elsewhere.path()).filePath(QStringLiteral("folder"));
        QVERIFY(QFile::link(program.folder(), link));
        dest = link + name.mid(1);
    } else if (name.startsWith(QLatin1String("hard link"))) {
        // A hard link is a second name of the same file, with nothing to resolve as a symbolic
        // link has. Only the identity of the file gives it away, not its path.
        dest = QDir(elsewhere.path()).filePath(QStringLiteral("settings-copy.ini"));
        QVERIFY(::link(QFile::encodeName(program.filePath(SettingsFileName)).constData(),
                       QFile::encodeName(dest).constData()) == 0);
    }
    // Taken after the links and files above are made and before the command runs, so any later
    // difference is the command's doing.
    const bool existed = QFileInfo::exists(dest);
    const QByteArray before = existed ? ReadAll(dest) : QByteArray();
    const QStringList folderBefore = entries(program.folder());

    const CliResult result = RunCli(program.folder(), commandFor(command, dest), password());
    QCOMPARE(result.code, 1);
    QVERIFY2(result.err.contains(says.toUtf8()) && result.err.contains("nothing was written"), result.err);
    QCOMPARE(QFileInfo::exists(dest), existed);
    if (existed)
        QCOMPARE(ReadAll(dest), before);
    QCOMPARE(entries(program.folder()), folderBefore);
    // Reading the three cards back also shows that the database still opens with the key in the
    // settings.
    QCOMPARE(StoredCardCount(program.folder()), qint64(3));
}

void TestCliSafety::writesReplaceARegularFileAndLeaveNothingElse_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("export") << "export";
    QTest::newRow("backup") << "backup";
}

void TestCliSafety::writesReplaceARegularFileAndLeaveNothingElse()
{
    QFETCH(QString, command);
    TestProgram program;
    fillFolder(program);
    QTemporaryDir elsewhere;
    const QString dest = QDir(elsewhere.path()).filePath(QStringLiteral("out"));
    WriteAll(dest, "old");
    // The old file is readable by everyone, so the check below can tell a new private file from
    // one that took over the old mode.
    QVERIFY(::chmod(QFile::encodeName(dest).constData(), 0644) == 0);
    // What a writer killed half way (or a power cut) left: a temporary nobody holds any more.
    const QString prefix = command == QLatin1String("export") ? QStringLiteral(".vitacard-export-")
                                                              : QStringLiteral(".vitacard-backup-");
    WriteAll(QDir(elsewhere.path()).filePath(prefix + QStringLiteral("a1B2c3")), "half");
    WriteAll(QDir(elsewhere.path()).filePath(prefix + QStringLiteral("a1B2c3-journal")), "journal");
    // A journal whose main file is gone: a clean-up that starts from the temporaries and looks for
    // their journals would miss this one.
    WriteAll(QDir(elsewhere.path()).filePath(prefix + QStringLiteral("zzzzzz-journal")), "journal");

    ::umask(0);
    // The program inherits this process's umask. At 0 it takes no permission away, so a private
    // mode can come only from the program itself. The usual 022 is put back before the first
    // check, which may leave the function.
    const CliResult result = RunCli(program.folder(), commandFor(command, dest), password());
    ::umask(022);
    QVERIFY2(result.code == 0, result.err);
    QVERIFY(ReadAll(dest) != "old");
    // The mask keeps the user, group and other digits of Qt's flags and drops the separate owner
    // digit. What remains must be 0x0600: read and write for the user, nothing for the rest.
    QCOMPARE(QFileInfo(dest).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser);
    // All three leftovers must be gone, and the command may add none of its own.
    QCOMPARE(entries(elsewhere.path()), QStringList{"out"});
}

void TestCliSafety::leftLocksAreTakenOverOthersExplained_data()
{
    // What a lock file holds here: a process number, a program name and a computer name, one on
    // each line.
    QTest::addColumn<QByteArray>("content"); // "<host>" stands for this computer's name
    QTest::addColumn<bool>("held");          // a running process holds it
    QTest::addColumn<QString>("refusal");    // empty: taken over
    QTest::newRow("empty (cut before its first write)") << QByteArray() << false << QString();
    QTest::newRow("garbage") << QByteArray("\x01\xff\xfegarbage\n\n\n\n") << false << QString();
    // Linux gives out no process number this high, so the process cannot be alive.
    QTest::newRow("process gone") << QByteArray("999999999\nvitacard\n<host>\n") << false << QString();
    // Process 1 is always running, so a lock judged by the number alone would look taken. It does
    // not hold this file, and that is what decides.
    QTest::newRow("live process that does not hold it")
        << QByteArray("1\nvitacard\n<host>\n") << false << QString();
    // Whether process 4242 lives on another computer cannot be seen from here, so the command
    // refuses and leaves the decision to the user.
    QTest::newRow("another computer") << QByteArray("4242\nvitacard\nother-desk\n") << false
                                      << "process 4242 on the computer \"other-desk\"";
    // The content is not used in this row: the lock is really taken, by the test's own process.
    QTest::newRow("running here") << QByteArray() << true << "Vitacard is running";
}

void TestCliSafety::leftLocksAreTakenOverOthersExplained()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, held);
    QFETCH(QString, refusal);
    TestProgram program;
    // No cards, so the count at the end tells directly whether the import ran: 1 if it did, 0 if
    // it was refused.
    fillFolder(program, 0);
    const QString lockFile = FolderLock::lockPath(program.folder());
    const QString file = program.filePath(QStringLiteral("cards.csv"));
    WriteAll(file, "name,age,address,phone,email,sex\r\nAnn,1,,,,\r\n");
    // Declared outside the if, so that a lock taken inside it is still held while the command runs
    // and is let go when the test returns.
    std::optional<FolderLock> running;
    if (held) {
        running.emplace(program.folder());
        QVERIFY(running->tryLock());
    } else {
        // The row's "<host>" becomes this computer's real name, which makes the process number one
        // that can be checked here.
        WriteAll(lockFile, content.replace("<host>", QSysInfo::machineHostName().toUtf8()));
    }
    const CliResult result =
        RunCli(program.folder(), QStringList{"import", "--format", "csv", file} + signIn(), password());
    if (refusal.isEmpty()) {
        QVERIFY2(result.code == 0, result.err);
        QCOMPARE(StoredCardCount(program.folder()), qint64(1));
        // Removed at the end, as at every orderly end.
        QVERIFY(!QFileInfo::exists(lockFile));
        return;
    }
    QCOMPARE(result.code, 1);
    QVERIFY2(result.err.contains(refusal.toUtf8()), result.err);
    // The advice to delete the file is expected only for a lock that nobody here holds; for a
    // running program the refusal text above is all that is checked.
    if (!held)
        QVERIFY2(result.err.contains("delete " + QFile::encodeName(lockFile)), result.err);
    QCOMPARE(StoredCardCount(program.folder()), qint64(0));
    // A refused command leaves the lock where it was, whoever it belongs to.
    QVERIFY(QFileInfo::exists(lockFile));
}

void TestCliSafety::interruptedKeyChangeIsFinishedDespiteALeftLock()
{
    // A rekey killed after its deciding step: the database is under the new key, vitacard.ini still holds
    // the old one and vitacard.ini.rekey the new. And the lock it left is empty (cut before its write).
    TestProgram program;
    fillFolder(program);
    const QString newKey = QStringLiteral("0123456789abcdef");
    {
        // Opened under the old key and re-encrypted in place. The block closes the connection
        // before the command opens the same database. The new key has only hex digits, so it can
        // stand between quotes in the statement as it is.
        Connection db = Connection::open(program.databasePath(), program.password());
        const QByteArray rekey = "PRAGMA rekey = '" + newKey.toLatin1() + "';";
        QCOMPARE(sqlite3_exec(db.handle(), rekey.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // The current settings with only the password exchanged, written beside vitacard.ini, which
    // keeps the old key. Neither the lock nor the main settings file now tells the whole state.
    WriteAll(program.filePath(QStringLiteral("vitacard.ini.rekey")),
             SettingsWithPassword(ReadAll(program.filePath(SettingsFileName)), newKey));
    WriteAll(FolderLock::lockPath(program.folder()), "");
    // The first command to meet this state has to cope with it without help: no option says that a
    // key change was cut short.
    CliResult result = RunCli(program.folder(), {QStringLiteral("check")});
    QVERIFY2(result.code == 0 && result.out.contains("Integrity: ok"), result.err);
    result = RunCli(program.folder(), QStringList{"export", "--format", "csv"} + signIn(), password());
    QVERIFY2(result.code == 0 && result.out.contains("Person 2"), result.err);
    // The settings file now has to hold the new key, and the three cards must be readable with it.
    QCOMPARE(ReadDatabasePassword(program.folder()), newKey);
    QCOMPARE(StoredCardCount(program.folder()), qint64(3));
}

// Takes the lock in this process instead of through the program, because the mode of the file has
// to be looked at while it is held.
void TestCliSafety::lockIsPrivateUnderAnyUmask()
{
    TestProgram program;
    // The umask belongs to the whole process. It is put back before the first QVERIFY, since a
    // failing one returns at once and would leave 0 to the tests that follow.
    const mode_t saved = ::umask(0);
    FolderLock lock(program.folder());
    const bool claimed = lock.tryLock();
    ::umask(saved);
    QVERIFY(claimed);
    struct stat info
    {
    };
    QVERIFY(::stat(QFile::encodeName(FolderLock::lockPath(program.folder())).constData(), &info) == 0);
    // 07777 takes in the set-user, set-group and sticky bits as well, so the mode must be exactly
    // 0600 and nothing more.
    QCOMPARE(info.st_mode & 07777, mode_t(0600));
    lock.unlock();
    QVERIFY(!QFileInfo::exists(FolderLock::lockPath(program.folder())));
}

void TestCliSafety::backupRestoredIntoANewInstall()
{
    const QByteArray passphrase = "correct horse battery staple";
    QTemporaryDir elsewhere;
    const QString backup = QDir(elsewhere.path()).filePath(QStringLiteral("vitacard-backup.db"));
    std::vector<Card> cards;
    {
        // A folder in use: its own random key (a first run's, here a rekey's), cards and an account.
        auto program = std::make_unique<TestProgram>();
        // Five cards and one account, the numbers that the restore must report further down.
        fillFolder(*program, 5);
        QCOMPARE(RunCli(program->folder(), {QStringLiteral("rekey")}).code, 0);
        // Read now, as the folder is gone by the time the restored cards are counted.
        cards = StoredCards(program->folder());
        // "vitacard-cli backup FILE" asks a passphrase; keep the file and the passphrase.
        const CliResult result = RunCli(
            program->folder(), {QStringLiteral("backup"), backup, QStringLiteral("--passphrase-from-stdin")},
            passphrase + '\n');
        QVERIFY2(result.code == 0, result.err);
        QVERIFY2(result.out.contains("Keep the passphrase"), result.out);
        // Then the whole folder is removed, vitacard.ini and its key with it.
    }
    // A new install: the shipped settings, no database.
    TestProgram fresh(false);
    // Makes sure that the database found later can only have come from the restore.
    QVERIFY(!QFileInfo::exists(fresh.databasePath()));
    const QByteArray shipped = ReadAll(fresh.filePath(SettingsFileName));

    // The wrong passphrase is tried first. It must create no database and leave the settings byte
    // for byte as shipped, which also gives the second attempt the same clean start.
    CliResult result =
        RunCli(fresh.folder(), {QStringLiteral("restore"), backup, QStringLiteral("--passphrase-from-stdin")},
               "not the passphrase\n");
    QCOMPARE(result.code, 1);
    QVERIFY2(result.err.contains("does not open with this passphrase"), result.err);
    QVERIFY(!QFileInfo::exists(fresh.databasePath()));
    QCOMPARE(ReadAll(fresh.filePath(SettingsFileName)), shipped);

    result =
        RunCli(fresh.folder(), {QStringLiteral("restore"), backup, QStringLiteral("--passphrase-from-stdin")},
               passphrase + '\n');
    QVERIFY2(result.code == 0, result.err);
    QVERIFY2(result.out.contains("Restored 5 cards and 1 account"), result.out);
    // Under a key of the new folder's own, never the shipped one nor the passphrase.
    const QString key = ReadDatabasePassword(fresh.folder());
    QVERIFY(key != TestProgram::Password && key.toUtf8() != passphrase);
    QCOMPARE(StoredCards(fresh.folder()).size(), cards.size());
    // The full list of what a restored folder holds: no lock, no half-made settings and no
    // temporary database may stay behind.
    QCOMPARE(entries(fresh.folder()), (QStringList{"img100.gif", "vitacard", "vitacard.db", "vitacard.ini"}));
    // The account of the backup signs in.
    result = RunCli(fresh.folder(), QStringList{"export", "--format", "csv"} + signIn(), password());
    // The new install never had an account of its own, so this sign-in works only if the account
    // came with the backup. "Person 4" is the last of the five cards.
    QVERIFY2(result.code == 0 && result.out.contains("Person 4"), result.err);
    QVERIFY2(RunCli(fresh.folder(), {QStringLiteral("check")}).out.contains("Integrity: ok"), "check");
}

void TestCliSafety::restoreReplacesTheDatabaseWhole()
{
    TestProgram program;
    fillFolder(program, 2);
    QTemporaryDir elsewhere;
    const QString backup = QDir(elsewhere.path()).filePath(QStringLiteral("copy.db"));
    QCOMPARE(RunCli(program.folder(), {QStringLiteral("backup"), QStringLiteral("--same-key"), backup}).code,
             0);
    // The backup has two cards, the folder now three. A restore that merged would leave three; one
    // that replaces the database leaves two.
    program.addProfile(Value(QStringLiteral("Added after the backup")));
    QCOMPARE(StoredCardCount(program.folder()), qint64(3));
    {
        // Held by the test's process, as by a running program, and let go at the end of the block
        // so that the restores after it are not refused for the same reason.
        FolderLock running(program.folder());
        QVERIFY(running.tryLock());
        const CliResult refused =
            RunCli(program.folder(), {QStringLiteral("restore"), QStringLiteral("--same-key"), backup});
        QCOMPARE(refused.code, 1);
        QVERIFY2(refused.err.contains("close it, then restore again"), refused.err);
        QCOMPARE(StoredCardCount(program.folder()), qint64(3));
    }
    // A copy made under the folder's key does not open with a passphrase.
    CliResult result = RunCli(program.folder(),
                              {QStringLiteral("restore"), backup, QStringLiteral("--passphrase-from-stdin")},
                              "some passphrase\n");
    QCOMPARE(result.code, 1);
    QCOMPARE(StoredCardCount(program.folder()), qint64(3));
    // The same backup with the option that fits it, which shows that the refusals above were about
    // the lock and the passphrase and not about the file.
    result = RunCli(program.folder(), {QStringLiteral("restore"), QStringLiteral("--same-key"), backup});
    QVERIFY2(result.code == 0, result.err);
    QCOMPARE(StoredCardCount(program.folder()), qint64(2));
    QCOMPARE(entries(program.folder()),
             (QStringList{"img100.gif", "vitacard", "vitacard.db", "vitacard.ini"}));
}

void TestCliSafety::secretsTypedAtATerminalAreNotShown_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The lines to type, in order. "backup" without an option asks for the passphrase a second
    // time, so its row has the same text twice.
    QTest::addColumn<QByteArrayList>("typed");
    QTest::newRow("export --password-from-stdin")
        << (QStringList{"export", "--format", "csv"} + signIn()) << QByteArrayList{UserPassword.toUtf8()};
    QTest::newRow("backup asks twice")
        << QStringList{"backup", "<dest>"} << QByteArrayList{"secret passphrase", "secret passphrase"};
    QTest::newRow("backup --passphrase-from-stdin")
        << QStringList{"backup", "<dest>", "--passphrase-from-stdin"} << QByteArrayList{"secret passphrase"};
}

void TestCliSafety::secretsTypedAtATerminalAreNotShown()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArrayList, typed);
    TestProgram program;
    fillFolder(program, 1);
    QTemporaryDir elsewhere;
    // Changes the list in place and touches only arguments that contain "<dest>"; the export row
    // has none and stays as it is.
    arguments.replaceInStrings(QStringLiteral("<dest>"),
                               QDir(elsewhere.path()).filePath(QStringLiteral("copy.db")));
    const QString lines = QDir(elsewhere.path()).filePath(QStringLiteral("typed"));
    // The script gets the lines through a file. Each needs its line end, the last one too, hence
    // the '\n' after the join.
    WriteAll(lines, typed.join('\n') + '\n');
    const TerminalRun run = RunTerminalScript(
        QStringLiteral("type_on_terminal.py"),
        QStringList{lines, CliProgram()} + arguments + QStringList{"--folder", program.folder()}, 60000);
    const QByteArray& terminal = run.terminal;
    // Checked before the search for the secret: a run that broke off before asking would show
    // nothing either and prove nothing.
    QVERIFY2(run.code == 0, terminal);
    // Looking for the first line is enough, since the row with two lines repeats the same one.
    QVERIFY2(!terminal.contains(typed.first()), terminal);
}

void TestCliSafety::cliWritesNoCoreAndIsNotDumpable()
{
    // rekey waits for its new key on stdin before anything else: the process is looked at meanwhile. As
    // another user than root (a process that is not dumpable has its /proc files owned by root).
    QTemporaryDir folder;
    // A folder on the file engine (rekey refuses one on a server before it asks), the other user's own.
    const QString settings = QDir(folder.path()).filePath(QStringLiteral("vitacard.ini"));
    // Settings alone are enough here, as the process is only looked at while it waits for its key;
    // no database is made.
    WriteAll(settings, "[database]\npassword=key\n");
    QProcess cli;
    const QStringList arguments = {QStringLiteral("rekey"), QStringLiteral("--new-key-from-stdin"),
                                   QStringLiteral("--folder"), folder.path()};
    const bool other = secondUserAvailable();
    // The temporary folder is open to its owner only, so it is handed over before the program
    // starts as that user.
    if (other)
        QVERIFY(QProcess::execute(QStringLiteral("chown"),
                                  {QStringLiteral("-R"), QStringLiteral("nobody"), folder.path()}) == 0);
    if (other)
        cli.start(QStringLiteral("setpriv"),
                  QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", CliProgram()} +
                      arguments);
    else
        cli.start(CliProgram(), arguments);
    QVERIFY(cli.waitForStarted());
    // The process number stays good when setpriv turns into vitacard-cli, because exec keeps it.
    const QString proc = QStringLiteral("/proc/%1/").arg(cli.processId());
    // Until it runs vitacard-cli itself (setpriv execs it) and has protected itself.
    QTRY_VERIFY_WITH_TIMEOUT(
        QFile::symLinkTarget(proc + QStringLiteral("exe")).endsWith(QLatin1String("vitacard-cli")) &&
            ReadAll(proc + QStringLiteral("status")).contains("Umask:\t0077"),
        10000);
    const QByteArray limits = ReadAll(proc + QStringLiteral("limits"));
    const qsizetype core = limits.indexOf("Max core file size");
    QVERIFY(core >= 0);
    // One line is cut out of the table and its padding reduced to single spaces. The two zeros are
    // the soft and the hard limit, so the process cannot raise the limit again without privilege.
    QVERIFY2(limits.mid(core, limits.indexOf('\n', core) - core).simplified() ==
                 "Max core file size 0 0 bytes",
             limits.constData());
    // The files of a process run by root belong to root in any case, so ownership says something
    // only when the program runs as another user.
    if (other || ::geteuid() != 0) {
        struct stat info
        {
        };
        QVERIFY(::stat(QFile::encodeName(proc + QStringLiteral("environ")).constData(), &info) == 0);
        QCOMPARE(info.st_uid, uid_t(0));
    }
    // End of input instead of a key ends the wait. Only that the process finishes is checked, not
    // its exit code.
    cli.closeWriteChannel();
    QVERIFY(cli.waitForFinished(10000));
}

QTEST_GUILESS_MAIN(TestCliSafety)
#include "test_cli_safety.moc"
