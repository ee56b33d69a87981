// Where the program hears that another program changed one of the tables: on the database server, soon
// after the change; on the database file, never (it tells nobody, and its record sets stay as read).
#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class TableChanges : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Tells of a change: remembered, then signalled.
    void tell(const QString& table)
    {
        m_heard.insert(table);
        emit changedElsewhere(table);
    }
    // Every table told of since the opening (for a listener that comes later).
    const QSet<QString>& heard() const { return m_heard; }
    void forget() { m_heard.clear(); }

signals:
    // `table` is the table's name (Schema::name). Several changes in a row may come as several signals.
    void changedElsewhere(const QString& table);

private:
    QSet<QString> m_heard;
};
