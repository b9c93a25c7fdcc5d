#pragma once
// The files whose upload began, in a small file of the data folder: a line before each upload
// (synced before the first byte goes) and one when its outcome is known. The service cannot be
// asked whether a file arrived, so a run that finds an upload without its outcome sends the
// file again and says that it may arrive twice.
#include <QSet>
#include <QString>
#include <functional>

namespace zelmor {

class TSendJournal {
public:
    // Reads the journal at path (none yet: nothing under way).
    explicit TSendJournal(const QString &path);

    // Why the journal is there but could not be read; empty when it was read.
    const QString &ReadError() const { return m_readError; }
    // An upload of this file began (in an earlier run or this one) and its outcome is unknown.
    bool UnderWay(const QString &path, const QString &postFile = QString()) const;
    // Recorded before the upload begins; false (errno set) when it cannot be: the file must
    // not go then, or a kill could send it twice unnoticed.
    bool AboutToSend(const QString &path, const QString &postFile = QString());
    // The upload's outcome is recorded where it belongs (the file deleted, the name kept as
    // sent, or the server refused it).
    bool Done(const QString &path, const QString &postFile = QString());
    // Closes the uploads under way whose outcome reached the disk after all (settled says so:
    // the file was deleted, or its name kept as sent).
    void Settle(const std::function<bool(const QString &path, const QString &postFile)> &settled);
    // Rewrites the journal with only what is still under way (no file when nothing is).
    bool Compact();

private:
    static QString Key(const QString &path, const QString &postFile) { return path + QLatin1Char('\n') + postFile; }

    QString m_path;
    QString m_readError;
    QSet<QString> m_open;
};

} // namespace zelmor
