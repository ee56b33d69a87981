// A field value: text, or Null (no value at all). The empty text is a value of its own.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

using Value = std::optional<QString>;

inline const Value Null = std::nullopt;

// Text goes into the database as UTF-8 and comes back out of it only through these functions, so that the
// value read back, the value a search looks for and the value a change or deletion names are one text.
// UTF-8 cannot hold a lone surrogate (half of a UTF-16 pair): it is stored as U+FFFD, the replacement
// character, and StorableText gives the text as it will read back. A leading U+FEFF is kept both ways (it
// is a character of the value, not a byte-order mark).
QByteArray StoredUtf8(const QString& text);
QString TextFromStored(const char* utf8, qsizetype size);
QString StorableText(const QString& text);
