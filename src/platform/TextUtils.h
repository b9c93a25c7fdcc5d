#pragma once
#include <QString>
#include <QList>
#include <QStringView>

namespace zelmor {

// Leading and trailing blanks and control characters removed, as the service's files expect.
inline QString TrimControls(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= ' ')
        ++b;
    while (e > b && s[e - 1].unicode() <= ' ')
        --e;
    return s.mid(b, e - b);
}

// Longest status or log line, in characters. A person reads these lines: a runaway name (a
// 1 MB post-file line, a 128 KB server name) must fill neither memory nor the window.
constexpr qsizetype kMaxLineLength = 500;
inline constexpr char kCutMark[] = " [...]";

// text as one line of at most max characters: line breaks become blanks, and a longer text
// is cut and ends in " [...]".
inline QString ShortLine(const QString &text, qsizetype max = kMaxLineLength)
{
    const qsizetype markSize = qsizetype(sizeof kCutMark) - 1;
    const bool cut = text.size() > max;
    QString s = cut ? text.left(qMax<qsizetype>(max - markSize, 0)) : text;
    if (cut && !s.isEmpty() && s.back().isHighSurrogate())
        s.chop(1); // never half a character
    for (QChar &c : s) {
        const char16_t u = c.unicode();
        if (u == '\r' || u == '\n' || u == '\v' || u == '\f' || u == 0x85 || u == 0x2028 || u == 0x2029)
            c = QLatin1Char(' ');
    }
    if (cut)
        s += QLatin1String(kCutMark);
    return s;
}

// The lines of a text file, whichever line end its writer used: CR LF, LF or CR alone (older
// Mac editors). A final line end adds no empty line. Views into text, which must outlive them.
inline QList<QStringView> SplitLines(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start);
        if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

} // namespace zelmor
