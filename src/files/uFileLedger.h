#pragma once
// What the client did with files, for both sessions: what was fetched and placed here and
// whether the server gave it up, what was sent and is still on disk, what is about to be
// sent, and what this session leaves alone. The session asks and tells; the ledger owns the
// record files of the data folder, their format and their syncs.
#include "uFetchJournal.h"
#include "uSendJournal.h"
#include "uSentFiles.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace zelmor {

class TFileLedger {
public:
    // Reads the records kept in dataDir (the client's data folder, with its separator).
    explicit TFileLedger(const QString &dataDir);

    // Sending ---------------------------------------------------------------------------
    // Why a record of what was sent is there but cannot be read; empty when both were read.
    // Taken for empty, it would send everything in it again: nothing may go then.
    QString SendReadError() const;
    // Closes the uploads under way whose outcome reached the disk after all (the file is
    // gone, or its name kept as sent): they need no second upload.
    void SettleSends();
    // Sent (for a post file's name: on behalf of that post file) and unchanged since.
    bool SentBefore(const QString &path, const QString &postFile = QString()) const { return m_sent.Contains(path, postFile); }
    // Remembered as sent while it stays on disk unchanged; false when it cannot be.
    bool KeepSent(const QString &path, const QString &postFile = QString()) { return m_sent.Add(path, postFile); }
    // The post file is gone: its names are forgotten.
    bool ForgetPostFile(const QString &postFile) { return m_sent.ForgetPostFile(postFile); }
    // An upload of it began (in an earlier run or this one) and its outcome is unknown.
    bool UnderWay(const QString &path, const QString &postFile = QString()) const { return m_sending.UnderWay(path, postFile); }
    // Recorded, synced, before the first byte goes; false (errno set) when it cannot be.
    bool AboutToSend(const QString &path, const QString &postFile = QString()) { return m_sending.AboutToSend(path, postFile); }
    // The upload's outcome is on disk: a sent file's deletion counts once its folder entry is
    // synced (a power cut before that brings the file back, and its upload with it).
    void SendSettled(const QString &path, const QString &postFile = QString());
    // The upload ended without the file taken (refused, or broken off here): nothing of it
    // can arrive twice.
    void NotTaken(const QString &path, const QString &postFile = QString()) { m_sending.Done(path, postFile); }
    // Not sent in this session, whatever restarts follow.
    void Skip(const QString &path) { m_skipped.insert(path); }
    bool Skipped(const QString &path) const { return m_skipped.contains(path); }
    // A post file's name that could not be sent in this session: the post file is kept for it.
    void SkipPostName(const QString &postFile, const QString &name);
    bool PostNameSkipped(const QString &postFile, const QString &name) const;
    bool PostIncomplete(const QString &postFile) const { return m_postIncomplete.contains(postFile); }

    // Fetching --------------------------------------------------------------------------
    // Why the record of fetched files is there but cannot be read; empty when it was read.
    // Taken for empty, a file placed before could be placed twice: nothing may be fetched then.
    const QString &FetchReadError() const { return m_fetched.ReadError(); }
    QString FetchRecordPath() const { return m_fetchPath; }
    // serverName is about to be fetched to localPath; false (errno set) when that cannot be
    // recorded: it is not fetched then.
    bool Fetching(const QString &serverName, const QString &localPath) { return m_fetched.Fetching(serverName, localPath); }
    // The file fetched as serverName is placed, whole and synced, at localPath: recorded with
    // its size and hash. False (errno set) when it cannot be.
    bool Placed(const QString &serverName, const QString &localPath);
    // The server gave serverName up (its delete answered, or the service took it as delivered).
    bool GoneFromServer(const QString &serverName) { return m_fetched.Deleted(serverName); }
    // Placed by an earlier run (or this one) and not known to be gone from the server.
    bool PlacedBefore(const QString &serverName) const { return m_fetched.Open(serverName).has_value(); }
    bool SameAsPlaced(const QString &serverName, const QString &path) const { return m_fetched.SameAsPlaced(serverName, path); }
    // Names placed here that the server no longer holds: they went.
    bool CloseUnlisted(const QStringList &listed) { return m_fetched.CloseUnlisted(listed); }
    QStringList PlacedNames() const { return m_fetched.OpenNames(); }
    // Not fetched again in this session (it could not be fetched, or the server would not
    // delete it: another copy would only add copies).
    void LeaveOnServer(const QString &serverName) { m_leftOnServer.insert(serverName); }
    bool LeftOnServer(const QString &serverName) const { return m_leftOnServer.contains(serverName); }
    // True the first time a fetch of serverName broke off in this session.
    bool FirstFetchFailure(const QString &serverName);

    // Rewrites the records with only what is still open (none at all when nothing is).
    void Compact();

private:
    QString m_fetchPath;
    TSentFiles m_sent;       // sent, still on disk: never sent again while unchanged
    TSendJournal m_sending;  // uploads under way, across runs
    TFetchJournal m_fetched; // downloads placed, not yet known gone from the server
    QSet<QString> m_skipped;        // files not to be sent in this session
    QSet<QString> m_skippedNames;   // post file + name that could not be sent in this session
    QSet<QString> m_postIncomplete; // post files with a name that could not be sent
    QSet<QString> m_leftOnServer;   // server names not fetched again in this session
    QSet<QString> m_fetchFailures;  // server names whose fetch broke off once in this session
};

} // namespace zelmor
