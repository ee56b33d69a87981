/*
 * Makes and checks Argon2id password strings through libsodium. Hashing and verifying both start
 * the library first, while a stored value that is Null, empty or without the hash prefix is
 * settled before libsodium is needed.
 */
#include "password_hash.h"

#include "database_error.h"

#include <sodium.h>

namespace PasswordHash {

namespace {
void initialise()
{
    // sodium_init gives 1 when the library was already started, so only a negative result is a
    // failure. The static keeps the outcome: after a failure, each later call throws again.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw DatabaseError(QStringLiteral("The password library cannot be started."));
}
} // namespace

QString hash(const QString& password)
{
    initialise();
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, bytes.constData(), bytes.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw DatabaseError(QStringLiteral("The password cannot be protected: out of memory."));
    return QString::fromLatin1(out);
}

bool isHash(const QString& stored)
{
    return stored.startsWith(QLatin1String("$argon2id$"));
}

bool matches(const Value& stored, const QString& typed)
{
    if (!stored)
        return false;
    if (stored->isEmpty())
        return typed.isEmpty();
    if (!isHash(*stored))
        return false;
    initialise();
    const QByteArray hashText = stored->toLatin1();
    const QByteArray bytes = typed.toUtf8();
    return crypto_pwhash_str_verify(hashText.constData(), bytes.constData(), bytes.size()) == 0;
}

bool matchesNullAsEmpty(const Value& stored, const QString& typed)
{
    // A Value holding an empty string passes the Null test in matches and reaches its empty-text
    // branch.
    return matches(stored ? stored : Value(QString()), typed);
}

} // namespace PasswordHash
