// Account passwords: hashed when stored, verified against the hash, with the Null and empty rules.
#include "data/password_hash.h"

#include <QTest>

class TestPasswordHash : public QObject
{
    Q_OBJECT

private slots:
    void hashIsNotThePasswordAndVerifies()
    {
        const QString password = QStringLiteral("Sécret pass ☃");
        const QString first = PasswordHash::hash(password);
        const QString second = PasswordHash::hash(password);
        QVERIFY(PasswordHash::isHash(first));
        QVERIFY(!first.contains(QStringLiteral("Sécret")));
        QVERIFY(first != second); // a fresh salt every time
        QVERIFY(PasswordHash::matches(first, password));
        QVERIFY(PasswordHash::matches(second, password));
    }

    // A hash at a lower cost still verifies, so only its stored parameters show the cost: Argon2id with
    // 64 MiB and two passes (libsodium's interactive level), one lane.
    void hashKeepsTheIntendedCost()
    {
        const QString stored = PasswordHash::hash(QStringLiteral("Secret"));
        const QStringList parts = stored.split(u'$');
        QCOMPARE(parts.size(), 6); // "", algorithm, version, parameters, salt, hash
        QCOMPARE(parts[1], QStringLiteral("argon2id"));
        QCOMPARE(parts[2], QStringLiteral("v=19"));
        QCOMPARE(parts[3], QStringLiteral("m=65536,t=2,p=1"));
    }

    void matchRules_data()
    {
        QTest::addColumn<Value>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("matches");
        QTest::addColumn<bool>("matchesNullAsEmpty");
        const Value pw = PasswordHash::hash(QStringLiteral("Secret"));
        QTest::newRow("right") << pw << "Secret" << true << true;
        QTest::newRow("letter case") << pw << "secret" << false << false;
        QTest::newRow("trailing space") << pw << "Secret " << false << false;
        QTest::newRow("empty typed") << pw << "" << false << false;
        QTest::newRow("null stored, empty typed") << Null << "" << false << true;
        QTest::newRow("null stored, text typed") << Null << "Null" << false << false;
        QTest::newRow("empty stored, empty typed") << Value(QString("")) << "" << true << true;
        QTest::newRow("empty stored, text typed") << Value(QString("")) << " " << false << false;
        QTest::newRow("kept as typed is refused") << Value("Secret") << "Secret" << false << false;
        QTest::newRow("hash typed") << pw << *pw << false << false;
    }
    void matchRules()
    {
        QFETCH(Value, stored);
        QFETCH(QString, typed);
        QFETCH(bool, matches);
        QFETCH(bool, matchesNullAsEmpty);
        QCOMPARE(PasswordHash::matches(stored, typed), matches);
        QCOMPARE(PasswordHash::matchesNullAsEmpty(stored, typed), matchesNullAsEmpty);
    }
};

QTEST_GUILESS_MAIN(TestPasswordHash)
#include "test_password_hash.moc"
