#include "card_formats.h"

#include "card_store.h"
#include "command.h"
#include "formats/csv_format.h"
#include "formats/format_error.h"
#include "formats/vcard_format.h"

#include "data/safe_write.h"
#include <QDir>
#include <QFileInfo>

#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <cstring>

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

// How many times each UUID was seen before: a flat table of the UUIDs (16 bytes a card, no allocation of
// its own for each), and the counts apart for the few seen more than once. A map of every card's identity
// key made the vCard export of a million cards allocate a million strings and nodes, and hold 150 MB more
// than the CSV export.
class SeenUuids
{
public:
    qint64 before(const QUuid& uuid)
    {
        if ((m_used + 1) * 4 > m_slots.size() * 3)
            grow();
        QUuid& slot = find(m_slots, uuid);
        if (slot.isNull()) {
            slot = uuid;
            ++m_used;
            return 0;
        }
        return ++m_repeats[uuid];
    }

private:
    // The UUIDs are SHA-1 digests already: their bytes are their hash. (A name-based UUID is never the
    // null one, which marks an empty slot.)
    static QUuid& find(std::vector<QUuid>& table, const QUuid& uuid)
    {
        const std::size_t mask = table.size() - 1;
        std::size_t i = (std::size_t(uuid.data1) << 16 ^ uuid.data2) & mask;
        while (!table[i].isNull() && table[i] != uuid)
            i = (i + 1) & mask;
        return table[i];
    }
    void grow()
    {
        std::vector<QUuid> bigger(m_slots.empty() ? 1024 : m_slots.size() * 2);
        for (const QUuid& uuid : m_slots)
            if (!uuid.isNull())
                find(bigger, uuid) = uuid;
        m_slots.swap(bigger);
    }

    std::vector<QUuid> m_slots;
    std::size_t m_used = 0;
    QHash<QUuid, qint64> m_repeats;
};

// Gives each card its UID: identical cards (the same six fields) are told apart by their order.
class Uids
{
public:
    // Valid until the next call.
    std::string_view next(const CardView& card)
    {
        const QUuid first = VCard::CardUuid(card, 0, m_key);
        const qint64 occurrence = m_seen.before(first);
        m_uid.clear();
        VCard::AppendUid(occurrence == 0 ? first : VCard::CardUuid(card, occurrence, m_key), m_uid);
        return m_uid;
    }

private:
    std::string m_key;
    std::string m_uid;
    SeenUuids m_seen;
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
        const std::string_view uid = uids.next(card);
        text.clear();
        VCard::appendCard(card, uid, text);
        // The file's name is the UUID of its UID, as vdirsyncer and khard name theirs.
        const std::string_view uuid = uid.substr(uid.rfind(':') + 1);
        const QString name = QString::fromUtf8(uuid.data(), qsizetype(uuid.size())) + QStringLiteral(".vcf");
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

namespace {

template <typename Reader> class FileSource : public CardSource
{
public:
    FileSource(QIODevice& in, ReadReport* report, const QIODevice* counted)
        : m_reader(in, report), m_counted(counted)
    {}
    bool next(CardView& card) override { return m_reader.next(card); }
    qint64 done() const override { return m_counted ? m_counted->pos() : m_reader.position(); }

private:
    Reader m_reader;
    const QIODevice* m_counted;
};

QStringList vcfFiles(const QDir& folder)
{
    return folder.entryList({QStringLiteral("*.vcf")}, QDir::Files, QDir::Name);
}

// One file open at a time, its cards handed on as they are read.
class VdirSource : public CardSource
{
public:
    VdirSource(const QString& dir, ReadReport* report)
        : m_folder(dir), m_names(vcfFiles(m_folder)), m_report(report)
    {}

    bool next(CardView& card) override
    {
        if (m_names.isEmpty())
            throw FormatError(0, QStringLiteral("the folder holds no .vcf file"));
        for (;;) {
            if (m_reader) {
                try {
                    if (m_reader->next(card))
                        return true;
                } catch (const FormatError& error) {
                    throw FormatError(0, QStringLiteral("%1, %2").arg(m_names[m_next - 1], error.message()));
                }
                m_reader.reset();
                m_file.reset();
            }
            if (m_next == m_names.size())
                return false;
            const QString& name = m_names[m_next++];
            m_file = std::make_unique<QFile>(m_folder.filePath(name));
            if (!m_file->open(QIODevice::ReadOnly))
                throw FormatError(0,
                                  QStringLiteral("%1 cannot be read: %2").arg(name, m_file->errorString()));
            m_reader = std::make_unique<VCard::Reader>(*m_file, m_report);
        }
    }
    qint64 done() const override { return m_next; }

private:
    QDir m_folder;
    QStringList m_names;
    ReadReport* m_report;
    qsizetype m_next = 0;
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<VCard::Reader> m_reader;
};

} // namespace

std::unique_ptr<CardSource> FileCards(CardFormat format, QIODevice& in, ReadReport* report,
                                      const QIODevice* counted)
{
    if (format == CardFormat::Csv)
        return std::make_unique<FileSource<Csv::Reader>>(in, report, counted);
    return std::make_unique<FileSource<VCard::Reader>>(in, report, counted);
}

std::unique_ptr<CardSource> VdirCards(const QString& dir, ReadReport* report)
{
    return std::make_unique<VdirSource>(dir, report);
}

qint64 VdirFileCount(const QString& dir)
{
    return vcfFiles(QDir(dir)).size();
}

DecodedText::DecodedText(QIODevice& source, QStringDecoder& decoder) : m_source(source), m_decoder(decoder)
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 DecodedText::readData(char* data, qint64 maxSize)
{
    constexpr qint64 ChunkSize = 1 << 20;
    while (m_offset == m_pending.size()) {
        if (m_failed)
            return -1;
        m_chunk.resize(ChunkSize);
        const qint64 got = m_source.read(m_chunk.data(), ChunkSize);
        if (got < 0) {
            setErrorString(m_source.errorString());
            return -1;
        }
        if (got == 0)
            return 0;
        // The decoder keeps a character cut by the chunk's end for the next chunk.
        m_pending = QString(m_decoder.decode(QByteArrayView(m_chunk.constData(), got))).toUtf8();
        m_offset = 0;
        if (m_decoder.hasError()) {
            m_failed = true;
            setErrorString(QStringLiteral("it is not text in its character set"));
            // What came before the fault is left unread: the file is refused as a whole anyway.
            m_pending.clear();
            return -1;
        }
    }
    const qint64 n = std::min<qint64>(maxSize, m_pending.size() - m_offset);
    std::memcpy(data, m_pending.constData() + m_offset, std::size_t(n));
    m_offset += n;
    return n;
}

ImportCounts ImportCards(Engine& engine, CardSource& cards, const QString& who, bool dryRun,
                         const std::function<void(qint64)>& progress)
{
    // The keys of the cards stored before the import, not of the file's: a card that the file holds twice
    // is added twice, as it was written.
    const CardStore::KeySet stored = CardStore::storedIdentities(engine);
    ImportCounts counts;
    std::string key;
    qint64 read = 0;
    const auto nextNew = [&](CardView& card) {
        while (cards.next(card)) {
            if (++read % 1024 == 0 && progress)
                progress(cards.done());
            if (!stored.empty()) {
                IdentityKey(card, key);
                if (stored.contains(key)) {
                    ++counts.skipped;
                    continue;
                }
            }
            ++counts.added;
            return true;
        }
        return false;
    };
    if (dryRun) {
        CardView card;
        while (nextNew(card)) {
        }
    } else {
        CardStore::addCards(engine, nextNew, who.toStdString());
    }
    if (progress)
        progress(cards.done());
    return counts;
}
