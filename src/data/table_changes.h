// Where the program hears that another program changed one of the tables: on the database server, soon
// after the change; on the database file, never (it tells nobody, and its record sets stay as read).
#pragma once

#include <QObject>
#include <QString>

class TableChanges : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // `table` is the table's name (Schema::name). Several changes in a row may come as several signals.
    void changedElsewhere(const QString& table);
};
