// The design fonts: each family the windows were designed with comes out as a readable free font of the
// same kind on this machine (Debian's substitutes), never as a calligraphic script.
#include "ui/design_helpers.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTest>

class TestDesignHelpers : public QObject
{
    Q_OBJECT
private slots:
    void designFontsHaveReadableSubstitutes_data();
    void designFontsHaveReadableSubstitutes();
};

void TestDesignHelpers::designFontsHaveReadableSubstitutes_data()
{
    QTest::addColumn<QString>("designed");
    QTest::addColumn<QStringList>("substitutes"); // the last is installed by scripts/setup
    QTest::newRow("Comic Sans MS") << "Comic Sans MS" << QStringList{"Comic Neue"};
    QTest::newRow("MS Sans Serif") << "MS Sans Serif" << QStringList{"DejaVu Sans"};
    QTest::newRow("Times New Roman") << "Times New Roman" << QStringList{"Liberation Serif", "DejaVu Serif"};
}

void TestDesignHelpers::designFontsHaveReadableSubstitutes()
{
    QFETCH(QString, designed);
    QFETCH(QStringList, substitutes);
    QVERIFY2(QFontDatabase::families().contains(substitutes.last()),
             qPrintable(substitutes.last() + " is not installed"));
    for (const bool bold : {false, true}) {
        const QFont font = DesignFont(designed, 9, bold);
        QVERIFY2(substitutes.contains(QFontInfo(font).family()), qPrintable(QFontInfo(font).family()));
        QVERIFY(!QFontInfo(font).italic());
    }
}

QTEST_MAIN(TestDesignHelpers)
#include "test_design_helpers.moc"
