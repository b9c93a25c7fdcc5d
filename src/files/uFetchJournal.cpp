#include "uFetchJournal.h"

#include "platform/JournalLines.h"
#include "platform/FileUtils.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QList>

namespace zelmor {

namespace {

using journal::Escape;
using journal::Unescape;



QByteArray PlacedLine(const QString &name, const TFetchJournal::TPlaced &p)
{
    if (p.Size < 0)
        return "FETCHING\t" + Escape(name) + '\t' + Escape(p.LocalPath) + '\n';
    return "PLACED\t" + Escape(name) + '\t' + Escape(p.LocalPath) + '\t' + QByteArray::number(p.Size) + '\t' +
           p.Hash.toHex() + '\n';
}

} // namespace

TFetchJournal::TFetchJournal(const QString &path) : m_path(path)
{
    QList<QByteArray> lines;
    if (!journal::ReadLines(path, lines, m_readError))
        return;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() >= 5 && fields[0] == "PLACED") {
            bool ok = false;
            TPlaced p{Unescape(fields[2]), fields[3].toLongLong(&ok), QByteArray::fromHex(fields[4])};
            if (ok)
                m_open.insert(Unescape(fields[1]), p);
        } else if (fields.size() >= 3 && fields[0] == "FETCHING") {
            m_open.insert(Unescape(fields[1]), TPlaced{Unescape(fields[2]), -1, {}});
        } else if (fields.size() >= 2 && fields[0] == "DELETED") {
            m_open.remove(Unescape(fields[1]));
        }
    }
}

bool TFetchJournal::Fetching(const QString &serverName, const QString &localPath)
{
    if (!AppendLineSynced(m_path, "FETCHING\t" + Escape(serverName) + '\t' + Escape(localPath) + '\n'))
        return false;
    m_open.insert(serverName, TPlaced{localPath, -1, {}});
    return true;
}

bool TFetchJournal::Placed(const QString &serverName, const QString &localPath, qint64 size, const QByteArray &hash)
{
    const TPlaced p{localPath, size, hash};
    if (!AppendLineSynced(m_path, PlacedLine(serverName, p)))
        return false;
    m_open.insert(serverName, p);
    return true;
}

bool TFetchJournal::Deleted(const QString &serverName)
{
    if (!m_open.remove(serverName))
        return true;
    return AppendLineSynced(m_path, "DELETED\t" + Escape(serverName) + '\n');
}

std::optional<TFetchJournal::TPlaced> TFetchJournal::Open(const QString &serverName) const
{
    const auto it = m_open.constFind(serverName);
    if (it == m_open.constEnd())
        return std::nullopt;
    return it.value();
}

bool TFetchJournal::SameAsPlaced(const QString &serverName, const QString &path) const
{
    const auto it = m_open.constFind(serverName);
    if (it == m_open.constEnd())
        return false;
    // Killed between its placing and its record: what is at its local path now is the copy.
    const bool fetching = it->Size < 0;
    const qint64 size = fetching ? (QFileInfo::exists(it->LocalPath) ? QFileInfo(it->LocalPath).size() : -1) : it->Size;
    if (size < 0 || QFileInfo(path).size() != size)
        return false;
    const QByteArray hash = HashOfFile(path);
    return !hash.isEmpty() && hash == (fetching ? HashOfFile(it->LocalPath) : it->Hash);
}

bool TFetchJournal::CloseUnlisted(const QStringList &listed)
{
    bool ok = true;
    for (const QString &name : OpenNames())
        if (!listed.contains(name))
            ok = Deleted(name) && ok;
    return ok;
}

bool TFetchJournal::Compact()
{
    if (!m_readError.isEmpty())
        return false;
    if (m_open.isEmpty())
        return QFile::remove(m_path) || !QFileInfo::exists(m_path);
    QByteArray data;
    for (auto it = m_open.constBegin(); it != m_open.constEnd(); ++it)
        data += PlacedLine(it.key(), it.value());
    return WriteFileAtomically(m_path, data);
}

QByteArray TFetchJournal::HashOfFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f) || f.error() != QFileDevice::NoError)
        return {};
    return h.result();
}

} // namespace zelmor
