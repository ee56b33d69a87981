// Boxes that select their whole content when they take the focus: whichever way the focus or a click
// arrives, the first key typed replaces the single space the box starts with.
#include "ui/control_behaviour.h"
#include "ui/simple_combo_box.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The box types under test. The two combo boxes hold their text in an inner line edit, so the
// helpers below must tell the box from its editor.
enum class Kind
{
    LineEdit,
    EditableComboBox,
    SimpleComboBox,
    PlainTextEdit,
};

// The ways a user can arrive in the box. They differ in whether the focus comes before, with or
// without the click, because a click by itself places the cursor and drops a selection.
enum class Path
{
    ClickFromAnotherBox,  // the focus arrives with the click
    Tab,                  // the focus arrives by Tab
    ClickIntoFocusedBox,  // the box has the focus since its window opened; the user clicks into it
    ClickAfterReset,      // the box had text, was set back to the space while focused, then clicked
    DoubleClickIntoFocus, // a double click into the focused box
};

// The part of the box that shows and takes the text.
QWidget* editorOf(QWidget* box)
{
    // Gives null for a combo box that is not editable; make() creates editable ones.
    if (auto* combo = qobject_cast<QComboBox*>(box))
        return combo->lineEdit();
    if (auto* simple = qobject_cast<SimpleComboBox*>(box))
        return simple->lineEdit();
    return box;
}

QString textOf(QWidget* box)
{
    if (auto* combo = qobject_cast<QComboBox*>(box))
        return combo->currentText();
    if (auto* simple = qobject_cast<SimpleComboBox*>(box))
        return simple->text();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(box))
        return plain->toPlainText();
    // What is left must be a line edit, as it is for the kinds make() builds; the cast does not
    // check it.
    return static_cast<QLineEdit*>(box)->text();
}

void setTextOf(QWidget* box, const QString& text)
{
    if (auto* combo = qobject_cast<QComboBox*>(box))
        combo->setEditText(text);
    else if (auto* simple = qobject_cast<SimpleComboBox*>(box))
        simple->lineEdit()->setText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(box))
        plain->setPlainText(text);
    else
        static_cast<QLineEdit*>(box)->setText(text);
}

// Builds a box of the given kind, owned by the parent. The combo boxes get entries, so a test
// would notice one of them slipping into the text.
QWidget* make(Kind kind, QWidget* parent)
{
    switch (kind) {
    case Kind::LineEdit:
        return new QLineEdit(parent);
    case Kind::EditableComboBox: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->addItems({QStringLiteral("What is your pet's name?"), QStringLiteral("Other")});
        // An empty combo box makes its first added item current, which would put that item's text
        // into the edit line.
        combo->setCurrentIndex(-1);
        return combo;
    }
    case Kind::SimpleComboBox: {
        auto* simple = new SimpleComboBox(true, parent);
        simple->refill({QStringLiteral("Ann"), QStringLiteral("Bob")});
        return simple;
    }
    case Kind::PlainTextEdit:
        return new QPlainTextEdit(parent);
    }
    // Reached only with a value outside the enumeration.
    return nullptr;
}

// A point inside the text area of the box, after the space (where a click puts the cursor after it).
QPoint insideText(QWidget* editor)
{
    // The height is capped at 10 pixels so that the click meets the first line of a tall
    // multi-line box: a box 120 high gives 10, not 60.
    return QPoint(editor->width() / 2, qMin(editor->height() / 2, 10));
}

} // namespace

// Both tests need an active window, since focus changes and key handling depend on it; each builds
// its own and waits for it to become active.
class TestControlBehaviour : public QObject
{
    Q_OBJECT
private slots:
    void firstKeyReplacesTheSpace_data();
    void firstKeyReplacesTheSpace();
    void enterPressesTheFocusedButtonOnly_data();
    void enterPressesTheFocusedButtonOnly();
};

// The number of presses expected for a key sent to the button or to the box. Ctrl+Return must not
// press the button, and Return in the box must not reach it.
void TestControlBehaviour::enterPressesTheFocusedButtonOnly_data()
{
    QTest::addColumn<bool>("onButton");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("presses");
    QTest::newRow("Return on the button") << true << int(Qt::Key_Return) << int(Qt::NoModifier) << 1;
    QTest::newRow("keypad Enter on the button") << true << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
    QTest::newRow("Space on the button") << true << int(Qt::Key_Space) << int(Qt::NoModifier) << 1;
    QTest::newRow("Ctrl+Return on the button")
        << true << int(Qt::Key_Return) << int(Qt::ControlModifier) << 0;
    QTest::newRow("Return in a box") << false << int(Qt::Key_Return) << int(Qt::NoModifier) << 0;
}

void TestControlBehaviour::enterPressesTheFocusedButtonOnly()
{
    QFETCH(bool, onButton);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, presses);
    // Called again for every row in the same process, so the expected count of one also shows that
    // repeated calls do not add up to several presses.
    PressFocusedButtonsWithEnter();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new QLineEdit(&window);
    auto* button = new QPushButton(QStringLiteral("Delete"), &window);
    layout->addWidget(box);
    layout->addWidget(button);
    int pressed = 0;
    connect(button, &QPushButton::clicked, this, [&] { ++pressed; });
    int boxEnter = 0;
    // Shows that the box still gets its own Return, which a handler set too broadly would swallow.
    connect(box, &QLineEdit::returnPressed, this, [&] { ++boxEnter; });
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QWidget* target = onButton ? static_cast<QWidget*>(button) : box;
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // The click may come a moment after the key, so this waits for the count to be reached. The
    // check after the pause then catches a second press that arrives late.
    QTRY_COMPARE(pressed, presses);
    QTest::qWait(200); // an animated click ends; nothing more comes
    QCOMPARE(pressed, presses);
    QCOMPARE(boxEnter, onButton ? 0 : 1);
}

// Combines four kinds with five paths into 20 rows. The enumerators travel as int, so they need no
// registration as Qt meta types.
void TestControlBehaviour::firstKeyReplacesTheSpace_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("path");
    const std::pair<const char*, Kind> kinds[] = {{"line edit", Kind::LineEdit},
                                                  {"editable combo box", Kind::EditableComboBox},
                                                  {"simple combo box", Kind::SimpleComboBox},
                                                  {"multi-line box", Kind::PlainTextEdit}};
    const std::pair<const char*, Path> paths[] = {
        {"click from another box", Path::ClickFromAnotherBox},
        {"Tab", Path::Tab},
        {"click into the focused box", Path::ClickIntoFocusedBox},
        {"click after a reset", Path::ClickAfterReset},
        {"double click into the focused box", Path::DoubleClickIntoFocus}};
    for (const auto& [kindName, kind] : kinds)
        for (const auto& [pathName, path] : paths)
            QTest::addRow("%s, %s", kindName, pathName) << int(kind) << int(path);
}

// Prepares a box holding one space, arrives in it along the given path, then types. The space must
// be gone, which holds only if the whole content was still selected when the first key came.
void TestControlBehaviour::firstKeyReplacesTheSpace()
{
    QFETCH(int, kind);
    QFETCH(int, path);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Created and laid out first, so it comes before the box in the tab order and takes the focus
    // when a path starts elsewhere.
    auto* before = new QLineEdit(&window);
    QWidget* box = make(Kind(kind), &window);
    layout->addWidget(before);
    layout->addWidget(box);
    // Comes before the text is set and the window is shown, so the behaviour is in place for the
    // first focus the box gets.
    SelectAllOnFocus(box);
    setTextOf(box, QStringLiteral(" "));
    window.resize(400, 200);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QWidget* editor = editorOf(box);

    switch (Path(path)) {
    case Path::ClickFromAnotherBox:
        before->setFocus();
        QTest::mouseClick(editor, Qt::LeftButton, {}, insideText(editor));
        break;
    case Path::Tab:
        before->setFocus();
        // Sent to the box before it; the normal focus chain then moves on to the box under test.
        QTest::keyClick(before, Qt::Key_Tab);
        break;
    case Path::ClickIntoFocusedBox:
        box->setFocus();
        // Lets work queued by the focus change finish, so that the click meets a box that has
        // settled with the focus.
        QApplication::processEvents();
        QTest::mouseClick(editor, Qt::LeftButton, {}, insideText(editor));
        break;
    case Path::ClickAfterReset:
        box->setFocus();
        QApplication::processEvents();
        // Typing uses up the selection made on focus. Setting the space back leaves the focus
        // where it is, so the click has to bring about a new selection without a focus change.
        QTest::keyClicks(editor, QStringLiteral("old"));
        setTextOf(box, QStringLiteral(" "));
        QTest::mouseClick(editor, Qt::LeftButton, {}, insideText(editor));
        break;
    case Path::DoubleClickIntoFocus:
        box->setFocus();
        QApplication::processEvents();
        QTest::mouseDClick(editor, Qt::LeftButton, {}, insideText(editor));
        break;
    }
    QApplication::processEvents();
    // Depending on the kind, the focus is held by the box or by its inner line edit.
    QVERIFY(editor->hasFocus() || box->hasFocus());
    // Two keys are sent on purpose: a space that was not selected would leave " u2", and a
    // selection made again after the first key would leave just "2".
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("u2"));
    QCOMPARE(textOf(box), QStringLiteral("u2"));
}

QTEST_MAIN(TestControlBehaviour)
#include "test_control_behaviour.moc"
