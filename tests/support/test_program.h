// A program folder of its own for each test: the settings file, the page folder with its picture, and a
// database there, with raw access to its tables (outside the record sets) to arrange and to check data.
#pragma once

#include "data/value.h"

#include <QString>
#include <QTemporaryDir>
#include <vector>

using Row = std::vector<Value>;

class TestProgram
{
public:
    static inline const QString Password = QStringLiteral("DawnletRoz");

    // Makes the folder with vitacard.ini, the page folder "vitacard" (with trans.gif) and img100.gif.
    // With `withDatabase`, an empty database with both tables is created too.
    explicit TestProgram(bool withDatabase = true);

    QString folder() const { return m_dir.path(); }
    QString databasePath() const;
    // The database password the settings file holds now (a first run replaces the shipped one).
    QString password() const;
    QString pageFolder() const;
    QString filePath(const QString& name) const;

    // Raw rows in table order ("vitacard": Name, age, address, phone, email, sex, Who;
    // "Login": User, Pass, Question, Answer).
    void insertRow(const QString& table, const Row& row) const;
    std::vector<Row> rows(const QString& table) const;
    // Runs statements on a connection of its own, as another program on the same file would.
    void execute(const QString& sql) const;
    // A profile with the given name and simple other fields.
    void addProfile(const Value& name) const;
    // An account whose password is stored hashed (a Null or empty password is stored as it is).
    void addAccount(const QString& user, const Value& password) const;

private:
    QTemporaryDir m_dir;
};
