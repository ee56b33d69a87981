// The banner picture: its size, the black ground and the yellow-to-red letters.
#include "ui/banner.h"

#include <QImage>
#include <QTest>

class TestBanner : public QObject
{
    Q_OBJECT
private slots:
    void blackWithYellowToRedLetters();
};

void TestBanner::blackWithYellowToRedLetters()
{
    const QImage image = VitacardBanner().toImage();
    QCOMPARE(image.size(), QSize(360, 72));
    QCOMPARE(image.pixelColor(0, 0), QColor(Qt::black));
    QCOMPARE(image.pixelColor(359, 71), QColor(Qt::black));

    // Fully painted letter pixels: red throughout, green falling from the top row of letters to the bottom.
    int top = -1, bottom = -1, letterPixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() < 250)
                continue;
            ++letterPixels;
            QCOMPARE(c.blue(), 0);
            if (top < 0)
                top = y;
            bottom = y;
        }
    QVERIFY2(letterPixels > 2000, "the word takes a good part of the banner");
    QVERIFY(bottom - top > 30);
    const auto greenInRow = [&](int y) {
        int most = 0;
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).red() >= 250)
                most = std::max(most, image.pixelColor(x, y).green());
        return most;
    };
    QVERIFY(greenInRow(top) > 200);
    QVERIFY(greenInRow(bottom) < 60);
}

QTEST_MAIN(TestBanner)
#include "test_banner.moc"
