#include "TextCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace zelmor {

namespace {

#ifndef Q_OS_WIN
// Windows-1252 differs from Latin-1 only in 0x80..0x9F; the five unused codes stay C1
// controls, as Windows itself maps them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
#endif

bool IsAscii(const QByteArray &bytes)
{
    for (char c : bytes)
        if (uchar(c) >= 0x80)
            return false;
    return true;
}

} // namespace

QString FromLocal8Bit(const QByteArray &bytes)
{
#ifdef Q_OS_WIN
    return QStringDecoder(QStringConverter::System).decode(bytes);
#else
    // The files come from Windows programs of the countries served, all on code page 1252.
    // The system's own converter would be UTF-8 here, which is the case already tried.
    QString s(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes[i]);
        s[i] = QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
    }
    return s;
#endif
}

bool ToLocal8Bit(const QString &text, QByteArray &bytes)
{
#ifdef Q_OS_WIN
    QStringEncoder encoder(QStringConverter::System);
    bytes = encoder.encode(text);
    return FromLocal8Bit(bytes) == text; // the code page has no other way of saying "no place"
#else
    bytes.resize(text.size());
    bool all = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        int b = u < 0x80 || (u >= 0xA0 && u <= 0xFF) ? int(u) : -1;
        for (int k = 0; b < 0 && k < 32; ++k)
            if (kCp1252High[k] == u)
                b = 0x80 + k;
        all = all && b >= 0;
        bytes[i] = char(b < 0 ? '?' : b);
    }
    return all;
#endif
}

QString DecodeText(const QByteArray &bytes, bool *wasUtf8)
{
    // Notepad's "Unicode": read, so that a rewrite does not lose what it holds.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        if (wasUtf8)
            *wasUtf8 = true;
        return QStringDecoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE)
            .decode(bytes.mid(2));
    }
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    const QByteArray body = bom ? bytes.mid(3) : bytes;
    if (wasUtf8)
        *wasUtf8 = false;
    if (!bom && IsAscii(body))
        return QString::fromLatin1(body);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(body);
    if (!utf8.hasError()) {
        if (wasUtf8)
            *wasUtf8 = true;
        return text;
    }
    return FromLocal8Bit(body);
}

} // namespace zelmor
