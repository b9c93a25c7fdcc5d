#pragma once
// Files that were sent but are still on disk: an outgoing file that could not be deleted, or a
// file named by a post file that is kept because another of its names could not be sent. Each
// is remembered with its size and modification time, in a small file of the data folder, so
// that the service gets it once; a file that changes or disappears is forgotten.
#include <QDateTime>
#include <QList>
#include <QString>

namespace zelmor {

class TSentFiles {
public:
    // Reads the list kept at path (none yet: empty) and drops what no longer holds.
    explicit TSentFiles(const QString &path);

    // Why the list is there but could not be read; empty when it was read. Taken for empty,
    // it would send everything in it again.
    const QString &ReadError() const { return m_readError; }

    // The file at path was sent and has not changed since (for a post file's name: sent on
    // behalf of that post file).
    bool Contains(const QString &path, const QString &postFile = QString()) const;
    // Remembers the file as it is now, as one line appended to the list and synced: a run
    // killed at any point leaves the list whole or one line short. False when it cannot be.
    bool Add(const QString &path, const QString &postFile = QString());
    // Forgets the names sent on behalf of a post file that is gone.
    bool ForgetPostFile(const QString &postFile);
    int Count() const { return int(m_entries.size()); }

private:
    struct TEntry {
        QString Path;
        qint64 Size = 0;
        qint64 Modified = 0; // ms since the epoch
        QString PostFile;
    };
    static bool Stamp(const QString &path, TEntry &entry);
    static QByteArray Line(const TEntry &e);
    bool Save() const;

    QString m_path;
    QString m_readError;
    QList<TEntry> m_entries;
};

} // namespace zelmor
