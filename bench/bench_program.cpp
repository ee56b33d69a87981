// The whole program against plain baselines doing the same work, in-process on the offscreen platform, at
// 1,000 and 100,000 profile records (VITACARD_BENCH_MILLION=1 adds 1,000,000), each figure beside its
// baseline:
//
//   start      Program constructed and started, the splash's 49 ticks run at once (their waits excluded),
//              up to the sign-in window shown (the cards still being read on a thread)  vs  opening the
//              file and reading the accounts into an arena (one buffer of bytes, one of offsets)
//   start_cards  the same, up to the cards read too  vs  opening the file and reading both tables into
//              arenas
//   signin     Enter in the password box up to the main window shown  vs  the Argon2id verification alone
//   ctrl_s     Ctrl+S up to the search window shown with its sorted list filled  vs  the names read, sorted
//              by their ICU sort keys with std::sort, and shown in a bare list view
//   keystroke  one key typed into the search window's name line, painted (no baseline: it must not stall)
//   search     Enter in the name list up to the page loaded in the view, the first search included  vs  a
//              scan of the names in memory, the page written with fdatasync and loaded in a bare view
//   submit     "Submit" of one record in the add window clicked  vs  a bare button in an MDI sub-window
//              clicked, whose click does an autocommit INSERT
//   delete     Enter in the delete window's name list, answered Yes, up to the list refilled  vs  a scan of
//              the names in memory, a DELETE of the row by its rowid and its row removed from a list model
//
// Start, Ctrl+S, submit and delete run in pairs (the program's step, then the baseline's, in turn), so
// that both meet the same disk and machine load at the same moment.
//
// Then the peak memory of the program at each size, each measured in a fresh copy of this program.
#include "accounts/sign_in_window.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/splash_window.h"
#include "app/window_registry.h"
#include "bench_program_fixture.h"
#include "bench_program_memory.h"
#include "bench_support.h"
#include "data/database.h"
#include "data/database_error.h"
#include "data/name_list.h"
#include "data/password_hash.h"
#include "pages/profile_page.h"
#include "profiles/limited_text_edit.h"
#include "support/scripted_interaction.h"
#include "ui/simple_combo_box.h"
#include "ui/user_interaction.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sqlcipher/sqlite3.h>
#include <unistd.h>

namespace {

using namespace Bench;
using namespace BenchProgram;

constexpr int Deletions = 20;

// --- Start-up ----------------------------------------------------------------------------------------

// A table read plainly into an arena: every field's bytes in one buffer, their ends in another (no string
// per field), as the best plain reader would keep them.
struct Arena
{
    std::string bytes;
    std::vector<std::uint32_t> ends;
    std::vector<std::int64_t> rowids;
};

void readIntoArena(sqlite3_stmt* select, int columns, Arena& arena)
{
    while (sqlite3_step(select) == SQLITE_ROW) {
        arena.rowids.push_back(sqlite3_column_int64(select, 0));
        for (int i = 1; i <= columns; ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, i));
            arena.bytes.append(text ? text : "", std::size_t(sqlite3_column_bytes(select, i)));
            arena.ends.push_back(std::uint32_t(arena.bytes.size()));
        }
    }
}

// `start`: up to the sign-in window, which shows once the accounts are read (the cards go on being read on
// a thread), against opening the file and reading the accounts into an arena. `start_cards`: up to the
// sign-in window and every card read, against opening the file and reading both tables into arenas. Each
// in pairs: the program's step, then the baseline's; the program closed (its read joined) untimed between.
void startPaired(benchmark::State& state, bool cards)
{
    programFolderWith(sizeOf(state));
    const QString path = databaseOf(sizeOf(state));
    bool shown = true;
    std::optional<Run> run;
    std::optional<RawDatabase> db;
    Arena profiles, accounts;
    RunPaired(
        state, [&] {},
        [&] {
            run.emplace(sizeOf(state));
            run->start();
            if (cards)
                run->program().db().waitForProfileRecords();
        },
        [&] {
            shown = shown && run->signInShown() && run->user().messages.isEmpty();
            run.reset();
            settle();
            db.reset();
            profiles = {};
            accounts = {};
        },
        [&] {
            db.emplace(path);
            Statement logins{db->prepare("SELECT rowid, User, Pass, Question, Answer FROM Login")};
            readIntoArena(logins.stmt, 4, accounts);
            if (cards) {
                Statement select{
                    db->prepare("SELECT rowid, Name, age, address, phone, email, sex, Who FROM vitacard")};
                readIntoArena(select.stmt, 7, profiles);
            }
            benchmark::DoNotOptimize(profiles.ends.size() + accounts.ends.size());
        });
    db.reset();
    if (!shown)
        state.SkipWithError("the sign-in window did not appear");
}

// --- Sign-in -------------------------------------------------------------------------------------------

void signInProgram(benchmark::State& state)
{
    bool shown = true;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<Run> run(std::in_place, sizeOf(state));
        run->start();
        run->typePassword();
        state.ResumeTiming();
        run->pressEnterToSignIn();
        state.PauseTiming();
        shown = shown && run->mainWindow() && run->mainWindow()->isVisible();
        run.reset();
        settle();
        state.ResumeTiming();
    }
    if (!shown)
        state.SkipWithError("the main window did not appear");
}

void signInRaw(benchmark::State& state)
{
    const Value stored = PasswordHash::hash(UserPassword);
    bool matched = true;
    for (auto _ : state)
        matched = matched && PasswordHash::matches(stored, UserPassword);
    if (!matched)
        state.SkipWithError("the password did not match");
}

// --- Ctrl+S: the search window with its list ----------------------------------------------------------

// Ctrl+S and the plain list in turn, iteration by iteration; the search window is closed and the bare
// window hidden untimed.
void ctrlSPaired(benchmark::State& state)
{
    Run run(sizeOf(state));
    run.startAndSignIn();
    RawDatabase db(databaseOf(sizeOf(state)));
    int entries = 0;
    int rawEntries = 0;
    RunPaired(
        state,
        [&] {
            // The bare window of the baseline took the focus: the shortcut goes to the active window.
            if (QApplication::activeWindow() != run.mainWindow())
                activate(run.mainWindow());
        },
        [&] {
            run.pressShortcut(Qt::Key_S);
            QCoreApplication::processEvents(); // shown: laid out and painted
        },
        [&] {
            entries = run.nameList(WindowName::Form2) ? run.nameList(WindowName::Form2)->count() : -1;
            run.program().windows().unload(WindowName::Form2);
            settle();
        },
        [&] {
            // The names sorted, then a bare window showing them in a list view.
            QStringListModel model(sortedNamesRaw(db));
            QListView view;
            view.setUniformItemSizes(true);
            view.setModel(&model);
            view.resize(300, 400);
            view.show();
            QCoreApplication::processEvents();
            rawEntries = model.rowCount();
        });
    state.counters["entries"] = entries;
    if (entries < sizeOf(state) * 9 / 10 || rawEntries != entries)
        state.SkipWithError("the search window's list was not filled");
}

// --- A keystroke into the search window's name line ---------------------------------------------------

void keystrokeProgram(benchmark::State& state)
{
    Run run(sizeOf(state));
    run.startAndSignIn();
    run.pressShortcut(Qt::Key_S);
    settle();
    SimpleComboBox* list = run.nameList(WindowName::Form2);
    if (!list || list->count() < sizeOf(state) * 9 / 10) {
        state.SkipWithError("the search window's list was not filled");
        return;
    }
    QLineEdit* edit = list->lineEdit();
    edit->setFocus();
    const QString typed = QStringLiteral("Mary Smith");
    qsizetype next = 0;
    for (auto _ : state) {
        if (next == typed.size()) {
            state.PauseTiming();
            edit->clear();
            next = 0;
            state.ResumeTiming();
        }
        QTest::keyClick(edit, typed.at(next++).toLatin1());
        QCoreApplication::processEvents(); // the list scrolled and painted
    }
}

// --- A search from Enter to the page handed to the view -----------------------------------------------

void searchProgram(benchmark::State& state)
{
    Run run(sizeOf(state));
    run.startAndSignIn();
    run.pressShortcut(Qt::Key_S);
    settle();
    SimpleComboBox* list = run.nameList(WindowName::Form2);
    QLineEdit* edit = list->lineEdit();
    QTimer* animation = run.searchWindow()->findChild<QTimer*>(QStringLiteral("Timer1"));
    const QString page = ViewPagePath(run.program().app().programFolder);
    bool loaded = true;
    // The first search starts the page view (the web engine) and is measured like the others.
    for (auto _ : state) {
        state.PauseTiming();
        list->setText(LastName);
        state.ResumeTiming();
        QTest::keyClick(edit, Qt::Key_Return);
        // The view loads the page once the handler has returned: up to the page loaded.
        auto* view = run.searchWindow()->findChild<QWebEngineView*>(QStringLiteral("Web"));
        QSignalSpy finished(view, &QWebEngineView::loadFinished);
        loaded = loaded && view && finished.wait(10000) && finished.first().first().toBool();
        state.PauseTiming();
        animation->stop();
        settle();
        state.ResumeTiming();
    }
    if (!run.user().messages.isEmpty() || !QFile::exists(page) || !loaded)
        state.SkipWithError("the search did not show the page");
}

void searchRaw(benchmark::State& state)
{
    // The records in memory, read once as the program reads them at start-up.
    RawDatabase db(databaseOf(sizeOf(state)));
    Statement select{db.prepare("SELECT rowid, Name, age, address, phone, email, sex FROM vitacard")};
    std::vector<QString> names;
    const RawRows rows = readRows(select.stmt);
    for (std::size_t r = 0; r < rows.size(); ++r)
        names.push_back(rows.text(r, 0));
    const QString folder = QDir(scratchFolder()).filePath(QStringLiteral("raw-pages"));
    QDir().mkpath(folder);
    const QByteArray path = (folder + QStringLiteral("/VitacardFile.htm")).toLocal8Bit();
    const QByteArray temporary = path + ".new";
    QWebEngineView view;
    view.resize(900, 550);
    view.show();
    bool loaded = true;
    for (auto _ : state) {
        PageValues values{.name = QString(),
                          .email = QString(),
                          .age = QString(),
                          .address = QString(),
                          .sex = QString(),
                          .phone = QString(),
                          .appfolder = folder};
        // A plain scan of the names in memory, compared without regard to letter case.
        const std::size_t found = ScanNames(names, LastName);
        if (found != names.size()) {
            const auto text = [&](int f) { return rows.text(found, f); };
            values.name = text(0);
            values.age = text(1);
            values.address = text(2);
            values.phone = text(3);
            values.email = text(4);
            values.sex = text(5);
        }
        // The same bytes, replaced as durably as the program replaces them: written, synced, renamed.
        const QByteArray bytes = RenderProfilePage(PageLayout::Style1Layout, values);
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool written =
            fd >= 0 && ::write(fd, bytes.constData(), bytes.size()) == bytes.size() && ::fdatasync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!written || ::rename(temporary.constData(), path.constData()) != 0)
            state.SkipWithError("the page could not be written");
        QSignalSpy finished(&view, &QWebEngineView::loadFinished);
        view.load(QUrl::fromLocalFile(QString::fromLocal8Bit(path)));
        loaded = loaded && finished.wait(10000) && finished.first().first().toBool();
    }
    if (!loaded)
        state.SkipWithError("the page was not shown");
}

// --- "Submit" of one record, in pairs -------------------------------------------------------------
// These run last: they change the table.

// The baseline's window: a bare button in a sub-window of an MDI area, whose click stores the record
// with an autocommit INSERT of bound values.
class BareInsertWindow
{
public:
    explicit BareInsertWindow(const RawDatabase& db)
        : m_insert{db.prepare("INSERT INTO vitacard (Name, age, address, phone, email, sex, Who) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?)")}
    {
        m_button = new QPushButton(QStringLiteral("Submit"));
        QMdiSubWindow* sub = m_area.addSubWindow(m_button);
        sub->resize(200, 100);
        QObject::connect(m_button, &QPushButton::clicked, [this] {
            for (int f = 0; f < 7; ++f)
                bindText(m_insert.stmt, f + 1, profile[f].toUtf8());
            stored += sqlite3_step(m_insert.stmt) == SQLITE_DONE ? 1 : 0;
            sqlite3_reset(m_insert.stmt);
        });
        m_area.resize(600, 400);
        m_area.show();
        sub->show();
    }
    QPushButton* button() const { return m_button; }
    QWidget* window() { return &m_area; }

    Profile profile;
    int stored = 0;

private:
    Statement m_insert;
    QMdiArea m_area;
    QPushButton* m_button = nullptr;
};

void submitPaired(benchmark::State& state)
{
    Run run(sizeOf(state));
    run.startAndSignIn();
    run.pressShortcut(Qt::Key_A);
    settle();
    QWidget* form = run.program().windows().window(WindowName::Form3);
    const auto box = [form](const char* name) { return form->findChild<QLineEdit*>(QLatin1String(name)); };
    auto* address = form->findChild<LimitedTextEdit*>(QStringLiteral("Text3"));
    auto* submit = form->findChild<QPushButton*>(QStringLiteral("Command1"));
    // Leaving the e-mail box enables the store buttons.
    box("Text5")->setFocus();
    box("Text1")->setFocus();
    settle();
    if (!submit->isEnabled()) {
        state.SkipWithError("the Submit button stayed disabled");
        return;
    }
    RawDatabase db(databaseOf(sizeOf(state)));
    BareInsertWindow bare(db);
    settle();
    const int before = run.program().db().ProfileRecords().RecordCount();
    ProfileGenerator generator;
    RunPaired(
        state,
        [&] {
            const Profile profile = generator.next();
            box("Text1")->setText(profile[0]);
            box("Text2")->setText(profile[1].left(3));
            address->setText(profile[2]);
            box("Text4")->setText(profile[3]);
            box("Text5")->setText(profile[4].left(60));
            // Each side clicks in its own window, made active first (the focus moves only there).
            activate(run.mainWindow());
            box("Text5")->setFocus();
        },
        [&] { QTest::mouseClick(submit, Qt::LeftButton); }, // takes the focus, then stores
        [&] {
            bare.profile = generator.next();
            activate(bare.window());
        },
        [&] { QTest::mouseClick(bare.button(), Qt::LeftButton); });
    const int added = run.program().db().ProfileRecords().RecordCount() - before;
    if (added != int(state.iterations()) || bare.stored != int(state.iterations()) ||
        !run.user().messages.isEmpty()) {
        const std::string why = QStringLiteral("%1 and %2 of %3 records stored; %4")
                                    .arg(added)
                                    .arg(bare.stored)
                                    .arg(state.iterations())
                                    .arg(run.user().messages.join(QStringLiteral(" / ")))
                                    .toStdString();
        state.SkipWithError(why.c_str());
    }
}

// --- A deletion, in pairs --------------------------------------------------------------------------

// Records to delete, added at the end of the table with names of their own, so that finding each scans
// the whole table (as the search for the last name does).
QStringList addDeletable(int count, const QString& prefix)
{
    RawDatabase db(databaseOf(count));
    Statement insert{db.prepare("INSERT INTO vitacard (Name, age, address, phone, email, sex, Who) "
                                "VALUES (?, '40', '1 Road', '555', 'x@example.org', 'Male', 'bench')")};
    QStringList names;
    db.exec("BEGIN");
    for (int i = 0; i < Deletions; ++i) {
        const QString name = QStringLiteral("%1 %2").arg(prefix).arg(i, 2, 10, QLatin1Char('0'));
        bindText(insert.stmt, 1, name.toUtf8());
        if (sqlite3_step(insert.stmt) != SQLITE_DONE)
            throw DatabaseError(QStringLiteral("cannot add the records to delete"));
        sqlite3_reset(insert.stmt);
        names.append(name);
    }
    db.exec("COMMIT");
    return names;
}

void deletePaired(benchmark::State& state)
{
    const QStringList programNames = addDeletable(sizeOf(state), QStringLiteral("Deletable Program"));
    const QStringList rawNames = addDeletable(sizeOf(state), QStringLiteral("Deletable Raw"));
    Run run(sizeOf(state));
    run.startAndSignIn();
    run.pressShortcut(Qt::Key_D);
    settle();
    SimpleComboBox* list = run.nameList(WindowName::Form1);
    const int before = run.program().db().ProfileRecords().RecordCount();

    // The baseline: the names with their rowids in memory, read as the program reads them at start-up,
    // and the same names in a list (a model under a list view, as the delete window's list); a scan for
    // the name (without regard to letter case, as the program's search compares), a DELETE of that rowid,
    // then the list refreshed: the deleted name's row removed.
    RawDatabase db(databaseOf(sizeOf(state)));
    std::vector<std::pair<QString, std::int64_t>> rows;
    QStringList listed;
    {
        Statement select{db.prepare("SELECT rowid, Name FROM vitacard")};
        const RawRows read = readRows(select.stmt);
        for (std::size_t r = 0; r < read.size(); ++r) {
            rows.emplace_back(read.text(r, 0), read.rowid(r));
            if (!read.field(r, 0).empty())
                listed.append(rows.back().first);
        }
    }
    QStringListModel model(listed);
    QListView view;
    view.setModel(&model);
    Statement remove{db.prepare("DELETE FROM vitacard WHERE rowid = ?")};
    int rawDeleted = 0;

    qsizetype next = 0;
    RunPaired(
        state,
        [&] {
            if (next == programNames.size())
                throw DatabaseError(QStringLiteral("no more names to delete"));
            list->setText(programNames[next]);
        },
        [&] { QTest::keyClick(list->lineEdit(), Qt::Key_Return); }, // asked, answered Yes, deleted, refilled
        [] {},
        [&] {
            const QString& name = rawNames[next++];
            const auto found = std::find_if(rows.begin(), rows.end(), [&](const auto& row) {
                return row.first.compare(name, Qt::CaseInsensitive) == 0;
            });
            if (found == rows.end())
                return;
            sqlite3_bind_int64(remove.stmt, 1, found->second);
            if (sqlite3_step(remove.stmt) == SQLITE_DONE && sqlite3_changes(db.handle()) == 1)
                ++rawDeleted;
            sqlite3_reset(remove.stmt);
            const QString deleted = found->first;
            rows.erase(found);
            const int row = int(model.stringList().indexOf(deleted));
            if (row >= 0)
                model.removeRows(row, 1);
        });
    const int deleted = before - run.program().db().ProfileRecords().RecordCount();
    const QStringList asked(int(state.iterations()), QStringLiteral("Delete the Record ?"));
    if (deleted != int(state.iterations()) || rawDeleted != int(state.iterations()) ||
        run.user().messages != asked) {
        const std::string why = QStringLiteral("%1 and %2 of %3 records deleted; %4")
                                    .arg(deleted)
                                    .arg(rawDeleted)
                                    .arg(state.iterations())
                                    .arg(run.user().messages.join(QStringLiteral(" / ")))
                                    .toStdString();
        state.SkipWithError(why.c_str());
    }
}

// The offscreen platform notes every raise() and size hint it cannot pass on; they say nothing here.
QtMessageHandler standardHandler = nullptr;

void quietOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (standardHandler)
        standardHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    standardHandler = qInstallMessageHandler(quietOffscreenNotes);

    try {
        if (argc == 4 && std::string(argv[1]) == "--peak-memory")
            return peakMemoryChild(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]));

        const std::vector<int> sizes = benchmarkSizes();
        if (argc == 2 && std::string(argv[1]) == "--memory-only") {
            reportPeakMemory(sizes);
            return 0;
        }
        // A run of some benchmarks only (--benchmark_filter) leaves out the memory figures.
        bool measureMemory = true;
        for (int i = 1; i < argc; ++i)
            measureMemory = measureMemory && !std::string(argv[i]).starts_with("--benchmark_filter");
        RegisterBenchmarks(
            {
                {"start/program", [](benchmark::State& state) { startPaired(state, false); },
                 benchmark::kMillisecond, true},
                {"start_cards/program", [](benchmark::State& state) { startPaired(state, true); },
                 benchmark::kMillisecond, true},
                {"signin/program", signInProgram},
                {"signin/raw", signInRaw},
                {"ctrl_s/program", ctrlSPaired, benchmark::kMillisecond, true},
                {"keystroke/program", keystrokeProgram},
                {"search/program", searchProgram},
                {"search/raw", searchRaw},
                {"submit/program", submitPaired, benchmark::kMillisecond, true},
                {"delete/program", deletePaired, benchmark::kMillisecond, true, Deletions},
            },
            sizes);
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            return 1;
        // Every database is made before the first figure, so that no benchmark pays for one.
        for (const int size : sizes)
            programFolderWith(size);
        if (measureMemory)
            reportPeakMemory(sizes);

        RatioReporter reporter(
            {"start", "start_cards", "signin", "ctrl_s", "keystroke", "search", "submit", "delete"}, sizes,
            "program", "raw");
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
    } catch (const DatabaseError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
