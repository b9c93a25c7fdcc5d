#pragma once
// An asynchronous FTP client on the event loop: one request at a time, each completed by
// OnRequestDone with 0 or an error code, passive data connections to the control
// connection's peer, transfers streamed in bounded chunks, downloads placed under their
// final name only when complete, and OnSessionClosed after every end of the control
// connection. Every request and connection carries a sequence number, so that its owner can
// tell a late event of an earlier one. A reply must be complete within Timeout seconds of
// its command; a data transfer stays alive for as long as data bytes move. A transfer counts
// only with its 2xx and an orderly end of its data connection (an upload's only after the
// server took every byte), or a download with its 2xx and exactly the size it announced.
#include "FtpReply.h"
#include "FtpTls.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QTimer>
#include <functional>
#include <memory>

class QTcpSocket;
class QSslSocket;
class QSslError;

namespace zelmor {

class TSocketEnd;

class TFtpClient : public QObject {
    Q_OBJECT
public:
    // Request kinds as the session numbers them.
    enum TFtpRequest : int {
        ftpNone = 0, ftpOpen = 1, ftpUser = 2, ftpPass = 3, ftpLs = 8, ftpGet = 10,
        ftpQuit = 15, ftpPut = 18, ftpDele = 25, ftpTypeSet = 37
    };
    enum TFtpState {
        ftpNotConnected, ftpReady, ftpInternalReady, ftpDnsLookup, ftpConnected, ftpAbort,
        ftpInternalAbort, ftpWaitingBanner, ftpWaitingResponse, ftpPasvReady
    };
    // Codes of failures that are not the server's replies.
    enum TLocalError : int {
        errConnectFailed = 1001, errTimeout = 1002, errDataConnection = 1003, errLocalFile = 1004,
        errIncomplete = 1005, errBadReply = 1006, errConnectionClosed = 1007, errBusy = 1008,
        errNotConnected = 1009, errBadPasv = 1010, errTooLarge = 1011, errBadName = 1012,
        errTlsRefused = 1013, errTlsFailed = 1014
    };
    // A name list larger than this is not a name list.
    static constexpr qint64 kMaxListBytes = 16 * 1024 * 1024;
    // More preliminary replies than this to one command: the server is not answering.
    static constexpr int kMaxPreliminary = 32;
    // An upload up to this size is read whole before its data connection opens: a file that
    // cannot be read is found before anything of it goes out.
    static constexpr qint64 kReadWhole = 16 * 1024 * 1024;
    // A download up to this size is also kept in memory while it comes: what could not be
    // written is written again from there, or handed over (HeldData).
    static constexpr qint64 kMaxHeld = 8 * 1024 * 1024;

    explicit TFtpClient(QObject *parent = nullptr);
    ~TFtpClient() override;

    QString HostName;
    QString Port = QStringLiteral("21");
    QString UserName;
    QString PassWord;
    QString LocalFileName;
    QString HostFileName;
    bool Binary = true;
    // A download is placed without waiting for the disk: the caller syncs it (with others,
    // SyncPlacedFiles) before it deletes the server's copy.
    bool DeferSync = false;
    int Timeout = 15; // seconds for a reply after its command, or without data bytes in a transfer
    // Commands that need no answer in between go out together (a transfer's command with its
    // PASV, a group of deletes): a round trip less each. Off for good once a server let such
    // commands go unanswered until the time-out, and for servers known to lose them.
    bool Pipelining = true;
    // Explicit TLS, asked for by the Open after the greeting; then every data connection too.
    TFtpTlsMode Tls = TFtpTlsMode::Never;
    QString TlsCaFile; // a private certificate authority, besides the system's
    // What makes TLS required when Tls is Required, for the refusal's message.
    QString TlsRequiredBy = QStringLiteral("[INTERNET] FTPTLS=2");
    // A download readable by its owner only (it carries a secret), its part file too.
    bool PrivateDownload = false;
    // Names the next Get deletes before its PASV, in the same write as the PASV and RETR
    // where commands may go together; each answer is told by OnDeleted. Emptied once sent.
    QStringList DeleteFirst;

    void Open();
    void User();
    void Pass();
    void TypeSet();
    void Put();
    void Ls();
    void Get();
    // Deletes every name with one write: the commands go out together and their replies are
    // taken in order, each told by OnDeleted as it comes, so that a group costs one round
    // trip instead of one per file. Ends with 0 once every name was answered, deleted or
    // refused; with an error when the connection failed first (the names not answered by
    // then may or may not be gone).
    void Dele(const QStringList &names);
    void Quit();
    // Ends any request and the connection without a word: no event follows, and no timer of
    // theirs is left running.
    void Abort();

    bool Connected() const;
    // The control connection and every data connection are encrypted.
    bool Encrypted() const { return m_protected; }
    TFtpState State() const { return m_state; }
    TFtpRequest Request() const { return m_request; }
    // The number of the latest request issued, and of the Open that made the latest
    // connection; 0 before the first. Completions and session-closed events carry theirs.
    quint64 RequestSeq() const { return m_seq; }
    quint64 ConnectionSeq() const { return m_connSeq; }
    static QString ErrorText(int code);
    // What went wrong with the last failed request: the server's reply or our own reason.
    QString LastErrorText() const { return m_lastError; }
    // The verb of the last command sent ("PASV", "NLST"): which command a failure answered.
    QString LastCommandVerb() const { return m_lastVerb; }
    // Bytes the last transfer moved (an upload's: handed to the connection).
    qint64 TransferredBytes() const { return m_bytes; }
    // A download that came whole but could not be stored here, as it came; empty otherwise.
    const QByteArray &HeldData() const { return m_held; }
    // "ftp", a number or a service name; 0 when unknown.
    static quint16 PortNumber(const QString &port);

    std::function<void(TFtpRequest request, int error, quint64 seq)> OnRequestDone;
    std::function<void()> OnSessionConnected;
    std::function<void(quint64 connection)> OnSessionClosed;
    std::function<void(TFtpState state)> OnStateChange;
    std::function<void(qint64 bytes)> OnProgress;
    std::function<void(const QString &command)> OnCommand;
    std::function<void(const QString &name, int code, const QString &reply)> OnDeleted;
    std::function<void(const QString &text)> OnDisplay;
    std::function<void(const QString &text)> OnDisplayFile;
    std::function<void(const QString &text)> OnError;
    // Pipelining was found not to work with this server: Pipelining is now false.
    std::function<void()> OnPipeliningOff;
    std::function<void(const QString &message)> OnBgException;

private:
    enum class Phase { Idle, Connecting, Banner, AuthTls, Handshake, Pbsz, Prot, Command, Pasv, PasvRefused, DataConnecting, Transfer, Aborting };

    bool Begin(TFtpRequest request);
    // Runs f after the caller's step has finished, only if the request is still the one under way.
    void Later(std::function<void()> f);
    void SendCommand(const QString &command);
    void SendCommands(const QStringList &commands);
    void SimpleCommand(TFtpRequest request, const QString &command);
    bool OneLine(const QString &argument);
    void StartTransfer(TFtpRequest request);
    bool OpenUpload(QString &why);
    QByteArray NextUploadChunk(bool &failed);
    // Ends a transfer broken off here: the data connection reset, then ABOR.
    void AbortTransfer(int error, const QString &why);
    // An upload given up from outside (a stop, a time-out): its connection reset, then ABOR.
    void AbandonUpload();
    void HandleAbortReply(const TFtpReply &reply);
    void HandleDeleReply(const TFtpReply &reply);
    // An answer to a delete a Get sent before its PASV.
    void HandleLeadDeleReply(const TFtpReply &reply);
    void DownloadFileFailed(const QString &why);
    bool PlaceDownload(QString &why);
    bool PlaceFromMemory(QString &why);
    bool SyncNowOrLater(int fd) const;
    bool PlaceTemp(QString &why);
    void OnControlData();
    void OnControlConnected();
    void OnControlClosed();
    void HandleReply(const TFtpReply &reply);
    void HandleLogonReply(const TFtpReply &reply);
    void StartTls();
    void WatchControl();
    QSslSocket *ControlToTls();
    void OnControlEncrypted();
    void OnControlSslErrors(const QList<QSslError> &errors);
    QString TlsFailure() const;
    void ProtectData(QTcpSocket *data);
    void WatchDataTls(QTcpSocket *data);
    // The data connection's certificate failed the check: the connection ends, as on the
    // control connection. False when it did not.
    bool DataTlsFailed();
    // A command sent with its PASV was answered 425 or 503: the transfer is tried once more
    // with each command after the answer before. False when it was tried so already.
    bool RetryAlone(int code);
    void HandlePasvReply(const TFtpReply &reply);
    void HandleEarlyReply(const TFtpReply &reply);
    // A transfer's preliminary reply: the server goes ahead, perhaps with the size.
    void TakeGoAhead(const TFtpReply &reply);
    QString TransferCommand() const;
    void OnDataConnected();
    bool OnReceived(const char *bytes, qint64 size);
    void ReceiveEnded(bool clean, const QString &why);
    void OnDataClosed();
    void OnDataWritten(qint64 bytes);
    void PumpUpload();
    void EndUpload();
    void UploadEnded(bool clean, const QString &why);
    void TryCompleteTransfer();
    void Finish(int error);
    void Fail(int error, const QString &why);
    void LoseConnection(int error, const QString &why);
    void CloseData();
    void FreeRetired(bool all = false);
    void Notice(std::function<void()> notice);
    void DeliverNotices();
    void CleanupTransfer(bool keep);
    void SetState(TFtpState state);
    void Progress(qint64 bytes, bool always = false);
    void ArmTimeout();
    void TimedOut();
    void PipeliningLost(const QString &why);
    // An upload's bytes leave the system's buffers slowly on a slow line, long after they
    // were handed over: each fall of the unsent count is progress that holds the time-out off.
    void WatchDrain();
    template <typename F> void Guarded(F &&f);
    // An event of the control connection; one raised while a command is written waits its turn.
    template <typename F> void ControlEvent(F &&f);

    QTcpSocket *m_ctrl = nullptr; // a QSslSocket once the server took AUTH TLS
    QTcpSocket *m_data = nullptr;
    TSocketEnd *m_dataEnd = nullptr; // a download's connection, or an upload's after its last byte
    // Data connections done with, with the request they served; freed later, by a request
    // that begins after that one's successor.
    QList<QPair<QPointer<QObject>, quint64>> m_retired;
    int m_depth = 0;                        // inside our own handling of an event
    QList<std::function<void()>> m_notices; // completions and closes told once it unwound
    TFtpReplyParser m_parser;
    QTimer m_timeout;
    QTimer m_drainWatch;
    qint64 m_drained = 0; // bytes of the upload the server has acknowledged
    TFtpState m_state = ftpNotConnected;
    TFtpRequest m_request = ftpNone;
    quint64 m_seq = 0;       // latest request issued
    quint64 m_activeSeq = 0; // the request under way
    quint64 m_connSeq = 0;   // the Open of the current connection
    int m_preliminary = 0;   // 1xx replies to the current command
    Phase m_phase = Phase::Idle;
    bool m_silent = false;
    bool m_sending = false; // writing a command out
    quint64 m_ctrlEpoch = 0; // bumped by every Open and Abort
    QString m_lastError;
    QString m_lastReply;
    QString m_lastVerb;
    QByteArray m_held;
    bool m_closedReported = true;
    bool m_protected = false; // PROT P is in force
    // The data connections' authorities, worked out once for the control connection's certificate.
    QList<QSslCertificate> m_dataAnchors;
    QSslCertificate m_anchorsOf;
    QString m_tlsError;       // the certificate's faults, when the handshake failed on them
    QString m_dataTlsError;   // the same for the data connection under way

    // The transfer under way.
    std::unique_ptr<QFile> m_file;
    QString m_tempName;
    qint64 m_bytes = 0;
    qint64 m_expected = -1;
    qint64 m_lastProgress = -1;
    QElapsedTimer m_progressClock;
    bool m_progressShown = false; // the last thing reported was a byte count, not the state
    bool m_finalOk = false;
    bool m_dataDone = false;
    bool m_uploadEnded = false;
    bool m_inDataWritten = false; // inside the data socket's bytesWritten
    QByteArray m_upload;          // an upload read whole, and how far it went out
    qint64 m_uploadAt = 0;
    bool m_fromMemory = false;
    QByteArray m_copy;            // a download's bytes so far, while m_copyOk
    bool m_copyOk = false;
    bool m_fileFailed = false;    // the download's file could not be written: memory only
    QString m_fileError;
    bool m_pipelineHere = false;  // this connection's server may get commands together
    bool m_pasvWorks = false;     // this connection gave a usable PASV reply
    bool m_pipelined = false;     // the transfer's command went out with its PASV
    bool m_leadTogether = false;  // the PASV went out with the deletes before it
    bool m_retriedAlone = false;  // the transfer went again, each command alone
    bool m_goAhead = false;       // the transfer's preliminary reply came
    bool m_closedEarly = false;   // the server closed an upload's connection before its go-ahead
    int m_pasvCode = 0;           // a PASV refused while its transfer's command was sent
    QStringList m_deleNames;      // a Dele's names (or a Get's deletes first), and how many were answered
    int m_deleAnswered = 0;
    int m_abortFinals = 0;        // final replies still due after ABOR
    int m_abortError = 0;
};

} // namespace zelmor
