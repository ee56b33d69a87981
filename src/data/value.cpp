#include "value.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {
constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";
}

QByteArray StoredUtf8(const QString& text)
{
    if (text.isValidUtf16())
        return text.toUtf8();
    // QString::toUtf8 writes a lone surrogate as "?", which would make it equal to a real question mark.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    return encoder.encode(text);
}

QString TextFromStored(const char* utf8, qsizetype size)
{
    // QString::fromUtf8 drops a leading U+FEFF; the decoder keeps it when asked to.
    if (size < 3 || QByteArrayView(utf8, 3) != QByteArrayView(ByteOrderMark, 3))
        return QString::fromUtf8(utf8, size);
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    return decoder.decode(QByteArrayView(utf8, size));
}

QString StorableText(const QString& text)
{
    if (text.isValidUtf16())
        return text;
    const QByteArray utf8 = StoredUtf8(text);
    return TextFromStored(utf8.constData(), utf8.size());
}
