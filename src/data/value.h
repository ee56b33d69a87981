// A field value: text, or Null (no value at all). The empty text is a value of its own.
#pragma once

#include <QString>
#include <optional>

using Value = std::optional<QString>;

inline const Value Null = std::nullopt;
