// A program folder of its own for each test: the settings file, the page folder with its picture, and a
// database there, with raw access to its tables (outside the record sets) to arrange and to check data.
#pragma once

#include "data/value.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <vector>

class Database;
class TestServerDatabase;

using Row = std::vector<Value>;

class TestProgram
{
public:
    static inline const QString Password = QStringLiteral("DawnletRoz");

    // Makes the folder with vitacard.ini, the page folder "vitacard" (with trans.gif) and img100.gif.
    // With `withDatabase`, an empty database with both tables is created too. When the environment says
    // VITACARD_TEST_ENGINE=postgresql, the database is a new one on the test server and vitacard.ini
    // names it; the raw access below then goes to the server.
    explicit TestProgram(bool withDatabase = true);
    ~TestProgram();
    static bool serverEngine();
    bool onServer() const { return m_server != nullptr; }
    // The connection setting vitacard.ini names on the server (empty on the file).
    QString serverSetting() const;
    // Opens `db` on this program's database, as the program does with its setting.
    void openDatabase(Database& db) const;

    QString folder() const { return m_dir.path(); }
    QString databasePath() const;
    // The database password the settings file holds now (a first run replaces the shipped one).
    QString password() const;
    QString pageFolder() const;
    QString filePath(const QString& name) const;

    // Raw rows in table order ("vitacard": Name, age, address, phone, email, sex, Who;
    // "Login": User, Pass, Question, Answer).
    void insertRow(const QString& table, const Row& row, std::optional<qint64> rowid = {}) const;
    std::vector<Row> rows(const QString& table) const;
    // Runs statements on a connection of its own, as another program on the same file would.
    void execute(const QString& sql) const;
    // A profile with the given name and simple other fields.
    void addProfile(const Value& name) const;
    // An account whose password is stored hashed (a Null or empty password is stored as it is).
    void addAccount(const QString& user, const Value& password) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TestServerDatabase> m_server;
};
