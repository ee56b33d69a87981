// The file formats of export and import, chosen by --format: one vCard or CSV file, or a folder of vCard
// files (a vdir, one card each, as vdirsyncer and khard keep them).
#pragma once

#include "formats/card.h"
#include "formats/read_report.h"

#include <QCommandLineParser>
#include <QIODevice>
#include <QStringDecoder>
#include <functional>
#include <memory>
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

// Where an import takes its cards from: one at a time, as far as the next card, so that a file of any
// size costs no more memory than a buffer.
class CardSource
{
public:
    virtual ~CardSource() = default;
    // The next card, its views valid until the next call; false at the end. Throws FormatError.
    virtual bool next(CardView& card) = 0;
    // How far the reading has come: the bytes of a file, the files of a folder.
    virtual qint64 done() const = 0;
};

// The cards of `in` in `format` (vCard or CSV); `report` hears what was changed or left out. `counted`,
// when given, is the device whose position done() tells (the file under a decoding device).
std::unique_ptr<CardSource> FileCards(CardFormat format, QIODevice& in, ReadReport* report = nullptr,
                                      const QIODevice* counted = nullptr);

// The cards of every .vcf file of the folder `dir`, in the order of their names; a FormatError's reason
// names the file.
std::unique_ptr<CardSource> VdirCards(const QString& dir, ReadReport* report = nullptr);
// How many files VdirCards() reads.
qint64 VdirFileCount(const QString& dir);

// Text in another character set, read as UTF-8 (what the readers take) a chunk at a time. A read fails
// (and failed() tells so) at the first bytes that are not text in that character set.
class DecodedText : public QIODevice
{
public:
    DecodedText(QIODevice& source, QStringDecoder& decoder);
    bool isSequential() const override { return true; }
    bool failed() const { return m_failed; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& m_source;
    QStringDecoder& m_decoder;
    QByteArray m_chunk;
    QByteArray m_pending; // decoded, not yet read
    qsizetype m_offset = 0;
    bool m_failed = false;
};

struct ImportCounts
{
    qint64 added = 0;
    qint64 skipped = 0; // identical in all six fields to a card stored before the import
};

// Adds the cards of `cards` that are not identical to a card stored before the import, as `who`'s, in one
// transaction while they are read: all of them or, when anything fails (a card of the file that cannot be
// read included), none. Two identical cards of the file are both added, unless a stored card is identical
// to them. With `dryRun`, adds nothing and only counts. `progress` hears the source's done() on the way.
ImportCounts ImportCards(Engine& engine, CardSource& cards, const QString& who, bool dryRun,
                         const std::function<void(qint64)>& progress = {});
