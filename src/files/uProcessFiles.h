#pragma once
// The work on the files an FTP session fetched: ".zzf" archives unpacked where their
// instruction entries say, ".zif" user-info files merged into the settings.
#include "platform/Callbacks.h"
#include "platform/Errors.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace zelmor {

// A user-info file that is there but cannot be read: the session ID it brings is not known.
class EUserInfoUnread : public EInOutError {
public:
    using EInOutError::EInOutError;
};

class TArchiveProgress;
class TLogFile;
class TZipReader;

struct TUnzipOptions {
    QString DestPath;
    std::uint8_t CreateMode = 0; // 0 replace, 1 keep and number the new file
    std::uint8_t ExecMode = 0;   // 0 no, 1 start visible, 2 start hidden
};

class TProcessFiles : public QObject {
    Q_OBJECT
public:
    explicit TProcessFiles(QObject *owner = nullptr);
    ~TProcessFiles() override;

    void SetOnStatusLine(TTextEvent f) { OnStatusLine = std::move(f); }
    // A file that cannot be processed is reported (status line, log, error log) and stays for
    // the next run, unless it is a damaged archive, which is set aside. False when such a fault
    // left work undone.
    bool Execute();
    // Only the user-info files. A run that died before its processing left the next session ID
    // in one of them: it is merged before the next login, or the service refuses that login.
    void MergeUserInfo();
    static bool UserInfoWaiting();
    // The user-info files waiting in the incoming folder merged on their own, before a login
    // that needs the session ID they bring; false when none waited. Raises what the merge raises.
    static bool MergeWaitingUserInfo(QObject *owner, const TTextEvent &onStatusLine);
    // A user-info file's values written into the INI file; raises what the write raises.
    // Returns the session ID it brought.
    static QString MergeUserInfoBytes(const QByteArray &bytes);
    // Adds the closing line and writes the log; raises EInOutError when it cannot.
    void CloseLog();

    // One instruction line for one entry: where it goes and how. DestPath is the target as a
    // Windows path; a relative one lies below the incoming folder; empty without a usable name.
    static TUnzipOptions ParseLine(const QString &line);
    // The free numbered name for path: extension .000, then .001, ... .999, .1000.
    static QString NumberedName(const QString &path);

private:
    void ProcessArchive(const QString &path);
    void WriteEntry(int index, const TUnzipOptions &options, int placement);
    QString FreeOfArchive(const QString &target) const;
    void ProcessUserInfo(const QString &path);
    void Status(const QString &text);

    void Report(const QString &text);

    std::unique_ptr<TZipReader> m_zip;
    std::unique_ptr<TArchiveProgress> m_progress;
    std::unique_ptr<TLogFile> m_log;
    TTextEvent OnStatusLine;
    QString m_incoming;
    QString m_archive;
    QString m_userInfo; // the user-info file being merged
};

} // namespace zelmor
