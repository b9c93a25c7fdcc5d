#include "Peers.h"
#include "SerialPeers.h"
#include "TestDirs.h"

#include "config/uComSettings.h"
#include "ftp/uZelmor2FTP.h"
#include "platform/Messages.h"
#include "ras/RemoteAccess.h"
#include "ras/uRasDialer.h"
#include "ras/uRasError.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace zelmor;

namespace {

// A simulated service from a configuration written by the test; it is the one in use.
std::shared_ptr<TSimulatedRemoteAccess> Simulate(const QTemporaryDir &dir, const QByteArray &json)
{
    WriteAll(dir.filePath("ras.json"), json);
    auto sim = CreateSimulatedRemoteAccess(dir.filePath("ras.json"));
    // Dialers created after this use the simulation; listsAtCreation depends on that.
    SetRemoteAccess(sim);
    return sim;
}

// Collects what a dialer reports: every status text in order, and the number of connects and
// disconnects. The callbacks capture this, so a TWatch must outlive the dialer it is attached to.
struct TWatch {
    QStringList status;
    int connected = 0, disconnected = 0;
    void Attach(TZelmorRasDialer &d)
    {
        // Only the text is kept; the state number is ignored.
        d.SetOnStatus([this](int, const QString &t) { status << t; });
        d.SetOnConnected([this] { ++connected; });
        d.SetOnDisconnected([this] { ++disconnected; });
    }
};

QStringList LogTexts(const QString &path)
{
    QStringList texts;
    // Keeps what follows the first " : " on each line; a line without it yields the line from its
    // third character, since indexOf gives -1. Prepending reverses the log's order.
    for (const QString &line : QString::fromLatin1(ReadAll(path)).split("\r\n", Qt::SkipEmptyParts))
        texts.prepend(line.mid(line.indexOf(" : ") + 3));
    return texts; // oldest first
}

} // namespace

class TestRasDialer : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, and the scale stays in force for every test in this file.
    void initTestCase() { SetTimeScale(0.01); }
    // Runs after each test, so a back end set by one test never reaches the next.
    void cleanup() { SetRemoteAccess(nullptr); }
    void stateTexts_data();
    void stateTexts();
    void threeFailingAttempts();
    void entryAlreadyConnected();
    void lineDropsAfterConnect();
    void listsAtCreation();
    void pppdBackend();
    void pppdDialThatCannotGoOnSaysWhy_data();
    void pppdDialThatCannotGoOnSaysWhy();
    void dialUpSessionDialsExchangesAndHangsUp_data();
    void dialUpSessionDialsExchangesAndHangsUp();

private:
    // Shared by the tests that call Simulate, so each test overwrites ras.json in it; for the same
    // reason, threeFailingAttempts removes any earlier log.
    QTemporaryDir m_dir;
};

void TestRasDialer::stateTexts_data()
{
    QTest::addColumn<uint>("state");
    QTest::addColumn<QString>("text");
    QTest::newRow("open port") << 0u << "Open Poort";
    // The text for this state ends in a blank that must be kept.
    QTest::newRow("auth retry keeps its blank") << 7u << "Hercontrole op de inloggegevens ";
    QTest::newRow("auth notify shows nothing") << 6u << "";
    QTest::newRow("sub-entry connected") << 22u << "";
    QTest::newRow("sub-entry disconnected") << 23u << "";
    QTest::newRow("password expired") << 0x1003u << "Het wachtwoord is verlopen";
    QTest::newRow("connected") << 0x2000u << "Verbonden met inbelserver";
    // A state without a text of its own gets a numbered fallback, here #30.
    QTest::newRow("unknown") << 30u << "Verbindings status #30";
}

void TestRasDialer::stateTexts()
{
    QFETCH(uint, state);
    QTEST(RasStateText(state), "text");
}

void TestRasDialer::threeFailingAttempts()
{
    // The * entry makes every dial pass these three states and then fail, so all three attempts
    // fail.
    auto sim = Simulate(m_dir, R"({"dial": {"*": {"states": [0, 1, 2], "results": ["fail"]}}})");
    const QString log = m_dir.filePath("log/zm2ras.log");
    QFile::remove(log);
    TWatch w;
    {
        // The dialer lives only in this block; the log and the recorded calls are checked after it
        // is destroyed.
        TZelmorRasDialer d;
        d.SetLogFileName(log);
        w.Attach(d);
        d.Dial("ZELMOR2", "zeluser", "mirtap", "0,123", "Sim Modem");
        QVERIFY(QTest::qWaitFor([&] { return w.disconnected > 0; }, 10000));
        // A short extra wait lets any late callback arrive before the counts are read.
        QTest::qWait(50);
    }
    QStringList attempt{"Open Poort", "Poort Geopend", "Bezig met verbinding op te zetten", "Verbinding verbroken",
                        "Verbing maken mislukt."};
    // Each attempt is announced by number and then shows the same five texts: three state texts,
    // the drop and the failure.
    const QStringList expected = QStringList{"Poging 1."} + attempt + QStringList{"Poging 2."} + attempt +
                                 QStringList{"Poging 3."} + attempt;
    QCOMPARE(w.status, expected);
    QCOMPARE(w.connected, 0);
    // Three failed attempts end in a single disconnect.
    QCOMPARE(w.disconnected, 1);
    const QStringList closing{"Internet verbinding verbroken", "=============================="};
    // mid(1) skips the log's first line; the run then closes with a closing text and a rule.
    QCOMPARE(LogTexts(log).mid(1, expected.size() + 2), expected + closing);
    const QStringList calls = SimulatedRemoteAccessCalls(*sim);
    // The dialer created this entry from the number and device, so it sets the entry up before
    // each attempt and deletes it once at the end.
    QCOMPARE(calls.filter("SetEntryProperties ZELMOR2 0,123 Sim Modem").size(), 3);
    QCOMPARE(calls.filter("Dial ZELMOR2 0,123 zeluser mirtap").size(), 3);
    QCOMPARE(calls.last(), QString("DeleteEntry ZELMOR2"));
}

void TestRasDialer::entryAlreadyConnected()
{
    // The entry has stored credentials, and a connection is already listed under the same name in
    // lower case, so names match case-blind.
    auto sim = Simulate(m_dir, R"({"entries": {"KPN": {"user": "k", "password": "s"}}, "connections": ["kpn"]})");
    TWatch w;
    TZelmorRasDialer d;
    w.Attach(d);
    d.Dial("KPN", "", "", "", "");
    QCOMPARE(w.connected, 1); // at once, without dialling
    QVERIFY(w.status.isEmpty());
    d.HangUp(); // hangs up the connection it did not make
    QVERIFY(QTest::qWaitFor([&] { return w.disconnected == 1; }, 5000));
    // Stored credentials: no entry written, none deleted.
    QCOMPARE(SimulatedRemoteAccessCalls(*sim), QStringList({"HangUp"}));
}

void TestRasDialer::lineDropsAfterConnect()
{
    // dropAfterMs makes the simulated line go down after it has connected.
    auto sim = Simulate(m_dir, R"({"entries": {"KPN": {"user": "kpnuser", "password": "secret"}},
                                  "dial": {"KPN": {"states": [0, 3, 14], "results": ["connect"], "dropAfterMs": 3000}}})");
    TWatch w;
    TZelmorRasDialer d;
    w.Attach(d);
    d.Dial("KPN", "", "", "", "");
    QVERIFY(QTest::qWaitFor([&] { return w.connected == 1; }, 5000));
    QVERIFY(d.Connected());
    QCOMPARE(w.status, QStringList({"Poging 1.", "Open Poort", "Verbinding gemaakt", "Inloggegevens OK", "Verbonden met inbelserver"}));
    QVERIFY(QTest::qWaitFor([&] { return w.disconnected == 1; }, 5000)); // the watch finds the dropped line
    QVERIFY(!d.Connected());
    // Waiting again and recounting shows the drop is reported once.
    QTest::qWait(50);
    QCOMPARE(w.disconnected, 1);
    // The stored credentials are fetched and passed to Dial, and the empty number leaves two
    // blanks in the recorded call; no entry is written or deleted.
    QCOMPARE(SimulatedRemoteAccessCalls(*sim), QStringList({"GetEntryDialParams KPN", "Dial KPN  kpnuser secret"}));
}

void TestRasDialer::listsAtCreation()
{
    // A device with an empty type is left out of Devices.
    Simulate(m_dir, R"({"devices": [{"type": "modem", "name": "A"}, {"type": "", "name": "B"}, {"type": "isdn", "name": "C"}],
                        "entries": {"One": {}, "Two": {}}})");
    {
        TZelmorRasDialer d;
        QCOMPARE(d.Devices, QStringList({"A", "C"}));
        QCOMPARE(d.Entries, QStringList({"One", "Two"}));
    }
    QByteArray many = R"({"entries": {)";
    for (int i = 0; i < 17; ++i)
        many += QString("\"E%1\": {}%2").arg(i).arg(i < 16 ? "," : "").toLatin1();
    Simulate(m_dir, many + "}}");
    TZelmorRasDialer d;
    // With seventeen entries, Entries is empty rather than a partial list.
    QCOMPARE(d.Entries, QStringList()); // too many for the enumeration
}

void TestRasDialer::pppdBackend()
{
    if (!QFile::exists("/usr/sbin/chat"))
        QSKIP("chat (Debian's ppp) is needed");
    const QString peers = m_dir.path() + "/peers";
    QDir().mkpath(peers);
    qputenv("ZELMOR_PPP_PEERS", peers.toUtf8());
    WriteAll(peers + "/provider", "/dev/ttyS0\n# standin: fail\n");
    QVERIFY(QFile::copy(ZELMOR_SOURCE_DIR "/data/ppp/zelmor-client", peers + "/zelmor-client"));
    const QString own = m_dir.path() + "/own";
    SetRemoteAccess(CreatePppdRemoteAccess(ZELMOR_SOURCE_DIR "/tests/peers/pppd_standin.sh", peers, own));
    QDir().mkpath(m_dir.path() + "/modem");
    // The modem answers the dial with a 33600 connect.
    TPtyPeer modem(m_dir.path() + "/modem", "/usr/bin/python3 " ZELMOR_SOURCE_DIR "/tests/peers/at_modem.py CONNECT_33600");
    QVERIFY(modem.Ready());
    TWatch w;
    TZelmorRasDialer d;
    QCOMPARE(d.Entries, QStringList({"provider"})); // the fixed peer file is no entry to choose
    w.Attach(d);
    // An entry of our own: an option file in the user's folder (the peers folder, whose files
    // pppd trusts as root's, is only read), dialled by chat, up, hung up, deleted.
    d.Dial("ZELMOR2", "zeluser", "mirtap", "0,123", modem.Device());
    QVERIFY(ReadAll(own + "/ZELMOR2").contains("'ATDT0,123'"));
    QVERIFY(!ReadAll(own + "/ZELMOR2").contains("noauth")); // pppd takes it from root's file only
    // Neither group nor others may read the file, because it holds the password.
    QCOMPARE(QFileInfo(own + "/ZELMOR2").permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    QVERIFY(!QFile::exists(peers + "/ZELMOR2"));
    QVERIFY(QTest::qWaitFor([&] { return w.connected == 1; }, 10000));
    QVERIFY(w.status.contains("Verbinding gemaakt"));
    QVERIFY(w.status.contains("Inloggegevens OK"));
    d.HangUp();
    QVERIFY(QTest::qWaitFor([&] { return w.disconnected == 1; }, 10000));
    // The own entry is deleted after the hangup.
    QVERIFY(!QFile::exists(own + "/ZELMOR2"));
    // The provider's own entry fails each time: three attempts, and the entry stays.
    d.Dial("provider", "", "", "", "");
    QVERIFY(QTest::qWaitFor([&] { return w.disconnected == 2; }, 10000));
    QCOMPARE(w.status.count("Verbing maken mislukt."), 3);
    QVERIFY(QFile::exists(peers + "/provider"));
    // The password never on the command line (every user's process list shows it): in an
    // option file only the user can read.
    const QByteArray standin = ReadAll(m_dir.path() + "/standin.log");
    // An own entry is called through the fixed peer file, with the user's option file given by
    // path; the provider is called by its name.
    QVERIFY2(standin.contains(("args: call zelmor-client file " + own + "/ZELMOR2 nodetach file ").toUtf8()), standin.constData());
    QVERIFY2(standin.contains("args: call provider nodetach"), standin.constData());
    QVERIFY2(!standin.contains("args: call ZELMOR2 nodetach user"), standin.constData());
    QVERIFY2(standin.contains("options file mode 600: user \"zeluser\" password \"mirtap\""), standin.constData());
    // The quoted dial string reaches the modem as a plain ATDT command.
    QVERIFY(ReadAll(m_dir.path() + "/modem/at_modem.log").contains("ATDT0,123\n"));
}

void TestRasDialer::pppdDialThatCannotGoOnSaysWhy_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("own");    // the folder of our own entries, relative to the test folder
    QTest::addColumn<QString>("blocker"); // "": none; "mode": a folder without write permission; "file": a file in its place
    QTest::addColumn<QString>("said");    // a status line contains it; empty: the dial went to the modem
    // The modem answers busy; the blanks in the number reach the modem unchanged.
    QTest::newRow("busy line, number with blanks") << "0 20 123" << "busy" << "" << "";
    QTest::newRow("own folder not writable") << "0,123" << "ro/own" << "mode" << "ro/own/ZELMOR2";
    QTest::newRow("a file where the own folder goes") << "0,123" << "file/own" << "file" << "file/own";
    // nofixed leaves the fixed peer file uncopied.
    QTest::newRow("fixed peer file not installed") << "0,123" << "own" << "nofixed" << "peers/zelmor-client";
    // A number containing a quote is refused before anything runs, and the status line quotes it
    // in full.
    QTest::newRow("a number that would end the quote") << "0123' ; touch pwned '" << "quote" << "" << "0123' ; touch pwned '";
}

void TestRasDialer::pppdDialThatCannotGoOnSaysWhy()
{
    QFETCH(QString, number);
    QFETCH(QString, own);
    QFETCH(QString, blocker);
    QFETCH(QString, said);
    if (!QFile::exists("/usr/sbin/chat"))
        QSKIP("chat (Debian's ppp) is needed");
    QTemporaryDir dir;
    const QString folder = dir.filePath(own);
    // For the file row, the parent path is written as a file instead, so no folder is made.
    if (blocker != "file")
        QDir().mkpath(QFileInfo(folder).path());
    if (blocker == "mode") {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // If a write into the read-only folder still succeeds, the row cannot show a refusal and
        // is skipped.
        if (QFile f(folder + "/probe"); f.open(QIODevice::WriteOnly))
            QSKIP("permissions do not hold for this user (root)");
    } else if (blocker == "file") {
        WriteAll(QFileInfo(folder).path(), "not a folder");
    }
    const QString peersDir = dir.filePath("peers");
    QDir().mkpath(peersDir);
    if (blocker != "nofixed")
        QVERIFY(QFile::copy(ZELMOR_SOURCE_DIR "/data/ppp/zelmor-client", peersDir + "/zelmor-client"));
    qputenv("ZELMOR_PPP_PEERS", peersDir.toUtf8());
    SetRemoteAccess(CreatePppdRemoteAccess(ZELMOR_SOURCE_DIR "/tests/peers/pppd_standin.sh", peersDir, folder));
    QDir().mkpath(dir.filePath("modem"));
    // The modem answers each of the three dials busy.
    TPtyPeer modem(dir.filePath("modem"), "/usr/bin/python3 " ZELMOR_SOURCE_DIR "/tests/peers/at_modem.py BUSY/BUSY/BUSY");
    QVERIFY(modem.Ready());
    TWatch w;
    TZelmorRasDialer d;
    w.Attach(d);
    QElapsedTimer t;
    t.start();
    d.Dial("ZELMOR2", "zeluser", "mirtap", number, modem.Device());
    // A busy line ends the call at once, not after chat's own 45 s.
    QVERIFY2(QTest::qWaitFor([&] { return w.disconnected > 0; }, 30000), qPrintable(w.status.join('\n')));
    const QString all = w.status.join('\n');
    if (said.isEmpty()) {
        QCOMPARE(w.status.count("Verbing maken mislukt."), 3);
        // Three busy attempts inside 20 s show that each attempt ends without waiting for chat's
        // timeout.
        QVERIFY2(t.elapsed() < 20000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(ReadAll(dir.filePath("modem/at_modem.log")).contains(("ATDT" + number + "\n").toLatin1()));
    } else {
        // Said why, once, and nothing dialled.
        const QString line = "De inbelverbinding kan niet worden voorbereid: ";
        QCOMPARE(w.status.filter(line).size(), 1);
        // For the quote row, said is the number itself; for the other rows it is a path inside the
        // test folder.
        QVERIFY2(w.status.filter(line).first().contains(said.startsWith("0123") ? said : dir.filePath(said)), qPrintable(all));
        QVERIFY(!w.status.contains("Verbing maken mislukt."));
        QVERIFY(!QFile::exists(dir.filePath("standin.log")) && !QFile::exists(dir.filePath("ro/standin.log")));
        QVERIFY(!QFile::exists(dir.filePath("modem/at_modem.log")));
    }
    QVERIFY(!QFile::exists(folder + "/ZELMOR2")); // written by us, and so deleted by us
    if (blocker == "mode")
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestRasDialer::dialUpSessionDialsExchangesAndHangsUp_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("dialled");
    // The token Zelmor2 becomes ZELMOR2NUMBER from [SERVICE], matched case-blind but only at its
    // first occurrence; a number without the token is dialled as given.
    QTest::newRow("default") << "Zelmor2" << "22222222222";
    QTest::newRow("outside line") << "0,Zelmor2" << "0,22222222222";
    QTest::newRow("capitals, first only") << "9,ZELMOR2zelmor2" << "9,22222222222zelmor2";
    QTest::newRow("no token") << "0201234567" << "0201234567";
}

void TestRasDialer::dialUpSessionDialsExchangesAndHangsUp()
{
    QFETCH(QString, number);
    // Every dial connects.
    auto sim = Simulate(m_dir, R"({"dial": {"*": {"states": [0, 14], "results": ["connect"]}}})");
    TSharedDocs docs;
    for (const char *d : {"log", "msg/in", "msg/out", "zelpost"})
        QDir().mkpath(docs.Base() + d);
    QTemporaryDir server;
    TPeer ftp("ftpd_pyftpdlib.py", {server.path(), server.path() + "/commands.log", "ZM0012345:*FIRST*"});
    // The server's port and the dial-up settings go into the INI; [ZELMOR2] gives the device and
    // the row's number.
    UseFtpServer(IniFileName(), ftp.Port(), "[SERVICE]\nZELMOR2NUMBER=22222222222\n[GENERAL]\nConnectiontype=1\n"
                                            "[ZELMOR2]\nDEVICE=Sim Modem\nPHONENUMBER=" + number + "\n");
    QObject owner;
    // owner is its parent, but it is deleted explicitly once the session has ended, before the
    // recorded calls are read.
    auto *s = new TZelmor2FTP(&owner);
    QStringList status;
    int ends = 0;
    s->SetOnStatusLine([&](QObject *, const QString &t) { status << t; });
    s->SetOnSessionEnd([&](QObject *) { ++ends; });
    s->Start();
    QVERIFY(QTest::qWaitFor([&] { return ends > 0; }, 20000));
    // Zero restarts shows the session ran only once.
    QCOMPARE(s->Restarts(), 0);
    delete s;
    QFETCH(QString, dialled);
    const QStringList calls = SimulatedRemoteAccessCalls(*sim);
    // The entry is set up with the substituted number, dialled, hung up after the session, and
    // deleted, in that order.
    const QStringList expected{"SetEntryProperties ZELMOR2 " + dialled + " Sim Modem",
                               "Dial ZELMOR2 " + dialled + " zeluser mirtap", "HangUp", "DeleteEntry ZELMOR2"};
    QCOMPARE(calls, expected);
    QVERIFY(status.contains("Poging 1."));
    QVERIFY(status.contains("Verbonden met inbelserver"));
    // The dial-up link is reported before the connection to the FTP server.
    QVERIFY(status.indexOf("Verbonden met inbelserver") < status.indexOf("Verbonden met Zelmor Server."));
    // The session's hangup also writes the dialer's closing line to its log.
    QVERIFY(ReadAll(docs.Base() + "log/zm2ras.log").contains(" : Internet verbinding verbroken\r\n"));
}

QTEST_GUILESS_MAIN(TestRasDialer)
#include "tst_rasdialer.moc"
