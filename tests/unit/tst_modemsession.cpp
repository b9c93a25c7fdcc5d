// The modem session end to end: the client on one end of a pseudo-terminal pair, the service
// simulator (an AT modem and the service's line protocol, files through lrzsz) on the other.
#include "IoFaults.h"
#include "TestDirs.h"

#include "config/uComSettings.h"
#include "config/uIdentity.h"
#include "modem/uZelmorModem.h"
#include "platform/Messages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <functional>
#include <memory>

using namespace zelmor;

namespace {

// The simulator on the far end of LINK, stopped with the test however it ends.
class TModemService {
public:
    TModemService(const QString &root, const QString &link, const QByteArray &script)
        : m_log(root + "/service.log")
    {
        WriteAll(root + "/script.json", script.isEmpty() ? QByteArray("{}") : script);
        m_process.setProgram("/usr/bin/python3");
        m_process.setArguments({QStringLiteral(ZELMOR_SOURCE_DIR "/tests/service/zelmor_modem.py"), root, link,
                                root + "/script.json"});
        m_process.setStandardErrorFile(m_log);
        m_process.start();
        m_process.waitForStarted(10000);
        QByteArray line;
        while (!line.contains('\n') && m_process.waitForReadyRead(20000))
            line += m_process.readAllStandardOutput();
        m_ready = line.startsWith("READY ");
    }
    ~TModemService()
    {
        // Asked first, so that it takes its line (socat) down with it.
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool Ready() const { return m_ready; }
    QString Log() const { return QString::fromLatin1(ReadAll(m_log)); }

private:
    QProcess m_process;
    QString m_log;
    bool m_ready = false;
};

// What one session reported.
struct TRun {
    QStringList status;
    QStringList progress;
    int ends = 0;
    int CountOf(const QString &line) const { return int(status.count(line)); }
};

const QString kUser = QStringLiteral("ZM0012345");
const QString kDone = QStringLiteral("Alle bestanden zijn overgezet.");
const QString kCarrierLost = QStringLiteral("De verbinding werd afgebroken.");
const QString kNoResponse = QStringLiteral("Zelmor Server geeft geen respons.");
const QString kModemSilent = QStringLiteral("Modem antwoord niet.");

// Transfers to lrzsz's rx need a scale at which our Xmodem waits stay above rx's own quiet
// second after an EOT; steps without an upload may run faster.
constexpr double kUploadScale = 0.15;
constexpr double kFastScale = 0.02;

// Makes path a file that cannot be opened for reading, even for root (a link to a
// write-only kernel setting then); false when this machine offers no such file.
bool MakeUnreadable(const QString &path)
{
    QFile::setPermissions(path, QFileDevice::Permissions());
    if (QFile f(path); !f.open(QIODevice::ReadOnly))
        return true;
    QFile::remove(path);
    QFile::link(QStringLiteral("/proc/sys/vm/compact_memory"), path);
    QFile f(path);
    return QFileInfo(path).isFile() && !f.open(QIODevice::ReadOnly);
}


// A file made immutable (chattr +i): even root cannot delete it. Mutable again when the test
// ends, however it ends.
struct TImmutable {
    QString path;
    bool ok = false;
    explicit TImmutable(const QString &p) : path(p) { ok = Set(true); }
    ~TImmutable() { Set(false); }
    bool Set(bool on) const { return QProcess::execute("chattr", {on ? "+i" : "-i", path}) == 0; }
};

// The real program, unattended, with its window on the offscreen platform.
void StartProgram(QProcess &client)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZELMOR_TIME_SCALE", QString::number(kUploadScale));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    client.setProcessEnvironment(env);
    client.start(ZELMOR_CLIENT_EXE, {});
}

} // namespace

class TestModemSession : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void lineModeChoice_data();
    void lineModeChoice();
    void incomingName_data();
    void incomingName();
    void completeSessionAndNextLogin();
    void failures_data();
    void failures();
    void unreadableFileWaits_data();
    void unreadableFileWaits();
    void refusedPostFileEntryWaitsForTheNextSession();
    void fileChangedWhileSentStays();
    void fileOfTheSameNameKeepsItsPlace();
    void otherLineModes_data();
    void otherLineModes();
    void stopWhileDialling();
    void stopDuringTransfer_data();
    void stopDuringTransfer();
    void unattendedClientRunsWholeSession();
    void killedInADownloadThenRunAgain();
    void downloadWhoseEndWasNotHeard_data();
    void loginNumberNotStoredIsKeptForTheNextRun();
    void unreadableKeptLoginNumber();
    void undeletableFileIsSentOncePerVersion();
    void downloadWhoseEndWasNotHeard();

private:
    // The INI file with the modem settings and [PORTS] for the simulator's line.
    void Configure(const QString &zelmor1, const QString &more);
    QString Dir(const QString &sub) const { return m_docs->Base() + sub; }
    QString Received(const QString &name = QString()) const { return m_service.path() + "/received/" + kUser + "/" + name; }
    QString Waiting(const QString &name = QString()) const { return m_service.path() + "/users/" + kUser + "/" + name; }
    std::unique_ptr<TModemService> StartService(const QByteArray &script);
    // Runs one session to its end; onStatus sees each status line as it comes.
    TRun Run(const std::function<void(TModemAccess &, TRun &, const QString &)> &onStatus = {}, int timeoutMs = 90000);

    std::unique_ptr<TSharedDocs> m_docs;
    QTemporaryDir m_service;
    QString m_link;
    QString m_zelmor1 = QStringLiteral("ACCESS=1\nCOMNUMBER=COM5\n"), m_more;
};

void TestModemSession::initTestCase()
{
    for (const char *tool : {"socat", "rx", "sx"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP("socat and lrzsz are needed");
}

void TestModemSession::init()
{
    m_docs = std::make_unique<TSharedDocs>();
    for (const char *d : {"", "log", "msg", "msg/in", "msg/out", "zelpost"})
        QDir().mkpath(Dir(d));
    QDir(m_service.path()).removeRecursively();
    QDir().mkpath(Waiting());
    m_zelmor1 = QStringLiteral("ACCESS=1\nCOMNUMBER=COM5\n");
    m_more.clear();
    SetTimeScale(kUploadScale);
}

void TestModemSession::cleanup() { SetTimeScale(1); }

void TestModemSession::Configure(const QString &zelmor1, const QString &more)
{
    WriteAll(IniFileName(), QStringLiteral("[GENERAL]\nConnectiontype=0\n[ZELMOR1]\nPHONENUMBER=0201234567\n%1"
                                           "[PORTS]\nCOM5=%2\nCOM8=%2\n%3")
                                .arg(zelmor1, m_link, more)
                                .toUtf8());
    if (!QFile::exists(IdentityFileName()))
        WriteIdentityFile(kUser, 7);
}

std::unique_ptr<TModemService> TestModemSession::StartService(const QByteArray &script)
{
    // A line of its own: the last test's line may still be on its way out.
    static int lines = 0;
    m_link = m_service.path() + QStringLiteral("/line%1").arg(++lines);
    Configure(m_zelmor1, m_more);
    auto service = std::make_unique<TModemService>(m_service.path(), m_link, script);
    if (!service->Ready())
        qFatal("the modem simulator did not start");
    return service;
}

TRun TestModemSession::Run(const std::function<void(TModemAccess &, TRun &, const QString &)> &onStatus, int timeoutMs)
{
    TRun run;
    auto *s = new TModemAccess;
    s->OnStatusLine = [&](QObject *, const QString &t) {
        run.status << t;
        if (onStatus)
            onStatus(*s, run, t);
    };
    s->OnProgress = [&](QObject *, const QString &t) {
        run.progress << t;
        if (onStatus)
            onStatus(*s, run, QStringLiteral("progress ") + t);
    };
    s->OnSessionEnd = [&](QObject *sender) {
        QCOMPARE(sender, s);
        ++run.ends;
    };
    s->Start();
    if (!QTest::qWaitFor([&] { return run.ends > 0; }, timeoutMs))
        qWarning("session did not end: %s", qPrintable(run.status.join(" | ")));
    QTest::qWait(100); // a second end or a late step would show now
    delete s;
    return run;
}

void TestModemSession::lineModeChoice_data()
{
    QTest::addColumn<QString>("modem");
    QTest::addColumn<int>("access");
    QTest::addColumn<int>("mode");
    QTest::newRow("telephony modem") << "USR Sportster" << 0 << 0;
    QTest::newRow("ISDN adapter") << "ISDN Modem (X75)" << 0 << 1;
    QTest::newRow("ISDN name, other case: telephony") << "isdn modem (x75)" << 0 << 0;
    QTest::newRow("own commands win over the ISDN name") << "ISDN Modem (X75)" << 1 << 2;
    QTest::newRow("own commands") << "" << 1 << 2;
}

void TestModemSession::lineModeChoice()
{
    QFETCH(QString, modem);
    QFETCH(int, access);
    QFETCH(int, mode);
    TComSettings s;
    s.Zelmor1Modem = modem;
    s.Zelmor1Access = TZelmor1Access(access);
    QCOMPARE(int(TModemAccess::ChooseLineMode(s)), mode);
}

void TestModemSession::incomingName_data()
{
    QTest::addColumn<QString>("announced");
    QTest::addColumn<QString>("placed");
    QTest::newRow("plain") << "A0001.zzm" << "A0001.zzm";
    QTest::newRow("parent folders") << "../../evil.zzm" << "evil.zzm";
    QTest::newRow("Windows path") << "C:\\TEMP\\x.zzm" << "x.zzm";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("dot") << "." << "";
    QTest::newRow("dot dot") << ".." << "";
    QTest::newRow("folder only") << "in/" << "";
    QTest::newRow("hidden name is not hidden here") << ".zif" << "_.zif";
    QTest::newRow("control characters") << "A\n0\t1\x7f.zzm" << "A_0_1_.zzm";
    QTest::newRow("300 characters: cut, extension kept") << QString(296, 'n') + ".zzm" << QString(196, 'n') + ".zzm";
}

void TestModemSession::incomingName()
{
    QFETCH(QString, announced);
    QFETCH(QString, placed);
    QCOMPARE(IncomingName(announced), placed);
}

void TestModemSession::completeSessionAndNextLogin()
{
    WriteAll(Dir("msg/out/order0001.edi"), "UNH+1+ORDERS\r\n");
    WriteAll(Dir("msg/out/order0002.edi"), QByteArray(300, 'o'));
    QTemporaryDir ediDir;
    const QString edi = ediDir.path();
    WriteAll(edi + "/X01.EDI", "UNH+1+INVOIC\r\n");
    WriteAll(edi + "/X02.EDI", "UNH+2+INVOIC\r\n");
    // One post file names a missing file besides one that is there; the other is whole.
    WriteAll(Dir("zelpost/edi0001.out"), ("FILE:" + edi + "/X01.EDI //LHA\r\nFILE:" + edi + "/GONE.EDI\r\n").toUtf8());
    WriteAll(Dir("zelpost/edi0002.out"), ("FILE:" + edi + "/X02.EDI\r\n").toUtf8());
    WriteAll(Dir("zelpost/a0001.act"), "ACT1\r\n");
    WriteAll(Dir("zelpost/a0002.act"), "ACT2\r\n");
    const QByteArray first(1000, 'z'), second = "@echo off\r\n";
    WriteAll(Waiting("A0001.zzm"), first);
    WriteAll(Waiting("zelmor01.bat"), second);
    WriteAll(Dir("msg/in/zelmor01.bat"), "old"); // not yet picked up: it keeps its place
    auto service = StartService(R"({"login_number": 42})");

    const TRun run = Run();
    QCOMPARE(run.ends, 1);
    QVERIFY2(run.status.contains(kDone), qPrintable(run.status.join('\n')));
    QVERIFY(run.status.contains("Ingelogd op de Zelmor Server : SVRCON:ZM0012345:SVR001:0042"));

    // Up: message files deleted once sent, named files kept, the incomplete post file kept.
    QVERIFY(FolderEntries(Dir("msg/out")).isEmpty());
    QVERIFY(ReadAll(Received("order0001.edi")).startsWith("UNH+1+ORDERS\r\n"));
    QVERIFY(ReadAll(Received("order0002.edi")).startsWith(QByteArray(300, 'o')));
    QVERIFY(ReadAll(Received("X01.EDI")).startsWith("UNH+1+INVOIC"));
    QVERIFY(ReadAll(Received("X02.EDI")).startsWith("UNH+2+INVOIC"));
    QVERIFY(QFile::exists(edi + "/X01.EDI") && QFile::exists(edi + "/X02.EDI"));
    QVERIFY(QFile::exists(Dir("zelpost/edi0001.out")));
    QVERIFY(!QFile::exists(Dir("zelpost/edi0002.out")));
    QVERIFY(run.status.contains("Post File " + Dir("zelpost/edi0001.out") + " Completed."));
    QVERIFY(run.status.contains("Post File " + Dir("zelpost/edi0002.out") + " Completed."));
    // One activity file per session, then the processing notice.
    QVERIFY(ReadAll(Received("act/a0001.act")).startsWith("ACT1"));
    QVERIFY(!QFile::exists(Received("act/a0002.act")));
    QVERIFY(!QFile::exists(Dir("zelpost/a0001.act")));
    QVERIFY(QFile::exists(Dir("zelpost/a0002.act")));
    QVERIFY(run.status.contains("Gegevens zijn verwerkt"));

    // Down: both files whole (Xmodem pads the last block with SUB), nothing half left.
    const QByteArray got1 = ReadAll(Dir("msg/in/A0001.zzm")), got2 = ReadAll(Dir("msg/in/zelmor01_0.bat"));
    QCOMPARE(got1.left(first.size()), first);
    QCOMPARE(got1.mid(first.size()), QByteArray(got1.size() - first.size(), '\x1a'));
    QCOMPARE(got2.left(second.size()), second);
    QCOMPARE(ReadAll(Dir("msg/in/zelmor01.bat")), QByteArray("old"));
    QCOMPARE(FolderEntries(Dir("msg/in")), QStringList({"A0001.zzm", "zelmor01.bat", "zelmor01_0.bat"}));
    QVERIFY(!run.progress.isEmpty());

    // The new login number is stored and is the one of the next login.
    QString id;
    int login = 0;
    ReadIdentityFile(id, login);
    QCOMPARE(id, kUser);
    QCOMPARE(login, 42);
    const TRun next = Run();
    QCOMPARE(next.ends, 1);
    QVERIFY(service->Log().contains("line < WKSCNN:ZM0012345:SVR001:42\n"));
    QVERIFY(service->Log().contains("line < WKSCNN:ZM0012345:SVR001:7\n"));
    // The second activity file goes in the next session.
    QVERIFY(ReadAll(Received("act/a0002.act")).startsWith("ACT2"));
    // The post file kept for its missing name does not send its other name again.
    QCOMPARE(ReadAll(m_service.path() + "/received.log").count("\tX01.EDI\t"), 1);
    QVERIFY(QFile::exists(Dir("zelpost/edi0001.out")));
}

void TestModemSession::failures_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("files");    // local files made first: out, act, in (a file to fetch)
    QTest::addColumn<QString>("expected"); // a status line that must come
    QTest::addColumn<QString>("absent");   // a status line that must not
    QTest::addColumn<QString>("serviceSaw");
    QTest::addColumn<QStringList>("inFolder"); // what msg/in holds afterwards
    QTest::addColumn<QString>("kept");         // a local file still there afterwards

    const QStringList none;
    // Link control.
    QTest::newRow("modem silent at init") << QByteArray(R"({"init": null})") << kFastScale << "" << kModemSilent << "Poging 1." << "modem < ATZE0" << none << "";
    QTest::newRow("any init reply will do") << QByteArray(R"({"init": "ERROR"})") << kFastScale << "" << kDone << kModemSilent << "modem < ATDT0201234567" << none << "";
    QTest::newRow("time-out on the first dial") << QByteArray(R"({"dial": [null]})") << kFastScale << "" << kModemSilent << "Poging 2." << "modem < ATDT0201234567" << none << "";
    QTest::newRow("three attempts, then close") << QByteArray(R"({"dial": ["BUSY", "NO CARRIER", "BUSY"]})") << kFastScale << "out" << "Poging 3." << "Poging 4." << "modem < ATDT0201234567" << none << "msg/out/order0001.edi";
    QTest::newRow("connect in lower case on the third") << QByteArray(R"({"dial": ["BUSY", "NO CARRIER", "connect 9600"]})") << kFastScale << "" << kDone << "" << "greeted" << none << "";
    // A modem as it leaves the factory echoes the init line (its E0 acts after it); the rest
    // of the init answer is no part of the dial's.
    QTest::newRow("factory echo on") << QByteArray(R"({"factory_echo": true})") << kFastScale << "" << kDone << "Poging 2." << "greeted" << none << "";
    QTest::newRow("informational lines before the result") << QByteArray(R"({"info": ["CARRIER 33600", "PROTOCOL: LAPM", "COMPRESSION: V42BIS"], "dial": ["CONNECT 33600/ARQ"]})")
                                                           << kFastScale << "" << "Bel resultaat : CONNECT 33600/ARQ" << "Poging 2." << "greeted" << none << "";
    QTest::newRow("informational lines before busy") << QByteArray(R"({"info": ["CARRIER 33600"], "dial": ["BUSY", "BUSY", "NO CARRIER"]})")
                                                     << kFastScale << "" << "Bel resultaat : NO CARRIER" << "Bel resultaat : CARRIER 33600" << "modem < ATDT0201234567" << none << "";
    // Greeting and login.
    QTest::newRow("a second greeting before the login") << QByteArray(R"({"greeting": "SS"})") << kFastScale << "" << kDone << "" << "greeted" << none << "";
    QTest::newRow("lower-case greeting") << QByteArray(R"({"greeting": "s"})") << kFastScale << "" << kDone << "" << "greeted" << none << "";
    QTest::newRow("greeting after three") << QByteArray(R"({"greet_after": 3})") << kFastScale << "" << kDone << "" << "greeting 4\n" << none << "";
    QTest::newRow("no greeting: 101 S") << QByteArray(R"({"greeting": null})") << 0.005 << "" << "Server antwoord niet" << "" << "greeting 101\n" << none << "";
    QTest::newRow("login refused") << QByteArray(R"({"login": "reject"})") << kFastScale << "out" << "De inloggegevens zijn onjuist. De verbinding wordt verbroken." << "" << "login of" << none << "msg/out/order0001.edi";
    QTest::newRow("refused and connected") << QByteArray(R"({"login": "SVRCON:ZM0012345:SVR001:0042 SVRREJ"})") << kFastScale << "" << "De inloggegevens zijn onjuist. De verbinding wordt verbroken." << "" << "login of" << none << "";
    QTest::newRow("login not connected") << QByteArray(R"({"login": "noconnect"})") << kFastScale << "" << "Geen goede verbinding met de server. De verbinding wordt verbroken." << "" << "login of" << none << "";
    QTest::newRow("login data misplaced") << QByteArray(R"({"login": "misplaced"})") << kFastScale << "" << "De inloggegevens zijn verkeerd ontvangen. De verbinding wordt verbroken." << "" << "login of" << none << "";
    QTest::newRow("login unanswered") << QByteArray(R"({"login": "silent"})") << kFastScale << "" << kNoResponse << "" << "login of" << none << "";
    QTest::newRow("garbage before the login answer") << QByteArray(R"({"noise": "\u0000\u00ff#~"})") << kFastScale << "" << "De inloggegevens zijn verkeerd ontvangen. De verbinding wordt verbroken." << "" << "login of" << none << "";
    QTest::newRow("8 KB of garbage before the login answer") << (R"({"noise": ")" + QByteArray(8192, '#') + R"("})") << kFastScale << "" << "De inloggegevens zijn verkeerd ontvangen. De verbinding wordt verbroken." << kDone << "login of" << none << "";
    QTest::newRow("answers a byte at a time") << QByteArray(R"({"drip": true})") << kUploadScale << "in" << kDone << "" << "sx A0001.zzm ok" << QStringList{"A0001.zzm"} << "";
    QTest::newRow("a noise line before the login answer") << QByteArray(R"({"noise": "+++\r\n"})") << kFastScale << "" << "Geen goede verbinding met de server. De verbinding wordt verbroken." << "" << "login of" << none << "";
    // Files.
    QTest::newRow("offer unanswered") << QByteArray(R"({"offer_answer": null})") << kFastScale << "out" << kNoResponse << "" << "WKSSFL:order0001.edi" << none << "msg/out/order0001.edi";
    QTest::newRow("an answer that refuses still starts the upload") << QByteArray(R"({"offer_answer": "SVRREJ"})") << kUploadScale << "out" << kDone << "" << "rx order0001.edi ok" << none << "";
    QTest::newRow("no processing notice") << QByteArray(R"({"processing": null})") << kUploadScale << "act" << kNoResponse << "Gegevens zijn verwerkt" << "rx a0001.act ok" << none << "";
    QTest::newRow("request unanswered") << QByteArray(R"({"end": null})") << kFastScale << "" << kNoResponse << kDone << "WKSRFL:ZM0012345" << none << "";
    QTest::newRow("end among other text") << QByteArray(R"({"end": "NO MORE *END* FILES"})") << kFastScale << "" << kDone << "" << "WKSRFL:ZM0012345" << none << "";
    QTest::newRow("announcement without a colon") << QByteArray(R"({"announce": "bare"})") << kFastScale << "in" << kDone << "" << "sx A0001.zzm ok" << QStringList{"A0001.zzm"} << "";
    QTest::newRow("announced with parent folders") << QByteArray(R"({"names": ["../../evil.zzm"]})") << kFastScale << "in" << kDone << "" << "sx A0001.zzm ok" << QStringList{"evil.zzm"} << "";
    QTest::newRow("announced with a Windows path") << QByteArray(R"({"names": ["C:\\TEMP\\x.zzm"]})") << kFastScale << "in" << kDone << "" << "sx A0001.zzm ok" << QStringList{"x.zzm"} << "";
    QTest::newRow("announced empty") << QByteArray(R"({"names": [""]})") << kFastScale << "in" << "Ongeldige bestandsnaam ontvangen; de verbinding wordt verbroken: " << kDone << "line < WKSRFL:ZM0012345" << none << "";
    QTest::newRow("announced dot dot") << QByteArray(R"({"names": [".."]})") << kFastScale << "in" << "Ongeldige bestandsnaam ontvangen; de verbinding wordt verbroken: .." << kDone << "line < WKSRFL:ZM0012345" << none << "";
    // The far end hangs up.
    QTest::newRow("hang-up at init") << QByteArray(R"({"hangup": "init"})") << kFastScale << "out" << kModemSilent << "Poging 1." << "hanging up at init" << none << "msg/out/order0001.edi";
    QTest::newRow("hang-up while dialling") << QByteArray(R"({"hangup": "dial"})") << kFastScale << "out" << kModemSilent << "Poging 2." << "hanging up at dial" << none << "msg/out/order0001.edi";
    QTest::newRow("hang-up in the greeting") << QByteArray(R"({"hangup": "greeting"})") << kFastScale << "out" << kCarrierLost << "" << "hanging up at greeting" << none << "msg/out/order0001.edi";
    QTest::newRow("hang-up at login") << QByteArray(R"({"hangup": "login"})") << kFastScale << "out" << kCarrierLost << "" << "hanging up at login" << none << "msg/out/order0001.edi";
    QTest::newRow("hang-up at an offer") << QByteArray(R"({"hangup": "offer"})") << kFastScale << "out" << kCarrierLost << "" << "hanging up at offer" << none << "msg/out/order0001.edi";
    QTest::newRow("hang-up in an upload") << QByteArray(R"({"hangup": "upload"})") << kFastScale << "out" << kCarrierLost << "" << "hanging up at upload" << none << "msg/out/order0001.edi";
    QTest::newRow("hang-up in the activity upload") << QByteArray(R"({"hangup": "activity"})") << kFastScale << "act" << kCarrierLost << "" << "hanging up at activity" << none << "zelpost/a0001.act";
    QTest::newRow("hang-up while processing") << QByteArray(R"({"hangup": "processing"})") << kUploadScale << "act" << kCarrierLost << "" << "hanging up at processing" << none << "";
    QTest::newRow("hang-up at a request") << QByteArray(R"({"hangup": "request"})") << kFastScale << "" << kCarrierLost << "" << "hanging up at request" << none << "";
    QTest::newRow("hang-up in a download") << QByteArray(R"({"hangup": "download"})") << kFastScale << "in" << kCarrierLost << "" << "hanging up at download" << none << "";
    QTest::newRow("hang-up in the middle of a block") << QByteArray(R"({"hangup": "block"})") << kFastScale << "in" << kCarrierLost << "" << "hanging up at block" << none << "";
    // The disk fills while a file comes in: nothing half of it is left, it stays on the server.
    QTest::newRow("disk full in a download") << QByteArray("{}") << kFastScale << "big in, disk full" << "Bestandsoverdracht van A0001.zzm mislukt: File too large" << kDone << "sx A0001.zzm failed" << none << "";
}

void TestModemSession::failures()
{
    QFETCH(QByteArray, script);
    QFETCH(double, scale);
    QFETCH(QString, files);
    QFETCH(QString, expected);
    QFETCH(QString, absent);
    QFETCH(QString, serviceSaw);
    QFETCH(QStringList, inFolder);
    QFETCH(QString, kept);
    SetTimeScale(scale);
    if (files == "out")
        WriteAll(Dir("msg/out/order0001.edi"), "UNH+1+ORDERS\r\n");
    if (files == "act")
        WriteAll(Dir("zelpost/a0001.act"), "ACT1\r\n");
    if (files == "in")
        WriteAll(Waiting("A0001.zzm"), QByteArray(700, 'z'));
    const QByteArray big(128 * 1024, 'z');
    if (files == "big in, disk full")
        WriteAll(Waiting("A0001.zzm"), big);
    auto service = StartService(script);

    // No file of this process grows past 16 KB meanwhile (the logs stay below it).
    std::unique_ptr<TDiskFull> full = files.endsWith("disk full") ? std::make_unique<TDiskFull>(16 * 1024) : nullptr;
    const TRun run = Run([](TModemAccess &, TRun &, const QString &line) {
        // The upload is done: the 350 s wait for the notice need not take long.
        if (line == "De gegevens worden verwerkt op de Zelmor Server.")
            SetTimeScale(0.002);
    });
    full.reset();
    if (files == "big in, disk full")
        QCOMPARE(ReadAll(Waiting("A0001.zzm")), big);
    const QString said = run.status.join('\n');
    QCOMPARE(run.ends, 1);
    QVERIFY2(run.status.contains(expected), qPrintable(said));
    if (!absent.isEmpty())
        QVERIFY2(!run.status.contains(absent), qPrintable(said));
    QVERIFY2(service->Log().contains(serviceSaw), qPrintable(service->Log()));
    // A loss of the line is told once, however many parts notice it.
    QVERIFY(run.CountOf(kCarrierLost) <= 1);
    // An unsent file stays for the next session; nothing half-fetched is left.
    if (!kept.isEmpty())
        QVERIFY(QFile::exists(Dir(kept)));
    QCOMPARE(FolderEntries(Dir("msg/in")), inFolder);
}

void TestModemSession::refusedPostFileEntryWaitsForTheNextSession()
{
    // The far end cancels every upload of one named file: offered a few times, then left for a
    // later session, and the session goes on to the next file and the downloads.
    SetTimeScale(kUploadScale);
    QTemporaryDir ediDir;
    const QString edi = ediDir.path();
    WriteAll(edi + "/X01.EDI", "UNH+1+INVOIC\r\n");
    WriteAll(edi + "/X02.EDI", "UNH+2+INVOIC\r\n");
    WriteAll(Dir("zelpost/edi0001.out"), ("FILE:" + edi + "/X01.EDI\r\nFILE:" + edi + "/X02.EDI\r\n").toUtf8());
    WriteAll(Waiting("A0001.zzm"), QByteArray(200, 'z'));
    auto service = StartService(R"({"refuse": ["X01.EDI"]})");
    const TRun run = Run({}, 60000);
    const QString said = run.status.join('\n');
    QCOMPARE(run.ends, 1);
    QVERIFY2(run.status.contains(kDone), qPrintable(said));
    QVERIFY2(run.status.contains("Bestand " + edi + "/X01.EDI is na 3 pogingen niet verzonden; het blijft staan voor een volgende sessie."),
             qPrintable(said));
    QCOMPARE(service->Log().count("refused X01.EDI"), 3);
    QVERIFY(ReadAll(Received("X02.EDI")).startsWith("UNH+2+INVOIC"));
    QVERIFY(QFile::exists(edi + "/X01.EDI"));
    QVERIFY(QFile::exists(Dir("zelpost/edi0001.out")));
    QCOMPARE(FolderEntries(Dir("msg/in")), QStringList{"A0001.zzm"});
}

void TestModemSession::fileChangedWhileSentStays()
{
    // Another program still writes the file while it goes up: it is not deleted, and the
    // whole goes in the next session.
    SetTimeScale(kUploadScale);
    const QByteArray body(20000, 'e');
    WriteAll(Dir("msg/out/grow.edi"), body);
    auto service = StartService("{}");
    bool appended = false;
    const TRun run = Run([&](TModemAccess &, TRun &, const QString &line) {
        if (appended || !line.startsWith("progress "))
            return;
        appended = true;
        QFile f(Dir("msg/out/grow.edi"));
        QVERIFY(f.open(QIODevice::Append));
        f.write("more");
    });
    QVERIFY(appended);
    QCOMPARE(run.ends, 1);
    QVERIFY2(run.status.contains("Bestand grow.edi is tijdens het verzenden gewijzigd; het blijft staan en wordt later opnieuw verzonden."),
             qPrintable(run.status.join('\n')));
    QCOMPARE(ReadAll(Dir("msg/out/grow.edi")), body + "more");
    const TRun next = Run();
    QCOMPARE(next.ends, 1);
    QVERIFY(!QFile::exists(Dir("msg/out/grow.edi")));
    QVERIFY(ReadAll(Received("grow.edi")).startsWith(body + "more"));
}

void TestModemSession::fileOfTheSameNameKeepsItsPlace()
{
    // A file still waiting in "msg/in" for the program that picks it up, and two files the
    // service announces under one name: none replaces another.
    SetTimeScale(kFastScale);
    WriteAll(Dir("msg/in/OLD.TXT"), "not picked up yet");
    WriteAll(Waiting("A1.TXT"), "first file");
    WriteAll(Waiting("A2.TXT"), "second file");
    WriteAll(Waiting("A3.TXT"), "third file");
    auto service = StartService(R"({"names": ["OLD.TXT", "SAME.TXT", "SAME.TXT"]})");
    const TRun run = Run();
    QCOMPARE(run.ends, 1);
    QVERIFY2(run.status.contains(kDone), qPrintable(run.status.join('\n')));
    QCOMPARE(FolderEntries(Dir("msg/in")), (QStringList{"OLD.TXT", "OLD_0.TXT", "SAME.TXT", "SAME_0.TXT"}));
    QCOMPARE(ReadAll(Dir("msg/in/OLD.TXT")), QByteArray("not picked up yet"));
    QVERIFY(ReadAll(Dir("msg/in/OLD_0.TXT")).startsWith("first file"));
    QVERIFY(ReadAll(Dir("msg/in/SAME.TXT")).startsWith("second file"));
    QVERIFY(ReadAll(Dir("msg/in/SAME_0.TXT")).startsWith("third file"));
}

void TestModemSession::unreadableFileWaits_data()
{
    QTest::addColumn<QString>("unreadable"); // made first, then made unreadable
    QTest::addColumn<QString>("readable");   // sent in the same session
    QTest::addColumn<QString>("said");       // the status line begins so
    QTest::addColumn<QString>("kept");       // still there for a later session
    QTest::newRow("message file") << "msg/out/order0001.edi" << "msg/out/order0002.edi"
                                  << "Bestand order0001.edi kan niet worden gelezen en wordt niet verzonden: " << "";
    QTest::newRow("post-file entry") << "edi/X01.EDI" << "edi/X02.EDI"
                                     << "Bestand %1/X01.EDI uit postbestand %2 bestaat niet of kan niet worden gelezen" << "zelpost/edi0001.out";
    // Readable, but its name would put a line of its own on the wire to the service.
    QTest::newRow("name with a line break") << "msg/out/order\r\nWKSEND.edi" << "msg/out/order0002.edi"
                                            << "Bestand order??WKSEND.edi kan niet worden gelezen en wordt niet verzonden: " << "";
    QTest::newRow("activity file") << "zelpost/a0001.act" << "zelpost/a0002.act"
                                   << "Bestand a0001.act kan niet worden gelezen en wordt niet verzonden: " << "";
}

void TestModemSession::unreadableFileWaits()
{
    // A file locked or not ours to read must not stop this session and every later one: it
    // is told, the others still go, and it stays where it is.
    QFETCH(QString, unreadable);
    QFETCH(QString, readable);
    QFETCH(QString, said);
    QFETCH(QString, kept);
    QDir().mkpath(Dir("edi"));
    WriteAll(Dir(unreadable), "UNREADABLE\r\n");
    WriteAll(Dir(readable), "READABLE\r\n");
    if (unreadable.startsWith("edi/"))
        WriteAll(Dir("zelpost/edi0001.out"), ("FILE:" + Dir(unreadable) + "\r\nFILE:" + Dir(readable) + "\r\n").toUtf8());
    if (!unreadable.contains('\n') && !MakeUnreadable(Dir(unreadable)))
        QSKIP("no file here that cannot be read");
    WriteAll(Waiting("A0001.zzm"), QByteArray(200, 'z'));
    auto service = StartService("{}");

    const TRun run = Run([](TModemAccess &, TRun &, const QString &line) {
        if (line == "De gegevens worden verwerkt op de Zelmor Server.")
            SetTimeScale(0.002);
    });
    const QString all = run.status.join('\n');
    QCOMPARE(run.ends, 1);
    QVERIFY2(run.status.contains(kDone), qPrintable(all));
    const QString begins = said.contains("%1") ? said.arg(Dir("edi"), Dir("zelpost/edi0001.out")) : said;
    QVERIFY2(std::any_of(run.status.begin(), run.status.end(), [&](const QString &l) { return l.startsWith(begins); }), qPrintable(all));
    const QString name = QFileInfo(readable).fileName(), skipped = QFileInfo(unreadable).fileName();
    QVERIFY(ReadAll(Received(readable.endsWith(".act") ? "act/" + name : name)).startsWith("READABLE"));
    QVERIFY(!QFile::exists(Received(skipped)) && !QFile::exists(Received("act/" + skipped)));
    QVERIFY(QFileInfo(Dir(unreadable)).isFile());
    if (!kept.isEmpty())
        QVERIFY(QFile::exists(Dir(kept)));
    // The downloads still come.
    QCOMPARE(FolderEntries(Dir("msg/in")), QStringList{"A0001.zzm"});
}

void TestModemSession::otherLineModes_data()
{
    QTest::addColumn<QString>("zelmor1");
    QTest::addColumn<QString>("more");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("serviceSaw");
    QTest::newRow("telephony modem") << "ACCESS=0\nMODEM=Sim Modem\n" << "[MODEMS]\nSim Modem=COM5;ATZ\n"
                                     << QByteArray("{}") << "Tapi Closed" << "modem < ATZ\n";
    QTest::newRow("ISDN adapter") << "ACCESS=0\nMODEM=ISDN Modem (X75)\n" << "" << QByteArray(R"({"echo": true})")
                                  << "Configureer modem : OK" << "modem < ATB10\n";
}

void TestModemSession::otherLineModes()
{
    QFETCH(QString, zelmor1);
    QFETCH(QString, more);
    QFETCH(QByteArray, script);
    QFETCH(QString, expected);
    QFETCH(QString, serviceSaw);
    m_zelmor1 = zelmor1;
    m_more = more;
    WriteAll(Dir("msg/out/order0001.edi"), "UNH+1+ORDERS\r\n");
    SetTimeScale(kUploadScale);
    auto service = StartService(script);
    const TRun run = Run();
    QCOMPARE(run.ends, 1);
    QVERIFY2(run.status.contains(kDone), qPrintable(run.status.join('\n')));
    QVERIFY2(run.status.contains(expected), qPrintable(run.status.join('\n')));
    QVERIFY(service->Log().contains(serviceSaw));
    QVERIFY(ReadAll(Received("order0001.edi")).startsWith("UNH+1+ORDERS"));
}

void TestModemSession::stopWhileDialling()
{
    SetTimeScale(kUploadScale);
    auto service = StartService(R"({"dial": [null]})");
    const TRun run = Run([](TModemAccess &s, TRun &, const QString &line) {
        if (line == "Poging 1.")
            s.Stop();
    });
    QCOMPARE(run.ends, 1);
    // Closed at once: neither the dial's time-out nor a second attempt.
    QVERIFY2(!run.status.contains(kModemSilent), qPrintable(run.status.join('\n')));
    QVERIFY(!run.status.contains("Poging 2."));
}

void TestModemSession::stopDuringTransfer_data()
{
    QTest::addColumn<bool>("upload");
    QTest::newRow("upload") << true;
    QTest::newRow("download") << false;
}

void TestModemSession::stopDuringTransfer()
{
    QFETCH(bool, upload);
    SetTimeScale(kFastScale);
    const QByteArray big(256 * 1024, 'b');
    WriteAll(upload ? Dir("msg/out/big.edi") : Waiting("big.zzm"), big);
    auto service = StartService("{}");
    bool stopped = false;
    const TRun run = Run([&](TModemAccess &s, TRun &, const QString &line) {
        if (!stopped && line.startsWith("progress ") && line != "progress 0") {
            stopped = true;
            s.Stop();
        }
    });
    QVERIFY(stopped);
    QCOMPARE(run.ends, 1);
    QVERIFY(!run.status.contains(kDone));
    if (upload) {
        QCOMPARE(ReadAll(Dir("msg/out/big.edi")), big);
        QVERIFY(!QFile::exists(Received("big.edi")));
    } else {
        QCOMPARE(ReadAll(Waiting("big.zzm")), big);
        QCOMPARE(FolderEntries(Dir("msg/in")), QStringList());
    }
}

void TestModemSession::unattendedClientRunsWholeSession()
{
    // The real program, started without switches: it dials, exchanges, unpacks and ends.
    WriteAll(Dir("msg/out/order0001.edi"), "UNH+1+ORDERS\r\n");
    QProcess zip;
    zip.start("/usr/bin/python3", {"-c", "import sys, zipfile\n"
                                         "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                         "    z.writestr('sub/BERICHT0001.TXT', 'Bericht\\r\\n')\n",
                                   Waiting("B0001.zzm")});
    QVERIFY(zip.waitForFinished(20000) && zip.exitCode() == 0);
    auto service = StartService(R"({"login_number": 42})");
    WriteAll(Dir("zelmor-client.ini"), ReadAll(IniFileName())); // the program's own INI file
    QProcess client;
    StartProgram(client);
    QVERIFY(client.waitForFinished(120000));
    QCOMPARE(client.exitCode(), 0);
    QVERIFY(!QFile::exists(Dir("msg/out/order0001.edi")));
    QVERIFY(ReadAll(Received("order0001.edi")).startsWith("UNH+1+ORDERS"));
    // Unpacked in place (the archive padded by Xmodem still opens), the archive gone.
    QCOMPARE(ReadAll(Dir("msg/in/BERICHT0001.TXT")), QByteArray("Bericht\r\n"));
    QVERIFY(!QFile::exists(Dir("msg/in/B0001.zzm")));
    QString id;
    int login = 0;
    ReadIdentityFile(id, login);
    QCOMPARE(login, 42);
}

void TestModemSession::killedInADownloadThenRunAgain()
{
    // The real program killed while it fetches a file, then run again: nothing of msg/out is
    // lost, no half file stays in msg/in, and the next run completes.
    WriteAll(Dir("msg/out/order0001.edi"), "UNH+1+ORDERS\r\n");
    const QByteArray big(256 * 1024, 'b');
    WriteAll(Waiting("BIG.DAT"), big);
    WriteAll(Dir("zelmor-client.ini"), QByteArray()); // filled once the line is known
    const QString part = Dir("msg/in/.BIG.DAT.part");
    {
        auto service = StartService("{}");
        WriteAll(Dir("zelmor-client.ini"), ReadAll(IniFileName()));
        QProcess client;
        StartProgram(client);
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(part).size() >= 4096 || client.state() == QProcess::NotRunning; }, 120000));
        client.kill();
        client.waitForFinished(10000);
        QVERIFY2(QFile::exists(part), "the client was not killed in the download");
    }
    // Sent and deleted, or still here: never neither.
    QVERIFY(QFile::exists(Dir("msg/out/order0001.edi")) || ReadAll(Received("order0001.edi")).startsWith("UNH+1+ORDERS"));
    QVERIFY(!QFile::exists(Dir("msg/in/BIG.DAT")));
    // The service offers the file again under another name: the broken-off one must not linger.
    QVERIFY(QFile::rename(Waiting("BIG.DAT"), Waiting("BIG2.DAT")));

    auto service = StartService("{}");
    WriteAll(Dir("zelmor-client.ini"), ReadAll(IniFileName()));
    QProcess client;
    StartProgram(client);
    QVERIFY(client.waitForFinished(120000));
    QCOMPARE(client.exitCode(), 0);
    QVERIFY(!QFile::exists(Dir("msg/out/order0001.edi")));
    QVERIFY(ReadAll(Received("order0001.edi")).startsWith("UNH+1+ORDERS"));
    QCOMPARE(FolderEntries(Dir("msg/in")).filter(QRegularExpression("^\\.")), QStringList());
    QCOMPARE(ReadAll(Dir("msg/in/BIG2.DAT")).left(big.size()), big);
}

void TestModemSession::downloadWhoseEndWasNotHeard_data()
{
    QTest::addColumn<bool>("changed"); // the service holds other bytes under the name next time
    QTest::addColumn<QStringList>("inFolder");
    QTest::newRow("the same bytes: placed once") << false << QStringList{"NOTICE.TXT"};
    QTest::newRow("other bytes: a new file") << true << QStringList{"NOTICE.TXT", "NOTICE_0.TXT"};
}

void TestModemSession::downloadWhoseEndWasNotHeard()
{
    // Placed here, but the service did not hear its end (a run killed before it went out):
    // the service offers it again, and the next run must not place it a second time.
    QFETCH(bool, changed);
    QFETCH(QStringList, inFolder);
    SetTimeScale(kFastScale);
    const QByteArray notice = "Bericht\r\n";
    WriteAll(Waiting("NOTICE.TXT"), notice);
    auto service = StartService(R"({"calls": [{"unheard": true}]})");
    const TRun first = Run();
    QCOMPARE(first.ends, 1);
    QVERIFY2(!first.status.contains(kDone), qPrintable(first.status.join('\n')));
    QVERIFY(ReadAll(Dir("msg/in/NOTICE.TXT")).startsWith(notice));
    QVERIFY(QFile::exists(Waiting("NOTICE.TXT")));
    const QByteArray other = "Ander bericht\r\n";
    if (changed)
        WriteAll(Waiting("NOTICE.TXT"), other);

    const TRun next = Run();
    QCOMPARE(next.ends, 1);
    QVERIFY2(next.status.contains(kDone), qPrintable(next.status.join('\n')));
    QVERIFY(!QFile::exists(Waiting("NOTICE.TXT")));
    QCOMPARE(FolderEntries(Dir("msg/in")), inFolder);
    QVERIFY(ReadAll(Dir("msg/in/NOTICE.TXT")).startsWith(notice));
    if (changed)
        QVERIFY(ReadAll(Dir("msg/in/NOTICE_0.TXT")).startsWith(other));
    // Nothing is left open once the service said it holds nothing more.
    QVERIFY(!QFile::exists(Dir("zm2fetched.txt")));
}

void TestModemSession::loginNumberNotStoredIsKeptForTheNextRun()
{
    // The service hands out a new number at each login and takes no other at the next one.
    SetTimeScale(kFastScale);
    auto service = StartService("{}");
    {
        // The identity file is written as a new file linked into place: its write is the
        // first to a file without a name once the login is under way.
        const QByteArray unnamed = QFile::encodeName(QDir(Dir("")).absolutePath()) + "/#";
        const TRun first = Run([&](TModemAccess &, TRun &, const QString &line) {
            if (line == "Controle gebruiker gegevens")
                iofaults::Arm(iofaults::TCall::Write, unnamed, 0, ENOSPC, 1);
        });
        iofaults::Disarm();
        QCOMPARE(first.ends, 1);
        QVERIFY2(first.status.contains(kDone), qPrintable(first.status.join('\n')));
        QVERIFY2(!first.status.filter("Het nieuwe sessienummer kan niet worden bewaard").isEmpty(), qPrintable(first.status.join('\n')));
    }
    QString id;
    int login = 0;
    ReadIdentityFile(id, login);
    QCOMPARE(login, 7);

    const TRun next = Run();
    QVERIFY2(next.status.contains(kDone), qPrintable(next.status.join('\n')));
    QVERIFY(service->Log().contains("line < WKSCNN:ZM0012345:SVR001:1\n"));
    ReadIdentityFile(id, login);
    QCOMPARE(login, 2);
    QVERIFY(!QFile::exists(Dir("zm1login.txt")));
}

void TestModemSession::unreadableKeptLoginNumber()
{
    // A kept number that cannot be read: no login with a number the service may refuse.
    SetTimeScale(kFastScale);
    auto service = StartService("{}");
    WriteAll(Dir("zm1login.txt"), "ZM0012345\tzz\n");
    const TRun run = Run();
    QCOMPARE(run.ends, 1);
    QVERIFY2(run.status.filter("Het bewaarde sessienummer kan niet worden gelezen").size() == 1, qPrintable(run.status.join('\n')));
    QVERIFY(!service->Log().contains("WKSCNN"));
    QVERIFY(QFile::exists(Dir("zm1login.txt")));
}

void TestModemSession::undeletableFileIsSentOncePerVersion()
{
    // What becomes of a sent file is the same over the modem as over FTP, in the same words.
    SetTimeScale(kUploadScale);
    const QString stuck = Dir("msg/out/stuck.edi");
    WriteAll(stuck, "first");
    TImmutable guard(stuck);
    if (!guard.ok)
        QSKIP("chattr +i is not available here");
    auto service = StartService("{}");
    const TRun run = Run();
    QVERIFY2(run.status.contains(kDone), qPrintable(run.status.join('\n')));
    QVERIFY2(run.status.contains("Bestand stuck.edi is verzonden maar kan niet worden verwijderd; het wordt niet opnieuw verzonden."),
             qPrintable(run.status.join('\n')));
    const TRun next = Run();
    QVERIFY2(next.status.contains("Bestand stuck.edi is al verzonden en niet gewijzigd; het wordt niet opnieuw verzonden."),
             qPrintable(next.status.join('\n')));
    QCOMPARE(ReadAll(m_service.path() + "/received.log").count("\tstuck.edi\t"), 1);
}

QTEST_GUILESS_MAIN(TestModemSession)
#include "tst_modemsession.moc"
