#include "accessible_names.h"

#include <QLabel>
#include <QWidget>

namespace {

void NameControl(QWidget* box, const QString& name)
{
    box->setAccessibleName(name);
    for (QWidget* part : box->findChildren<QWidget*>()) {
        if (part->focusPolicy() != Qt::NoFocus && part->accessibleName().isEmpty())
            part->setAccessibleName(name);
    }
}

} // namespace

QString SpokenCaption(const QString& caption)
{
    QString spoken;
    spoken.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        QChar c = caption.at(i);
        if (c == u'&') {
            if (i + 1 >= caption.size())
                break;
            c = caption.at(++i); // "&x" is x with an access key; "&&" is "&"
        }
        spoken.append(c == u'\n' || c == u'\r' ? QChar(u' ') : c);
    }
    spoken = spoken.simplified();
    while (spoken.endsWith(u':'))
        spoken = spoken.chopped(1).trimmed();
    return spoken;
}

void NameByLabel(QLabel* label, QWidget* box)
{
    label->setBuddy(box);
    NameControl(box, SpokenCaption(label->text()));
}

void NameWithHint(QWidget* box, const QString& name, QLabel* hint)
{
    hint->setBuddy(box);
    NameControl(box, name);
    box->setAccessibleDescription(SpokenCaption(hint->text()));
}
