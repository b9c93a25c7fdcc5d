#pragma once
// The files fetched from the server and placed here, in a small file of the data folder: a
// line per file placed (its server name, where it went, its size and hash), on disk before the
// server is asked to delete it, and a line once the server answered that delete. A run killed
// between the two leaves the name open: the next run that finds it listed again fetches it
// once more and compares, so that the same file is never placed twice.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelmor {

class TFetchJournal {
public:
    struct TPlaced {
        QString LocalPath;
        qint64 Size = -1; // -1: only about to be fetched there; the file there is what counts
        QByteArray Hash; // SHA-256 of the bytes placed
    };

    // Reads the journal at path (none yet: nothing open).
    explicit TFetchJournal(const QString &path);

    // Why the journal is there but could not be read; empty when it was read. Taken for
    // empty, it would let a file placed before be placed a second time.
    const QString &ReadError() const { return m_readError; }

    // serverName is about to be fetched to localPath (a name nothing holds yet): recorded and
    // synced, so that a run killed once it is placed there knows it. False (errno set) when
    // it cannot be: it is not fetched then.
    bool Fetching(const QString &serverName, const QString &localPath);
    // The file fetched as serverName is placed at localPath: recorded and synced. False
    // (errno set) when it cannot be: its delete on the server must wait then.
    bool Placed(const QString &serverName, const QString &localPath, qint64 size, const QByteArray &hash);
    // The server answered the delete of serverName: the name is closed.
    bool Deleted(const QString &serverName);

    // The placement of serverName whose delete is not known to have happened.
    std::optional<TPlaced> Open(const QString &serverName) const;
    QStringList OpenNames() const { return m_open.keys(); }
    // Whether the file at path holds the bytes placed for serverName (for one only about to be
    // fetched: the bytes of the file now at its local path).
    bool SameAsPlaced(const QString &serverName, const QString &path) const;
    // Names open here that the server no longer lists: their delete went through.
    bool CloseUnlisted(const QStringList &listed);
    // Rewrites the journal with the open names only (no file when none is open).
    bool Compact();

    // SHA-256 of a file's bytes; empty when it cannot be read.
    static QByteArray HashOfFile(const QString &path);

private:
    QString m_path;
    QString m_readError;
    QHash<QString, TPlaced> m_open;
};

} // namespace zelmor
