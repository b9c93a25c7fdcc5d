#include "uClientController.h"

#include "uSessionKinds.h"

#include "config/uIdentity.h"
#include "config/uPaths.h"
#include "platform/Errors.h"
#include "platform/FileUtils.h"
#include "platform/SharedFolders.h"
#include "platform/Translation.h"
#include "platform/Version.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

namespace zelmor {

namespace {

// A copy killed between creating its lock and writing its process ID leaves a lock that names
// nobody, which QLockFile never takes over. A live holder keeps a lock on the file itself from
// the moment it creates it: a lock file nobody holds so is stale, once it is older than the
// instant between creating and locking it.
bool TakeOverUnnamedLock(QLockFile &lock)
{
    qint64 pid = 0;
    QString host, app;
    if (lock.error() != QLockFile::LockFailedError || lock.getLockInfo(&pid, &host, &app))
        return false;
    constexpr qint64 kCreatingMs = 1000;
    const QFileInfo info(lock.fileName());
    const qint64 age = info.lastModified().msecsTo(QDateTime::currentDateTime());
    if (age < kCreatingMs)
        QThread::msleep(static_cast<unsigned long>(kCreatingMs - qMax<qint64>(age, 0)));
    return lock.removeStaleLockFile();
}

} // namespace

int ExitCodeOf(TSessionOutcome outcome)
{
    switch (outcome) {
    case TSessionOutcome::Completed: return ExitCompleted;
    case TSessionOutcome::LoginRefused: return ExitLoginRefused;
    case TSessionOutcome::Unreachable: return ExitUnreachable;
    case TSessionOutcome::Stopped: return ExitStopped;
    case TSessionOutcome::LocalFault: return ExitLocalError;
    case TSessionOutcome::LocalSetting: return ExitLocalError;
    }
    return ExitLocalError;
}

TClientController::TClientController(const QStringList &arguments, bool automationMode, TClientView view, QObject *parent)
    : QObject(parent), m_view(std::move(view)), m_arguments(arguments), m_automationMode(automationMode)
{
    m_messages = new TMessageWindow([this](unsigned msg, std::intptr_t, std::intptr_t) { HandleMessage(msg); }, this);
    for (TClientFolder folder : ClientFolders())
        CreateDir(ClientFolder(folder));
    m_messages->Post(UM_CLIENT_STARTUP);
    m_extraInfo = false;
}

TClientController::~TClientController() = default;

QString TClientController::CommandLine(const QStringList &arguments) { return arguments.join(QLatin1Char(' ')).toUpper(); }

bool TClientController::IsIdentityStore(const QString &commandLine)
{
    return commandLine.contains(QLatin1String("/COUNTRY=")) && commandLine.contains(QLatin1String("/HERDNUMBER=")) &&
           commandLine.contains(QLatin1String("/SERIAL="));
}

bool TClientController::IsManualMode(const QString &commandLine)
{
    return commandLine.contains(QLatin1String("/M")) || commandLine.contains(QLatin1String("/C"));
}

void TClientController::Status(const QString &text) { Fire(m_view.OnStatusLine, this, text); }

void TClientController::HandleMessage(unsigned msg)
{
    switch (msg) {
    case UM_CLIENT_STARTUP:
        ClientStartup();
        break;
    case UM_CLIENT_CONNECT:
        // Another program's request; one that arrives while a session runs is refused.
        if (m_sessionRunning)
            Status(Translate(QStringLiteral("Verzoek om verbinding geweigerd: er loopt al een sessie.")));
        else
            StartZelmorConnection();
        break;
    case UM_SESSION_ENDED:
        SessionEnded();
        break;
    default:
        break;
    }
}

bool TClientController::AcceptConnectRequest()
{
    const bool accepted = !m_sessionRunning;
    m_messages->Post(UM_CLIENT_CONNECT);
    return accepted;
}

void TClientController::EndWith(int exitCode)
{
    if (m_ended)
        return;
    m_ended = true;
    m_exitCode = exitCode;
    Fire(m_view.Close);
}

void TClientController::EndSoonWith(int exitCode)
{
    m_exitCode = exitCode;
    QTimer::singleShot(0, this, [this, exitCode] { EndWith(exitCode); });
}

void TClientController::Terminate()
{
    if (m_ended || m_terminating)
        return;
    m_terminating = true;
    if (m_sessionRunning)
        Stop();
    else
        EndWith(ExitStopped);
}

void TClientController::ClientStartup()
{
    const QString commandLine = CommandLine(m_arguments);
    // Known before anything can fail, so that a manual run stays manual after a start-up error.
    m_manualMode = IsManualMode(commandLine);
    const bool identityStore = IsIdentityStore(commandLine);
    try {
        ClientStartupSteps(commandLine);
    } catch (...) {
        // A run that cannot start and has nobody to wait for ends once the error has been
        // shown: an unattended run, and an identity store (which is "manual" only because
        // "/C" is inside "/COUNTRY="); the caller learns of the failure from the exit code.
        if (identityStore || Unattended())
            EndSoonWith(ExitLocalError);
        throw;
    }
}

void TClientController::ClientStartupSteps(const QString &commandLine)
{
    // A documented diagnostic: shows that an error in a handler reaches the error handling.
    if (qEnvironmentVariable("ZELMOR_FORCE_ERROR") == QLatin1String("1"))
        throw EComponentError(QStringLiteral("Forced error for diagnostics (ZELMOR_FORCE_ERROR=1)"));
    if (IsIdentityStore(commandLine)) {
        StoreCommandLineIdentity(commandLine);
        EndWith(ExitCompleted);
    }
    // The one write at start: keys missing from the file get their defaults, for the user to
    // find; every other read of the settings leaves the file alone.
    CompleteSettingsFile();
    ApplySettings();
    if (Unattended())
        StartZelmorConnection();
}

void TClientController::ApplySettings()
{
    TComSettings s;
    ReadSettings(s);
    TDictionary::Instance().SetLanguage(s.Language);
    int major, minor, release, build;
    GetFileVersion(ProgramFilePath(), major, minor, release, build);
    m_versionText = Translate(QStringLiteral("Versie")) + QStringLiteral(" %1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build);
    m_connectionType = s.ConnectionType;
    m_extraInfo = s.ExtraInfo;
    Fire(m_view.ShowSettings, s);
}

TSessionCallbacks TClientController::SessionCallbacks()
{
    TSessionCallbacks c;
    c.OnStatusLine = m_view.OnStatusLine;
    c.OnFileName = m_view.OnFileName;
    c.OnFileSize = m_view.OnFileSize;
    c.OnProgress = m_view.OnProgress;
    c.OnTransferStatus = m_view.OnTransferStatus;
    // Only posts: the session is freed later, never inside its own call.
    c.OnSessionEnd = [this](QObject *) { m_messages->Post(UM_SESSION_ENDED); };
    return c;
}

bool TClientController::LockSession()
{
    // Another copy of the client (a scheduler's run while the window's session still goes, a
    // second window) would send the same files and unpack the same archives at the same time.
    m_sessionLock = std::make_unique<QLockFile>(QDir(BaseDir()).filePath(QStringLiteral("zelmor-client.lock")));
    m_sessionLock->setStaleLockTime(0); // a holder that died is recognised by its process ID
    if (m_sessionLock->tryLock(0) || (TakeOverUnnamedLock(*m_sessionLock) && m_sessionLock->tryLock(0)))
        return true;
    // Only a lock that is held stops the session; a folder where none can be made is the
    // other layers' to report when they write there.
    const bool held = m_sessionLock->error() == QLockFile::LockFailedError;
    m_sessionLock.reset();
    return !held;
}

void TClientController::StartZelmorConnection()
{
    if (!LockSession()) {
        Status(Translate(QStringLiteral("Er loopt al een sessie in een ander programma op deze gegevensmap; deze sessie wordt niet gestart.")));
        Fire(m_view.SessionStarting);
        AbandonSessionStart();
        return;
    }
    Status(Translate(QStringLiteral("Er wordt contact gezocht met de Zelmor-Server.")));
    Fire(m_view.SessionStarting);
    m_sessionRunning = true;
    try {
        StartSession();
    } catch (...) {
        AbandonSessionStart();
        throw;
    }
}

void TClientController::StartSession()
{
    TSessionSetup setup;
    setup.Callbacks = SessionCallbacks();
    setup.OnStatusText = [this](const QString &text) { Status(text); };
    setup.Verbose = m_extraInfo;
    setup.Owner = this;
    m_session = m_sessionFactory ? m_sessionFactory(m_connectionType, setup) : CreateSession(m_connectionType, setup);
    if (m_session) {
        m_session->Start();
        return;
    }
    // No session runs: end the way a session ends, so that a manual run becomes usable again
    // and an unattended one ends instead of waiting for ever.
    m_messages->Post(UM_SESSION_ENDED);
}

void TClientController::AbandonSessionStart()
{
    // A session that could not start never reports its end: the run goes back to idle itself,
    // so later requests are accepted, and an unattended run ends.
    m_session.reset();
    m_sessionLock.reset();
    m_sessionRunning = false;
    if (Unattended() || m_terminating)
        EndSoonWith(ExitLocalError);
    else
        Fire(m_view.Ready);
}

void TClientController::Stop()
{
    // With no session there is nothing to stop.
    if (!m_sessionRunning)
        return;
    Fire(m_view.SessionStopping);
    Status(Translate(QStringLiteral("Verbindig verbroken door gebruiker.")));
    if (m_session)
        m_session->Stop();
}

void TClientController::SessionEnded()
{
    Fire(m_view.SessionEnded);
    // A connection type without a session has exchanged nothing.
    int exitCode = m_session ? ExitCodeOf(m_session->Outcome()) : ExitLocalError;
    // Whatever fails in the work after a session, the run still becomes usable again or
    // ends; the error is raised afterwards.
    std::exception_ptr failure;
    m_workLeft = false;
    try {
        FinishSession();
    } catch (...) {
        failure = std::current_exception();
        exitCode = ExitLocalError;
    }
    // Files that stay for the next run because of a local fault: the scheduler must not read
    // the run as done, nor as the server's fault.
    if (m_workLeft)
        exitCode = ExitLocalError;
    m_sessionRunning = false;
    if (m_terminating || Unattended())
        EndWith(exitCode);
    else if (m_manualMode)
        Fire(m_view.Ready);
    if (failure)
        std::rethrow_exception(failure);
}

void TClientController::FinishSession()
{
    // Freed when the work is done, also when it fails; so is the lock.
    const std::unique_ptr<QLockFile> lock = std::move(m_sessionLock);
    const std::unique_ptr<TClientSession> session = std::move(m_session);
    if (session && !session->Finish())
        m_workLeft = true;
}

} // namespace zelmor
