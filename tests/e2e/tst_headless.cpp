// The real program, started as a scheduler starts it, against the service simulator: what a
// user of an unattended client meets. Every connection type that exists has a row.
#include "Peers.h"
#include "TestDirs.h"

#include "app/uClientController.h"
#include "config/uIdentity.h"
#include "config/Profile.h"
#include "platform/FileUtils.h"

#include <QRegularExpression>
#include <QStandardPaths>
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

// The service's modem side on a pseudo-terminal, stopped with the test however it ends.
class TModemPeer {
public:
    TModemPeer(const QString &root, const QString &link, const QByteArray &script)
    {
        WriteAll(root + "/modem.json", script);
        m_process.setStandardErrorFile(root + "/modem.log", QIODevice::Append);
        m_process.start("/usr/bin/python3", {QStringLiteral(ZELMOR_SOURCE_DIR "/tests/service/zelmor_modem.py"), root,
                                             link, root + "/modem.json"});
        QByteArray line;
        while (!line.contains('\n') && m_process.waitForReadyRead(20000))
            line += m_process.readAllStandardOutput();
        m_ready = line.startsWith("READY ");
    }
    ~TModemPeer()
    {
        m_process.terminate(); // asked first, so that it takes its line (socat) down with it
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool Ready() const { return m_ready; }

private:
    QProcess m_process;
    bool m_ready = false;
};

// A file as the service got it: Xmodem pads the last block with SUB bytes.
bool Arrived(const QByteArray &got, const QByteArray &sent)
{
    const QByteArray tail = got.mid(sent.size());
    return got.startsWith(sent) && (tail.isEmpty() || (got.size() % 128 == 0 && tail.count('\x1a') == tail.size()));
}

// The name the service gets: the modem line carries Latin-1.
QString NameAtService(const QString &name, bool modem) { return modem ? QString::fromLatin1(name.toLatin1()) : name; }

const QString kModemType = QStringLiteral("GENERAL/Connectiontype=0");

// Reads the run's standard output into out until it holds line or the run has ended.
bool ReadUntil(QProcess &p, QString &out, const QString &line, int timeoutMs)
{
    return QTest::qWaitFor([&] {
        p.waitForReadyRead(20);
        out += QString::fromUtf8(p.readAllStandardOutput());
        return out.contains(line) || p.state() == QProcess::NotRunning;
    }, timeoutMs);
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
    void serverDownKeepsEveryFile_data();
    void serverDownKeepsEveryFile();
    void windowAndHeadlessGiveTheSameExitCode_data();
    void windowAndHeadlessGiveTheSameExitCode();
    void switchesThatNeedTheWindowAreRefused_data();
    void switchesThatNeedTheWindowAreRefused();
    void stopSignalEndsTheRunAndTheNextCompletes_data();
    void stopSignalEndsTheRunAndTheNextCompletes();
    void closedOutputDoesNotEndTheRun();
    void secondCopyStartsNoSession();
    void restartAfterTheUserInfoUsesItsSessionId();
    void incomingFolderNotWritableIsALocalFault();
    void localFaultInTheProcessingEndsWithOne();
    void unreadableUserInfoAtTheStartCallsNoServer();
    void failedArchiveAfterModemSessionEndsWithOne();
    void killedMidTransferLosesNothing_data();
    void killedMidTransferLosesNothing();
    void killedDuringASlowUploadLeavesNothingWhole();
    void installedProgramSpeaksEachLanguage_data();
    void programSwitches_data();
    void programSwitches();
    void schedulerProgramRunsOnItsOwn();
    void installedProgramSpeaksEachLanguage();
    void unreadableSettingsEndTheRunUntouched();
    void lockThatNamesNobodyIsTakenOver();
    void firstRunOnANewAccount();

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
    // Zelmor 1: the service's modem side with this script, on COM5.
    void StartModem(const QByteArray &script);
    int LoginNumber() const;
    void LeaveFilesToSend();
    void CheckFilesToSendKept();
    static bool StampedLines(const QString &out);

    std::unique_ptr<TSharedDocs> m_docs;
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<TPeer> m_service;
    std::unique_ptr<TModemPeer> m_modem;
    QString m_timeScale = QStringLiteral("0.01");
    QString m_outside; // a folder of another program, named by a post file
};

void TestHeadless::initTestCase()
{
    QVERIFY(QFile::exists(ZELMOR_CLIENT_EXE));
    for (const char *tool : {"socat", "rx", "sx"})
        QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(), "socat and lrzsz are needed for the modem");
}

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
    m_modem.reset();
    m_service.reset();
    m_root.reset();
    m_timeScale = QStringLiteral("0.01");
    m_docs.reset();
}

void TestHeadless::ConnectionTypes()
{
    // The settings of the type and the simulated remote-access service it dials through.
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QByteArray>("ras");
    QTest::addColumn<QByteArray>("modemDown"); // the modem script of a service that cannot be reached
    const QByteArray dialUp = R"({"entries": {"KPN": {"user": "u", "password": "p"}},
                                  "dial": {"*": {"states": [0, 1, 14], "results": ["connect"], "stepMs": 5}}})";
    QTest::newRow("Internet, permanent") << QStringList{"GENERAL/Connectiontype=2", "INTERNET/ACCESS=0"} << QByteArray()
                                         << QByteArray();
    QTest::newRow("Internet, provider dial-up")
        << QStringList{"GENERAL/Connectiontype=2", "INTERNET/ACCESS=1", "INTERNET/RASPROVIDER=KPN"} << dialUp << QByteArray();
    QTest::newRow("Zelmor 2 (RAS)") << QStringList{"GENERAL/Connectiontype=1"} << dialUp << QByteArray();
    QTest::newRow("Zelmor 1 (modem), far end not answering")
        << QStringList{kModemType, "ZELMOR1/ACCESS=1", "ZELMOR1/COMNUMBER=COM5", "ZELMOR1/PHONENUMBER=0201234567"}
        << QByteArray() << QByteArray(R"({"dial": ["NO CARRIER"]})");
}

QProcessEnvironment TestHeadless::Environment(bool window) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZELMOR_SHARED_DOCS", m_docs->dir.path());
    env.insert("ZELMOR_TIME_SCALE", m_timeScale);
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

void TestHeadless::StartModem(const QByteArray &script)
{
    // A line of its own per start: the last one may still be on its way out.
    static int lines = 0;
    const QString link = m_root->path() + QStringLiteral("/line%1").arg(++lines);
    m_modem.reset();
    m_modem = std::make_unique<TModemPeer>(m_root->path(), link, script);
    QVERIFY(m_modem->Ready());
    ApplySettings(Ini(), {"PORTS/COM5=" + link});
    m_timeScale = QStringLiteral("0.15"); // above rx's quiet second after an EOT
}

int TestHeadless::LoginNumber() const
{
    QString id;
    int login = -1;
    ReadIdentityFile(id, login);
    return login;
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
    QFETCH(QByteArray, modemDown);
    const bool modem = settings.contains(kModemType);
    StoreIdentityAndConnect(m_service->Port());
    ApplySettings(Ini(), settings);
    if (!ras.isEmpty())
        WriteAll(m_docs->dir.path() + "/ras.json", ras);
    if (modem)
        StartModem("{}");
    LeaveFilesToSend();
    // A name that would smuggle a command to the server: it stays, and the user-info file
    // it names still comes down.
    const QString evil = Base() + "msg/out/evil\r\nDELE ZM0012345_0001.zif";
    WriteAll(evil, "kept");

    const TRun first = Run({});
    QVERIFY2(first.code == ExitCompleted, qPrintable(first.out + first.err + ReadAll(m_root->path() + "/modem.log")));
    QCOMPARE(first.err, QString()); // a quiet start: nothing on standard error
    QVERIFY2(StampedLines(first.out), qPrintable(first.out));
    QVERIFY(first.out.contains(modem ? "Alle bestanden zijn overgezet." : "Verbonden met Zelmor Server."));
    for (const QString &name : kStrangeNames) {
        QVERIFY2(Arrived(ReadAll(Received() + NameAtService(name, modem)), FileBytes(3000, name[0].toLatin1())), qPrintable(name));
        QVERIFY(!QFile::exists(Base() + "msg/out/" + name));
    }
    QVERIFY(Arrived(ReadAll(Received() + "X01.EDI"), "UNH+1+INVOIC\r\n"));
    QVERIFY(!QFile::exists(Base() + "zelpost/edi0001.out"));
    QCOMPARE(ReadAll(evil), QByteArray("kept"));
    if (modem) {
        // The modem logs in with a number instead of a session ID; the service hands out the next.
        const int firstLogin = LoginNumber();
        QVERIFY(firstLogin > 0);
        const TRun second = Run({});
        QVERIFY2(second.code == ExitCompleted, qPrintable(second.out + second.err));
        QVERIFY2(ReadAll(m_root->path() + "/modem.log").contains(QString("login of ZM0012345 with %1 expected %1").arg(firstLogin).toUtf8()),
                 ReadAll(m_root->path() + "/modem.log").constData());
        QCOMPARE(LoginNumber(), firstLogin + 1);
        return;
    }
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
    QFETCH(QByteArray, modemDown);
    const bool modem = settings.contains(kModemType);
    StoreIdentityAndConnect(m_service->Port());
    ApplySettings(Ini(), settings + QStringList{"INTERNET/SESSIONID=NOT-THE-ONE", "CONTRACT/ENDDATE=31-12-2026"});
    if (!ras.isEmpty())
        WriteAll(m_docs->dir.path() + "/ras.json", ras);
    if (modem)
        StartModem(R"({"login": "reject"})");
    const int login = LoginNumber();
    LeaveFilesToSend();

    const TRun r = Run({});
    QVERIFY2(r.code == ExitLoginRefused, qPrintable(QString("exit code %1\n").arg(r.code) + r.out + r.err));
    const QStringList report = modem ? QStringList{"De inloggegevens zijn onjuist. De verbinding wordt verbroken."}
                                     : QStringList{"Wachtwoord verkeerd of contractdatum verstreken", "Gebruiker   = ZM0012345",
                                                   "Wachtwoord  = NO*******NE", "Einddatum   = 31-12-2026"};
    qsizetype at = 0;
    for (const QString &line : report) { // in this order
        at = r.out.indexOf(line, at);
        QVERIFY2(at >= 0, qPrintable(line + "\n" + r.out));
    }
    QVERIFY(!r.out.contains("Herstart"));
    QVERIFY(r.err.contains("exit code 2"));
    // A scheduler's mail and the journal keep what is printed: the session ID only masked.
    QVERIFY(!r.out.contains("NOT-THE-ONE"));
    for (const QString &log : QDir(m_docs->Base() + "log").entryList(QDir::Files))
        QVERIFY2(!ReadAll(m_docs->Base() + "log/" + log).contains("NOT-THE-ONE"), qPrintable(log));
    CheckFilesToSendKept();
    QCOMPARE(SessionId(), QString("NOT-THE-ONE"));
    QCOMPARE(LoginNumber(), login);
}

void TestHeadless::serverDownKeepsEveryFile_data()
{
    ConnectionTypes();
    QTest::newRow("Zelmor 1 (modem), modem not answering")
        << QStringList{kModemType, "ZELMOR1/ACCESS=1", "ZELMOR1/COMNUMBER=COM5", "ZELMOR1/PHONENUMBER=0201234567"}
        << QByteArray() << QByteArray(R"({"init": null})");
}

void TestHeadless::serverDownKeepsEveryFile()
{
    QFETCH(QStringList, settings);
    QFETCH(QByteArray, ras);
    QFETCH(QByteArray, modemDown);
    const bool modem = settings.contains(kModemType);
    StoreIdentityAndConnect(ClosedPort());
    ApplySettings(Ini(), settings);
    if (!ras.isEmpty())
        WriteAll(m_docs->dir.path() + "/ras.json", ras);
    if (modem)
        StartModem(modemDown);
    const int login = LoginNumber();
    LeaveFilesToSend();

    const TRun r = Run({});
    QVERIFY2(r.code == ExitUnreachable, qPrintable(QString("exit code %1\n").arg(r.code) + r.out + r.err));
    if (modem) // three dials, or none when the modem is silent
        QVERIFY2(r.out.contains(modemDown.contains("dial") ? "Poging 3." : "Modem antwoord niet."), qPrintable(r.out));
    else
        QCOMPARE(r.out.count("Herstart"), 3); // four tries in all, then the end
    QVERIFY(r.err.contains("exit code 3"));
    CheckFilesToSendKept();
    QCOMPARE(SessionId(), QString("*FIRST*"));
    QCOMPARE(LoginNumber(), login);
    // Back up, the next run sends them all.
    ApplySettings(Ini(), {QString("INTERNET/FTPPORT=%1").arg(m_service->Port())});
    if (modem)
        StartModem("{}");
    QCOMPARE(Run({}).code, ExitCompleted);
    for (const QString &name : kStrangeNames)
        QVERIFY2(Arrived(ReadAll(Received() + NameAtService(name, modem)), FileBytes(3000, name[0].toLatin1())), qPrintable(name));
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

void TestHeadless::programSwitches_data()
{
    // Both programs, as a user at a terminal types them; none may touch the data folder.
    QTest::addColumn<bool>("headless");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    for (const bool headless : {false, true}) {
        const char *p = headless ? "scheduler program, " : "window program, ";
        QTest::newRow(qPrintable(QString(p) + "--help")) << headless << QStringList{"--help"} << 0 << "Exit codes:" << "";
        QTest::newRow(qPrintable(QString(p) + "-h with the service's switches")) << headless << QStringList{"/M", "-h"} << 0 << "--mail-logs" << "";
        QTest::newRow(qPrintable(QString(p) + "--version")) << headless << QStringList{"--version"} << 0 << "zelmor-client 1." << "";
        QTest::newRow(qPrintable(QString(p) + "unknown option")) << headless << QStringList{"--frobnicate"} << 1 << ""
                                                                 << "unknown option --frobnicate";
        QTest::newRow(qPrintable(QString(p) + "unknown option after the switches of a run"))
            << headless << QStringList{"--headless", "--connect-now"} << 1 << "" << "unknown option --connect-now";
    }
}

void TestHeadless::programSwitches()
{
    QFETCH(bool, headless);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const QString program = headless ? QStringLiteral(ZELMOR_CLIENT_EXE "-headless") : QStringLiteral(ZELMOR_CLIENT_EXE);
    const TRun r = Run(args, true, program);
    QCOMPARE(r.code, code);
    QVERIFY2(r.out.contains(out), qPrintable(r.out));
    QVERIFY2(err.isEmpty() ? r.err.isEmpty() : r.err.contains(err), qPrintable(r.err));
    if (out == "Exit codes:")
        QVERIFY2(r.out.contains(Base() + "zelmor-client.ini"), qPrintable(r.out));
    QVERIFY(!QFileInfo::exists(Base())); // nothing created, nothing tried
}

void TestHeadless::schedulerProgramRunsOnItsOwn()
{
    // A scheduler may start the program for schedulers itself: the same settings, the same run.
    const QString program = QStringLiteral(ZELMOR_CLIENT_EXE "-headless");
    const TRun store = Run({"/COUNTRY=528", "/HERDNUMBER=12345", "/SERIAL=1"}, true, program);
    QCOMPARE(store.code, 0);
    ApplySettings(Ini(), {"SERVICE/FTPHOST=127.0.0.1", QString("INTERNET/FTPPORT=%1").arg(m_service->Port())});
    LeaveFilesToSend();
    const TRun run = Run({}, true, program);
    QVERIFY2(run.code == ExitCompleted, qPrintable(run.out + run.err));
    QVERIFY2(StampedLines(run.out), qPrintable(run.out));
    QVERIFY(Arrived(ReadAll(Received() + "X01.EDI"), "UNH+1+INVOIC\r\n"));
    QVERIFY(SessionId().startsWith('S'));
    QVERIFY(!QFile::exists(m_docs->dir.path() + "/ZELMOR/zelmor-client-headless.ini"));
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

void TestHeadless::stopSignalEndsTheRunAndTheNextCompletes_data()
{
    // When the scheduler (or the user at the terminal, or the desktop logging out) gives up,
    // and the line that shows the moment has come (a window prints none: a second then).
    QTest::addColumn<bool>("window");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("moment");
    QTest::newRow("server that never greets") << false << QStringList() << "stall" << "Zelmor 2 Client Started";
    QTest::newRow("in the wait before a restart") << false << QStringList() << "down" << "Herstart";
    QTest::newRow("dial-up, in the wait before a restart after a failed dial") << false << QStringList() << "dial fails" << "Herstart";
    QTest::newRow("modem, dialling a number that does not answer") << false << QStringList() << "modem" << "ATDT0201234567";
    QTest::newRow("window, server that never greets") << true << QStringList() << "stall" << "";
    QTest::newRow("window, manual run waiting for Connect") << true << QStringList{"/M"} << "stall" << "";
}

void TestHeadless::stopSignalEndsTheRunAndTheNextCompletes()
{
    QFETCH(bool, window);
    QFETCH(QStringList, args);
    QFETCH(QString, server);
    QFETCH(QString, moment);
    QTemporaryDir stallRoot;
    std::unique_ptr<TPeer> stall;
    if (server == "stall")
        stall = std::make_unique<TPeer>("ftpd_scripted.py", QStringList{stallRoot.path(), stallRoot.path() + "/commands.log", R"({"greeting": "stall"})"});
    StoreIdentityAndConnect(stall ? stall->Port() : ClosedPort());
    const QStringList modemSettings{kModemType, "ZELMOR1/ACCESS=1", "ZELMOR1/COMNUMBER=COM5", "ZELMOR1/PHONENUMBER=0201234567"};
    if (server == "modem") {
        ApplySettings(Ini(), modemSettings);
        StartModem(R"({"dial": [null]})");
    }
    if (server == "dial fails") {
        ApplySettings(Ini(), {"GENERAL/Connectiontype=1"});
        WriteAll(m_docs->dir.path() + "/ras.json", R"({"dial": {"*": {"states": [0, 1], "results": ["fail"], "stepMs": 5}}})");
    }
    LeaveFilesToSend();
    QProcess p;
    QProcessEnvironment env = Environment(window);
    env.insert("ZELMOR_TIME_SCALE", "1"); // the waits last seconds: the signal lands inside them
    p.setProcessEnvironment(env);
    p.start(ZELMOR_CLIENT_EXE, window ? args : QStringList{"--headless"} + args);
    QString out;
    if (moment.isEmpty())
        QTest::qWait(1500);
    QVERIFY(moment.isEmpty() || ReadUntil(p, out, moment, 30000));
    QVERIFY2(p.state() == QProcess::Running && p.processId() > 0, qPrintable(out));
    ::kill(pid_t(p.processId()), SIGTERM);
    const bool ended = p.waitForFinished(30000);
    out += QString::fromUtf8(p.readAllStandardOutput());
    if (!ended)
        p.kill();
    QVERIFY2(ended, qPrintable(out));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), ExitStopped);
    if (!window) {
        QVERIFY2(out.contains(server == "modem" ? "Verbindig verbroken door gebruiker" : "Communicatie afgebroken door gebruiker"),
                 qPrintable(out));
        QCOMPARE(out.count(moment), 1); // no further try after the stop
    }
    CheckFilesToSendKept();
    ApplySettings(Ini(), {QString("INTERNET/FTPPORT=%1").arg(m_service->Port())});
    if (server == "modem")
        StartModem("{}");
    if (server == "dial fails")
        WriteAll(m_docs->dir.path() + "/ras.json", R"({"dial": {"*": {"states": [0, 1, 14], "results": ["connect"], "stepMs": 5}}})");
    QCOMPARE(Run({}).code, ExitCompleted);
    QVERIFY(Arrived(ReadAll(Received() + "X01.EDI"), "UNH+1+INVOIC\r\n"));
}

void TestHeadless::closedOutputDoesNotEndTheRun()
{
    // "zelmor-client --headless | head -1", or a logger that dies: the lines have nowhere to
    // go, the exchange still completes.
    StoreIdentityAndConnect(m_service->Port());
    LeaveFilesToSend();
    QProcess p;
    p.setProcessEnvironment(Environment(false));
    // As from a terminal or cron: a write to a pipe nobody reads raises SIGPIPE.
    p.setChildProcessModifier([] { std::signal(SIGPIPE, SIG_DFL); });
    p.start("/bin/bash", {"-c", "\"$0\" --headless | head -n 1; exit ${PIPESTATUS[0]}", ZELMOR_CLIENT_EXE});
    QVERIFY(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QCOMPARE(out.count('\n'), 1);
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == ExitCompleted, qPrintable(QString("exit code %1").arg(p.exitCode())));
    QCOMPARE(ReadAll(Received() + "X01.EDI"), QByteArray("UNH+1+INVOIC\r\n"));
    QVERIFY(QDir(Base() + "msg/out").isEmpty());
}

void TestHeadless::secondCopyStartsNoSession()
{
    // A scheduler's run while another copy's session still goes on the same data folder (a
    // slow line): it would send the same files and unpack the same archives at the same time.
    QTemporaryDir stallRoot;
    TPeer stall("ftpd_scripted.py", {stallRoot.path(), stallRoot.path() + "/commands.log", "stall"});
    StoreIdentityAndConnect(stall.Port());
    LeaveFilesToSend();
    QProcess first;
    QProcessEnvironment env = Environment(false);
    env.insert("ZELMOR_TIME_SCALE", "1");
    first.setProcessEnvironment(env);
    first.start(ZELMOR_CLIENT_EXE, {"--headless"});
    QString out;
    QVERIFY(ReadUntil(first, out, "Zelmor 2 Client Started", 20000));
    for (bool window : {false, true}) {
        const TRun second = Run({}, window);
        QVERIFY2(second.code == ExitLocalError, qPrintable(QString("exit code %1\n").arg(second.code) + second.out + second.err));
        if (!window)
            QVERIFY2(second.out.contains("Er loopt al een sessie in een ander programma"), qPrintable(second.out));
    }
    QCOMPARE(first.state(), QProcess::Running);
    ::kill(pid_t(first.processId()), SIGTERM);
    QVERIFY(first.waitForFinished(30000));
    QCOMPARE(first.exitCode(), ExitStopped);
    CheckFilesToSendKept();
    // The lock goes with its session: the next run (also after a copy that was killed) starts.
    ApplySettings(Ini(), {QString("INTERNET/FTPPORT=%1").arg(m_service->Port())});
    QProcess killed;
    killed.setProcessEnvironment(Environment(false));
    killed.start(ZELMOR_CLIENT_EXE, {"--headless"});
    QVERIFY(killed.waitForReadyRead(20000));
    killed.kill();
    killed.waitForFinished();
    QCOMPARE(Run({}).code, ExitCompleted);
    QCOMPARE(ReadAll(Received() + "X01.EDI"), QByteArray("UNH+1+INVOIC\r\n"));
}

void TestHeadless::restartAfterTheUserInfoUsesItsSessionId()
{
    // The line goes down after the user-info file came down: the service has moved on to the
    // session ID it brought, and the restart must log in with that one.
    m_service.reset();
    m_service = std::make_unique<TPeer>("../service/zelmor_service.py", QStringList{m_root->path(), "0", "20000"});
    const int port = m_service->Port();
    StoreIdentityAndConnect(port);
    QDir().mkpath(ServerHome());
    const QByteArray big = FileBytes(200000, 'b');
    WriteAll(ServerHome() + "ZM0012345_BIG.DAT", big);
    QProcess p;
    QProcessEnvironment env = Environment(false);
    env.insert("ZELMOR_TIME_SCALE", "1"); // the wait before the restart outlasts the server's restart
    p.setProcessEnvironment(env);
    p.start(ZELMOR_CLIENT_EXE, {"--headless"});
    QString out;
    QVERIFY(ReadUntil(p, out, "Ophalen bestand ZM0012345_BIG.DAT", 30000));
    m_service.reset(); // halfway through the big file
    m_service = std::make_unique<TPeer>("../service/zelmor_service.py", QStringList{m_root->path(), QString::number(port)});
    QCOMPARE(m_service->Port(), port);
    const bool ended = p.waitForFinished(90000);
    out += QString::fromUtf8(p.readAllStandardOutput());
    if (!ended)
        p.kill();
    QVERIFY2(ended && p.exitCode() == ExitCompleted, qPrintable(QString("exit code %1\n").arg(p.exitCode()) + out));
    QVERIFY(out.contains("Herstart"));
    QVERIFY2(!out.contains("530"), qPrintable(out));
    QCOMPARE(ReadAll(Base() + "msg/in/ZM0012345_BIG.DAT"), big);
}

void TestHeadless::incomingFolderNotWritableIsALocalFault()
{
    // Nothing can be stored: the run says so and ends with exit code 1 at once, the server's
    // files wait there; restarts against the server would not help.
    StoreIdentityAndConnect(m_service->Port());
    LeaveFilesToSend();
    const QString in = Base() + "msg/in";
    QDir().mkpath(in);
    // Immutable: not even root can add a file.
    if (QProcess::execute("chattr", {"+i", in}) != 0)
        QSKIP("chattr +i is not available here");
    const auto mutableAgain = qScopeGuard([&] { QProcess::execute("chattr", {"-i", in}); });
    const TRun r = Run({});
    QVERIFY2(r.code == ExitLocalError, qPrintable(QString("exit code %1\n").arg(r.code) + r.out + r.err));
    QVERIFY2(!r.out.contains("Herstart"), qPrintable(r.out));
    QVERIFY2(r.out.contains("ZM0012345_0001.zif kan nu niet worden opgehaald en blijft op de server: cannot write"), qPrintable(r.out));
    QVERIFY(ReadAll(Base() + "log/zm2ftp.log").contains("ZM0012345_0001.zif kan nu niet worden opgehaald"));
    QVERIFY(ReadAll(Base() + "log/zelmor-client_Err.log").contains("ZM0012345_0001.zif kan nu niet worden opgehaald"));
    QVERIFY(QFile::exists(ServerHome() + "ZM0012345_0001.zif"));
    QVERIFY(Arrived(ReadAll(Received() + "X01.EDI"), "UNH+1+INVOIC\r\n")); // what could go up went
    QCOMPARE(SessionId(), QString("*FIRST*"));

    QProcess::execute("chattr", {"-i", in});
    const TRun next = Run({});
    QVERIFY2(next.code == ExitCompleted, qPrintable(next.out + next.err));
    QVERIFY(SessionId().startsWith('S'));
    QVERIFY(QFile::exists(m_docs->dir.path() + "/DATAXCH/in/BERICHT0001.TXT"));
}

void TestHeadless::localFaultInTheProcessingEndsWithOne()
{
    StoreIdentityAndConnect(m_service->Port());
    ApplySettings(Ini(), {"GENERAL/Connectiontype=2", "INTERNET/ACCESS=0"});
    // A file where the archive's instructions want a folder: one entry cannot be placed.
    QDir().mkpath(Base() + "msg/in");
    WriteAll(Base() + "msg/in/ADMIN", "in the way");
    const TRun first = Run({});
    QVERIFY2(first.code == ExitLocalError, qPrintable(QString("exit code %1\n").arg(first.code) + first.out + first.err));
    QVERIFY2(first.out.contains("Archief ZM0012345_0001.zzf is niet verwerkt en blijft staan voor de volgende keer: "), qPrintable(first.out));
    QVERIFY(!first.out.contains("Herstart")); // not taken for the server's fault
    QVERIFY(QFile::exists(Base() + "msg/in/ZM0012345_0001.zzf"));
    const QString firstId = SessionId();
    QVERIFY2(firstId.startsWith('S'), qPrintable(firstId)); // the user-info file still came in

    QFile::remove(Base() + "msg/in/ADMIN");
    const TRun second = Run({});
    QVERIFY2(second.code == ExitCompleted, qPrintable(QString("exit code %1\n").arg(second.code) + second.out + second.err));
    QVERIFY(SessionId() != firstId);
    // The message the first run placed is there once: no numbered twin of it.
    QStringList exchanged = FolderEntries(m_docs->dir.path() + "/DATAXCH/in");
    exchanged.sort();
    QCOMPARE(exchanged, QStringList({"BERICHT0001.TXT", "BERICHT0002.TXT"}));
    QStringList admin = FolderEntries(Base() + "msg/in/ADMIN");
    admin.sort();
    QCOMPARE(admin, QStringList({"REKENING.000", "REKENING.CSV"})); // one of each archive
    QCOMPARE(ScanFiles(Base() + "msg/in", "*.zzf"), QStringList());
}

void TestHeadless::unreadableUserInfoAtTheStartCallsNoServer()
{
    // A user-info file a run could not merge holds the next session ID: logging in with the
    // one stored would be refused, and would count as the service's fault.
    StoreIdentityAndConnect(m_service->Port());
    ApplySettings(Ini(), {"GENERAL/Connectiontype=2", "INTERNET/ACCESS=0"});
    QDir().mkpath(Base() + "msg/in");
    WriteAll(Base() + "msg/in/left.zif", "SESSIONS=9\r\nSESSIONP=SNEXT\r\n");
    WriteAll(Base() + "msg/out/a.edi", "UNH+1\r\n");
    QProcess p;
    QProcessEnvironment env = Environment(false);
    env.insert("LD_PRELOAD", ZFAULT_SHIM);
    env.insert("ASAN_OPTIONS", "detect_leaks=0:verify_asan_link_order=0");
    env.insert("ZFAULT_FUNC", "read");
    env.insert("ZFAULT_N", "1");
    env.insert("ZFAULT_TIMES", "1000");
    env.insert("ZFAULT_ERRNO", "EIO");
    env.insert("ZFAULT_PATH", Base() + "msg/in/left.zif");
    p.setProcessEnvironment(env);
    p.start(ZELMOR_CLIENT_EXE, {"--headless"});
    QVERIFY(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == ExitLocalError, qPrintable(out));
    QVERIFY2(out.contains("left.zif"), qPrintable(out));
    QVERIFY(QFile::exists(Base() + "msg/in/left.zif"));
    QCOMPARE(ReadAll(Base() + "msg/out/a.edi"), QByteArray("UNH+1\r\n"));
    QVERIFY(!QFile::exists(m_root->path() + "/received.log")); // no session reached the service

    // Readable again, it is merged before the login.
    const TRun second = Run({});
    QVERIFY2(second.code == ExitCompleted || second.code == ExitLoginRefused, qPrintable(second.out + second.err));
    QVERIFY(!QFile::exists(Base() + "msg/in/left.zif"));
}

void TestHeadless::failedArchiveAfterModemSessionEndsWithOne()
{
    StoreIdentityAndConnect(m_service->Port());
    ApplySettings(Ini(), {kModemType, "ZELMOR1/ACCESS=1", "ZELMOR1/COMNUMBER=COM5", "ZELMOR1/PHONENUMBER=0201234567"});
    StartModem("{}");
    QDir().mkpath(ServerHome());
    // An archive that declares fewer bytes than it holds, and a batch file that needs it.
    const QString entries = m_root->path() + "/entries.json";
    WriteAll(entries, R"([{"name": "data.txt", "text": "many bytes ", "repeat": 1000, "declare": 100}])");
    QProcess zip;
    zip.start("/usr/bin/python3", {ZELMOR_SOURCE_DIR "/tests/peers/make_zip.py", ServerHome() + "A0001.zzm", entries});
    QVERIFY(zip.waitForFinished(20000) && zip.exitCode() == 0);
    WriteAll(ServerHome() + "zelmor01.bat", "echo ran >> marks.txt\n");

    const TRun run = Run({});
    QVERIFY2(run.code == ExitLocalError, qPrintable(QString("exit code %1\n").arg(run.code) + run.out + run.err));
    QVERIFY2(run.out.contains("Alle bestanden zijn overgezet."), qPrintable(run.out)); // the exchange itself was done
    QVERIFY2(run.out.contains("Beschadigd archief A0001.zzm apart gezet als A0001.zzm.damaged: "), qPrintable(run.out));
    QVERIFY(run.out.contains("De batchbestanden worden niet uitgevoerd: niet elk archief is uitgepakt."));
    QVERIFY(QFile::exists(Base() + "msg/in/zelmor01.bat"));
    QTest::qWait(300);
    QVERIFY2(!QFile::exists(Base() + "msg/in/marks.txt"), "a batch file ran although an archive failed");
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
    QVERIFY(ReadUntil(p, out, killAt, 60000));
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

void TestHeadless::killedDuringASlowUploadLeavesNothingWhole()
{
    // The system closes a killed program's connections: the data connection must go with a
    // reset, or the service counts the part it got as the whole file.
    m_service = std::make_unique<TPeer>("../service/zelmor_service.py", QStringList{m_root->path(), "0", "1000000"});
    QVERIFY(m_service->Port() > 0);
    StoreIdentityAndConnect(m_service->Port());
    const QByteArray up = FileBytes(12 << 20, 'u');
    WriteAll(Base() + "msg/out/big-up.bin", up);
    QProcess p;
    p.setProcessEnvironment(Environment(false));
    p.start(ZELMOR_CLIENT_EXE, {"--headless"});
    const QString onServer = ServerHome() + "big-up.bin";
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(onServer).size() > 0 || p.state() == QProcess::NotRunning; }, 60000));
    p.kill();
    p.waitForFinished();
    // The service is done with it once it left the user's folder, kept or thrown away.
    QVERIFY(QTest::qWaitFor([&] { return !QFile::exists(onServer); }, 30000));
    QVERIFY2(!ReadAll(m_root->path() + "/received.log").contains("big-up.bin"), ReadAll(m_root->path() + "/received.log").constData());
    QVERIFY(!QFile::exists(Received() + "big-up.bin"));
    QCOMPARE(ReadAll(Base() + "msg/out/big-up.bin"), up);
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

void TestHeadless::unreadableSettingsEndTheRunUntouched()
{
    // A read of the settings that fails must not turn into defaults written over them: the
    // service's address and port would be gone and every later run refused.
    StoreIdentityAndConnect(m_service->Port());
    LeaveFilesToSend();
    const QByteArray settings = ReadAll(Ini());
    {
        TUnreadableFile unreadable(Ini(), m_docs->dir.path());
        QProcess p;
        QProcessEnvironment env = Environment(false);
        env.insert("HOME", m_docs->dir.path());
        p.setProcessEnvironment(env);
        p.setChildProcessModifier(&TUnreadableFile::AsReader);
        p.start(ZELMOR_CLIENT_EXE, {"--headless"});
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == ExitLocalError,
                 qPrintable(QString("exit code %1\n").arg(p.exitCode()) + err));
        QVERIFY2(err.contains("Unable to read " + Ini()), qPrintable(err));
        QCOMPARE(unreadable.Bytes(), settings);
    }
    CheckFilesToSendKept();
    QVERIFY(!QFile::exists(Received() + "X01.EDI"));
    // Readable again, the next run completes with the settings as they were.
    const TRun next = Run({});
    QVERIFY2(next.code == ExitCompleted, qPrintable(next.out + next.err));
    QCOMPARE(ReadAll(Received() + "X01.EDI"), QByteArray("UNH+1+INVOIC\r\n"));
}

void TestHeadless::lockThatNamesNobodyIsTakenOver()
{
    // A copy killed between creating its lock and writing its process ID into it leaves an
    // empty lock. While a live process holds it (one that is about to write its ID), the run
    // starts no session; once nobody holds it, it is taken over.
    StoreIdentityAndConnect(m_service->Port());
    LeaveFilesToSend();
    const QString lock = Base() + "zelmor-client.lock";
    QProcess holder;
    holder.start("/usr/bin/python3", {"-c", "import fcntl, sys, time\n"
                                            "f = open(sys.argv[1], 'w')\n"
                                            "fcntl.flock(f, fcntl.LOCK_EX)\n"
                                            "print('held', flush=True)\n"
                                            "time.sleep(120)\n",
                                      lock});
    QVERIFY(holder.waitForReadyRead(20000));
    const TRun refused = Run({});
    holder.kill();
    holder.waitForFinished();
    QVERIFY2(refused.code == ExitLocalError, qPrintable(refused.out + refused.err));
    QVERIFY2(refused.out.contains("Er loopt al een sessie in een ander programma"), qPrintable(refused.out));
    CheckFilesToSendKept();
    QCOMPARE(QFileInfo(lock).size(), 0);
    const TRun next = Run({});
    QVERIFY2(next.code == ExitCompleted, qPrintable(next.out + next.err));
    QCOMPARE(ReadAll(Received() + "X01.EDI"), QByteArray("UNH+1+INVOIC\r\n"));
    QVERIFY(!QFile::exists(lock));
}

void TestHeadless::firstRunOnANewAccount()
{
    // A scheduler's own user, as the systemd example sets up: no documents folder yet.
    QTemporaryDir home;
    QProcess p;
    QProcessEnvironment env = Environment(false);
    env.remove("ZELMOR_SHARED_DOCS");
    env.remove("XDG_CONFIG_HOME");
    env.insert("HOME", home.path());
    p.setProcessEnvironment(env);
    p.setChildProcessModifier([] { ::umask(027); });
    p.start(ZELMOR_CLIENT_EXE, {"--headless", "/COUNTRY=528", "/HERDNUMBER=12345", "/SERIAL=1"});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAllStandardError().constData());
    const QString data = home.path() + "/Documents/ZELMOR/";
    QCOMPARE(ReadAll(data + "KSCOMWKS.USR").left(10), QByteArray("ZM0012345\0", 10));
    QCOMPARE(TProfileFile(data + "zelmor-client.ini").ReadString("GENERAL", "ZELMORID", ""), QString("ZM0012345"));
    for (const QString &dir : {home.path() + "/Documents", data, data + "msg/out"}) {
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(dir).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0750));
    }
}

QTEST_GUILESS_MAIN(TestHeadless)
#include "tst_headless.moc"
