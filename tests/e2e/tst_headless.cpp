// The real program, started as a scheduler starts it, against the service simulator: what a
// user of an unattended client meets. Every connection type that exists has a row.
#include "Peers.h"
#include "TestDirs.h"

#include "app/uClientController.h"
#include "platform/Profile.h"

#include <QRegularExpression>
#include <QtTest>
#include <csignal>

using namespace zelmor;

namespace {

struct TRun {
    int code = -1;
    QString out, err;
};

// Ini settings written as "SECTION/KEY=VALUE" lines.
void ApplySettings(const QString &ini, const QStringList &settings)
{
    TProfileFile f(ini);
    for (const QString &s : settings) {
        const int slash = s.indexOf('/'), eq = s.indexOf('=');
        f.WriteString(s.left(slash), s.mid(slash + 1, eq - slash - 1), s.mid(eq + 1));
    }
    f.Flush();
}

QByteArray FileBytes(int size, char seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char(seed + i * 7 % 251);
    return b;
}

// Names other programs leave that a plain script would trip over.
const QStringList kStrangeNames = {"order 1.edi", "ünïcödé €.edi", "-leading-dash.edi", "semi;colon#hash.edi",
                                   "two..dots..edi", "UPPER.EDI"};

} // namespace

class TestHeadless : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void twoRunsCarryTheSessionId_data() { ConnectionTypes(); }
    void twoRunsCarryTheSessionId();
    void refusedSessionIdEndsWithoutRestart_data() { ConnectionTypes(); }
    void refusedSessionIdEndsWithoutRestart();
    void serverDownKeepsEveryFile_data() { ConnectionTypes(); }
    void serverDownKeepsEveryFile();
    void windowAndHeadlessGiveTheSameExitCode_data();
    void windowAndHeadlessGiveTheSameExitCode();
    void switchesThatNeedTheWindowAreRefused_data();
    void switchesThatNeedTheWindowAreRefused();
    void stopSignalEndsTheRunAndTheNextCompletes();
    void killedMidTransferLosesNothing_data();
    void killedMidTransferLosesNothing();
    void installedProgramSpeaksEachLanguage_data();
    void installedProgramSpeaksEachLanguage();

private:
    void ConnectionTypes();
    QString Base() const { return m_docs->Base(); }
    QString Ini() const { return Base() + "zelmor-client.ini"; }
    QString Received() const { return m_root->path() + "/received/ZM0012345/"; }
    QString ServerHome() const { return m_root->path() + "/users/ZM0012345/"; }
    QString SessionId() const { return TProfileFile(Ini()).ReadString("INTERNET", "SESSIONID", ""); }
    QProcessEnvironment Environment(bool window) const;
    TRun Run(const QStringList &args, bool window = false, const QString &program = ZELMOR_CLIENT_EXE);
    void StoreIdentityAndConnect(int port);
    void LeaveFilesToSend();
    void CheckFilesToSendKept();
    static bool StampedLines(const QString &out);

    std::unique_ptr<TSharedDocs> m_docs;
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<TPeer> m_service;
    QString m_outside; // a folder of another program, named by a post file
};

void TestHeadless::initTestCase() { QVERIFY(QFile::exists(ZELMOR_CLIENT_EXE)); }

void TestHeadless::init()
{
    m_docs = std::make_unique<TSharedDocs>();
    m_root = std::make_unique<QTemporaryDir>();
    m_service = std::make_unique<TPeer>("../service/zelmor_service.py", QStringList{m_root->path()});
    QVERIFY(m_service->Port() > 0);
    m_outside = m_docs->dir.path() + "/edi/";
    QDir().mkpath(m_outside);
}

void TestHeadless::cleanup()
{
    m_service.reset();
    m_root.reset();
    m_docs.reset();
}

void TestHeadless::ConnectionTypes()
{
    // The settings of the type and the simulated remote-access service it dials through.
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QByteArray>("ras");
    const QByteArray dialUp = R"({"entries": {"KPN": {"user": "u", "password": "p"}},
                                  "dial": {"*": {"states": [0, 1, 14], "results": ["connect"], "stepMs": 5}}})";
    QTest::newRow("Internet, permanent") << QStringList{"GENERAL/Connectiontype=2", "INTERNET/ACCESS=0"} << QByteArray();
    QTest::newRow("Internet, provider dial-up")
        << QStringList{"GENERAL/Connectiontype=2", "INTERNET/ACCESS=1", "INTERNET/RASPROVIDER=KPN"} << dialUp;
    QTest::newRow("Zelmor 2 (RAS)") << QStringList{"GENERAL/Connectiontype=1"} << dialUp;
}

QProcessEnvironment TestHeadless::Environment(bool window) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZELMOR_SHARED_DOCS", m_docs->dir.path());
    env.insert("ZELMOR_TIME_SCALE", "0.01");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // A headless run must not need a display: a GUI application on xcb without one would abort.
    env.insert("QT_QPA_PLATFORM", window ? "offscreen" : "xcb");
    const QString ras = m_docs->dir.path() + "/ras.json";
    if (QFile::exists(ras))
        env.insert("ZELMOR_RAS_SIM", ras);
    return env;
}

TRun TestHeadless::Run(const QStringList &args, bool window, const QString &program)
{
    QProcess p;
    p.setProcessEnvironment(Environment(window));
    p.start(program, window ? args : QStringList{"--headless"} + args);
    TRun r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

bool TestHeadless::StampedLines(const QString &out)
{
    static const QRegularExpression stamped("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\S");
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    return !lines.isEmpty() && std::all_of(lines.begin(), lines.end(), [](const QString &l) { return stamped.match(l).hasMatch(); });
}

void TestHeadless::StoreIdentityAndConnect(int port)
{
    // As an installer on a server without a display would: the identity from the command line.
    const TRun store = Run({"/COUNTRY=528", "/HERDNUMBER=12345", "/SERIAL=1"});
    QCOMPARE(store.code, 0);
    QCOMPARE(store.err, QString());
    ApplySettings(Ini(), {"SERVICE/FTPHOST=127.0.0.1", QString("INTERNET/FTPPORT=%1").arg(port)});
}

void TestHeadless::LeaveFilesToSend()
{
    for (const QString &name : kStrangeNames)
        WriteAll(Base() + "msg/out/" + name, FileBytes(3000, name[0].toLatin1()));
    WriteAll(m_outside + "X01.EDI", "UNH+1+INVOIC\r\n");
    WriteAll(Base() + "zelpost/edi0001.out", ("FILE:" + m_outside + "X01.EDI //LHA\r\n").toUtf8());
}

void TestHeadless::CheckFilesToSendKept()
{
    for (const QString &name : kStrangeNames)
        QCOMPARE(ReadAll(Base() + "msg/out/" + name), FileBytes(3000, name[0].toLatin1()));
    QCOMPARE(ReadAll(m_outside + "X01.EDI"), QByteArray("UNH+1+INVOIC\r\n"));
    QVERIFY(QFile::exists(Base() + "zelpost/edi0001.out"));
}

void TestHeadless::twoRunsCarryTheSessionId()
{
    QFETCH(QStringList, settings);
    QFETCH(QByteArray, ras);
    StoreIdentityAndConnect(m_service->Port());
    ApplySettings(Ini(), settings);
    if (!ras.isEmpty())
        WriteAll(m_docs->dir.path() + "/ras.json", ras);
    LeaveFilesToSend();
    // A name that would smuggle a command to the server: it stays, and the user-info file
    // it names still comes down.
    const QString evil = Base() + "msg/out/evil\r\nDELE ZM0012345_0001.zif";
    WriteAll(evil, "kept");

    const TRun first = Run({});
    QVERIFY2(first.code == ExitCompleted, qPrintable(first.out + first.err));
    QCOMPARE(first.err, QString()); // a quiet start: nothing on standard error
    QVERIFY2(StampedLines(first.out), qPrintable(first.out));
    QVERIFY(first.out.contains("Verbonden met Zelmor Server."));
    for (const QString &name : kStrangeNames) {
        QCOMPARE(ReadAll(Received() + name), FileBytes(3000, name[0].toLatin1()));
        QVERIFY(!QFile::exists(Base() + "msg/out/" + name));
    }
    QCOMPARE(ReadAll(Received() + "X01.EDI"), QByteArray("UNH+1+INVOIC\r\n"));
    QVERIFY(!QFile::exists(Base() + "zelpost/edi0001.out"));
    QCOMPARE(ReadAll(evil), QByteArray("kept"));
    QVERIFY(QFile::exists(m_docs->dir.path() + "/DATAXCH/in/BERICHT0001.TXT"));
    const QString firstId = SessionId();
    QVERIFY2(firstId.startsWith('S'), qPrintable(firstId));

    // The service now only lets in the session ID the first run fetched.
    const TRun second = Run({});
    QVERIFY2(second.code == ExitCompleted, qPrintable(second.out + second.err));
    QVERIFY(!second.out.contains("Wachtwoord verkeerd"));
    QVERIFY(QFile::exists(m_docs->dir.path() + "/DATAXCH/in/BERICHT0002.TXT"));
    QVERIFY(SessionId().startsWith('S'));
    QVERIFY(SessionId() != firstId);
    QVERIFY(ReadAll(Base() + "log/zm2ftp.log").contains("PASS ********"));
}

void TestHeadless::refusedSessionIdEndsWithoutRestart()
{
    QFETCH(QStringList, settings);
    QFETCH(QByteArray, ras);
    StoreIdentityAndConnect(m_service->Port());
    ApplySettings(Ini(), settings + QStringList{"INTERNET/SESSIONID=NOT-THE-ONE", "CONTRACT/ENDDATE=31-12-2026"});
    if (!ras.isEmpty())
        WriteAll(m_docs->dir.path() + "/ras.json", ras);
    LeaveFilesToSend();

    const TRun r = Run({});
    QCOMPARE(r.code, ExitLoginRefused);
    const QStringList report = {"Wachtwoord verkeerd of contractdatum verstreken", "Gebruiker   = ZM0012345",
                                "Wachtwoord  = NOT-THE-ONE", "Einddatum   = 31-12-2026"};
    qsizetype at = 0;
    for (const QString &line : report) { // in this order
        at = r.out.indexOf(line, at);
        QVERIFY2(at >= 0, qPrintable(line + "\n" + r.out));
    }
    QVERIFY(!r.out.contains("Herstart"));
    QVERIFY(r.err.contains("exit code 2"));
    CheckFilesToSendKept();
    QCOMPARE(SessionId(), QString("NOT-THE-ONE"));
}

void TestHeadless::serverDownKeepsEveryFile()
{
    QFETCH(QStringList, settings);
    QFETCH(QByteArray, ras);
    StoreIdentityAndConnect(ClosedPort());
    ApplySettings(Ini(), settings);
    if (!ras.isEmpty())
        WriteAll(m_docs->dir.path() + "/ras.json", ras);
    LeaveFilesToSend();

    const TRun r = Run({});
    QCOMPARE(r.code, ExitUnreachable);
    QCOMPARE(r.out.count("Herstart"), 3); // four tries in all, then the end
    QVERIFY(r.err.contains("exit code 3"));
    CheckFilesToSendKept();
    QCOMPARE(SessionId(), QString("*FIRST*"));
    // Back up, the next run sends them all.
    ApplySettings(Ini(), {QString("INTERNET/FTPPORT=%1").arg(m_service->Port())});
    QCOMPARE(Run({}).code, ExitCompleted);
    for (const QString &name : kStrangeNames)
        QCOMPARE(ReadAll(Received() + name), FileBytes(3000, name[0].toLatin1()));
}

void TestHeadless::windowAndHeadlessGiveTheSameExitCode_data()
{
    QTest::addColumn<bool>("window");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("code");
    for (bool window : {false, true}) {
        const char *front = window ? "window" : "headless";
        QTest::addRow("%s, completed", front) << window << "" << ExitCompleted;
        QTest::addRow("%s, login refused", front) << window << "refused" << ExitLoginRefused;
        QTest::addRow("%s, server down", front) << window << "down" << ExitUnreachable;
        QTest::addRow("%s, identity file unreadable", front) << window << "local" << ExitLocalError;
        QTest::addRow("%s, unknown connection type", front) << window << "type" << ExitLocalError;
    }
}

void TestHeadless::windowAndHeadlessGiveTheSameExitCode()
{
    QFETCH(bool, window);
    QFETCH(QString, setup);
    QFETCH(int, code);
    StoreIdentityAndConnect(setup == "down" ? ClosedPort() : m_service->Port());
    if (setup == "refused")
        ApplySettings(Ini(), {"INTERNET/SESSIONID=NOT-THE-ONE"});
    if (setup == "local")
        WriteAll(Base() + "KSCOMWKS.USR", "ZM00"); // too short to read
    if (setup == "type")
        ApplySettings(Ini(), {"GENERAL/Connectiontype=7"});
    const TRun r = Run({}, window);
    QVERIFY2(r.code == code, qPrintable(QString("exit code %1\n").arg(r.code) + r.out + r.err));
    if (window)
        QCOMPARE(r.out, QString()); // the window shows its lines; it prints nothing
    if (code == ExitCompleted)
        QCOMPARE(r.err, QString()); // no notices of Qt's either
    if (code == ExitLocalError)
        QVERIFY(QFile::exists(Base() + "log/zelmor-client_Err.log") || setup == "type");
}

void TestHeadless::switchesThatNeedTheWindowAreRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("/M") << QStringList{"/m"};
    QTest::newRow("/C inside another argument") << QStringList{"x/cy"};
    QTest::newRow("automation") << QStringList{"-Automation"};
}

void TestHeadless::switchesThatNeedTheWindowAreRefused()
{
    // Nobody could press Connect: the run would wait for ever.
    QFETCH(QStringList, args);
    const TRun r = Run(args);
    QCOMPARE(r.code, ExitLocalError);
    QVERIFY2(r.err.contains("need the window"), qPrintable(r.err));
    QVERIFY(!QFile::exists(Base() + "zelmor-client.ini"));
}

void TestHeadless::stopSignalEndsTheRunAndTheNextCompletes()
{
    // A server that never greets; the scheduler (or the user at the terminal) gives up.
    QTemporaryDir stallRoot;
    TPeer stall("ftpd_scripted.py", {stallRoot.path(), stallRoot.path() + "/commands.log", "stall"});
    StoreIdentityAndConnect(stall.Port());
    LeaveFilesToSend();
    QProcess p;
    QProcessEnvironment env = Environment(false);
    env.insert("ZELMOR_TIME_SCALE", "1");
    p.setProcessEnvironment(env);
    p.start(ZELMOR_CLIENT_EXE, {"--headless"});
    QString out;
    QVERIFY(QTest::qWaitFor([&] {
        p.waitForReadyRead(100);
        out += QString::fromUtf8(p.readAllStandardOutput());
        return out.contains("Zelmor 2 Client Started");
    }, 20000));
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(30000));
    out += QString::fromUtf8(p.readAllStandardOutput());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), ExitStopped);
    QVERIFY2(out.contains("Communicatie afgebroken door gebruiker"), qPrintable(out));
    QVERIFY(!out.contains("Herstart"));
    CheckFilesToSendKept();
    ApplySettings(Ini(), {QString("INTERNET/FTPPORT=%1").arg(m_service->Port())});
    QCOMPARE(Run({}).code, ExitCompleted);
    QCOMPARE(ReadAll(Received() + "X01.EDI"), QByteArray("UNH+1+INVOIC\r\n"));
}

void TestHeadless::killedMidTransferLosesNothing_data()
{
    QTest::addColumn<QString>("killAt");
    QTest::newRow("while sending") << "Zend bestand big-up.bin.";
    QTest::newRow("while fetching") << "Ophalen bestand big-down.bin";
}

void TestHeadless::killedMidTransferLosesNothing()
{
    // Killed outright (power cut, kill -9): whatever the moment, a file is either still here
    // or whole on the other side, and the next run finishes the exchange.
    QFETCH(QString, killAt);
    const int size = 64 << 20;
    const QByteArray up = FileBytes(size, 'u'), down = FileBytes(size, 'd');
    StoreIdentityAndConnect(m_service->Port());
    WriteAll(Base() + "msg/out/big-up.bin", up);
    QDir().mkpath(ServerHome());
    WriteAll(ServerHome() + "big-down.bin", down);
    QProcess p;
    p.setProcessEnvironment(Environment(false));
    p.start(ZELMOR_CLIENT_EXE, {"--headless"});
    QString out;
    QVERIFY(QTest::qWaitFor([&] {
        p.waitForReadyRead(20);
        out += QString::fromUtf8(p.readAllStandardOutput());
        return out.contains(killAt) || p.state() == QProcess::NotRunning;
    }, 60000));
    p.kill();
    p.waitForFinished();
    const bool upHere = QFile::exists(Base() + "msg/out/big-up.bin");
    QVERIFY2(upHere || ReadAll(Received() + "big-up.bin") == up, "sent and deleted, but not whole on the service");
    const QStringList visibleIn = QDir(Base() + "msg/in").entryList(QDir::Files);
    for (const QString &name : visibleIn)
        if (name.startsWith("big-down"))
            QVERIFY2(ReadAll(Base() + "msg/in/" + name) == down, "a half-fetched file where other programs look");
    QVERIFY(visibleIn.contains("big-down.bin") || ReadAll(ServerHome() + "big-down.bin") == down);

    const TRun next = Run({});
    QVERIFY2(next.code == ExitCompleted, qPrintable(next.out + next.err));
    QVERIFY(ReadAll(Received() + "big-up.bin") == up);
    QVERIFY(!QFile::exists(Base() + "msg/out/big-up.bin"));
    QVERIFY(ReadAll(Base() + "msg/in/big-down.bin") == down);
    QVERIFY(!QFile::exists(ServerHome() + "big-down.bin"));
}

void TestHeadless::installedProgramSpeaksEachLanguage_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("line");
    QTest::newRow("Nederlands") << 0 << "Er wordt contact gezocht met de Zelmor-Server.";
    QTest::newRow("English") << 1 << "Contacting the Zelmor server.";
    QTest::newRow("Deutsch") << 2 << "Verbindung zum Zelmor-Server wird hergestellt.";
}

void TestHeadless::installedProgramSpeaksEachLanguage()
{
    // Installed elsewhere, away from the build folder, it still has its translations.
    QFETCH(int, language);
    QFETCH(QString, line);
    QTemporaryDir prefix;
    QProcess install;
    install.start(CMAKE_COMMAND, {"--install", ZELMOR_BINARY_DIR, "--prefix", prefix.path()});
    QVERIFY(install.waitForFinished(60000));
    QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
    const QString program = prefix.path() + "/bin/zelmor-client";
    const QByteArray desktop = ReadAll(prefix.path() + "/share/applications/zelmor-client.desktop");
    QVERIFY(desktop.contains("\nExec=zelmor-client\n"));
    QVERIFY(desktop.contains("\nIcon=zelmor-client\n"));
    QVERIFY(ReadAll(prefix.path() + "/share/icons/hicolor/scalable/apps/zelmor-client.svg").contains("<svg"));

    QCOMPARE(Run({"/COUNTRY=528", "/HERDNUMBER=12345", "/SERIAL=1"}, false, program).code, 0);
    ApplySettings(Ini(), {"SERVICE/FTPHOST=127.0.0.1", QString("INTERNET/FTPPORT=%1").arg(m_service->Port()),
                          QString("GENERAL/LANGUAGE=%1").arg(language)});
    const TRun r = Run({}, false, program);
    QCOMPARE(r.code, ExitCompleted);
    QVERIFY2(r.out.contains(line), qPrintable(r.out));
}

QTEST_GUILESS_MAIN(TestHeadless)
#include "tst_headless.moc"
