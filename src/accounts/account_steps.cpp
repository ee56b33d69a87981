#include "account_steps.h"

#include "data/password_hash.h"
#include "data/record_set.h"

#include <QLabel>
#include <QLineEdit>

bool FindAccount(RecordSet& records, const QString& name)
{
    records.MoveFirst();
    records.Find(QStringLiteral("User"), name);
    if (records.AtEOF())
        return false;
    // The search compares without regard to letter case; never act on a record it did not match.
    const Value user = records.Field(QStringLiteral("User"));
    return user && user->compare(name, Qt::CaseInsensitive) == 0;
}

bool CurrentPasswordMatches(const RecordSet& records, const QString& typed)
{
    return PasswordHash::matchesNullAsEmpty(records.Field(QStringLiteral("Pass")), typed);
}

void MakePasswordBox(QLineEdit* box)
{
    box->setEchoMode(QLineEdit::Password);
    box->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}

void WidenToText(QLabel* label)
{
    const int needed = label->sizeHint().width();
    if (needed > label->width())
        label->resize(needed, label->height());
}
