#pragma once
// One connection run over FTP: bring up the line when needed, log in, send every waiting
// file, fetch and delete every file the server holds, log out and take the line down; a run
// that ended early is started again, up to three times. A numbered step machine driven by
// messages to its own hidden window.
#include "config/uComSettings.h"
#include "files/SessionOutcome.h"
#include "files/uFileLedger.h"
#include "files/uOutbox.h"
#include "files/uPostFiles.h"
#include "uFileQueue.h"
#include "platform/Callbacks.h"
#include "FtpClient.h"
#include "FtpSteps.h"
#include "platform/Messages.h"
#include "ras/uRasDialer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <memory>

class QTimer;

namespace zelmor {

class TLogFile;


constexpr unsigned UM_FTP_STEP = WM_USER + 500;

// The names of a name list as the server sent it, in order. A name that could not land in
// the incoming folder as a plain file is handed to refused and left out.
QStringList ServerFileNames(const QByteArray &listing, const std::function<void(const QString &name)> &refused);
// Where a listed file is fetched to: a free plain name in inDir.
QString LocalFileNameFor(const QString &inDir, const QString &serverName);

class TZelmor2FTP : public QObject {
    Q_OBJECT
public:
    // The FTP client and the dialer are made with the owner as theirs, beside the session.
    explicit TZelmor2FTP(QObject *owner);
    ~TZelmor2FTP() override;

    void SetOnStatusLine(TTextEvent f) { OnStatusLine = std::move(f); }
    void SetOnFileName(TTextEvent f) { OnFileName = std::move(f); }
    void SetOnFileSize(TTextEvent f) { OnFileSize = std::move(f); }
    void SetOnProgress(TTextEvent f) { OnProgress = std::move(f); }
    void SetOnTransferStatus(TTextEvent f) { OnTransferStatus = std::move(f); }
    void SetOnSessionEnd(TNotifyEvent f) { OnSessionEnd = std::move(f); }
    void SetVerbose(bool verbose) { Verbose = verbose; }

    void Start();
    void Stop();
    // Adds the closing line and writes the FTP log; raises EInOutError when it cannot.
    void CloseLog();

    // How the run ended; meaningful once OnSessionEnd has fired.
    TSessionOutcome Outcome() const;

    // For those who watch a run (tests and diagnostics).
    int Step() const { return int(FStep); }
    int Restarts() const { return FRestarts; }
    TFtpClient *FtpClient() const { return FFtpClient; }
    TZelmorRasDialer *Dialer() const { return FDialer; }

private:
    void HandleMessage(unsigned msg, std::intptr_t wParam);
    void PostStep(TFtpStep step);
    void RunStep(TFtpStep step);
    // Runs first, then every step it leads to, without a turn of the event loop between.
    void RunSteps(const std::function<void()> &first);
    void ExecuteStep(TFtpStep step);
    void Status(const QString &text);
    void StatusAndLog(const QString &text); // a status line the FTP log keeps too
    // A file here that could not be read or written: told everywhere, and the run ends as a
    // local fault (exit code 1) with the work left for the next run.
    void LocalFault(const QString &text);
    void StepLineUp();
    // What the INI file keeps of the FTP host ([FTPSTATE]) set on the client before Open.
    void ApplyHostState();
    void RememberHost(const QString &what);
    void TakeFetchedSessionId();
    // A login refused right after the session ID changed in this run: once more with the ID
    // before. False when there is none to try.
    bool TryPreviousSessionId();
    // The session ID in a user-info file a killed run received but did not place; empty if none.
    static QString SessionIdOfPartialUserInfo(const QString &dir);
    // The login went through: the log says with which ID, and the INI keeps it.
    void SessionIdTaken();
    void StepLineDown();
    void StepSend(TFileQueue &queue, const QString &dir, TFtpStep none);
    bool NotToSend(const QString &path);
    void ReportUnusable(const QString &dir, const QString &shownName);
    // A folder that cannot be listed is not one with nothing to send: told once per session.
    void FolderNotListed(const QString &dir, const QString &why);
    void StepCollectPostFiles();
    void StepSendPostFile();
    void PostFileDone(TPostFile &post);
    void SkipPostName(TPostFile &post, const QString &why);
    static QString PostLocalPath(const TPostFile &post, const QString &name);
    void StepFetchList();
    void StepLoadList();
    void StepFetchNext();
    void QueueFetched(const QString &name);
    // A file placed by an earlier run and fetched again: the same bytes are only deleted on
    // the server, others placed as a new file. True when it was placed.
    bool PlaceFetchedAgain(const QString &name);
    void SyncFetchedGroup();
    void TakeBackUndeleted();
    void StepDeleteGroup();
    void Deleted(const QString &name, int code, const QString &reply);
    void ForgetDeletedBefore();
    void StepQuitFailed();
    void RequestDone(TFtpClient::TFtpRequest request, int error);
    void LoginFailure();
    bool RefusedByServer();
    // Encryption failed, or the server refused the user name in plain text: the setting, not
    // the line, is at fault, and a restart would end alike.
    bool EncryptionMismatch(int error);
    void DropPostName(TPostFile &post);
    // inStep: the connection is in step, and the run goes on with the next name.
    bool NotFetchedNow(int error, bool inStep);
    bool UploadNotRead();
    void FetchFailedAgain();
    // The user-info file is the service's once it was sent: one that could not be stored
    // here is kept in memory and stored before the run ends.
    void HoldUserInfo(const QString &name, const QByteArray &bytes);
    bool StoreHeldUserInfo();
    bool LatePostFile(const QString &path);
    // Deletes a file that was sent as it was when sending began; one that changed meanwhile
    // (another program still writing it) stays for a later session.
    bool DeleteSent(const QString &path, const TFileStamp &asSent);
    // Before an upload: recorded as under way, and told when an earlier one of it ended
    // unknown. False (a local fault told, the file skipped) when it cannot be recorded.
    bool BeginSend(const QString &path, const QString &postFile = QString());
    // The upload's outcome is on disk (the file deleted and its folder synced, or the name kept).
    void SendSettled(const QString &path, const QString &postFile = QString());
    void Detach();
    void ForgetConnection();

    TTextEvent OnStatusLine, OnFileName, OnFileSize, OnProgress, OnTransferStatus;
    TNotifyEvent OnSessionEnd;
    QPointer<TFtpClient> FFtpClient;
    QPointer<TZelmorRasDialer> FDialer;
    TMessageWindow *FHandle;
    TComSettings FSettings;
    TServiceEndpoints FEndpoints; // read with the settings at the start, checked
    TPostFileList FPostFiles;
    QStringList FServerFiles;
    TFtpStep FStep = TFtpStep::None;
    int FRestarts = 0;
    int FMaxRestarts = 3;
    QString FListFileName;
    QString FOutDir, FPostDir, FInDir; // the client's folders, looked up once per session
    bool FNoRestart = false;
    QTimer *FRestartWait = nullptr; // the wait before a restart
    std::unique_ptr<TLogFile> FLog;
    bool Verbose = false;

    bool FInStep = false;    // a step runs: the steps it leads to follow it directly
    QList<TFtpStep> FNextSteps;
    bool FLineDown = false;  // step 26 has run in this run: a second request for it is stale
    bool FAborted = false;   // the user stopped the session: only taking the line down is left
    bool FEnded = false;     // OnSessionEnd has fired
    bool FListDone = false;  // the server's list was worked through: the exchange is complete
    bool FLoginRefused = false;
    bool FLocalFault = false; // a local file fault left work undone
    bool FGaveUpFetch = false; // a listed file failed the same way twice and was left
    bool FLocalSetting = false; // the encryption setting does not fit the server
    QString FPreviousSessionId; // the ID before a change within this run, not yet tried
    bool FTriedPrevious = false;
    bool FOtherIdInterrupted = false; // the other ID came from a killed run's user-info file
    quint64 FAwaitedSeq = 0; // the FTP request whose completion takes the run on
    quint64 FConnSeq = 0;    // the FTP connection of this run

    // What this session did with files; it holds across restarts.
    TFileLedger FLedger;             // sent, about to be sent, fetched and placed; skipped here
    TOutbox FOutbox{FLedger, [this](const QString &text) { StatusAndLog(text); }};
    QHash<QString, QString> FAgain;  // server names placed before, fetched to compare: where to
    bool FSendBlocked = false;       // what was sent cannot be known: nothing goes
    TFileStamp FSendingStamp;        // the file being sent, as it was when its upload began
    TFileQueue FOutQueue, FPostQueue;
    QSet<QString> FReported;         // files whose skip has been told
    QHash<QString, QString> FFetched; // server names fetched and kept here, with where they went
    QStringList FToSync;             // fetched and placed, its delete not yet queued
    QStringList FToDelete;           // fetched and synced: to be deleted on the server
    QSet<QString> FDeleSent;         // delete sent, no answer yet: the server may have it or not
    QList<QPair<QString, QByteArray>> FHeldUserInfo; // fetched whole, not yet stored
};

} // namespace zelmor
