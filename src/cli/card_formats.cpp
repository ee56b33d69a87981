#include "card_formats.h"

#include "card_store.h"
#include "command.h"
#include "csv_format.h"
#include "vcard_format.h"

QCommandLineOption FormatOption()
{
    return QCommandLineOption(QStringLiteral("format"),
                              QStringLiteral("The file format: vcard (vCard 4.0 to write; 2.1, 3.0 and 4.0 "
                                             "to read) or csv."),
                              QStringLiteral("vcard|csv"));
}

CardFormat FormatFrom(const QCommandLineParser& parser)
{
    const QString value = parser.value(QStringLiteral("format")).toLower();
    if (value == QLatin1String("vcard"))
        return CardFormat::VCard;
    if (value == QLatin1String("csv"))
        return CardFormat::Csv;
    WrongUsage(value.isEmpty()
                   ? QStringLiteral("name the format with --format vcard or --format csv")
                   : QStringLiteral("the format \"%1\" is not known: use vcard or csv").arg(value));
}

qint64 ExportCards(Engine& engine, CardFormat format, QIODevice& out,
                   const std::function<void(qint64)>& progress, const std::function<void(qint64)>& total)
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
    CardStore::forEachCard(
        engine,
        [&](const CardView& card) {
            if (format == CardFormat::Csv)
                Csv::appendCard(card, buffer);
            else
                VCard::appendCard(card, buffer);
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

CardList ReadCards(CardFormat format, QIODevice& in, const std::function<void(qint64)>& progress)
{
    CardList cards;
    const auto take = [&cards](const CardView& card) { cards.add(card); };
    if (format == CardFormat::Csv)
        Csv::readEach(in, take, progress);
    else
        VCard::readEach(in, take, progress);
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
