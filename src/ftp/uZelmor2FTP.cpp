#include "uZelmor2FTP.h"

#include "config/Profile.h"
#include "config/uPaths.h"
#include "files/uProcessFiles.h"
#include "logs/uLogFile.h"
#include "logs/uSimpleExceptionLog.h"
#include "platform/Errors.h"
#include "platform/FileUtils.h"
#include "platform/TextCodec.h"
#include "platform/TextUtils.h"
#include "platform/Translation.h"
#include "ras/uRasDialer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <cstring>

namespace zelmor {

namespace {

QString StateText(TFtpClient::TFtpState state)
{
    switch (state) {
    case TFtpClient::ftpNotConnected: return Translate(QStringLiteral("Niet verbonden met de Server"));
    case TFtpClient::ftpReady:
    case TFtpClient::ftpInternalReady: return Translate(QStringLiteral("Klaar"));
    case TFtpClient::ftpDnsLookup: return Translate(QStringLiteral("DNS lookup"));
    case TFtpClient::ftpConnected: return Translate(QStringLiteral("Verbonden met de Server"));
    case TFtpClient::ftpAbort: return Translate(QStringLiteral("Sessie wordt afgebroken"));
    case TFtpClient::ftpInternalAbort: return Translate(QStringLiteral("Verbinding wordt afgebroken"));
    case TFtpClient::ftpWaitingBanner: return Translate(QStringLiteral("Wacht op verbinding"));
    case TFtpClient::ftpWaitingResponse: return QString();
    case TFtpClient::ftpPasvReady: return Translate(QStringLiteral("Klaar voor data overdracht"));
    }
    return QString();
}

// No file system here takes a longer name: fetching it could only fail, run after run.
constexpr qsizetype kMaxLocalNameBytes = 255;

bool IsUserInfo(const QString &name) { return name.endsWith(QLatin1String(".zif"), Qt::CaseInsensitive); }

// What a host showed once and is kept for the next runs ([FTPSTATE] in the INI file).
const QString kTlsDone = QStringLiteral("TLS");
const QString kNoPipelining = QStringLiteral("NOPIPELINING");


} // namespace

QStringList ServerFileNames(const QByteArray &listing, const std::function<void(const QString &name)> &refused)
{
    QStringList names;
    for (const QByteArray &raw : listing.split('\n')) {
        const QString name = TrimControls(DecodeWireText(raw));
        if (name.isEmpty())
            continue;
        const QString bare = BareName(name);
        // A fetched file lands inside the incoming folder under a plain name, or not at all.
        if (bare.isEmpty() || bare == QLatin1String(".") || bare == QLatin1String("..") ||
            EncodeWireText(bare).size() > kMaxLocalNameBytes) {
            if (refused)
                refused(name);
            continue;
        }
        names << name;
    }
    return names;
}

QString LocalFileNameFor(const QString &inDir, const QString &serverName)
{
    // A name the server lists with a leading dot would be hidden, and never processed.
    return UniqueFileName(inDir, IncomingFileName(LocalNameOfWireText(serverName)));
}

TZelmor2FTP::TZelmor2FTP(QObject *owner)
    : QObject(owner), FLedger(BaseDir())
{
    // First, so that a log that cannot be opened leaves no component behind with handlers
    // bound to a session that was never made.
    FLog = std::make_unique<TLogFile>(LogDir() + QStringLiteral("zm2ftp.log"));
    FFtpClient = new TFtpClient(owner);
    FFtpClient->Binary = true;
    // Only the request the latest step issued, and only this run's connection, take the run
    // on: a late word of an earlier one (a time-out after the line dropped) would hang up
    // the next run's dial.
    FFtpClient->OnRequestDone = [this](TFtpClient::TFtpRequest r, int e, quint64 seq) {
        if (seq != FAwaitedSeq)
            return;
        FAwaitedSeq = 0;
        // A file sent, fetched or a group deleted: the steps it leads to (the next file) follow
        // at once. Every other outcome takes its turn in the event loop, as a step's would.
        const bool transferDone = e == 0 && (FStep == TFtpStep::SendOut || FStep == TFtpStep::SendPost || FStep == TFtpStep::SendLeft || FStep == TFtpStep::FetchNext || FStep == TFtpStep::DeleteFetched);
        if (transferDone && !FInStep)
            RunSteps([this, r] { RequestDone(r, 0); });
        else
            RequestDone(r, e);
    };
    FFtpClient->OnSessionConnected = [this] { Status(Translate(QStringLiteral("Verbonden met Zelmor Server."))); };
    FFtpClient->OnSessionClosed = [this](quint64 connection) {
        if (connection == FConnSeq)
            PostStep(TFtpStep::LineDown);
    };
    FFtpClient->OnStateChange = [this](TFtpClient::TFtpState s) {
        const QString text = StateText(s);
        if (!text.isEmpty())
            Fire(OnTransferStatus, this, text);
    };
    FFtpClient->OnProgress = [this](qint64 bytes) {
        Fire(OnTransferStatus, this, Translate(QStringLiteral("Bezig met bestandsoverdracht")));
        Fire(OnProgress, this, QString::number(bytes));
    };
    FFtpClient->OnCommand = [this](const QString &line) {
        FLog->Add(line.startsWith(QLatin1String("PASS ")) ? QStringLiteral("PASS ********") : line);
    };
    FFtpClient->OnDeleted = [this](const QString &name, int code, const QString &reply) { Deleted(name, code, reply); };
    FFtpClient->OnDisplay = [this](const QString &text) {
        if (Verbose)
            Status(QStringLiteral("Dispay :") + text);
    };
    FFtpClient->OnDisplayFile = [this](const QString &text) {
        if (Verbose)
            Status(QStringLiteral("Dispay File :") + text);
    };
    FFtpClient->OnError = [this](const QString &text) {
        FLog->Add(QStringLiteral("Error : ") + text);
        if (Verbose)
            Status(QStringLiteral("Error : ") + text);
    };
    FFtpClient->OnBgException = [this](const QString &message) { Status(QStringLiteral("Exception : ") + message); };
    FFtpClient->OnPipeliningOff = [this] { RememberHost(kNoPipelining); };

    FHandle = new TMessageWindow([this](unsigned msg, std::intptr_t w, std::intptr_t) { HandleMessage(msg, w); }, this);
    FRestartWait = new QTimer(this);
    FRestartWait->setSingleShot(true);
    connect(FRestartWait, &QTimer::timeout, this, [this] { PostStep(TFtpStep::LineUp); });
    FDialer = new TZelmorRasDialer(owner);
    FDialer->SetOnStatus([this](int, const QString &text) {
        if (!text.isEmpty())
            Status(text);
    });
    FDialer->SetOnConnected([this] { PostStep(TFtpStep::LineIsUp); });
    FDialer->SetOnDisconnected([this] { PostStep(TFtpStep::LineIsDown); });
    FRestarts = 0;
    FListFileName = BaseDir() + QStringLiteral("dirfile.txt");
    FDialer->SetLogFileName(LogDir() + QStringLiteral("zm2ras.log"));
    Verbose = false;
}

TZelmor2FTP::~TZelmor2FTP()
{
    Detach();
    if (FLog) {
        try {
            CloseLog();
        } catch (const std::exception &e) {
            qWarning("%s", e.what());
        }
    }
    if (Verbose)
        Status(Translate(QStringLiteral("Communicatie is afgesloten")));
}

void TZelmor2FTP::Detach()
{
    // Nothing of either may reach this session once it is gone.
    if (FFtpClient) {
        FFtpClient->Abort();
        FFtpClient->OnRequestDone = nullptr;
        FFtpClient->OnSessionConnected = nullptr;
        FFtpClient->OnSessionClosed = nullptr;
        FFtpClient->OnStateChange = nullptr;
        FFtpClient->OnProgress = nullptr;
        FFtpClient->OnCommand = nullptr;
        FFtpClient->OnDeleted = nullptr;
        FFtpClient->OnDisplay = nullptr;
        FFtpClient->OnDisplayFile = nullptr;
        FFtpClient->OnError = nullptr;
        FFtpClient->OnBgException = nullptr;
        FFtpClient->OnPipeliningOff = nullptr;
        FFtpClient->deleteLater();
    }
    if (FDialer) {
        FDialer->SetOnStatus(nullptr);
        FDialer->SetOnConnected(nullptr);
        FDialer->SetOnDisconnected(nullptr);
        // Its log is written now, so that the next session's dialer finds it.
        FDialer->SetLogFileName(QString());
        FDialer->deleteLater();
    }
}

void TZelmor2FTP::CloseLog()
{
    if (!FLog)
        return;
    std::unique_ptr<TLogFile> log = std::move(FLog);
    log->CloseWith(QStringLiteral("===================="));
}

void TZelmor2FTP::Status(const QString &text) { Fire(OnStatusLine, this, text); }

void TZelmor2FTP::StatusAndLog(const QString &text)
{
    Status(text);
    FLog->Add(text);
}

void TZelmor2FTP::LocalFault(const QString &text)
{
    FLocalFault = true;
    StatusAndLog(text);
    AppendErrorReport(text, QStringLiteral("EInOutError"));
}

void TZelmor2FTP::Start()
{
    ReadSettings(FSettings);
    // The service's address is read once, checked, with the settings: a read that failed at a
    // later step would send the login to the built-in host.
    {
        const TProfileFile ini(IniFileName());
        ini.CheckRead();
        FEndpoints = ReadServiceEndpoints(ini);
    }
    // The folders are looked up once per session, not at every step.
    FOutDir = ClientFolder(TClientFolder::MsgOut);
    FPostDir = ClientFolder(TClientFolder::ZelPost);
    FInDir = ClientFolder(TClientFolder::MsgIn);
    // A run killed after a user-info file came whole, before it was placed: the service may
    // count it sent and take only the ID it brought. Kept as the other ID to try once.
    const QString interrupted = SessionIdOfPartialUserInfo(FInDir);
    if (!interrupted.isEmpty() && interrupted != FSettings.SessionId) {
        FPreviousSessionId = interrupted;
        FTriedPrevious = false;
        FOtherIdInterrupted = true;
    }
    // A run that was killed in a download left its hidden partial file behind.
    for (const QString &name : RemovePartialDownloads(FInDir)) {
        const QString text = Translate(QStringLiteral("Onvolledig ontvangen bestand %1 van een afgebroken sessie is verwijderd.")).arg(name);
        StatusAndLog(text);
    }
    // Taken for empty, an unreadable record would send everything in it again.
    if (const QString why = FLedger.SendReadError(); !why.isEmpty() && !FSendBlocked) {
        FSendBlocked = true;
        LocalFault(Translate(QStringLiteral("Het register van verzonden bestanden kan niet worden gelezen; er wordt niets verzonden: %1")).arg(why));
    }
    if (!FLedger.FetchReadError().isEmpty())
        LocalFault(Translate(QStringLiteral("Het register van opgehaalde bestanden kan niet worden gelezen; er wordt niets opgehaald: %1"))
                       .arg(FLedger.FetchReadError()));
    // An upload under way whose outcome reached the disk after all needs no second one.
    FLedger.SettleSends();
    FFtpClient->HostName = FEndpoints.FtpHost;
    FFtpClient->Port = QStringLiteral("21");
    FMaxRestarts = 3;
    FNoRestart = false;
    PostStep(TFtpStep::LineUp);
}

void TZelmor2FTP::Stop()
{
    if (FEnded)
        return;
    Status(Translate(QStringLiteral("Communicatie afgebroken door gebruiker")));
    FRestarts = FMaxRestarts;
    FAborted = true;
    // A request under way is abandoned and the control connection closed, quietly.
    ForgetConnection();
    FRestartWait->stop();
    // Between runs (the wait before a restart) the line is down already and a request to
    // take it down would be dropped: the run ends from there. While it goes down, its own
    // end takes the run on.
    PostStep(FLineDown && FStep >= TFtpStep::LineIsDown ? TFtpStep::Finish : TFtpStep::LineDown);
}

TSessionOutcome TZelmor2FTP::Outcome() const
{
    // A stop after the list was worked through leaves nothing undone.
    if (FAborted && !FListDone)
        return TSessionOutcome::Stopped;
    if (FLocalFault)
        return TSessionOutcome::LocalFault;
    if (FListDone && !FGaveUpFetch)
        return TSessionOutcome::Completed;
    if (FLoginRefused)
        return TSessionOutcome::LoginRefused;
    if (FLocalSetting)
        return TSessionOutcome::LocalSetting;
    return TSessionOutcome::Unreachable;
}

void TZelmor2FTP::PostStep(TFtpStep step)
{
    // A step that leads to the next one hands it on directly: a turn of the event loop, with
    // its wake-up, per step would cost more than most steps do.
    if (FInStep) {
        FNextSteps.append(step);
        return;
    }
    FHandle->Post(UM_FTP_STEP, int(step));
}

void TZelmor2FTP::HandleMessage(unsigned msg, std::intptr_t wParam)
{
    if (msg != UM_FTP_STEP)
        return;
    const std::optional<TFtpStep> step = FtpStepOf(int(wParam));
    if (!step)
        return;
    if (FInStep) { // from an event loop run inside a step: it waits its turn there
        FNextSteps.append(*step);
        return;
    }
    RunSteps([this, step] { RunStep(*step); });
}

void TZelmor2FTP::RunSteps(const std::function<void()> &first)
{
    QPointer<TZelmor2FTP> alive(this);
    FInStep = true;
    first();
    while (alive && !FNextSteps.isEmpty())
        RunStep(FNextSteps.takeFirst());
    if (alive)
        FInStep = false;
}

void TZelmor2FTP::RunStep(TFtpStep step)
{
    if (FEnded)
        return;
    // The line goes down once per run; a second request for it (the server closing after a
    // failure already handled) is stale.
    if (step == TFtpStep::LineDown && FLineDown)
        return;
    // Once the line is going down, a completion or a dialler event of this run is stale: only
    // the steps that end the run, or start the next one, act. What a completed upload leaves to
    // do (delete the file sent, strike the name) is still done, so nothing goes twice.
    const bool afterUpload = step == TFtpStep::OutSent || step == TFtpStep::PostNameSent || step == TFtpStep::LeftSent;
    if (step < TFtpStep::LineDown && !afterUpload && (FAborted || (FLineDown && step != TFtpStep::LineUp)))
        return;
    FStep = step;
    if (Verbose)
        Status(QStringLiteral("SessionState : %1").arg(int(step)));
    // The line goes down, went down or a new run begins: nothing of the old connection may act.
    if (step == TFtpStep::LineUp || step == TFtpStep::LineDown || step == TFtpStep::LineIsDown)
        ForgetConnection();
    const quint64 request = FFtpClient->RequestSeq(), connection = FFtpClient->ConnectionSeq();
    ExecuteStep(step);
    if (!FFtpClient)
        return;
    FAwaitedSeq = FFtpClient->RequestSeq() != request ? FFtpClient->RequestSeq() : 0;
    if (FFtpClient->ConnectionSeq() != connection)
        FConnSeq = FFtpClient->ConnectionSeq();
}

void TZelmor2FTP::ForgetConnection()
{
    FAwaitedSeq = FConnSeq = 0;
    if (!FFtpClient)
        return;
    const bool wasConnected = FFtpClient->State() != TFtpClient::ftpNotConnected;
    FFtpClient->Abort();
    // The transfer's status gives way to the connection's state.
    if (wasConnected)
        Fire(OnTransferStatus, this, StateText(FFtpClient->State()));
}

void TZelmor2FTP::ExecuteStep(TFtpStep step)
{
    switch (step) {
    case TFtpStep::LineUp:
        FLineDown = false;
        // Fetched files not yet deleted on the server come back through the new listing.
        FToSync.clear();
        FToDelete.clear();
        FOutQueue.Reset(QString());
        FPostQueue.Reset(QString());
        StepLineUp();
        break;
    case TFtpStep::LineIsUp: PostStep(TFtpStep::Connect); break;
    case TFtpStep::Connect:
        FFtpClient->HostName = FEndpoints.FtpHost;
        ApplyHostState();
        FFtpClient->UserName = FSettings.ZelmorId;
        FFtpClient->PassWord = FSettings.SessionId;
        FFtpClient->Port = FSettings.FtpPort;
        FFtpClient->TlsCaFile = FSettings.FtpTlsCaFile;
        FFtpClient->Open();
        break;
    case TFtpStep::Connected:
        if (FFtpClient->Encrypted())
            RememberHost(kTlsDone);
        PostStep(TFtpStep::User);
        break;
    case TFtpStep::User: FFtpClient->UserName = FSettings.ZelmorId; FFtpClient->User(); break;
    case TFtpStep::UserTaken: PostStep(TFtpStep::Pass); break;
    case TFtpStep::Pass: FFtpClient->PassWord = FSettings.SessionId; FFtpClient->Pass(); break;
    case TFtpStep::LoggedIn:
        SessionIdTaken();
        StatusAndLog(Translate(FFtpClient->Encrypted() ? QStringLiteral("Sessie versleuteld (TLS)") : QStringLiteral("Sessie niet versleuteld")));
        PostStep(TFtpStep::TypeSet);
        break;
    case TFtpStep::TypeSet: FFtpClient->TypeSet(); break;
    case TFtpStep::TypeIsSet: PostStep(TFtpStep::SendOut); break;
    case TFtpStep::SendOut: StepSend(FOutQueue, FOutDir, TFtpStep::CollectPost); break;
    case TFtpStep::OutSent:
        DeleteSent(FFtpClient->LocalFileName, FSendingStamp);
        SendSettled(FFtpClient->LocalFileName);
        PostStep(TFtpStep::SendOut);
        break;
    case TFtpStep::CollectPost: StepCollectPostFiles(); break;
    case TFtpStep::SendPost: StepSendPostFile(); break;
    case TFtpStep::PostNameSent:
        if (FPostFiles.Count() > 0 && !FPostFiles.Items(0).isEmpty()) {
            TPostFile &post = FPostFiles.Items(0);
            // Remembered until the post file is gone, so no restart or later session sends it again.
            if (FLedger.KeepSent(PostLocalPath(post, post.first()), post.FileName))
                SendSettled(PostLocalPath(post, post.first()), post.FileName);
            post.removeFirst();
        }
        PostStep(TFtpStep::SendPost);
        break;
    case TFtpStep::SendLeft: FFtpClient->Binary = true; StepSend(FPostQueue, FPostDir, TFtpStep::FetchList); break;
    case TFtpStep::LeftSent:
        DeleteSent(FFtpClient->LocalFileName, FSendingStamp);
        SendSettled(FFtpClient->LocalFileName);
        PostStep(TFtpStep::SendLeft);
        break;
    case TFtpStep::FetchList: StepFetchList(); break;
    case TFtpStep::LoadList: StepLoadList(); break;
    case TFtpStep::FetchNext: StepFetchNext(); break;
    case TFtpStep::Fetched:
        if (!FAgain.contains(FFtpClient->HostFileName) || PlaceFetchedAgain(FFtpClient->HostFileName))
            QueueFetched(FFtpClient->HostFileName);
        PostStep(TFtpStep::FetchNext);
        break;
    case TFtpStep::DeleteFetched: StepDeleteGroup(); break;
    case TFtpStep::Deleted: PostStep(TFtpStep::FetchNext); break;
    case TFtpStep::Quit: FFtpClient->Quit(); break;
    case TFtpStep::WaitClosed: break; // the session-closed event takes the run on
    case TFtpStep::LineDown: FLineDown = true; StepLineDown(); break;
    case TFtpStep::LineIsDown:
        // Also when the line went down by itself: a stop from here on has no line to take down.
        FLineDown = true;
        PostStep(TFtpStep::Finish);
        break;
    case TFtpStep::Finish:
        if (Verbose)
            Status(QStringLiteral("Finish"));
        // A restart would log in with a session ID the service no longer takes.
        if (!StoreHeldUserInfo())
            FNoRestart = true;
        if (!FNoRestart && FRestarts < FMaxRestarts) {
            PostStep(TFtpStep::Restart);
        } else {
            TakeBackUndeleted();
            FLedger.Compact();
            FEnded = true;
            Fire(OnSessionEnd, this);
        }
        break;
    case TFtpStep::Restart:
        if (FAborted) { // stopped after the run ended: there is no next run
            PostStep(TFtpStep::Finish);
            break;
        }
        ++FRestarts;
        Status(QStringLiteral("Herstart"));
        FLog->Add(QStringLiteral("Herstart"));
        TakeFetchedSessionId();
        // A timer, not a held thread: the window stays live and a Disconnect pressed during
        // the wait ends the run (Stop cancels it) before another connect is tried.
        FRestartWait->start(ScaledMs(3000));
        break;
    default: break;
    }
}

void TZelmor2FTP::ApplyHostState()
{
    const QString host = FFtpClient->HostName;
    FFtpClient->Tls = FSettings.FtpTls;
    FFtpClient->TlsRequiredBy = QStringLiteral("[INTERNET] FTPTLS=2");
    // Like a browser's HSTS: a server that did TLS once is never again used in plain text,
    // so that a relay refusing AUTH TLS cannot read the session ID.
    if (FFtpClient->Tls == TFtpTlsMode::WhenOffered && FtpHostState(kTlsDone, host)) {
        FFtpClient->Tls = TFtpTlsMode::Required;
        FFtpClient->TlsRequiredBy = QStringLiteral("%1=1 (this server used TLS before; delete that line from the INI file "
                                                   "if it no longer offers TLS)").arg(FtpHostStateName(kTlsDone, host));
    }
    // Only ever off: a verdict of an earlier run of this session stays when it could not be kept.
    if (!FSettings.FtpPipelining || FtpHostState(kNoPipelining, host))
        FFtpClient->Pipelining = false;
}

void TZelmor2FTP::RememberHost(const QString &what)
{
    const QString host = FFtpClient->HostName;
    try {
        if (FtpHostState(what, host))
            return;
        SetFtpHostState(what, host);
        FLog->Add(QStringLiteral("%1=1").arg(FtpHostStateName(what, host)));
    } catch (const std::exception &e) {
        // Learnt again in a later run.
        StatusAndLog(ExceptionMessage(e));
    }
}

void TZelmor2FTP::TakeFetchedSessionId()
{
    // The service counts a user-info file once it was fetched whole, also when the line went
    // down afterwards: the next login must use the session ID it brought, or it is refused.
    TComSettings now;
    try {
        if (!TProcessFiles::MergeWaitingUserInfo(this, OnStatusLine))
            return;
        // Inside: an error raised here would end this step without a next one.
        ReadSettings(now);
    } catch (const std::exception &e) {
        // Left for the work after the session; this login tries the ID it has.
        StatusAndLog(ExceptionMessage(e));
        return;
    }
    // A service that moves on only once its user-info file is deleted on the server still
    // takes the ID before: kept for one try.
    if (now.SessionId != FSettings.SessionId) {
        FPreviousSessionId = FSettings.SessionId;
        FTriedPrevious = false;
    }
    FSettings.SessionId = now.SessionId;
}

QString TZelmor2FTP::SessionIdOfPartialUserInfo(const QString &dir)
{
    static const QRegularExpression next(QStringLiteral("SESSIONP=([^\\r\\n]*)\\r?\\n"), QRegularExpression::CaseInsensitiveOption);
    const QDir in(dir);
    for (const QString &name : in.entryList({QStringLiteral(".*.zif.part"), QStringLiteral(".*.ZIF.part")}, QDir::Files | QDir::Hidden)) {
        QFile f(in.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // Only a value whose line ended came whole; a cut one would be a wrong ID.
        const QString id = next.match(DecodeText(f.read(1 << 20))).captured(1).trimmed();
        if (!id.isEmpty())
            return id;
    }
    return QString();
}

bool TZelmor2FTP::TryPreviousSessionId()
{
    if (FPreviousSessionId.isEmpty() || FTriedPrevious || !FFtpClient->Connected())
        return false;
    FTriedPrevious = true;
    std::swap(FSettings.SessionId, FPreviousSessionId);
    StatusAndLog(Translate(FOtherIdInterrupted
                               ? QStringLiteral("De server weigert het sessienummer; aanmelden met het sessienummer uit een afgebroken sessie.")
                               : QStringLiteral("De server weigert het nieuwe sessienummer; aanmelden met het vorige sessienummer.")));
    PostStep(TFtpStep::User);
    return true;
}

void TZelmor2FTP::SessionIdTaken()
{
    if (FPreviousSessionId.isEmpty())
        return;
    if (!FTriedPrevious) {
        StatusAndLog(Translate(QStringLiteral("Aangemeld met het nieuwe sessienummer.")));
        FPreviousSessionId.clear();
        return;
    }
    // The service still counts the ID before: the next run must log in with it too, and the
    // user-info file, merged already, is fetched again so that the new ID comes with it.
    StatusAndLog(Translate(FOtherIdInterrupted ? QStringLiteral("Aangemeld met het sessienummer uit een afgebroken sessie.")
                                               : QStringLiteral("Aangemeld met het vorige sessienummer.")));
    FPreviousSessionId.clear();
    for (auto it = FFetched.begin(); it != FFetched.end();)
        it = IsUserInfo(it.key()) ? FFetched.erase(it) : std::next(it);
    // Its merged copy carried the ID the service does not take yet: fetched as a new file.
    for (const QString &name : FLedger.PlacedNames())
        if (IsUserInfo(name))
            FLedger.GoneFromServer(name);
    try {
        TProfileFile ini(IniFileName());
        ini.WriteString(QStringLiteral("INTERNET"), QStringLiteral("SESSIONID"), FSettings.SessionId);
        ini.Flush();
    } catch (const std::exception &e) {
        LocalFault(ExceptionMessage(e));
    }
}

void TZelmor2FTP::StepLineUp()
{
    if (FSettings.ConnectionType == TConnectionType::Zelmor2Ras) {
        // The first "Zelmor2", in any case, is the service's number; a prefix stays.
        QString phone = FSettings.Zelmor2PhoneNumber;
        const int at = phone.indexOf(QLatin1String("Zelmor2"), 0, Qt::CaseInsensitive);
        if (at >= 0)
            phone.replace(at, 7, FEndpoints.Zelmor2Number);
        FDialer->Dial(QStringLiteral("ZELMOR2"), QStringLiteral("zeluser"), QStringLiteral("mirtap"), phone,
                      FSettings.Zelmor2Device);
    } else if (FSettings.InternetAccess == TInternetAccess::Provider) {
        FDialer->Dial(FSettings.RasProvider, QString(), QString(), QString(), QString());
    } else {
        PostStep(TFtpStep::Connect);
    }
}

void TZelmor2FTP::StepLineDown()
{
    if (FSettings.ConnectionType != TConnectionType::Zelmor2Ras && FSettings.InternetAccess == TInternetAccess::DirectLine)
        PostStep(TFtpStep::Finish);
    else
        FDialer->HangUp();
}

void TZelmor2FTP::StepSend(TFileQueue &queue, const QString &dir, TFtpStep none)
{
    if (queue.Dir() != dir)
        queue.Reset(dir);
    const QString path = queue.Next([this](const QString &p) { return NotToSend(p); },
                                    [this, &dir](const QString &shown) { ReportUnusable(dir, shown); });
    if (path.isEmpty()) {
        if (!queue.ListError().isEmpty())
            FolderNotListed(dir, queue.ListError());
        PostStep(none);
        return;
    }
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!OneLineName(name)) {
        // It stays for the user to rename; the others still go.
        FLedger.Skip(path);
        ReportUnusable(dir, QString(name).replace(QRegularExpression(QStringLiteral("[\\r\\n\\x0]")), QStringLiteral("?")));
        PostStep(FStep);
        return;
    }
    QString why;
    if (!Readable(path, why)) {
        // Locked by another program, or not ours to read: it waits for a later session and
        // does not hold up the others and the downloads.
        FLedger.Skip(path);
        LocalFault(Translate(QStringLiteral("Bestand %1 kan niet worden gelezen en wordt niet verzonden: %2")).arg(name, why));
        PostStep(FStep);
        return;
    }
    if (!BeginSend(path)) {
        FLedger.Skip(path);
        PostStep(FStep);
        return;
    }
    FFtpClient->LocalFileName = path;
    FFtpClient->HostFileName = name;
    FSendingStamp = FileStamp(path);
    Fire(OnFileName, this, name);
    const qint64 size = info.size();
    Fire(OnFileSize, this, size == 0 ? QStringLiteral("N.B.") : QString::number(size));
    Status(Translate(QStringLiteral("Zend bestand ")) + name + QLatin1Char('.'));
    FFtpClient->Put();
}

bool TZelmor2FTP::NotToSend(const QString &path)
{
    if (FLedger.Skipped(path) || FSendBlocked)
        return true;
    if (LatePostFile(path))
        return true;
    if (!FLedger.SentBefore(path))
        return false;
    // Sent in an earlier session and still there: told once per session.
    if (!FReported.contains(path)) {
        FReported.insert(path);
        const QString text = Translate(QStringLiteral("Bestand %1 is al verzonden en niet gewijzigd; het wordt niet opnieuw verzonden."))
                                 .arg(QFileInfo(path).fileName());
        StatusAndLog(text);
    }
    return true;
}

void TZelmor2FTP::ReportUnusable(const QString &dir, const QString &shownName)
{
    const QString key = WithSeparator(dir) + shownName;
    if (FReported.contains(key))
        return;
    FReported.insert(key);
    const QString text = Translate(QStringLiteral("De naam van bestand %1 in %2 is geen geldige tekst; het bestand wordt niet verzonden."))
                             .arg(shownName, QDir::toNativeSeparators(dir));
    StatusAndLog(text);
}

bool TZelmor2FTP::BeginSend(const QString &path, const QString &postFile)
{
    const bool again = FLedger.UnderWay(path, postFile);
    if (!FLedger.AboutToSend(path, postFile)) {
        LocalFault(Translate(QStringLiteral("Bestand %1 wordt niet verzonden: het verzenden kan niet worden vastgelegd: %2"))
                       .arg(QFileInfo(path).fileName(), QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    if (again) {
        // The service cannot be asked whether the earlier upload arrived: the helpdesk can.
        const QString text = Translate(QStringLiteral("Bestand %1 werd verzonden toen een eerdere sessie afbrak; het wordt opnieuw verzonden en kan twee keer aankomen."))
                                 .arg(QFileInfo(path).fileName());
        StatusAndLog(text);
        AppendErrorReport(text, QStringLiteral("Warning"));
    }
    return true;
}

void TZelmor2FTP::SendSettled(const QString &path, const QString &postFile)
{
    FLedger.SendSettled(path, postFile);
}

void TZelmor2FTP::FolderNotListed(const QString &dir, const QString &why)
{
    const QString key = WithSeparator(dir);
    if (FReported.contains(key))
        return;
    FReported.insert(key);
    LocalFault(Translate(QStringLiteral("Map %1 kan niet worden gelezen: %2")).arg(QDir::toNativeSeparators(dir), why));
}

bool TZelmor2FTP::DeleteSent(const QString &path, const TFileStamp &asSent)
{
    return FOutbox.Sent(path, asSent) == TOutbox::TAfterSend::Deleted;
}

bool TZelmor2FTP::LatePostFile(const QString &path)
{
    // A post file that came after the collection is one, not a leftover: its names go with
    // the next collection, and it must not go up in their place.
    const QFileInfo info(path);
    if (!info.fileName().endsWith(QLatin1String(".out"), Qt::CaseInsensitive) ||
        QDir(info.absolutePath()) != QDir(FPostDir))
        return false;
    if (!FReported.contains(path)) {
        FReported.insert(path);
        StatusAndLog(Translate(QStringLiteral("Postbestand %1 is na het verzamelen geplaatst en wordt bij de volgende verzameling verwerkt."))
                         .arg(info.fileName()));
    }
    return true;
}

// A relative name is found in the post file's own folder.
QString TZelmor2FTP::PostLocalPath(const TPostFile &post, const QString &name) { return post.LocalPath(name); }


void TZelmor2FTP::StepCollectPostFiles()
{
    Status(Translate(QStringLiteral("Bezig met verzamelen te zenden EDI berichten")));
    // A restarted run works from a fresh collection alone; what this session (or an earlier
    // one, for a post file that was kept) already did with a name is taken out of it.
    FPostFiles.Clear();
    if (FSendBlocked) {
        PostStep(TFtpStep::SendPost);
        return;
    }
    FPostFiles.Collect(FPostDir, [this](const QString &path, const QString &message) {
        FLedger.Skip(path);
        LocalFault(Translate(QStringLiteral("Postbestand %1 kan niet worden gelezen: %2")).arg(QFileInfo(path).fileName(), message));
    }, [this](const QString &dir, const QString &why) { FolderNotListed(dir, why); });
    for (int i = FPostFiles.Count() - 1; i >= 0; --i) {
        TPostFile &post = FPostFiles.Items(i);
        if (FLedger.Skipped(post.FileName) || FLedger.SentBefore(post.FileName)) {
            FPostFiles.Delete(i);
            continue;
        }
        post.removeIf([&](const QString &name) {
            return FLedger.PostNameSkipped(post.FileName, name) || FLedger.SentBefore(PostLocalPath(post, name), post.FileName);
        });
        if (FLedger.PostIncomplete(post.FileName))
            post.AllSent = false;
    }
    PostStep(TFtpStep::SendPost);
}

void TZelmor2FTP::StepSendPostFile()
{
    if (FPostFiles.Count() == 0) {
        PostStep(TFtpStep::SendLeft);
        return;
    }
    TPostFile &post = FPostFiles.Items(0);
    if (post.isEmpty()) {
        PostFileDone(post);
        FPostFiles.Delete(0);
        PostStep(TFtpStep::SendPost);
        return;
    }
    const QString local = PostLocalPath(post, post.first());
    QString why;
    if (!OneLineName(BareName(post.first()))) {
        SkipPostName(post, TFtpClient::ErrorText(TFtpClient::errBadName));
        PostStep(TFtpStep::SendPost);
        return;
    }
    if (!Readable(local, why)) {
        SkipPostName(post, why);
        PostStep(TFtpStep::SendPost);
        return;
    }
    if (!BeginSend(local, post.FileName)) {
        DropPostName(post);
        PostStep(TFtpStep::SendPost);
        return;
    }
    FFtpClient->LocalFileName = local;
    FFtpClient->HostFileName = BareName(post.first());
    Fire(OnFileName, this, FFtpClient->HostFileName);
    Status(Translate(QStringLiteral("Zend bestand ")) + FFtpClient->HostFileName + QLatin1Char('.'));
    FFtpClient->Put();
}

void TZelmor2FTP::SkipPostName(TPostFile &post, const QString &why)
{
    const QString name = post.first();
    const QString text = Translate(QStringLiteral("Bestand %1 uit postbestand %2 bestaat niet of kan niet worden gelezen; het wordt overgeslagen."))
                             .arg(name, QFileInfo(post.FileName).fileName());
    // A file that is there but cannot be read is a fault here; a missing one is the post
    // file's writer's.
    if (FileExists(PostLocalPath(post, name))) {
        LocalFault(text + QStringLiteral(" (") + why + QLatin1Char(')'));
    } else {
        Status(text);
        FLog->Add(text + QStringLiteral(" (") + why + QLatin1Char(')'));
    }
    DropPostName(post);
}

void TZelmor2FTP::DropPostName(TPostFile &post)
{
    // Not sent in this session, whatever restarts follow; the post file is kept for it.
    FLedger.SkipPostName(post.FileName, post.first());
    post.AllSent = false;
    post.removeFirst();
}

void TZelmor2FTP::PostFileDone(TPostFile &post) { FOutbox.PostFileDone(post); }

void TZelmor2FTP::StepFetchList()
{
    FFtpClient->HostFileName.clear();
    FFtpClient->LocalFileName = FListFileName;
    FFtpClient->PrivateDownload = false;
    Status(Translate(QStringLiteral("Ophalen bestandenlijst van de server.")));
    QFile::remove(FListFileName);
    FFtpClient->Ls();
}

void TZelmor2FTP::StepLoadList()
{
    FServerFiles.clear();
    QFile f(FListFileName);
    // No file: the server said its folder is empty.
    if (f.exists()) {
        QByteArray listing;
        if (f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            listing = f.readAll();
        if (!f.isOpen() || f.error() != QFile::NoError) {
            // Nothing can be fetched without it; the files wait on the server.
            LocalFault(Translate(QStringLiteral("De bestandenlijst %1 kan niet worden gelezen: %2")).arg(FListFileName, f.errorString()));
            FNoRestart = true;
            PostStep(TFtpStep::Quit);
            return;
        }
        FServerFiles = ServerFileNames(listing, [this](const QString &name) {
            const QString text = Translate(QStringLiteral("Ongeldige bestandsnaam in de bestandenlijst overgeslagen: %1")).arg(name);
            StatusAndLog(text);
        });
    }
    // Without the record of what was placed, a file placed before would be placed twice.
    if (!FLedger.FetchReadError().isEmpty())
        FServerFiles.clear();
    // A name placed here and no longer listed was deleted there: the copy here is the only one.
    FLedger.CloseUnlisted(FServerFiles);
    ForgetDeletedBefore();
    PostStep(TFtpStep::FetchNext);
}

void TZelmor2FTP::StepFetchNext()
{
    // A file the server would not delete, or that could not be fetched, is not fetched again
    // in this session.
    while (!FServerFiles.isEmpty() && FLedger.LeftOnServer(FServerFiles.first()))
        FServerFiles.removeFirst();
    // Each file is deleted on the server right after it was placed, before the next one is
    // fetched: that is the order the service expects, and a run stopped between files leaves
    // none here that is still there.
    if (!FToSync.isEmpty()) {
        SyncFetchedGroup();
        PostStep(TFtpStep::FetchNext);
        return;
    }
    if (FServerFiles.isEmpty() && !FToDelete.isEmpty()) {
        PostStep(TFtpStep::DeleteFetched);
        return;
    }
    if (FServerFiles.isEmpty()) {
        FNoRestart = true;
        FListDone = true;
        PostStep(TFtpStep::Quit);
        return;
    }
    const QString name = TrimControls(FServerFiles.first());
    if (FFetched.contains(name)) {
        // Fetched before the line dropped: only its deletion is left.
        QueueFetched(name);
        PostStep(TFtpStep::FetchNext);
        return;
    }
    FFtpClient->LocalFileName = LocalFileNameFor(FInDir, name);
    const bool placedBefore = FLedger.PlacedBefore(name);
    if (!placedBefore && !FLedger.Fetching(name, FFtpClient->LocalFileName)) {
        // Placed without the record, a kill before its delete would place it twice.
        FLedger.LeaveOnServer(name);
        LocalFault(Translate(QStringLiteral("Bestand %1 kan nu niet worden opgehaald en blijft op de server: %2"))
                       .arg(name, QStringLiteral("cannot write %1: %2").arg(BaseDir() + QStringLiteral("zm2fetched.txt"),
                                                                            QString::fromLocal8Bit(strerror(errno)))));
        PostStep(TFtpStep::FetchNext);
        return;
    }
    if (placedBefore) {
        // Placed by a run that ended before its delete: fetched where no program looks, and
        // compared with what was placed.
        const QString again = WithSeparator(FInDir) + QLatin1Char('.') + QFileInfo(FFtpClient->LocalFileName).fileName() +
                              QStringLiteral(".again.part");
        QFile::remove(again);
        FAgain.insert(name, again);
        FFtpClient->LocalFileName = again;
    }
    FFtpClient->HostFileName = name;
    Fire(OnFileName, this, name);
    Fire(OnFileSize, this, QStringLiteral("N.B."));
    Status(Translate(QStringLiteral("Ophalen bestand ")) + name);
    FFtpClient->Binary = true;
    // On disk before it is visible, and before its delete: written, synced, renamed, the
    // folder synced.
    FFtpClient->DeferSync = false;
    // The user-info file holds the next session ID.
    FFtpClient->PrivateDownload = IsUserInfo(name);
    // The files before are deleted first, in the same write as this one's PASV and RETR.
    FFtpClient->DeleteFirst = FToDelete;
    FFtpClient->Get();
    // Not taken when the Get failed before anything went out: they go with the next one.
    if (FFtpClient->DeleteFirst.isEmpty())
        for (const QString &deleted : std::as_const(FToDelete))
            FDeleSent.insert(deleted);
    FFtpClient->DeleteFirst.clear();
}

bool TZelmor2FTP::PlaceFetchedAgain(const QString &name)
{
    const QString again = FAgain.take(name);
    if (FLedger.SameAsPlaced(name, again)) {
        // The same bytes: placed before, so only its delete on the server was left.
        QFile::remove(again);
        FFetched.remove(name);
        StatusAndLog(Translate(QStringLiteral("Bestand %1 was al opgehaald en geplaatst; het wordt alleen op de server verwijderd.")).arg(name));
        if (!FServerFiles.isEmpty())
            FServerFiles.removeFirst();
        FToDelete.append(name);
        return false;
    }
    // Other bytes under that name: a new file, placed as any other.
    const QString target = LocalFileNameFor(FInDir, name);
    QString why;
    if (!RenameIntoPlace(again, target, IsUserInfo(name), why)) {
        QFile::remove(again);
        FFetched.remove(name);
        FLedger.LeaveOnServer(name);
        if (!FServerFiles.isEmpty())
            FServerFiles.removeFirst();
        LocalFault(Translate(QStringLiteral("Bestand %1 kan nu niet worden opgehaald en blijft op de server: %2"))
                       .arg(name, QStringLiteral("cannot write %1: %2").arg(target, why)));
        return false;
    }
    FFetched.insert(name, target);
    return true;
}

void TZelmor2FTP::QueueFetched(const QString &name)
{
    // Always the listing's first name: the one just fetched, or found fetched before.
    if (!FServerFiles.isEmpty())
        FServerFiles.removeFirst();
    FToSync.append(name);
}

void TZelmor2FTP::TakeBackUndeleted()
{
    // Files fetched whose delete on the server never came (a stop, or the line gone for good
    // inside a group) are still there: the copies here go, so that the next session fetches
    // each once instead of a second copy beside the first. A delete that was sent without an
    // answer may have happened: that copy stays. The user-info file is the service's once sent.
    for (auto it = FFetched.cbegin(); it != FFetched.cend(); ++it) {
        // One recorded as placed stays: the next run compares it with the server's copy.
        if (FDeleSent.contains(it.key()) || IsUserInfo(it.key()) || !QFile::exists(it.value()) || FLedger.PlacedBefore(it.key()))
            continue;
        if (QFile::remove(it.value()))
            StatusAndLog(Translate(QStringLiteral("Bestand %1 is niet op de server verwijderd en wordt in een volgende sessie opnieuw opgehaald.")).arg(it.key()));
    }
    FFetched.clear();
}

void TZelmor2FTP::ForgetDeletedBefore()
{
    // A file fetched in an earlier run of this session and no longer listed was deleted by a
    // delete whose answer was lost with the line: the copy here is the only one and stays.
    // One still listed was not deleted, and is deleted from here on like the others.
    const QSet<QString> listed(FServerFiles.cbegin(), FServerFiles.cend());
    for (auto it = FFetched.begin(); it != FFetched.end();) {
        if (!listed.contains(it.key()))
            it = FFetched.erase(it);
        else
            ++it;
    }
    FDeleSent.clear();
}

void TZelmor2FTP::StepDeleteGroup()
{
    for (const QString &name : std::as_const(FToDelete))
        FDeleSent.insert(name);
    FFtpClient->Dele(FToDelete);
}

void TZelmor2FTP::Deleted(const QString &name, int code, const QString &reply)
{
    FDeleSent.remove(name);
    FToDelete.removeOne(name);
    // Either way the copy here is kept now.
    FFetched.remove(name);
    if (code >= 200 && code < 300) {
        FLedger.GoneFromServer(name);
        return;
    }
    // Fetching it again would only make more copies.
    FLedger.LeaveOnServer(name);
    StatusAndLog(Translate(QStringLiteral("Bestand %1 is opgehaald maar kan op de server niet worden verwijderd: %2")).arg(name, reply));
}

void TZelmor2FTP::SyncFetchedGroup()
{
    // Each was synced when it was placed; one that could not be is not placed at all.
    for (const QString &name : std::as_const(FToSync)) {
        const QString path = FFetched.value(name);
        // Recorded as placed before its delete: a run killed after the delete's request finds
        // the record and does not place it twice.
        if (FLedger.Placed(name, path)) {
            FToDelete.append(name);
            continue;
        }
        // It stays here and on the server: deleted there without the record, it could come twice.
        FFetched.remove(name);
        FLedger.LeaveOnServer(name);
        LocalFault(Translate(QStringLiteral("Bestand %1 is opgehaald maar kan niet worden vastgelegd; het blijft op de server: %2"))
                       .arg(name, QString::fromLocal8Bit(strerror(errno))));
    }
    FToSync.clear();
}

void TZelmor2FTP::LoginFailure()
{
    Status(Translate(QStringLiteral("Wachtwoord verkeerd of contractdatum verstreken")));
    Status(Translate(QStringLiteral("Gebruiker   = ")) + FSettings.ZelmorId);
    Status(Translate(QStringLiteral("Wachtwoord  = ")) + FSettings.SessionId);
    Status(Translate(QStringLiteral("Einddatum   = ")) + FSettings.ContractEndDate);
    FLog->Add(Translate(QStringLiteral("Wachtwoord niet geldig of contract verlopen.")));
}

void TZelmor2FTP::RequestDone(TFtpClient::TFtpRequest request, int error)
{
    if (Verbose)
        Status(QStringLiteral("RequestDone (%1) Error (%2).").arg(int(request)).arg(error));
    const bool connected = FFtpClient->Connected();
    TFtpOutcome outcome = DecideCompletion(FStep, error, FFtpClient->LastCommandVerb(), connected);
    const QString why = FFtpClient->LastErrorText();
    switch (outcome) {
    case TFtpOutcome::ListEmpty:
        PostStep(TFtpStep::LoadList);
        return;
    case TFtpOutcome::Next:
        // Known at once, so that a stop before the next step still finds the file placed.
        if (FStep == TFtpStep::FetchNext)
            FFetched.insert(FFtpClient->HostFileName, FFtpClient->LocalFileName);
        if (const std::optional<TFtpStep> next = NextOnSuccess(FStep))
            PostStep(*next);
        return;
    case TFtpOutcome::UploadRefused:
        if (RefusedByServer())
            return;
        break;
    case TFtpOutcome::UploadUnreadable:
        if (UploadNotRead())
            return;
        break;
    case TFtpOutcome::FetchSkipped:
    case TFtpOutcome::FetchFailed:
        if (NotFetchedNow(error, outcome == TFtpOutcome::FetchSkipped))
            return;
        break;
    case TFtpOutcome::ListNotStored:
        LocalFault(Translate(QStringLiteral("De bestandenlijst %1 kan niet worden opgeslagen: %2")).arg(FListFileName, why));
        FNoRestart = true;
        PostStep(TFtpStep::Quit);
        return;
    default:
        break;
    }
    // Nothing more particular applies (any more): the rule for every other failure.
    outcome = GeneralFailure(FStep, error, connected);
    if (FStep == TFtpStep::FetchNext)
        FetchFailedAgain();
    if (!(FStep == TFtpStep::Quit && error == 500)) {
        Status(Translate(QStringLiteral("Fout van de server of de verbinding: %1")).arg(why));
        FLog->Add(QStringLiteral("Fout: ") + why);
    }
    if (EncryptionMismatch(error)) {
        PostStep(FFtpClient->Connected() ? TFtpStep::Quit : TFtpStep::WaitClosed);
    } else if (outcome == TFtpOutcome::LoginRefused && TryPreviousSessionId()) {
        return;
    } else if (outcome == TFtpOutcome::LoginRefused) {
        // Both refused: the report names the ID this client holds.
        if (FTriedPrevious)
            std::swap(FSettings.SessionId, FPreviousSessionId);
        FPreviousSessionId.clear();
        LoginFailure();
        FNoRestart = true;
        FLoginRefused = true;
        PostStep(TFtpStep::Quit);
    } else if (outcome == TFtpOutcome::QuitRefused) {
        StepQuitFailed();
    } else {
        PostStep(outcome == TFtpOutcome::LogOut ? TFtpStep::Quit : TFtpStep::WaitClosed);
    }
}

bool TZelmor2FTP::EncryptionMismatch(int error)
{
    const bool tls = error == TFtpClient::errTlsFailed || error == TFtpClient::errTlsRefused;
    // Servers refuse the user name, some only the password, when the login is not encrypted.
    const bool plainRefused = (FStep == TFtpStep::User || FStep == TFtpStep::Pass) && !FFtpClient->Encrypted() &&
                              LoginRefusedForWantOfTls(error, FFtpClient->LastErrorText());
    if (!tls && !plainRefused)
        return false;
    const QString why = FFtpClient->LastErrorText();
    StatusAndLog(tls ? Translate(QStringLiteral("Versleutelde verbinding (TLS) niet mogelijk: %1")).arg(why)
                     : Translate(QStringLiteral("De server weigert de aanmelding zonder versleuteling: %1 (instelling [INTERNET] FTPTLS)")).arg(why));
    FNoRestart = true;
    FLocalSetting = true;
    return true;
}

bool TZelmor2FTP::RefusedByServer()
{
    // A file the server will not take stays here for a later session; it must not hold up
    // the other files and the downloads, run after run.
    if (FStep == TFtpStep::SendPost && (FPostFiles.Count() == 0 || FPostFiles.Items(0).isEmpty()))
        return false;
    const QString text = Translate(QStringLiteral("Bestand %1 is door de server geweigerd en blijft bewaard: %2"))
                             .arg(FFtpClient->HostFileName, FFtpClient->LastErrorText());
    StatusAndLog(text);
    // Not taken: nothing of it can arrive twice.
    FLedger.NotTaken(FFtpClient->LocalFileName, FStep == TFtpStep::SendPost ? FPostFiles.Items(0).FileName : QString());
    if (FStep == TFtpStep::SendPost) {
        DropPostName(FPostFiles.Items(0));
    } else {
        FLedger.Skip(FFtpClient->LocalFileName);
    }
    PostStep(FStep);
    return true;
}

bool TZelmor2FTP::NotFetchedNow(int error, bool inStep)
{
    // A listed file that cannot be fetched now (the disk here is full, the server will not
    // send it) stays on the server for a later session; the files after it still come.
    const bool local = error == TFtpClient::errLocalFile;
    const QString name = FFtpClient->HostFileName;
    FLedger.LeaveOnServer(name);
    const QString text = Translate(QStringLiteral("Bestand %1 kan nu niet worden opgehaald en blijft op de server: %2"))
                             .arg(name, FFtpClient->LastErrorText());
    if (local)
        LocalFault(text);
    else
        StatusAndLog(text);
    if (local && IsUserInfo(name) && !FFtpClient->HeldData().isEmpty())
        HoldUserInfo(name, FFtpClient->HeldData());
    // A refusal, and a local fault (the client ended its transfer itself), leave the
    // connection in step: on with the next name.
    if (!inStep)
        return false;
    FServerFiles.removeFirst();
    PostStep(TFtpStep::FetchNext);
    return true;
}

void TZelmor2FTP::FetchFailedAgain()
{
    // A file whose fetch breaks off again, run after run, would take every restart, and the
    // files after it would never come: it waits for the next session.
    const QString name = FFtpClient->HostFileName;
    if (FLedger.FirstFetchFailure(name))
        return;
    FLedger.LeaveOnServer(name);
    FGaveUpFetch = true;
    StatusAndLog(Translate(QStringLiteral("Bestand %1 kan nu niet worden opgehaald en blijft op de server: %2"))
                     .arg(name, FFtpClient->LastErrorText()));
}

bool TZelmor2FTP::UploadNotRead()
{
    // The client found it could not read the file, before its data connection or by aborting
    // the transfer: the connection is in step, the file stays, the others still go.
    if (FStep == TFtpStep::SendPost && (FPostFiles.Count() == 0 || FPostFiles.Items(0).isEmpty()))
        return false;
    QString text = Translate(QStringLiteral("Bestand %1 kan niet worden gelezen en wordt niet verzonden: %2"))
                       .arg(FFtpClient->HostFileName, FFtpClient->LastErrorText());
    if (FFtpClient->TransferredBytes() > 0)
        text += QLatin1Char(' ') + Translate(QStringLiteral("De overdracht is afgebroken; de server kan een afgebroken deel van het bestand hebben."));
    LocalFault(text);
    // Broken off here: at most a cut part of it is there, which a later upload replaces.
    FLedger.NotTaken(FFtpClient->LocalFileName, FStep == TFtpStep::SendPost ? FPostFiles.Items(0).FileName : QString());
    if (FStep == TFtpStep::SendPost)
        DropPostName(FPostFiles.Items(0));
    else
        FLedger.Skip(FFtpClient->LocalFileName);
    PostStep(FStep);
    return true;
}

void TZelmor2FTP::HoldUserInfo(const QString &name, const QByteArray &bytes)
{
    // The service counts it sent: its session ID goes into the settings at once, so that a
    // run killed from here on still logs in with it. Held in memory only when that fails too.
    try {
        const QString id = TProcessFiles::MergeUserInfoBytes(bytes);
        if (id != FSettings.SessionId) {
            FPreviousSessionId = FSettings.SessionId;
            FTriedPrevious = false;
            FOtherIdInterrupted = false;
        }
        FSettings.SessionId = id;
        StatusAndLog(Translate(QStringLiteral("Gebruikersbestand %1 kan niet worden opgeslagen; het nieuwe sessienummer is direct in de instellingen bewaard.")).arg(name));
        return;
    } catch (const std::exception &e) {
        StatusAndLog(ExceptionMessage(e));
    }
    FHeldUserInfo.append({name, bytes});
    StatusAndLog(Translate(QStringLiteral("Gebruikersbestand %1 wordt in het geheugen bewaard en voor het einde van de sessie opnieuw opgeslagen.")).arg(name));
}

bool TZelmor2FTP::StoreHeldUserInfo()
{
    while (!FHeldUserInfo.isEmpty()) {
        const auto &[name, bytes] = FHeldUserInfo.first();
        const QString path = LocalFileNameFor(FInDir, name);
        QString why;
        if (!WriteFileAtomically(path, bytes, &why)) {
            // Named here, so that the helpdesk can set it by hand.
            static const QRegularExpression next(QStringLiteral("SESSIONP=([^\\r\\n]*)"));
            const QString id = next.match(QString::fromLatin1(bytes)).captured(1).trimmed();
            LocalFault(Translate(QStringLiteral("Gebruikersbestand %1 kan niet worden opgeslagen in %2: %3. De volgende aanmelding wordt geweigerd: de server heeft het nieuwe sessienummer uit dit bestand (%4) al uitgegeven."))
                           .arg(name, QDir::toNativeSeparators(FInDir), why, id));
            return false;
        }
        StatusAndLog(Translate(QStringLiteral("Gebruikersbestand %1 is alsnog opgeslagen.")).arg(name));
        FHeldUserInfo.removeFirst();
    }
    return true;
}

void TZelmor2FTP::StepQuitFailed()
{
    // The server would not say goodbye: the connection is closed from here and the run ends.
    FFtpClient->Abort();
    PostStep(TFtpStep::LineDown);
}

} // namespace zelmor
