// What the account window tests share: the sign-in rule checked on the stored rows, the check that no
// password is kept readable, and typing into a window's boxes as a user does.
#pragma once

#include "data/connection.h"
#include "data/name_list.h"
#include "data/password_hash.h"
#include "support/test_program.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyle>
#include <QTest>
#include <QWidget>

namespace AccountChecks {

// The sign-in rule on the stored table: the name must equal a stored name exactly, and the first account
// in table order whose name equals it without regard to letter case must hold that password.
inline bool SignsIn(const TestProgram& program, const QString& user, const QString& password)
{
    const std::vector<Row> rows = program.rows(QStringLiteral("Login"));
    QStringList names;
    for (const Row& row : rows)
        if (row[0] && !row[0]->isEmpty())
            names << *row[0];
    if (!ExactMatch(user, names))
        return false;
    for (const Row& row : rows)
        if (row[0] && row[0]->compare(user, Qt::CaseInsensitive) == 0)
            return PasswordHash::matches(row[1], password);
    return false;
}

// Empty when every stored password is Null, empty or a hash that holds none of `typed`; otherwise what
// was found.
inline QString ReadablePassword(const TestProgram& program, const QStringList& typed)
{
    for (const Row& row : program.rows(QStringLiteral("Login"))) {
        const Value& pass = row[1];
        if (!pass || pass->isEmpty())
            continue;
        if (!PasswordHash::isHash(*pass))
            return QStringLiteral("not a hash: ") + *pass;
        for (const QString& text : typed)
            if (text.size() >= 6 && pass->contains(text)) // shorter texts can occur in any hash
                return QStringLiteral("hash holds the typed text: ") + text;
    }
    return {};
}

// Runs one statement on the database behind the program's back, through a connection of its own.
inline void ExecBehindTheBack(const TestProgram& program, const char* sql)
{
    Connection::open(program.databasePath(), TestProgram::Password).exec(sql);
}

inline void Activate(QWidget* window)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
}

// Empties a box as a user does: select all, delete.
inline void Empty(QWidget* box)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
}

// Replaces the content of a box by typing.
inline void Type(QWidget* box, const QString& text)
{
    Empty(box);
    QTest::keyClicks(box, text);
}

// The control that has the focus, by name (a composite control's inner edit line counts as the control).
inline QString FocusName()
{
    QWidget* focus = QApplication::focusWidget();
    while (focus && focus->objectName().isEmpty())
        focus = focus->parentWidget();
    return focus ? focus->objectName() : QString();
}

// A password box: hides what is typed behind "*".
inline bool ShowsStars(const QLineEdit* box)
{
    return box->echoMode() == QLineEdit::Password &&
           box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box) == u'*';
}

} // namespace AccountChecks
