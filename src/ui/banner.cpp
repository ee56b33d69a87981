/*
 * Paints the word once into a pixmap and keeps it in QPixmapCache, where later calls find it by
 * key. The label maker takes the picture from there, sizes the label to it and gives screen
 * readers words for it. The cache may drop an entry at any time; the next call then simply paints
 * again.
 */
#include "banner.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

namespace {

QPixmap PaintBanner()
{
    constexpr int kWidth = 360;
    constexpr int kHeight = 72;
    const QString word = QStringLiteral("VITACARD");

    QPixmap banner(kWidth, kHeight);
    banner.fill(Qt::black);

    QFont font(QStringLiteral("Arial Black"));
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Black);
    font.setPixelSize(60);
    // Shrink until the word fits with a margin, whatever font the machine substitutes.
    while (font.pixelSize() > 12 && QFontMetrics(font).boundingRect(word).width() > kWidth - 24)
        font.setPixelSize(font.pixelSize() - 2);

    QPainterPath path;
    path.addText(0, 0, font, word);
    const QRectF box = path.boundingRect();
    // Text added at (0, 0) has its baseline there, so the letters lie mostly at negative y.
    // Subtracting the box's left and top removes that offset: an outline 300 wide starts at x =
    // 30.
    path.translate((kWidth - box.width()) / 2 - box.left(), (kHeight - box.height()) / 2 - box.top());

    const QRectF letters = path.boundingRect();
    // Spans the letters' outline, not the banner, so their top edge is pure yellow and their
    // bottom edge pure red.
    QLinearGradient gradient(letters.topLeft(), letters.bottomLeft());
    gradient.setColorAt(0.0, QColor(255, 255, 0));
    gradient.setColorAt(1.0, QColor(255, 0, 0));

    QPainter painter(&banner);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, gradient);
    return banner;
}

} // namespace

QPixmap VitacardBanner()
{
    // Painted once: every add and search window shows the same picture.
    const QString key = QStringLiteral("vitacard-banner");
    QPixmap banner;
    if (!QPixmapCache::find(key, &banner)) {
        banner = PaintBanner();
        QPixmapCache::insert(key, banner);
    }
    return banner;
}

QLabel* MakeBannerLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(VitacardBanner());
    label->resize(label->pixmap().size());
    label->setAccessibleName(QStringLiteral("Vitacard"));
    label->setAccessibleDescription(
        QStringLiteral("The banner: the word VITACARD in large yellow-to-red letters on black"));
    return label;
}
