/*
 * Keeps the set of uploads whose outcome is unknown, keyed by path and post file joined with a
 * line break. The constructor replays the journal's SEND and DONE lines into that set, AboutToSend
 * appends a synced SEND line before the upload starts, and Done appends a DONE line once the
 * outcome is known. Settle and Compact then shrink the file to what is still open.
 */
#include "uSendJournal.h"

#include "platform/JournalLines.h"
#include "platform/FileUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

namespace zelmor {

namespace {

using journal::Escape;
using journal::Unescape;



QByteArray Line(const char *what, const QString &path, const QString &postFile)
{
    return QByteArray(what) + '\t' + Escape(path) + '\t' + Escape(postFile) + '\n';
}

} // namespace

TSendJournal::TSendJournal(const QString &path) : m_path(path)
{
    QList<QByteArray> lines;
    if (!journal::ReadLines(path, lines, m_readError))
        return;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        // Short lines are skipped. Lines are replayed in order, so a SEND followed by a DONE
        // closes the key, and a later SEND opens it again.
        if (fields.size() < 3)
            continue;
        const QString key = Key(Unescape(fields[1]), Unescape(fields[2]));
        if (fields[0] == "SEND")
            m_open.insert(key);
        else if (fields[0] == "DONE")
            m_open.remove(key);
    }
}

bool TSendJournal::UnderWay(const QString &path, const QString &postFile) const
{
    return m_open.contains(Key(path, postFile));
}

bool TSendJournal::AboutToSend(const QString &path, const QString &postFile)
{
    // The set changes only after the line is on disk: a failed append leaves the upload not under
    // way.
    if (!AppendLineSynced(m_path, Line("SEND", path, postFile)))
        return false;
    m_open.insert(Key(path, postFile));
    return true;
}

bool TSendJournal::Done(const QString &path, const QString &postFile)
{
    // A key that was never opened has nothing to record, which counts as success.
    if (!m_open.remove(Key(path, postFile)))
        return true;
    return AppendLineSynced(m_path, Line("DONE", path, postFile));
}

void TSendJournal::Settle(const std::function<bool(const QString &, const QString &)> &settled)
{
    m_open.removeIf([&](const QString &key) {
        // The key splits at its first line break: the part before it is the path, the rest is the
        // post file.
        return settled(key.section(QLatin1Char('\n'), 0, 0), key.section(QLatin1Char('\n'), 1));
    });
}

bool TSendJournal::Compact()
{
    // After a failed read the set may lack uploads, so the file is left as it is rather than
    // rewritten.
    if (!m_readError.isEmpty())
        return false;
    // An absent file also counts as compacted.
    if (m_open.isEmpty())
        return QFile::remove(m_path) || !QFileInfo::exists(m_path);
    QByteArray data;
    for (const QString &key : m_open)
        data += Line("SEND", key.section(QLatin1Char('\n'), 0, 0), key.section(QLatin1Char('\n'), 1));
    return WriteFileAtomically(m_path, data);
}

} // namespace zelmor
