// The client's run without a window: the controller with a session of the test's making, for
// what follows from how a session ends (exit codes, closing, a stop, a signal, a session that
// cannot start) without a server or a form.
#include "TestDirs.h"

#include "app/uClientController.h"
#include "app/uSessionKinds.h"
#include "platform/Errors.h"
#include "platform/Translation.h"

#include <QCoreApplication>
#include <QtTest>
#include <optional>

using namespace zelmor;

Q_DECLARE_METATYPE(TSessionOutcome)

namespace {

QStringList g_errors; // what escaped a handler, as the program's error handling gets it

class TTestApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QCoreApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            g_errors << ExceptionMessage(e);
        }
        return false;
    }
};

// How the session of a test behaves.
struct TScript {
    bool startThrows = false;
    std::optional<TSessionOutcome> endAtStart; // else it runs until stopped (or ended by the test)
    bool finishOk = true;
    bool finishThrows = false;
};

// What the sessions did, in order: "Start", "Stop", "Finish".
struct TFakeSession : TClientSession {
    TFakeSession(const TSessionSetup &setup, const TScript &script, QStringList &log) : m_setup(setup), m_script(script), m_log(log) {}
    void Start() override
    {
        m_log << "Start";
        if (m_script.startThrows)
            throw EComponentError(QStringLiteral("the session cannot start"));
        if (m_script.endAtStart)
            End(*m_script.endAtStart);
    }
    void Stop() override
    {
        m_log << "Stop";
        End(TSessionOutcome::Stopped);
    }
    TSessionOutcome Outcome() const override { return m_outcome; }
    bool Finish() override
    {
        m_log << "Finish";
        if (m_script.finishThrows)
            throw EInOutError(QStringLiteral("the work after the session failed"));
        return m_script.finishOk;
    }
    void End(TSessionOutcome outcome)
    {
        if (m_ended)
            return; // a session ends once
        m_ended = true;
        m_outcome = outcome;
        Fire(m_setup.Callbacks.OnSessionEnd, nullptr);
    }

    TSessionSetup m_setup;
    TScript m_script;
    QStringList &m_log;
    TSessionOutcome m_outcome = TSessionOutcome::Unreachable;
    bool m_ended = false;
};

// A controller with its view counted and its sessions made from script.
struct TRig {
    QStringList status, sessionLog;
    int settingsShown = 0, starting = 0, stopping = 0, ended = 0, ready = 0, closed = 0;
    TScript script;
    bool noSession = false; // a connection type without a session
    TFakeSession *session = nullptr;
    std::unique_ptr<TClientController> c;

    TRig(const QStringList &args, bool automation = false)
    {
        TClientView v;
        v.OnStatusLine = [this](QObject *, const QString &t) { status << t; };
        v.ShowSettings = [this](const TComSettings &) { ++settingsShown; };
        v.SessionStarting = [this] { ++starting; };
        v.SessionStopping = [this] { ++stopping; };
        v.SessionEnded = [this] { ++ended; };
        v.Ready = [this] { ++ready; };
        v.Close = [this] { ++closed; };
        c = std::make_unique<TClientController>(args, automation, v);
        c->SetSessionFactory([this](TConnectionType, const TSessionSetup &setup) -> std::unique_ptr<TClientSession> {
            if (noSession)
                return nullptr;
            auto s = std::make_unique<TFakeSession>(setup, script, sessionLog);
            session = s.get();
            return s;
        });
    }
    bool StartedUp() { return QTest::qWaitFor([this] { return settingsShown > 0 || closed > 0; }, 5000); }
    // The end of a session is posted: done once the controller has taken it.
    bool SessionDone(int n = 1) { return QTest::qWaitFor([this, n] { return ended >= n; }, 5000); }
};

} // namespace

class TestController : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void runModes_data();
    void runModes();
    void exitCodes_data();
    void exitCodes();
    void stopAndTerminate_data();
    void stopAndTerminate();
    void connectRequestWhileASessionRuns();
    void sessionThatCannotStart_data();
    void sessionThatCannotStart();
    void startupErrorKeepsTheMode_data();
    void startupErrorKeepsTheMode();

private:
    std::unique_ptr<TSharedDocs> m_docs;
};

void TestController::initTestCase() { SetTimeScale(0.01); }

void TestController::init()
{
    m_docs = std::make_unique<TSharedDocs>();
    m_docs->MakeBase();
    g_errors.clear();
    TDictionary::Instance().SetLanguage(0);
}

void TestController::runModes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("automation");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<bool>("connectsAtStart");
    QTest::addColumn<bool>("closesAfterSession");
    QTest::newRow("unattended") << QStringList() << false << false << true << true;
    QTest::newRow("manual, lower case") << QStringList{"/m"} << false << true << false << false;
    QTest::newRow("only /COUNTRY= is manual") << QStringList{"/COUNTRY=528"} << false << true << false << false;
    QTest::newRow("/C inside another argument") << QStringList{"x/cy"} << false << true << false << false;
    QTest::newRow("automation") << QStringList{"/AUTOMATION"} << true << false << false << false;
}

void TestController::runModes()
{
    QFETCH(QStringList, args);
    QFETCH(bool, automation);
    QFETCH(bool, manual);
    QFETCH(bool, connectsAtStart);
    QFETCH(bool, closesAfterSession);
    TRig rig(args, automation);
    rig.script.endAtStart = TSessionOutcome::Completed;
    QVERIFY(rig.StartedUp());
    QCOMPARE(rig.c->ManualMode(), manual);
    QCOMPARE(rig.c->AutomationMode(), automation);
    QCOMPARE(rig.starting, int(connectsAtStart));
    if (!connectsAtStart) {
        rig.c->Stop(); // without a session: nothing to stop
        QCOMPARE(rig.stopping, 0);
        QVERIFY(rig.status.isEmpty());
        rig.c->StartZelmorConnection();
    }
    QVERIFY(rig.SessionDone());
    QCOMPARE(rig.sessionLog, QStringList({"Start", "Finish"}));
    QVERIFY(!rig.c->SessionRunning());
    QVERIFY(!rig.c->Session());
    QCOMPARE(rig.closed, int(closesAfterSession));
    // A manual run waits for the next Connect; an automation client drives its own.
    QCOMPARE(rig.ready, int(manual));
    QCOMPARE(rig.c->ExitCode(), int(ExitCompleted));
    QVERIFY(g_errors.isEmpty());
}

void TestController::exitCodes_data()
{
    QTest::addColumn<bool>("unattended");
    QTest::addColumn<bool>("noSession");
    QTest::addColumn<TSessionOutcome>("outcome");
    QTest::addColumn<int>("finish"); // 1 done, 0 work left for the next run, -1 it fails
    QTest::addColumn<int>("exitCode");
    QTest::newRow("completed") << true << false << TSessionOutcome::Completed << 1 << ExitCompleted;
    QTest::newRow("login refused") << true << false << TSessionOutcome::LoginRefused << 1 << ExitLoginRefused;
    QTest::newRow("unreachable") << true << false << TSessionOutcome::Unreachable << 1 << ExitUnreachable;
    QTest::newRow("stopped") << true << false << TSessionOutcome::Stopped << 1 << ExitStopped;
    QTest::newRow("local fault") << true << false << TSessionOutcome::LocalFault << 1 << ExitLocalError;
    QTest::newRow("local setting") << true << false << TSessionOutcome::LocalSetting << 1 << ExitLocalError;
    // Files left here for the next run: the scheduler must not read the run as done.
    QTest::newRow("completed, work left") << true << false << TSessionOutcome::Completed << 0 << ExitLocalError;
    QTest::newRow("unreachable, work left") << true << false << TSessionOutcome::Unreachable << 0 << ExitLocalError;
    QTest::newRow("completed, the work after it fails") << true << false << TSessionOutcome::Completed << -1 << ExitLocalError;
    QTest::newRow("a connection type without a session") << true << true << TSessionOutcome::Completed << 1 << ExitLocalError;
    // A manual run ends when the user closes it, with 0.
    QTest::newRow("manual, login refused") << false << false << TSessionOutcome::LoginRefused << 1 << ExitCompleted;
    QTest::newRow("manual, the work after it fails") << false << false << TSessionOutcome::Completed << -1 << ExitCompleted;
    QTest::newRow("manual, without a session") << false << true << TSessionOutcome::Completed << 1 << ExitCompleted;
}

void TestController::exitCodes()
{
    QFETCH(bool, unattended);
    QFETCH(bool, noSession);
    QFETCH(TSessionOutcome, outcome);
    QFETCH(int, finish);
    QFETCH(int, exitCode);
    TRig rig(unattended ? QStringList() : QStringList{"/M"});
    rig.noSession = noSession;
    rig.script.endAtStart = outcome;
    rig.script.finishOk = finish != 0;
    rig.script.finishThrows = finish < 0;
    QVERIFY(rig.StartedUp());
    if (!unattended)
        rig.c->StartZelmorConnection();
    QVERIFY(rig.SessionDone());
    QCOMPARE(rig.c->ExitCode(), exitCode);
    QCOMPARE(rig.closed, int(unattended));
    QCOMPARE(rig.ready, int(!unattended));
    QVERIFY(!rig.c->SessionRunning());
    // What failed after the session reaches the error handling, after the run became usable.
    QCOMPARE(g_errors, finish < 0 ? QStringList{"the work after the session failed"} : QStringList());
}

void TestController::stopAndTerminate_data()
{
    QTest::addColumn<bool>("unattended");
    QTest::addColumn<bool>("running");   // a session runs when the stop comes
    QTest::addColumn<QString>("how");    // Stop (Disconnect, the close box) or Terminate (a signal)
    QTest::addColumn<int>("closed");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("manual, Disconnect") << false << true << "Stop" << 0 << ExitCompleted;
    QTest::newRow("unattended, Disconnect") << true << true << "Stop" << 1 << ExitStopped;
    QTest::newRow("manual, signal during a session") << false << true << "Terminate" << 1 << ExitStopped;
    QTest::newRow("unattended, signal during a session") << true << true << "Terminate" << 1 << ExitStopped;
    QTest::newRow("manual, signal with no session") << false << false << "Terminate" << 1 << ExitStopped;
    QTest::newRow("manual, Disconnect with no session") << false << false << "Stop" << 0 << ExitCompleted;
}

void TestController::stopAndTerminate()
{
    QFETCH(bool, unattended);
    QFETCH(bool, running);
    QFETCH(QString, how);
    QFETCH(int, closed);
    QFETCH(int, exitCode);
    TRig rig(unattended ? QStringList() : QStringList{"/M"});
    QVERIFY(rig.StartedUp());
    if (running && !unattended)
        rig.c->StartZelmorConnection();
    QCOMPARE(rig.c->SessionRunning(), running);
    if (how == "Stop") {
        rig.c->Stop();
    } else {
        rig.c->Terminate();
        rig.c->Terminate(); // a second signal changes nothing
    }
    if (running) {
        QCOMPARE(rig.closed, 0); // not before the session has ended and its files are done
        QVERIFY(rig.SessionDone());
        QCOMPARE(rig.sessionLog, QStringList({"Start", "Stop", "Finish"}));
        QCOMPARE(rig.stopping, 1);
        QCOMPARE(rig.status.count("Verbindig verbroken door gebruiker."), 1);
    } else {
        QCOMPARE(rig.stopping, 0);
        QVERIFY(rig.sessionLog.isEmpty());
    }
    QTest::qWait(20); // a close that was to come shows now
    QCOMPARE(rig.closed, closed);
    QCOMPARE(rig.c->ExitCode(), exitCode);
    QCOMPARE(rig.ready, int(running && !closed));
    // A signal ends what is left; once the run has ended with its code, it changes nothing.
    rig.c->Terminate();
    QCOMPARE(rig.closed, 1);
    QCOMPARE(rig.c->ExitCode(), closed ? exitCode : int(ExitStopped));
    QVERIFY(g_errors.isEmpty());
}

void TestController::connectRequestWhileASessionRuns()
{
    TRig rig({"/M"});
    QVERIFY(rig.StartedUp());
    QVERIFY(rig.c->AcceptConnectRequest()); // another program asks: told yes, and it starts
    QTRY_VERIFY(rig.c->SessionRunning());
    QVERIFY(!rig.c->AcceptConnectRequest());
    rig.c->PostMessage(UM_CLIENT_CONNECT);
    QTRY_COMPARE(rig.status.count("Verzoek om verbinding geweigerd: er loopt al een sessie."), 2);
    QCOMPARE(rig.sessionLog, QStringList{"Start"});
    QCOMPARE(rig.starting, 1);
    rig.session->End(TSessionOutcome::Completed);
    QVERIFY(rig.SessionDone());
    QVERIFY(rig.c->AcceptConnectRequest());
    QTRY_COMPARE(rig.starting, 2);
}

void TestController::sessionThatCannotStart_data()
{
    QTest::addColumn<bool>("unattended");
    QTest::newRow("manual") << false;
    QTest::newRow("unattended") << true;
}

void TestController::sessionThatCannotStart()
{
    // A session that fails to start never reports its end: the run goes back to idle by
    // itself, so that the next request is taken, and an unattended run ends.
    QFETCH(bool, unattended);
    TRig rig(unattended ? QStringList() : QStringList{"/M"});
    rig.script.startThrows = true;
    QVERIFY(rig.StartedUp());
    if (!unattended)
        rig.c->PostMessage(UM_CLIENT_CONNECT); // through the error handling, as a click's handler
    QTRY_COMPARE(g_errors, QStringList{"the session cannot start"});
    QVERIFY(!rig.c->SessionRunning());
    QVERIFY(!rig.c->Session());
    QTest::qWait(20);
    QCOMPARE(rig.closed, int(unattended));
    if (unattended) {
        QCOMPARE(rig.c->ExitCode(), int(ExitLocalError));
        return;
    }
    QCOMPARE(rig.ready, 1);
    rig.script.startThrows = false;
    rig.script.endAtStart = TSessionOutcome::Completed;
    QVERIFY(rig.c->AcceptConnectRequest());
    QVERIFY(rig.SessionDone());
    QCOMPARE(rig.sessionLog, QStringList({"Start", "Start", "Finish"}));
    QCOMPARE(rig.ready, 2);
    QCOMPARE(g_errors.size(), 1);
}

void TestController::startupErrorKeepsTheMode_data()
{
    QTest::addColumn<bool>("unattended");
    QTest::newRow("manual") << false;
    QTest::newRow("unattended") << true;
}

void TestController::startupErrorKeepsTheMode()
{
    // The mode is known before anything can fail: a manual run stays open and usable, an
    // unattended one ends with the local error's code.
    QFETCH(bool, unattended);
    qputenv("ZELMOR_FORCE_ERROR", "1");
    TRig rig(unattended ? QStringList() : QStringList{"/M"});
    QTRY_COMPARE(g_errors.size(), 1);
    qunsetenv("ZELMOR_FORCE_ERROR");
    QCOMPARE(rig.c->ManualMode(), !unattended);
    QTest::qWait(20);
    QCOMPARE(rig.closed, int(unattended));
    QCOMPARE(rig.c->ExitCode(), unattended ? int(ExitLocalError) : int(ExitCompleted));
    if (unattended)
        return;
    rig.script.endAtStart = TSessionOutcome::Unreachable;
    rig.c->StartZelmorConnection();
    QVERIFY(rig.SessionDone());
    QCOMPARE(rig.closed, 0);
    QCOMPARE(rig.c->ExitCode(), int(ExitCompleted));
}

int main(int argc, char **argv)
{
    TTestApplication app(argc, argv);
    TestController t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_controller.moc"
