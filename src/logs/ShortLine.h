#pragma once
// Status and log lines as a person reads them: one line, of a length a window and a log hold.
#include <QString>

namespace zelmor {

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

} // namespace zelmor
