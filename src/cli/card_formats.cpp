#include "card_formats.h"

#include "card_store.h"
#include "command.h"
#include "formats/csv_format.h"
#include "formats/format_error.h"
#include "formats/vcard_format.h"

#include "data/safe_write.h"
#include <QDir>
#include <QFileInfo>

#include <QSaveFile>
#include <QSet>
#include <unordered_map>

QCommandLineOption FormatOption()
{
    return QCommandLineOption(QStringLiteral("format"),
                              QStringLiteral("The file format: vcard (vCard 4.0 to write; 2.1, 3.0 and 4.0 "
                                             "to read), csv, or vdir (a folder of vCard files, one card "
                                             "each, as vdirsyncer and khard keep them)."),
                              QStringLiteral("vcard|csv|vdir"));
}

CardFormat FormatFrom(const QCommandLineParser& parser)
{
    const QString value = parser.value(QStringLiteral("format")).toLower();
    if (value == QLatin1String("vcard"))
        return CardFormat::VCard;
    if (value == QLatin1String("csv"))
        return CardFormat::Csv;
    if (value == QLatin1String("vdir"))
        return CardFormat::Vdir;
    WrongUsage(value.isEmpty()
                   ? QStringLiteral("name the format with --format vcard, --format csv or --format vdir")
                   : QStringLiteral("the format \"%1\" is not known: use vcard, csv or vdir").arg(value));
}

namespace {

// Gives each card its UID: identical cards (the same six fields) are told apart by their order.
class Uids
{
public:
    std::string next(const CardView& card)
    {
        IdentityKey(card, m_key);
        const qint64 occurrence = m_seen[m_key]++;
        return VCard::CardUid(card, occurrence);
    }

private:
    std::string m_key;
    std::unordered_map<std::string, qint64> m_seen;
};

} // namespace

qint64 ExportCards(Engine& engine, CardFormat format, QIODevice& out,
                   const std::function<void(qint64)>& progress, const std::function<void(qint64)>& total,
                   bool spreadsheetSafe)
{
    constexpr std::size_t FlushAt = 1 << 20;
    std::string buffer;
    buffer.reserve(FlushAt + 4096);
    const auto flush = [&] {
        if (out.write(buffer.data(), qint64(buffer.size())) != qint64(buffer.size()))
            Refuse(QStringLiteral("The cards cannot be written: %1.").arg(out.errorString()));
        buffer.clear();
    };
    if (format == CardFormat::Csv)
        buffer += Csv::Header;
    qint64 written = 0;
    Uids uids;
    CardStore::forEachCard(
        engine,
        [&](const CardView& card) {
            if (format == CardFormat::Csv)
                Csv::appendCard(card, buffer, spreadsheetSafe);
            else
                VCard::appendCard(card, uids.next(card), buffer);
            if (buffer.size() >= FlushAt)
                flush();
            ++written;
            if (progress && written % 1024 == 0)
                progress(written);
        },
        total);
    flush();
    if (progress)
        progress(written);
    return written;
}

qint64 ExportVdir(Engine& engine, const QString& dir, const QString& programFolder,
                  const std::function<void(qint64)>& progress)
{
    const QString shown = QDir::toNativeSeparators(dir);
    if (QFileInfo(dir).exists() && !QFileInfo(dir).isDir())
        Refuse(QStringLiteral("%1 is a file: a vdir export writes a folder of files.").arg(shown));
    // A folder made here is the user's alone, as an export file is; one that exists keeps its mode.
    if (!QFileInfo::exists(dir) &&
        (!QDir().mkpath(dir) ||
         !QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)))
        Refuse(QStringLiteral("The folder %1 cannot be made.").arg(shown));
    const QDir folder(dir);
    QSet<QString> written;
    std::string text;
    Uids uids;
    CardStore::forEachCard(engine, [&](const CardView& card) {
        const std::string uid = uids.next(card);
        text.clear();
        VCard::appendCard(card, uid, text);
        // The file's name is the UUID of its UID, as vdirsyncer and khard name theirs.
        const QString name = QString::fromStdString(uid.substr(uid.rfind(':') + 1)) + QStringLiteral(".vcf");
        // Each file as an export file is written: never through a link someone put there, whole or not at
        // all.
        SafeOutputFile file(folder.filePath(name), programFolder, SafeOutputFile::Existing::Replace,
                            QStringLiteral(".vitacard-export-"),
                            written.isEmpty() ? SafeOutputFile::Leftovers::Remove
                                              : SafeOutputFile::Leftovers::Keep);
        if (file.file().write(text.data(), qint64(text.size())) != qint64(text.size()))
            Refuse(QStringLiteral("%1 cannot be written: %2.")
                       .arg(QDir::toNativeSeparators(folder.filePath(name)), file.file().errorString()));
        file.commit();
        written.insert(name);
        if (progress && written.size() % 1024 == 0)
            progress(written.size());
    });
    // A card deleted since an earlier export leaves the folder too (so that a sync deletes it on the
    // server); files that this program did not write stay.
    for (const QString& name : folder.entryList({QStringLiteral("*.vcf")}, QDir::Files)) {
        if (written.contains(name))
            continue;
        QFile old(folder.filePath(name));
        if (old.open(QIODevice::ReadOnly) && old.read(256).contains(VCard::ProductIdLine)) {
            old.close();
            old.remove();
        }
    }
    if (progress)
        progress(written.size());
    return written.size();
}

CardList ReadCards(CardFormat format, QIODevice& in, const std::function<void(qint64)>& progress,
                   ReadReport* report)
{
    CardList cards;
    const auto take = [&cards](const CardView& card) { cards.add(card); };
    if (format == CardFormat::Csv)
        Csv::readEach(in, take, progress, report);
    else
        VCard::readEach(in, take, progress, report);
    return cards;
}

CardList ReadVdir(const QString& dir, ReadReport* report)
{
    CardList cards;
    const QDir folder(dir);
    const QStringList names = folder.entryList({QStringLiteral("*.vcf")}, QDir::Files, QDir::Name);
    if (names.isEmpty())
        throw FormatError(0, QStringLiteral("the folder holds no .vcf file"));
    for (const QString& name : names) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            throw FormatError(0, QStringLiteral("%1 cannot be read: %2").arg(name, file.errorString()));
        try {
            VCard::readEach(
                file, [&cards](const CardView& card) { cards.add(card); }, {}, report);
        } catch (const FormatError& error) {
            throw FormatError(0, QStringLiteral("%1, %2").arg(name, error.message()));
        }
    }
    return cards;
}

ImportCounts AddNewCards(Engine& engine, const CardList& cards, const QString& who, bool dryRun,
                         const std::function<void(qint64)>& progress)
{
    const std::unordered_set<std::string> stored = CardStore::storedIdentities(engine);
    std::vector<bool> known; // identical to a stored card
    qint64 skipped = 0;
    if (!stored.empty()) {
        known.resize(cards.size());
        std::string key;
        for (std::size_t i = 0; i < cards.size(); ++i) {
            IdentityKey(cards[i], key);
            known[i] = stored.count(key) > 0;
            skipped += known[i];
        }
    }
    const ImportCounts counts{qint64(cards.size()) - skipped, skipped};
    if (!dryRun)
        CardStore::addCards(engine, cards, known, who.toStdString(), progress);
    return counts;
}
