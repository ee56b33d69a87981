#include "card_store.h"

#include "data/database_error.h"
#include "data/schema.h"

#include <QString>
#include <sqlcipher/sqlite3.h>

namespace CardStore {

namespace {

class Statement
{
public:
    Statement(sqlite3* db, const char* sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            fail(QStringLiteral("The cards cannot be read"));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return m_stmt; }
    [[noreturn]] void fail(const QString& what) const
    {
        throw DatabaseError(what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

qint64 count(sqlite3* db, const char* sql)
{
    Statement stmt(db, sql);
    if (sqlite3_step(stmt.get()) != SQLITE_ROW)
        stmt.fail(QStringLiteral("The database cannot be counted"));
    return sqlite3_column_int64(stmt.get(), 0);
}

void exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw DatabaseError(
            QStringLiteral("The cards cannot be added: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
}

} // namespace

qint64 countCards(sqlite3* db)
{
    static const QByteArray sql = QByteArray("SELECT count(*) FROM ") + Schema::Profiles.name;
    return count(db, sql.constData());
}

qint64 countAccounts(sqlite3* db)
{
    static const QByteArray sql = QByteArray("SELECT count(*) FROM ") + Schema::Accounts.name;
    return count(db, sql.constData());
}

void forEachCard(sqlite3* db, const std::function<void(const CardView&)>& visit)
{
    static const QByteArray sql = "SELECT " + Schema::columnList(Schema::Profiles) + " FROM " +
                                  Schema::Profiles.name + " ORDER BY rowid";
    Statement stmt(db, sql.constData());
    CardView card;
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        for (int i = 0; i < CardField::Count; ++i) {
            // No text for Null, or when SQLite runs out of memory making it: the type tells them apart.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), i));
            if (text)
                card.fields[i] = std::string_view(text, std::size_t(sqlite3_column_bytes(stmt.get(), i)));
            else if (sqlite3_column_type(stmt.get(), i) == SQLITE_NULL)
                card.fields[i].reset();
            else
                stmt.fail(QStringLiteral("The cards cannot be read"));
        }
        visit(card);
    }
    if (rc != SQLITE_DONE)
        stmt.fail(QStringLiteral("The cards cannot be read"));
}

std::unordered_set<std::string> storedIdentities(sqlite3* db)
{
    std::unordered_set<std::string> keys;
    std::string key;
    forEachCard(db, [&](const CardView& card) {
        IdentityKey(card, key);
        keys.insert(key);
    });
    return keys;
}

void addCards(sqlite3* db, const CardList& cards, const std::vector<bool>& leaveOut, const std::string& who,
              const std::function<void(qint64)>& progress)
{
    exec(db, "BEGIN IMMEDIATE");
    try {
        static const QByteArray sql = QByteArray("INSERT INTO ") + Schema::Profiles.name + " (" +
                                      Schema::columnList(Schema::Profiles) + ") VALUES (?" +
                                      QByteArray(", ?").repeated(CardField::Count - 1) + ")";
        Statement insert(db, sql.constData());
        qint64 added = 0;
        for (std::size_t c = 0; c < cards.size(); ++c) {
            if (!leaveOut.empty() && leaveOut[c])
                continue;
            const CardView card = cards[c];
            for (int i = 0; i < CardField::IdentityCount; ++i) {
                const FieldView& field = card.fields[i];
                // An empty view may hold no address, which SQLite would take for Null.
                if (field)
                    sqlite3_bind_text(insert.get(), i + 1, field->empty() ? "" : field->data(),
                                      int(field->size()), SQLITE_STATIC);
                else
                    sqlite3_bind_null(insert.get(), i + 1);
            }
            sqlite3_bind_text(insert.get(), CardField::Who + 1, who.data(), int(who.size()), SQLITE_STATIC);
            if (sqlite3_step(insert.get()) != SQLITE_DONE)
                insert.fail(QStringLiteral("The cards cannot be added"));
            sqlite3_reset(insert.get());
            if (++added % 1024 == 0 && progress)
                progress(added);
        }
        exec(db, "COMMIT");
        if (progress)
            progress(added);
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace CardStore
