// Hostile input through the real windows: the longest values the boxes take, every printable ASCII
// character, control characters pasted in, right-to-left and combining characters, characters beyond the
// Basic Multilingual Plane, names Windows reserves for devices, names of dots only and folder climbs.
// "Save and Submit" stores each record exactly as the boxes hold it and writes its page directly inside
// the page folder; the search then finds it and writes its view page.
#include "app/window_registry.h"
#include "pages/profile_page.h"
#include "profiles/add_profile_window.h"
#include "profiles/limited_text_edit.h"
#include "profiles/page_file_name.h"
#include "profiles/profile_test_helpers.h"
#include "profiles/search_window.h"
#include "support/test_program.h"
#include "support/window_bench.h"
#include "ui/simple_combo_box.h"

#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTest>

using namespace Driving;

namespace {

// The five boxes of the add window, in the order Text1 (name), Text2 (age), Text3 (address), Text4
// (phone), Text5 (e-mail).
using Boxes = QStringList;

enum class Entry
{
    Typed,  // key by key
    Pasted, // through the clipboard and Ctrl+V
};

QString printableAscii()
{
    QString text;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        text += QChar(c);
    return text;
}

QString repeated(const QString& piece, int length)
{
    QString text;
    while (text.size() < length)
        text += piece;
    return text.left(length);
}

// Every file below `folder`, as paths relative to it.
QSet<QString> filesBelow(const QString& folder)
{
    QSet<QString> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.insert(QDir(folder).relativeFilePath(it.next()));
    return files;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Empties `box` and enters `text` into it as the user would.
void enter(QWidget* box, const QString& text, Entry how)
{
    focus(box);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    if (how == Entry::Typed) {
        type(box, text);
    } else {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    }
}

QString boxText(QWidget* box)
{
    if (auto* line = qobject_cast<QLineEdit*>(box))
        return line->text();
    return static_cast<LimitedTextEdit*>(box)->text();
}

} // namespace

Q_DECLARE_METATYPE(Entry)

class TestHostileInput : public QObject
{
    Q_OBJECT

private slots:
    void storedAsTypedAndPageInsideTheFolder_data();
    void storedAsTypedAndPageInsideTheFolder();
};

void TestHostileInput::storedAsTypedAndPageInsideTheFolder_data()
{
    QTest::addColumn<Boxes>("entered");
    QTest::addColumn<Entry>("how");
    // What the boxes hold afterwards: what was entered, cut to each box's maximum length.
    QTest::addColumn<Boxes>("expected");

    const QString ascii = printableAscii();
    const QString longName = repeated(QStringLiteral("Name-%1 "), 300);
    const QString longAddress = repeated(QStringLiteral("12 Long Road\nTown "), 300);
    const QString longEmail = repeated(QStringLiteral("someone.else@"), 70);
    QTest::newRow("longer than every box")
        << Boxes{longName, "123456", longAddress, "+44 20 7946 0958 1234 5678", longEmail} << Entry::Pasted
        << Boxes{longName.left(253), "123", longAddress.left(253), "+44 20 7946 0958 123",
                 longEmail.left(60)};
    QTest::newRow("every printable ASCII character, typed")
        << Boxes{ascii, "~!@", ascii, ascii.right(20), ascii.mid(30, 60)} << Entry::Typed
        << Boxes{ascii, "~!@", ascii, ascii.right(20), ascii.mid(30, 60)};

    const QString controls = QStringLiteral("a\tb") + QChar(0x01) + QStringLiteral("c") + QChar(0x1B) +
                             QStringLiteral("[31m") + QChar(0x7F) + QChar(0x08) + QStringLiteral("d") +
                             QChar(0x07);
    const QString controlAddress = QStringLiteral("line 1\r\nline 2\rline 3") + QChar(0x0B) +
                                   QStringLiteral("x") + QChar(0x0C) + QStringLiteral("y");
    // The multi-line address box takes a pasted CR LF, or a lone CR, as one line break, which it holds as
    // LF (as when Enter is pressed there); every other control character stays.
    const QString heldAddress = QStringLiteral("line 1\nline 2\nline 3") + QChar(0x0B) + QStringLiteral("x") +
                                QChar(0x0C) + QStringLiteral("y");
    const QString age = QStringLiteral("\t1") + QChar(0x02);
    const QString phone = QChar(0x1B) + QStringLiteral("555");
    const QString email = QStringLiteral("a") + QChar(0x00) + QStringLiteral("b@example.org");
    QTest::newRow("control characters pasted")
        << Boxes{controls, age, controlAddress, phone, email} << Entry::Pasted
        << Boxes{controls, age, heldAddress, phone, email};

    const Boxes rightToLeft{
        QStringLiteral("\u202Egpj.exe\u202C \u0639\u0631\u0628\u064A \u05E9\u05DC\u05D5\u05DD"),
        QStringLiteral("\u0664\u0662"),
        QStringLiteral("e\u0301 a\u0308\u0304 Z\u0335\u0321\u0356\u036B\nz\u200D\u200C"),
        QStringLiteral("\u0661\u0662\u0663 \u200F456"), QStringLiteral("\u200F\u0627\u0644@example.org")};
    QTest::newRow("right-to-left and combining") << rightToLeft << Entry::Pasted << rightToLeft;
    const Boxes astral{QStringLiteral("\U0001F600 \U0001D49C\U0001D49E \U00020BB7"),
                       QStringLiteral("\U0001F600"), QStringLiteral("\U0001F3E0 \U0001D4D0"),
                       QStringLiteral("\U0001F4DE 555"), QStringLiteral("\U0001F48C@example.org")};
    QTest::newRow("beyond the Basic Multilingual Plane") << astral << Entry::Pasted << astral;

    const auto plain = [](const QString& name) {
        return Boxes{name, "30", "1 Road", "555 0100", "a@example.org"};
    };
    for (const char* name : {"CON", "aux.txt", "nul .txt", "COM1", "lpt9.htm", "CONOUT$"})
        QTest::newRow(qPrintable(QStringLiteral("device name %1").arg(QLatin1String(name))))
            << plain(QLatin1String(name)) << Entry::Typed << plain(QLatin1String(name));
    for (const char* name :
         {".", "..", "....", ". .", "../../outside", "..\\..\\outside", "a/b\\c:d*e?f\"g<h>i|j"})
        QTest::newRow(qPrintable(QStringLiteral("name %1").arg(QLatin1String(name))))
            << plain(QLatin1String(name)) << Entry::Typed << plain(QLatin1String(name));
}

void TestHostileInput::storedAsTypedAndPageInsideTheFolder()
{
    QFETCH(Boxes, entered);
    QFETCH(Entry, how);
    QFETCH(Boxes, expected);

    TestProgram program;
    program.addProfile(QStringLiteral("Somebody Else"));
    program.addProfile(QStringLiteral("Another One"));
    WindowBench bench(program);
    bench.db.CurrentUser = QStringLiteral("alice");
    const QSet<QString> filesBefore = filesBelow(program.folder());

    // The add window: the five boxes, "Female", "Save and Submit".
    auto* form = bench.show<Form3>(WindowName::Form3);
    QVERIFY(form && activate(form));
    QList<QWidget*> boxes;
    for (const char* name : {"Text1", "Text2", "Text3", "Text4", "Text5"})
        boxes << form->findChild<QWidget*>(QLatin1String(name));
    for (int i = 0; i < 5; ++i)
        enter(boxes[i], entered[i], how);
    Boxes held;
    for (QWidget* box : boxes)
        held << boxText(box);
    QCOMPARE(held, expected);

    clickOption(form->findChild<QRadioButton*>(QStringLiteral("Option2")));
    focus(boxes[4]);
    focus(boxes[0]); // leaving the e-mail box enables the store buttons
    auto* saveAndSubmit = form->findChild<QPushButton*>(QStringLiteral("Command4"));
    QVERIFY(saveAndSubmit->isEnabled());
    QTest::mouseClick(saveAndSubmit, Qt::LeftButton);
    WindowBench::settle();
    QCOMPARE(bench.user.messages, QStringList());

    // Stored exactly as the boxes held it.
    const std::vector<Row> rows = program.rows(QStringLiteral("vitacard"));
    QCOMPARE(rows.size(), std::size_t(3));
    const Row stored = rows.back();
    const Row wanted{expected[0],
                     expected[1],
                     expected[2],
                     expected[3],
                     expected[4],
                     QStringLiteral("Female"),
                     QStringLiteral("alice")};
    QCOMPARE(rowsText({stored}), rowsText({wanted}));
    QVERIFY(stored == wanted);

    // One new file, the saved page, directly inside the page folder, and nothing anywhere else.
    QSet<QString> added = filesBelow(program.folder()) - filesBefore;
    added.remove(DatabaseFileName + QStringLiteral("-wal"));
    added.remove(DatabaseFileName + QStringLiteral("-shm"));
    const QString pageName = PageFileName(expected[0]) + QStringLiteral(".htm");
    QCOMPARE(added, QSet<QString>{PageFolderName + u'/' + pageName});
    const QString pagePath = program.pageFolder() + u'/' + pageName;
    QCOMPARE(QFileInfo(pagePath).canonicalPath(), QFileInfo(program.pageFolder()).canonicalFilePath());
    const PageValues saved{.name = expected[0],
                           .email = expected[4],
                           .age = expected[1],
                           .address = expected[2],
                           .sex = QStringLiteral("Female"),
                           .phone = expected[3],
                           .appfolder = QDir::toNativeSeparators(program.folder())};
    QCOMPARE(fileBytes(pagePath), RenderProfilePage(PageLayout::SavedPageLayout, saved));

    // The search finds the record by its name and writes its view page.
    bench.windows.unload(WindowName::Form3);
    auto* search = bench.show<Form2>(WindowName::Form2);
    QVERIFY(search && activate(search));
    search->FillNameList();
    auto* names = search->findChild<SimpleComboBox*>(QStringLiteral("Combo1"));
    QVERIFY(names->names().contains(expected[0]));
    enter(names->lineEdit(), expected[0], Entry::Pasted);
    QCOMPARE(names->text(), expected[0]);
    QTest::keyClick(names->lineEdit(), Qt::Key_Return);
    QCOMPARE(bench.user.messages, QStringList());
    QCOMPARE(fileBytes(ViewPagePath(program.folder())), RenderProfilePage(PageLayout::Style1Layout, saved));
    bench.windows.unload(WindowName::Form2);
}

QTEST_MAIN(TestHostileInput)
#include "test_hostile_input.moc"
