// The records the reliability writer stores: every field follows from the record's key, so a reader can
// tell a whole record from a half one.
#pragma once

#include "data/database.h"
#include "data/record_set.h"
#include "data/value.h"

#include <QString>
#include <QStringList>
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

} // namespace WriterPattern
