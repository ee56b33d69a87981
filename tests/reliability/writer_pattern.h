// The records the reliability writer stores: every field follows from the record's key, so a reader can
// tell a whole record from a half one.
#pragma once

#include "data/database.h"
#include "data/record_set.h"
#include "data/value.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace WriterPattern {

inline QString key(const QString& writer, int sequence)
{
    return writer + QLatin1Char('-') + QString::number(sequence);
}

// The seven profile fields (Name, age, address, phone, email, sex, Who) of the record with `key`, or
// nothing when `key` is not one of the writer's keys. Addresses vary in length, up to a few hundred
// characters, so that records straddle page boundaries.
inline std::optional<std::vector<Value>> fields(const QString& key)
{
    const qsizetype dash = key.lastIndexOf(QLatin1Char('-'));
    bool ok = false;
    const int sequence = dash > 0 ? key.mid(dash + 1).toInt(&ok) : 0;
    if (!ok || sequence < 0)
        return std::nullopt;
    const QString writer = key.left(dash);
    static const QString sexes[] = {QStringLiteral("Male"), QStringLiteral("Female"), QString("")};
    return std::vector<Value>{key,
                              QString::number(sequence % 1000),
                              QStringLiteral("%1 Long Road\n").arg(key) +
                                  QString((sequence * 37) % 240, QLatin1Char('x')),
                              QStringLiteral("555 %1").arg(sequence),
                              key + QStringLiteral("@example.org"),
                              sexes[sequence % 3],
                              writer};
}

// Adds the record with `key` through `profiles` as the add window does: AddNew, every field, Update.
inline void store(RecordSet& profiles, const QString& key)
{
    const std::vector<Value> values = *fields(key);
    profiles.AddNew();
    for (int i = 0; i < int(values.size()); ++i)
        profiles.SetField(ProfileFields::All[i], values[i]);
    profiles.Update();
}

// A burst of stores cut off by a server that goes away: what was acknowledged, the first failure's message,
// and the key whose store it cut off (still pending in the record set).
struct Burst
{
    QStringList acknowledged;
    QString failure;
    QString inFlight;
};

// Stores "burst-0", "burst-1"... through `profiles` until a store fails; `interrupt` runs before the
// store number `interruptAt` (it starts whatever stops the server).
inline Burst storeUntilFailure(RecordSet& profiles, int interruptAt, const std::function<void()>& interrupt)
{
    Burst burst;
    for (int sequence = 0; sequence < 100'000 && burst.failure.isEmpty(); ++sequence) {
        if (sequence == interruptAt)
            interrupt();
        const QString key = WriterPattern::key(QStringLiteral("burst"), sequence);
        try {
            store(profiles, key);
            burst.acknowledged << key;
        } catch (const DatabaseError& error) {
            burst.failure = error.message();
            burst.inFlight = key;
        }
    }
    return burst;
}

// Once the server is back: the pending record stored by the next step, and 20 more ("after-0"...).
inline void storeAfterReturn(RecordSet& profiles, Burst& burst)
{
    profiles.Update();
    burst.acknowledged << burst.inFlight;
    for (int sequence = 0; sequence < 20; ++sequence) {
        const QString key = WriterPattern::key(QStringLiteral("after"), sequence);
        store(profiles, key);
        burst.acknowledged << key;
    }
}

// What is wrong with the keys `stored` (how often each is there) after `burst`: an acknowledged key that
// is missing, or one there twice other than the one whose store was cut off (its first store may have
// reached the server before the answer was lost). Empty when nothing is.
inline QString burstFault(const Burst& burst, const QMap<QString, int>& stored)
{
    for (const QString& key : burst.acknowledged)
        if (stored.value(key) < 1)
            return QStringLiteral("acknowledged but lost: ") + key;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (it.value() != 1 && it.key() != burst.inFlight)
            return QStringLiteral("stored %1 times: %2").arg(it.value()).arg(it.key());
    if (stored.size() != burst.acknowledged.size())
        return QStringLiteral("%1 keys stored, %2 acknowledged")
            .arg(stored.size())
            .arg(burst.acknowledged.size());
    return QString();
}

} // namespace WriterPattern
