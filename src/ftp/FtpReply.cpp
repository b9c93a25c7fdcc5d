/*
 * Turns control-connection bytes into FTP replies. Feed buffers the bytes, cuts them at each LF,
 * drops a trailing CR and passes each line to TakeLine. TakeLine either emits a one-line reply,
 * opens a multi-line reply on "DDD-", or adds to the open one until a line with the same code ends
 * it. Bytes after the last LF wait for the next Feed. Any refused line sets a failed flag that
 * holds until Reset.
 */
#include "FtpReply.h"

#include <QRegularExpression>

namespace zelmor {

namespace {

// Gives -1 for a short line, a non-digit, or a first digit outside 1 to 5; "226 ok" gives 226,
// "650" gives -1.
int CodeOf(const QByteArray &line)
{
    if (line.size() < 3)
        return -1;
    for (int i = 0; i < 3; ++i)
        if (line[i] < '0' || line[i] > '9')
            return -1;
    if (line[0] < '1' || line[0] > '5')
        return -1;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

} // namespace

qint64 TFtpReply::AnnouncedSize() const
{
    static const QRegularExpression size(QStringLiteral("\\((\\d+) bytes\\)"));
    // A later match replaces an earlier one, so "(12 bytes) ... (8192 bytes)." gives 8192; a
    // number too large for qint64 gives -1 unless a valid match follows.
    qint64 found = -1;
    auto it = size.globalMatch(Text());
    while (it.hasNext()) {
        bool ok = false;
        const qint64 n = it.next().captured(1).toLongLong(&ok);
        found = ok ? n : -1;
    }
    return found;
}

void TFtpReplyParser::Reset()
{
    m_pending.clear();
    m_multi = TFtpReply();
    m_multiBytes = 0;
    m_inMulti = false;
    m_failed = false;
}

bool TFtpReplyParser::Feed(const QByteArray &bytes, QList<TFtpReply> &out, QString *error)
{
    if (m_failed) {
        if (error)
            *error = QStringLiteral("reply stream already refused");
        return false;
    }
    m_pending += bytes;
    qsizetype start = 0;
    for (;;) {
        const qsizetype lf = m_pending.indexOf('\n', start);
        if (lf < 0)
            break;
        QByteArray line = m_pending.mid(start, lf - start);
        start = lf + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() > kMaxLine || !TakeLine(line, out, error)) {
            if (line.size() > kMaxLine && error)
                *error = QStringLiteral("reply line longer than %1 bytes").arg(kMaxLine);
            m_failed = true;
            return false;
        }
    }
    // The unconsumed remainder is a partial line, so it too must fit kMaxLine, or an endless line
    // would grow the buffer.
    m_pending.remove(0, start);
    // A line's CR may come without its LF: it is not part of the line's length.
    if (m_pending.size() > kMaxLine + (m_pending.endsWith('\r') ? 1 : 0)) {
        if (error)
            *error = QStringLiteral("reply line longer than %1 bytes").arg(kMaxLine);
        m_failed = true;
        return false;
    }
    return true;
}

bool TFtpReplyParser::TakeLine(const QByteArray &line, QList<TFtpReply> &out, QString *error)
{
    const QString text = QString::fromLatin1(line);
    const int code = CodeOf(line);
    if (m_inMulti) {
        // Each line counts with its CRLF; the first line's count is set when the reply opens.
        m_multiBytes += line.size() + 2;
        if (m_multiBytes > kMaxReply) {
            if (error)
                *error = QStringLiteral("multi-line reply longer than %1 bytes").arg(kMaxReply);
            return false;
        }
        m_multi.Lines << text;
        // The reply ends with the same code followed by a blank (or nothing).
        if (code == m_multi.Code && (line.size() == 3 || line[3] == ' ')) {
            out << m_multi;
            m_multi = TFtpReply();
            m_inMulti = false;
        }
        return true;
    }
    // A first line needs a valid code followed by a blank, a hyphen, or nothing.
    if (code < 0 || (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
        if (error)
            *error = QStringLiteral("garbled reply: %1").arg(text.left(80));
        return false;
    }
    if (line.size() > 3 && line[3] == '-') {
        m_inMulti = true;
        m_multi.Code = code;
        m_multi.Lines = QStringList{text};
        m_multiBytes = line.size() + 2;
        return true;
    }
    TFtpReply r;
    r.Code = code;
    r.Lines << text;
    out << r;
    return true;
}

} // namespace zelmor
