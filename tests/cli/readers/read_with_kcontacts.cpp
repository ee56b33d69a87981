// Reads a vCard file with KContacts (KDE's address book library, behind KAddressBook; Qt 5) and prints, as
// JSON, what it read of each card. With "write TSV OUT" it writes cards as vCard 4.0 the way KAddressBook
// saves them instead (TSV: name, address, phone, email, sex between tabs, \\ \n \r \t escaped).
//
// Built by the test driver with g++ against Debian's libkf5contacts-dev (a Qt 5 program cannot be part of
// this Qt 6 build).
#include <KContacts/Addressee>
#include <KContacts/VCardConverter>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <cstdio>

namespace {

// An absent value becomes JSON null, which keeps it apart from one that is present but empty.
QJsonValue text(const QString& value, bool present = true)
{
    return present ? QJsonValue(value) : QJsonValue();
}

// Undoes the TSV escapes from left to right, each backslash using up the character after it: two
// backslashes and an n give a backslash and an n, not a line break. An unknown escape gives the
// bare character, and a lone backslash at the end stays.
QString unescaped(const QString& field)
{
    QString out;
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == QLatin1Char('\\') && i + 1 < field.size()) {
            const QChar next = field[++i];
            out += next == QLatin1Char('n')   ? QChar(u'\n')
                   : next == QLatin1Char('r') ? QChar(u'\r')
                   : next == QLatin1Char('t') ? QChar(u'\t')
                                              : next;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Prints an array with one object per card; of several phone numbers or addresses the first is
// reported.
int read(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const KContacts::Addressee::List cards = KContacts::VCardConverter().parseVCards(file.readAll());
    QJsonArray out;
    for (const KContacts::Addressee& card : cards) {
        QJsonObject o;
        o[QStringLiteral("name")] = card.formattedName();
        o[QStringLiteral("phone")] =
            text(card.phoneNumbers().isEmpty() ? QString() : card.phoneNumbers().first().number(),
                 !card.phoneNumbers().isEmpty());
        // preferredEmail() returns a plain string, so the list of addresses decides whether there
        // is one at all.
        o[QStringLiteral("email")] = text(card.preferredEmail(), !card.emails().isEmpty());
        o[QStringLiteral("address")] =
            text(card.addresses().isEmpty() ? QString() : card.addresses().first().street(),
                 !card.addresses().isEmpty());
        const QString gender = card.gender().gender();
        const QString identity = card.gender().comment();
        // The comment is joined on after a semicolon only when there is one: "F" alone stays "F",
        // and "F" with the comment "x" gives "F;x".
        o[QStringLiteral("gender")] =
            text(gender + (identity.isEmpty() ? QString() : QStringLiteral(";") + identity),
                 card.gender().isValid());
        // custom() gives an empty string for a property the card lacks, so a missing one and an
        // empty one both come out as null.
        const QString age = card.custom(QStringLiteral("VITACARD"), QStringLiteral("AGE"));
        const QString who = card.custom(QStringLiteral("VITACARD"), QStringLiteral("WHO"));
        o[QStringLiteral("age")] = text(age, !age.isEmpty());
        o[QStringLiteral("who")] = text(who, !who.isEmpty());
        o[QStringLiteral("uid")] = card.uid();
        o[QStringLiteral("warnings")] = QJsonArray();
        out.append(o);
    }
    std::fputs(QJsonDocument(out).toJson().constData(), stdout);
    return 0;
}

int write(const char* tsv, const char* path)
{
    QFile in(QString::fromLocal8Bit(tsv));
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return 2;
    KContacts::Addressee::List cards;
    QTextStream lines(&in);
    lines.setCodec("UTF-8");
    while (!lines.atEnd()) {
        // Split before unescaping, so that an escaped tab inside a field does not count as a
        // column border.
        const QStringList f = lines.readLine().split(QLatin1Char('\t'));
        // A line without exactly five columns, a blank one included, is skipped without a message.
        if (f.size() != 5)
            continue;
        KContacts::Addressee card;
        card.setFormattedName(unescaped(f[0]));
        // The whole name is used as the family name too; it is not split into parts.
        card.setFamilyName(unescaped(f[0]));
        if (!f[2].isEmpty())
            card.insertPhoneNumber(KContacts::PhoneNumber(unescaped(f[2]), KContacts::PhoneNumber::Cell));
        if (!f[3].isEmpty())
            card.addEmail(KContacts::Email(unescaped(f[3])));
        if (!f[1].isEmpty()) {
            KContacts::Address address(KContacts::Address::Home);
            address.setStreet(unescaped(f[1]));
            card.insertAddress(address);
        }
        const QString sex = unescaped(f[4]);
        // The first letter is the code passed on, M or F. Other text, or none, leaves the gender
        // unset.
        if (sex == QLatin1String("Male") || sex == QLatin1String("Female"))
            card.setGender(KContacts::Gender(sex.left(1)));
        cards.append(card);
    }
    QFile out(QString::fromLocal8Bit(path));
    if (!out.open(QIODevice::WriteOnly))
        return 2;
    out.write(KContacts::VCardConverter().exportVCards(cards, KContacts::VCardConverter::v4_0));
    return 0;
}

} // namespace

// Exit code 2 stands both for wrong arguments and for a file that could not be opened.
int main(int argc, char** argv)
{
    if (argc == 2)
        return read(argv[1]);
    if (argc == 4 && QByteArray(argv[1]) == "write")
        return write(argv[2], argv[3]);
    return 2;
}
