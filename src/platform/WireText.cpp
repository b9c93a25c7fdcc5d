#include "WireText.h"

namespace zelmor {

namespace {

constexpr char16_t kKeptByte = 0xDC80;

// Length of the valid UTF-8 sequence at p (at most n bytes), 0 when there is none.
int Utf8SequenceAt(const unsigned char *p, qsizetype n)
{
    const unsigned char c = p[0];
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || len > n)
        return 0;
    for (int i = 1; i < len; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    // Over-long forms, surrogates and values beyond U+10FFFF are not valid UTF-8.
    const QString decoded = QString::fromUtf8(reinterpret_cast<const char *>(p), len);
    if (decoded.contains(QChar::ReplacementCharacter) || decoded.toUtf8().size() != len)
        return 0;
    return len;
}

} // namespace

QString DecodeWireText(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    QString out;
    out.reserve(n);
    for (qsizetype i = 0; i < n;) {
        const int len = Utf8SequenceAt(p + i, n - i);
        if (len > 0) {
            out += QString::fromUtf8(reinterpret_cast<const char *>(p + i), len);
            i += len;
        } else {
            out += QChar(char16_t(kKeptByte + p[i]));
            ++i;
        }
    }
    return out;
}

int KeptByteAt(const QString &text, qsizetype i)
{
    const char16_t c = text[i].unicode();
    // The second half of a surrogate pair is a character of its own, not a kept byte.
    if (c < kKeptByte || c > kKeptByte + 0xFF || (i > 0 && text[i - 1].isHighSurrogate()))
        return -1;
    return c - kKeptByte;
}

QByteArray EncodeWireText(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const int kept = i < text.size() ? KeptByteAt(text, i) : -1;
        if (i == text.size() || kept >= 0) {
            out += text.mid(from, i - from).toUtf8();
            if (kept >= 0)
                out += char(kept);
            from = i + 1;
        }
    }
    return out;
}

QString LocalNameOfWireText(const QString &text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i)
        if (KeptByteAt(text, i) >= 0)
            out[i] = QLatin1Char('_');
    return out;
}

} // namespace zelmor
