#pragma once
// The run of the client without its window: the start-up decisions, starting and stopping a
// session of the configured type, the work after a session, and whether the program ends and
// with which exit code. The main window and the headless run both drive this one controller;
// each shows what it reports in its own way.
#include "SessionCallbacks.h"

#include "config/uComSettings.h"
#include "files/SessionOutcome.h"
#include "platform/Messages.h"

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

namespace zelmor {

class TClientSession;
struct TSessionSetup;

constexpr unsigned UM_CLIENT_STARTUP = WM_USER + 301;
constexpr unsigned UM_CLIENT_CONNECT = WM_USER + 302;
constexpr unsigned UM_SESSION_ENDED = WM_USER + 330;

// Exit codes of an unattended run (a manual run ends with 0).
constexpr int ExitCompleted = 0;
constexpr int ExitLocalError = 1;   // could not start, a local file fault left work undone, or the work after the session failed
constexpr int ExitLoginRefused = 2; // the service refused the session ID
constexpr int ExitUnreachable = 3;  // the exchange was not done when the restarts ran out
constexpr int ExitStopped = 4;      // stopped by the user or a signal

int ExitCodeOf(TSessionOutcome outcome);

// What a front end does with what the controller reports. Unset entries are skipped.
struct TClientView {
    TTextEvent OnStatusLine, OnFileName, OnFileSize, OnProgress, OnTransferStatus;
    std::function<void(const TComSettings &)> ShowSettings; // the settings just read
    std::function<void()> SessionStarting;                  // a session is about to start
    std::function<void()> SessionStopping;                  // a stop was asked for
    std::function<void()> SessionEnded;                     // before the work after it
    std::function<void()> Ready;                            // waiting for the next connect
    std::function<void()> Close;                            // the program ends (ExitCode() is set)
};

class TClientController : public QObject {
    Q_OBJECT
public:
    // arguments: the program's arguments without its own path. automationMode: started by
    // the automation switches. Creates the client's folders and posts UM_CLIENT_STARTUP.
    TClientController(const QStringList &arguments, bool automationMode, TClientView view, QObject *parent = nullptr);
    ~TClientController() override;

    // Makes the session of a connection type; CreateSession unless replaced (a test's session).
    using TSessionFactory = std::function<std::unique_ptr<TClientSession>(TConnectionType, const TSessionSetup &)>;
    void SetSessionFactory(TSessionFactory factory) { m_sessionFactory = std::move(factory); }

    void StartZelmorConnection();
    // The user's stop; the session still ends through its end message.
    void Stop();
    // The program is asked to end (a stop signal): a session is stopped and the run ends once
    // its work is done, in every mode; with no session it ends at once (ExitStopped). Ignored
    // when the run has already ended with its own exit code.
    void Terminate();
    void ApplySettings();
    void FinishSession();

    // Tells whether a connect request of another program will be acted on, and posts it.
    bool AcceptConnectRequest();
    // Posts a private message, as another program would.
    void PostMessage(unsigned msg) { m_messages->Post(msg); }

    bool ManualMode() const { return m_manualMode; }
    bool AutomationMode() const { return m_automationMode; }
    bool SessionRunning() const { return m_sessionRunning; }
    TClientSession *Session() const { return m_session.get(); }
    TConnectionType ConnectionType() const { return m_connectionType; }
    QString VersionText() const { return m_versionText; }
    int ExitCode() const { return m_exitCode; }

    // The upper-cased command line the switches are searched in: the arguments only, as the
    // program's own path may hold "/C" or "/M".
    static QString CommandLine(const QStringList &arguments);
    static bool IsIdentityStore(const QString &commandLine);
    static bool IsManualMode(const QString &commandLine);

private:
    void HandleMessage(unsigned msg);
    void ClientStartup();
    void ClientStartupSteps(const QString &commandLine);
    bool LockSession();
    void StartSession();
    void AbandonSessionStart();
    void SessionEnded();
    bool Unattended() const { return !m_manualMode && !m_automationMode; }
    void EndWith(int exitCode);
    // Ends after this call returns (from inside a handler that is still running).
    void EndSoonWith(int exitCode);
    void Status(const QString &text);
    TSessionCallbacks SessionCallbacks();

    TClientView m_view;
    TSessionFactory m_sessionFactory;
    TMessageWindow *m_messages = nullptr;
    std::unique_ptr<TClientSession> m_session;
    // Held from a session's start until the work after it is done: one session per data folder.
    std::unique_ptr<QLockFile> m_sessionLock;
    QStringList m_arguments;
    bool m_automationMode;
    bool m_manualMode = false;
    bool m_extraInfo = false;
    bool m_sessionRunning = false;
    bool m_terminating = false;
    bool m_ended = false;
    bool m_workLeft = false; // the work after the session left files for the next run
    int m_exitCode = ExitCompleted;
    TConnectionType m_connectionType = TConnectionType::Internet;
    QString m_versionText;
};

} // namespace zelmor
