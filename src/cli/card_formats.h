// The two file formats of export and import, chosen by --format.
#pragma once

#include "card.h"

#include <QCommandLineParser>
#include <QIODevice>
#include <functional>
#include <string>
#include <vector>

class Engine;

enum class CardFormat
{
    VCard,
    Csv
};

// --format vcard|csv (required).
QCommandLineOption FormatOption();
CardFormat FormatFrom(const QCommandLineParser& parser);

// Writes every card of the open database to `out` in `format`; `total` hears how many there are before the
// first is written, `progress` the cards written so far. Returns how many were written.
qint64 ExportCards(Engine& engine, CardFormat format, QIODevice& out,
                   const std::function<void(qint64)>& progress = {},
                   const std::function<void(qint64)>& total = {});

// Reads every card of `in` in `format`; `progress` hears the bytes read so far. Throws FormatError.
CardList ReadCards(CardFormat format, QIODevice& in, const std::function<void(qint64)>& progress = {});

struct ImportCounts
{
    qint64 added = 0;
    qint64 skipped = 0; // identical in all six fields to a stored card
};

// Adds those of `cards` that are not identical to a stored card, as `who`'s, in one transaction (with
// `dryRun`, adds nothing and only counts).
ImportCounts AddNewCards(Engine& engine, const CardList& cards, const QString& who, bool dryRun,
                         const std::function<void(qint64)>& progress = {});
