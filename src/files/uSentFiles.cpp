/*
 * Remembers sent files that are still on disk, each with its size, modification time in
 * milliseconds and optional post file. On load, every entry is checked against the disk again, and
 * a stale or superseded line makes the file be rewritten whole. Add only appends one synced line.
 * Contains compares the stored stamp with the file as it is now.
 */
#include "uSentFiles.h"

#include "platform/JournalLines.h"
#include "platform/FileUtils.h"

#include <QFile>
#include <QFileInfo>

namespace zelmor {

using journal::Escape;
using journal::Unescape;

TSentFiles::TSentFiles(const QString &path) : m_path(path)
{
    QList<QByteArray> lines;
    bool dropped = false;
    // `dropped` collects every reason to rewrite the file once the loading is done.
    if (!journal::ReadLines(path, lines, m_readError, &dropped))
        return;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        // This skips the '#' header that Save writes.
        if (fields.size() < 3 || line.startsWith('#'))
            continue;
        TEntry stored;
        stored.Path = Unescape(fields[0]);
        stored.Size = fields[1].toLongLong();
        stored.Modified = fields[2].toLongLong();
        if (fields.size() > 3)
            stored.PostFile = Unescape(fields[3]);
        TEntry now;
        // For example, a stored size of 100 and time of 5000 is kept while the file is still 100
        // bytes at 5000; at 120 bytes the entry is dropped. A named post file must still exist.
        const bool holds = Stamp(stored.Path, now) && now.Size == stored.Size && now.Modified == stored.Modified &&
                           (stored.PostFile.isEmpty() || QFileInfo::exists(stored.PostFile));
        // A name appended again replaces its older line.
        dropped |= m_entries.removeIf([&](const TEntry &e) { return e.Path == stored.Path && e.PostFile == stored.PostFile; }) > 0;
        if (holds)
            m_entries << stored;
        else
            dropped = true;
    }
    // Rewriting drops the stale and duplicate lines, so the next load reads only live entries.
    if (dropped)
        Save();
}

bool TSentFiles::Stamp(const QString &path, TEntry &entry)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        return false;
    entry.Path = path;
    entry.Size = fi.size();
    entry.Modified = fi.lastModified().toMSecsSinceEpoch();
    return true;
}

bool TSentFiles::Contains(const QString &path, const QString &postFile) const
{
    for (const TEntry &e : m_entries) {
        if (e.Path != path || e.PostFile != postFile)
            continue;
        TEntry now;
        // Only the first match is checked, since loading and Add keep one entry per path and post
        // file.
        return Stamp(path, now) && now.Size == e.Size && now.Modified == e.Modified;
    }
    return false;
}

bool TSentFiles::Add(const QString &path, const QString &postFile)
{
    TEntry entry;
    if (!Stamp(path, entry))
        return true; // gone: nothing to send again
    entry.PostFile = postFile;
    // In memory the older entry is replaced now; on disk its line stays until a later load lets
    // this one replace it.
    m_entries.removeIf([&](const TEntry &e) { return e.Path == path && e.PostFile == postFile; });
    m_entries << entry;
    return AppendLineSynced(m_path, Line(entry));
}

bool TSentFiles::ForgetPostFile(const QString &postFile)
{
    // When nothing was removed, the file is not rewritten.
    if (m_entries.removeIf([&](const TEntry &e) { return e.PostFile == postFile; }) == 0)
        return true;
    return Save();
}

QByteArray TSentFiles::Line(const TEntry &e)
{
    return Escape(e.Path) + '\t' + QByteArray::number(e.Size) + '\t' + QByteArray::number(e.Modified) + '\t' +
           Escape(e.PostFile) + '\n';
}

bool TSentFiles::Save() const
{
    QByteArray data = "# sent, still on disk: path, size, modified (ms since 1970), post file\n";
    for (const TEntry &e : m_entries)
        data += Line(e);
    // The whole list is written at once, so a failed write should not leave half a list behind.
    return WriteFileAtomically(m_path, data);
}

} // namespace zelmor
