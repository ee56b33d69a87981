#include "add_account_dialog.h"

#include "data/database.h"
#include "data/password_hash.h"
#include "ui/accessible_names.h"
#include "ui/app_context.h"
#include "ui/control_behaviour.h"
#include "ui/design_helpers.h"
#include "ui/failure_policy.h"
#include "ui/twips.h"
#include "ui/window_names.h"
#include "ui/window_set.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

Dialog::Dialog(AppContext& app, QWidget* parent)
    : QWidget(parent, FixedDialogFlags(TaskBar::Hidden)), m_app(app)
{
    setObjectName(QStringLiteral("Dialog"));
    setWindowTitle(QStringLiteral("Add User Accounts"));
    SetBackground(this, Qt::white);
    setFont(DesignFont(QStringLiteral("MS Sans Serif"), 8.25, false));
    // Placed where it was designed: the client area at 2760, 3750 twips on the screen.
    setGeometry(TwipsRect(2760, 3750, 6030, 3195));
    FixClientSizeTwips(this, 6030, 3195);

    Label2 =
        Placed(new QLabel(QStringLiteral("UserName"), this), QStringLiteral("Label2"), 120, 240, 1335, 375);
    Text1 = Placed(new QLineEdit(QStringLiteral(" "), this), QStringLiteral("Text1"), 1680, 240, 1935, 375);
    Label3 =
        Placed(new QLabel(QStringLiteral("Password"), this), QStringLiteral("Label3"), 120, 720, 1455, 495);
    Text2 = Placed(new QLineEdit(QStringLiteral(" "), this), QStringLiteral("Text2"), 1680, 720, 1935, 375);
    Label1 = Placed(new QLabel(QStringLiteral("Your Question:"), this), QStringLiteral("Label1"), 120, 1680,
                    1695, 375);
    Combo1 = Placed(new QComboBox(this), QStringLiteral("Combo1"), 1680, 1680, 3615, 315);
    Label4 = Placed(new QLabel(QStringLiteral("Your Answer"), this), QStringLiteral("Label4"), 120, 2280,
                    1335, 375);
    Text3 = Placed(new QLineEdit(QStringLiteral(" "), this), QStringLiteral("Text3"), 1680, 2280, 2895, 375);
    OKButton =
        Placed(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("OKButton"), 4680, 120, 1215, 375);
    CancelButton = Placed(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("CancelButton"),
                          4680, 600, 1215, 375);

    for (QLabel* label : {Label2, Label3, Label1, Label4})
        WidenToText(label);
    MakePasswordBox(Text2);
    // Each box starts with a space, which the first key typed replaces.
    for (QWidget* box : {static_cast<QWidget*>(Text1), static_cast<QWidget*>(Text2),
                         static_cast<QWidget*>(Combo1), static_cast<QWidget*>(Text3)})
        SelectAllOnFocus(box);
    // The question: one of the offered ones or any other typed in; typed text never becomes an entry.
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->setCompleter(nullptr);
    Combo1->addItems({QStringLiteral("What is your favourite site?"),
                      QStringLiteral("What is your pet's name?"),
                      QStringLiteral("What is your favourite friend?")});
    Combo1->setCurrentIndex(-1);
    Combo1->setEditText(QStringLiteral(" "));
    NameByLabel(Label2, Text1);
    NameByLabel(Label3, Text2);
    NameByLabel(Label1, Combo1);
    NameByLabel(Label4, Text3);
    // Neither button reacts to Enter or Escape.
    for (QPushButton* button : {OKButton, CancelButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    // The user name first, then the controls in their designed order.
    setTabOrder(Text1, OKButton);
    setTabOrder(OKButton, CancelButton);
    setTabOrder(CancelButton, Combo1);
    setTabOrder(Combo1, Text2);
    setTabOrder(Text2, Text3);
    Text1->setFocus();

    connect(OKButton, &QPushButton::clicked, this, &Dialog::storeAccount);
    connect(CancelButton, &QPushButton::clicked, this, [this] { m_app.windows.unload(WindowName::Dialog); });
}

void Dialog::storeAccount()
{
    const QString user = Text1->text();
    const QString password = Text2->text();
    const QString answer = Text3->text();
    const QString question = Combo1->currentText();
    // Only the empty text is missing: a box holding spaces counts as filled.
    if (user.isEmpty() || password.isEmpty() || answer.isEmpty() || question.isEmpty()) {
        m_app.user.report(QStringLiteral("Incorrect Data!"));
        return;
    }

    const bool stored = RunReported(m_app.user, [&] {
        RecordSet& records = m_app.db.AccountRecords();
        // The password and the answer are kept only as their hashes, made before the record is begun: the
        // answer proves who someone is just as the password does, and nothing reads it back.
        const QString passwordHash = PasswordHash::hash(password);
        const QString answerHash = PasswordHash::hash(answer);
        records.AddNew();
        try {
            records.SetField(QStringLiteral("User"), user);
            records.SetField(QStringLiteral("Pass"), passwordHash);
            records.SetField(QStringLiteral("Question"), question);
            records.SetField(QStringLiteral("Answer"), answerHash);
            records.Update();
        } catch (...) {
            // A record that could not be stored must not be stored later by the next move.
            records.CancelUpdate();
            throw;
        }
    });
    if (!stored)
        return; // the boxes keep what was typed, so the user can try again

    Text1->clear();
    Text2->clear();
    Text3->clear();
}
