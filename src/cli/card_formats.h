// The file formats of export and import, chosen by --format: one vCard or CSV file, or a folder of vCard
// files (a vdir, one card each, as vdirsyncer and khard keep them).
#pragma once

#include "formats/card.h"
#include "formats/read_report.h"

#include <QCommandLineParser>
#include <QIODevice>
#include <functional>
#include <string>
#include <vector>

class Engine;

enum class CardFormat
{
    VCard,
    Csv,
    Vdir
};

// --format vcard|csv|vdir (required).
QCommandLineOption FormatOption();
CardFormat FormatFrom(const QCommandLineParser& parser);

// Writes every card of the open database to `out` in `format`; `total` hears how many there are before the
// first is written, `progress` the cards written so far. Returns how many were written.
// `spreadsheetSafe`: CSV values that a spreadsheet would take for formulas are made text (Csv::appendCard).
qint64 ExportCards(Engine& engine, CardFormat format, QIODevice& out,
                   const std::function<void(qint64)>& progress = {},
                   const std::function<void(qint64)>& total = {}, bool spreadsheetSafe = false);

// Writes every card to the folder `dir` (made when missing, readable by the user only) as UID.vcf, each
// file whole or not at all; removes the files of cards written there before that are no longer stored.
// Refuses (CommandFailure) when the folder cannot be written. Returns how many were written.
qint64 ExportVdir(Engine& engine, const QString& dir, const QString& programFolder,
                  const std::function<void(qint64)>& progress = {});

// Reads every card of `in` in `format` (vCard or CSV); `progress` hears the bytes read so far, `report`
// what was changed or left out. Throws FormatError.
CardList ReadCards(CardFormat format, QIODevice& in, const std::function<void(qint64)>& progress = {},
                   ReadReport* report = nullptr);

// Reads the cards of every .vcf file of the folder `dir`, in the order of their names. Throws FormatError
// (whose reason names the file).
CardList ReadVdir(const QString& dir, ReadReport* report = nullptr);

struct ImportCounts
{
    qint64 added = 0;
    qint64 skipped = 0; // identical in all six fields to a stored card
};

// Adds those of `cards` that are not identical to a stored card, as `who`'s, in one transaction (with
// `dryRun`, adds nothing and only counts).
ImportCounts AddNewCards(Engine& engine, const CardList& cards, const QString& who, bool dryRun,
                         const std::function<void(qint64)>& progress = {});
