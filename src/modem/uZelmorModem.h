#pragma once
// One "Zelmor 1" session over a modem line: open the line (a telephony modem, an ISDN adapter
// or a modem on a serial port driven with its own commands), speak the service's line
// protocol with Xmodem transfers, close the line. Driven by messages to its own hidden window
// and by the events of the serial components.
#include "config/uComSettings.h"
#include "files/SessionOutcome.h"
#include "files/uFileLedger.h"
#include "files/uOutbox.h"
#include "files/uPostFiles.h"
#include "platform/Callbacks.h"
#include "platform/Messages.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace zelmor {

constexpr unsigned UM_MODEM_START = WM_USER + 312;
constexpr unsigned UM_MODEM_STOP = WM_USER + 313;
constexpr unsigned UM_MODEM_CLOSE_LINE = WM_USER + 314;
constexpr unsigned UM_MODEM_LINE_CLOSED = WM_USER + 315;
constexpr unsigned UM_MODEM_ISDN_INIT = WM_USER + 316;
constexpr unsigned UM_MODEM_ISDN_DIAL = WM_USER + 317;
constexpr unsigned UM_MODEM_CONNECTED = WM_USER + 318;
constexpr unsigned UM_MODEM_WATCH_CARRIER = WM_USER + 319;
constexpr unsigned UM_MODEM_LOGIN = WM_USER + 320;
constexpr unsigned UM_MODEM_REQUEST_FILES = WM_USER + 321;
constexpr unsigned UM_MODEM_REQUEST_NEXT = WM_USER + 322;
constexpr unsigned UM_MODEM_SEND_OUT = WM_USER + 323;
constexpr unsigned UM_MODEM_SEND_POST = WM_USER + 324;
constexpr unsigned UM_MODEM_SEND_ACT = WM_USER + 325;
constexpr unsigned UM_MODEM_AWAIT_PROCESSING = WM_USER + 326;
constexpr unsigned UM_MODEM_SERIAL_INIT = WM_USER + 327;
constexpr unsigned UM_MODEM_SERIAL_DIAL = WM_USER + 328;
constexpr unsigned UM_MODEM_END = WM_USER + 329;
constexpr unsigned UM_MODEM_CLOSE_SESSION = WM_USER + 399;

// The modem name that selects the ISDN adapter (compared exactly).
inline const QString kIsdnModemName = QStringLiteral("ISDN Modem (X75)");

class TModemLine;

// The name an announced incoming file is placed under in the incoming folder: its last
// component only; empty when there is none to use ("", ".", "..").
QString IncomingName(const QString &announced);

class TModemAccess : public QObject {
    Q_OBJECT
public:
    TModemAccess();
    ~TModemAccess() override;

    TTextEvent OnStatusLine;
    TTextEvent OnFileName;
    TTextEvent OnFileSize;
    TTextEvent OnProgress;
    TTextEvent OnTransferStatus;
    TNotifyEvent OnSessionEnd;

    // Reads its own copy of the settings and begins; returns at once.
    void Start();
    // Asks the session to end; it still ends through OnSessionEnd. Safe at any time.
    void Stop();

    // For those who watch a session (tests and diagnostics).
    std::uint8_t LineMode() const { return FLineMode; }
    const TComSettings &Settings() const { return FSettings; }
    bool Ended() const { return FEnded; }
    // How the session went, for the program's exit code.
    // A run that ended on, or left out, a file here that could not be read or written is a
    // local fault: calling again would not help, the file waits for the next run, and a
    // scheduler must not take the run for done.
    TSessionOutcome Outcome() const
    {
        const bool plain = FOutcome == TSessionOutcome::Unreachable || FOutcome == TSessionOutcome::Completed;
        return FLocalFault && plain ? TSessionOutcome::LocalFault : FOutcome;
    }

    // The line mode the settings choose: 0 telephony, 1 ISDN, 2 serial-port modem.
    static std::uint8_t ChooseLineMode(const TComSettings &settings);
    // Stores the login number the service gave when that failed during the session; raises
    // EInOutError when it still cannot be stored (the next login may then be refused).
    void SaveLoginNumber();
    // A login number an earlier run could not store: taken for this login, and stored now
    // when it can be. False (a local fault told) when it is there but cannot be read.
    bool TakePendingLoginNumber();

private:
    friend class TModemLine;
    void HandleMessage(unsigned msg);
    void Post(unsigned msg);
    void Status(const QString &text);
    // Every entry from the event loop goes through here: the session's end is told only
    // when no step of it is still under way further up the stack.
    void Entered(const std::function<void()> &step);

    // Link control.
    void OpenLine();
    void IsdnInit();
    void IsdnDial();
    void SerialInit();
    void SerialDial();
    void DialReply(const QString &reply, int attempts, unsigned again, const QByteArray &lineEnd);
    void ModemSilent();
    bool OpenPort();
    void WatchCarrier();
    void CarrierChanged(bool carrier);
    void StopRequest();
    void CloseLine();
    void LineClosed();
    void EndSession();
    void RemoveBrokenDownloads();

    // Line protocol.
    void Greeting();
    void GreetingTimeout();
    void Login();
    void LoginAnswer(const QString &answer);
    void SendOut();
    void SendPost();
    void SendAct();
    void AwaitProcessing();
    void RequestFiles(const QString &request, int waitSeconds);
    void FileAnswer(const QString &answer);
    void CloseSession();
    // Arms the reply matcher for one LF-ended line, then sends text (when any) with an LF.
    // keepWaiting: a line that came before the arming counts (see TModemLine::Expect).
    void ExpectLine(const QString &text, long ticks, std::function<void(const QString &)> onReply,
                    bool keepWaiting = false);
    void Send(const QByteArray &data);
    // Recorded as under way first (told when an earlier run's upload of it ended unknown);
    // settled by the caller once its outcome is on disk.
    void Upload(std::function<void(int error)> onFinish, const QString &postFile = QString());
    void SendSettled(const QString &path, const QString &postFile = QString());
    // Nothing is sent when what went before cannot be known.
    bool SendBlocked();
    // serverName: as announced, the journal's key; name: what it is placed under here.
    void Download(const QString &serverName, const QString &name, std::function<void(int error)> onFinish);
    // A download came whole: placed (or, fetched again to compare, dropped as the same bytes)
    // and recorded. False when it could not be.
    bool Fetched(const QString &serverName, const QString &path, bool again);
    void TransferFailed(const QString &name, int error);
    // A file here that could not be read or written: told, and the run ends non-zero.
    void LocalFault(const QString &text);
    // A folder that cannot be listed is not one with nothing to send: told once per session.
    void FolderNotListed(const QString &dir, const QString &why);
    void TransferStatus(const QString &fileName, qint64 size, qint64 bytes, const QString &status);
    // Deletes the file sent, unless it changed while it was sent (another program still
    // writing it): then it stays for a later session.
    void DeleteSent(const QString &path);
    // Sent in an earlier session and unchanged since (it could not be deleted): not offered again.
    bool SentBefore(const QString &path);
    // Takes out of the collected post files what an earlier session already sent.
    void DropSentPostNames();
    // Deletes a post file whose names all went, or remembers it when it cannot be deleted.
    void PostFileDone(TPostFile &post);
    // Waits while dispatching events; false when the line was closed meanwhile, and the
    // step that waited then does nothing more.
    bool Wait(int seconds);
    bool LineGone() const { return FClosing; }

    TMessageWindow *FHandle;
    TComSettings FSettings;
    QString FDialNumber; // the number dialled, placeholders replaced
    std::uint8_t FLineMode = 0;
    int FIsdnAttempts = 0;
    int FSerialAttempts = 0;
    std::uint16_t FCarrierTrigger = 0;
    int FHandshakeCount = 0;
    int FPostAttempts = 0; // failed uploads of the post-file entry now offered
    QString FCurrentFile;
    TFileStamp FSendingStamp; // the file being sent, as it was when its upload began
    TPostFileList FPostFiles;
    QSet<QString> FUnlisted; // folders whose listing failed, told once
    std::unique_ptr<TFileLedger> FLedger; // what was sent, fetched and placed, across runs
    std::unique_ptr<TOutbox> FOutbox;     // what becomes of a file once it went up
    bool FSendChecked = false; // the records of what was sent were looked at
    QString FLastFetched; // the server name of the last download, until the next answer says it went
    bool FSendBlocked = false;
    bool FLoginUnsaved = false;        // the service's login number is not in the identity file yet
    bool FLoginPending = false;        // ... and is kept in the pending file meanwhile
    std::unique_ptr<TModemLine> FLine; // the serial components, made when the session starts

    TSessionOutcome FOutcome = TSessionOutcome::Unreachable;
    bool FLocalFault = false; // a file here could not be read or written: work was left undone
    bool FStarted = false;
    bool FStopRequested = false; // a stop cancelled the running transfer
    bool FClosing = false;       // the line is being closed or is closed: no step goes on
    bool FEndDue = false;        // the line is closed; the end is told when the stack unwinds
    bool FEnded = false;         // OnSessionEnd has been called
    int FDepth = 0;              // steps of this session under way on the stack
};

} // namespace zelmor
