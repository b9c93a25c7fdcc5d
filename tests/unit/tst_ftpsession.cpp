#include "Peers.h"
#include "FtpTestDirs.h"
#include "IoFaults.h"
#include "TestDirs.h"

#include "config/uComSettings.h"
#include "config/uPaths.h"
#include "files/uFetchJournal.h"
#include "ftp/FtpSteps.h"
#include "ftp/uZelmor2FTP.h"
#include "logs/uSimpleExceptionLog.h"
#include "platform/FileUtils.h"
#include "platform/Messages.h"
#include "config/Profile.h"
#include "ras/RemoteAccess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using namespace zelmor;

namespace {

// One session run as the main window drives it, with everything it reports.
struct TRun {
    QStringList status, fileNames, fileSizes, transfer;
    int ends = 0;
    int restarts = 0;
    TSessionOutcome outcome = TSessionOutcome::Unreachable;
};

QStringList Lines(const QString &path)
{
    QStringList lines = QString::fromLatin1(ReadAll(path)).split('\n', Qt::SkipEmptyParts);
    for (QString &l : lines)
        l = l.trimmed();
    return lines;
}

int Count(const QStringList &lines, const QString &line) { return int(lines.count(line)); }

// A file made immutable (chattr +i): even root cannot delete it, as on a share that allows
// reading only. Made mutable again when the test ends, however it ends.
struct TImmutable {
    QString path;
    bool ok = false;
    explicit TImmutable(const QString &p) : path(p) { ok = Set(true); }
    ~TImmutable() { Set(false); }
    bool Set(bool on) const { return QProcess::execute("chattr", {on ? "+i" : "-i", path}) == 0; }
};

} // namespace

class TestFtpSession : public QObject, private TFtpTestDirs {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup() { SetRemoteAccess(nullptr); }
    void emptyExchange();
    void fullExchangeUpAndDown();
    void passwordRefusedEndsWithoutRestart();
    void failuresRestartFourRunsInAll_data();
    void failuresRestartFourRunsInAll();
    void brokenTransfersLeaveNothingHalfWritten_data();
    void brokenTransfersLeaveNothingHalfWritten();
    void quitRefusedEndsTheRun_data();
    void quitRefusedEndsTheRun();
    void failedDeleteKeepsTheCopyAndGoesOn_data();
    void failedDeleteKeepsTheCopyAndGoesOn();
    void oddRepliesAndListsStillExchange_data();
    void oddRepliesAndListsStillExchange();
    void missingNamedFileIsSkipped();
    void restartSendsNothingTwice();
    void filesAddedDuringTheRunAreSent();
    void undeletableFileIsSentOncePerVersion();
    void fileChangedWhileSentStays_data();
    void fileChangedWhileSentStays();
    void unusableNameIsReported();
    void stopAtEveryStep_data();
    void stopAtEveryStep();
    void providerDialledThroughTheSession();
    void refusedUploadIsKeptAndTheRestGoesOn();
    void namesGoOverTheWireAsTheirBytes();
    void fileThatCannotBeFetchedStaysOnServer_data();
    void fileThatCannotBeFetchedStaysOnServer();
    void unreadableUploadIsNeverSentCut_data();
    void unreadableUploadIsNeverSentCut();
    void userInfoThatCannotBeWrittenIsNotLost_data();
    void userInfoThatCannotBeWrittenIsNotLost();
    void downloadIsOnDiskBeforeItIsDeleted();
    void downloadThatCannotBeSyncedStaysOnTheServer();
    void overlongServerNameIsSkipped();
    void postFileWrittenAfterTheCollectionWaits();
    void uploadWaitsForAUsablePasv();
    void stoppedUploadIsNeverTakenWhole();
    void refusedNewSessionIdTriesThePreviousOnce();
    void sessionIdOfAKilledRunsUserInfoIsTriedOnce();
    void uploadIsRecordedBeforeAndSettledAfter();
    void uploadUnderWayWhenARunDiedGoesAgainAndIsTold();
    void unreadableSendRecordSendsNothing_data();
    void unreadableSendRecordSendsNothing();
    void serverAddressIsReadOnceChecked();
    void downloadPlacedBeforeIsNotPlacedTwice();

private:
    TRun Run(bool verbose = false, int timeoutMs = 60000, std::function<void(TZelmor2FTP *)> during = {});
    void UseServer(int port, const QString &sessionId = "*FIRST*");
    // The scripted server in mode, holding f1.zzf and f2.zif.
    TRun RunTwoFilesAgainst(const QString &mode);
    std::function<void(const QString &)> m_onStatus; // sees each status line of Run as it comes
    std::function<void(TZelmor2FTP *, const QString &)> m_onStatusOf; // the same, with the session
};

void TestFtpSession::initTestCase()
{
    SetTimeScale(0.05); // 15 s time-outs in 750 ms, 3 s pauses in 150 ms
}

void TestFtpSession::init()
{
    ResetDirs();
    m_onStatus = nullptr;
    m_onStatusOf = nullptr;
}

void TestFtpSession::UseServer(int port, const QString &sessionId)
{
    UseFtpServer(IniFileName(), port, "SESSIONID=" + sessionId + "\n");
}

TRun TestFtpSession::Run(bool verbose, int timeoutMs, std::function<void(TZelmor2FTP *)> during)
{
    TRun r;
    QObject owner;
    auto *s = new TZelmor2FTP(&owner);
    s->SetOnStatusLine([&](QObject *, const QString &t) {
        r.status << t;
        if (m_onStatus)
            m_onStatus(t);
        if (m_onStatusOf)
            m_onStatusOf(s, t);
    });
    s->SetOnFileName([&](QObject *, const QString &t) { r.fileNames << t; });
    s->SetOnFileSize([&](QObject *, const QString &t) { r.fileSizes << t; });
    s->SetOnTransferStatus([&](QObject *, const QString &t) { r.transfer << t; });
    s->SetOnSessionEnd([&r, s](QObject *) {
        ++r.ends;
        r.outcome = s->Outcome();
    });
    s->SetVerbose(verbose);
    r.restarts = RunToEnd(s, r.ends, timeoutMs, during);
    return r;
}

TRun TestFtpSession::RunTwoFilesAgainst(const QString &mode)
{
    WriteAll(Home() + "/f1.zzf", "one");
    WriteAll(Home() + "/f2.zif", "SESSIONP=*FIRST*\r\n"); // this scripted server takes no other
    TPeer server("ftpd_scripted.py", {Home(), m_cmdlog, mode});
    UseServer(server.Port());
    return Run();
}

void TestFtpSession::emptyExchange()
{
    TPeer server("ftpd_pyftpdlib.py", {m_server.path(), m_cmdlog, "ZM0012345:*FIRST*"});
    UseServer(server.Port());
    const TRun r = Run(true);
    QCOMPARE(r.ends, 1);
    QCOMPARE(r.restarts, 0);
    // TLS is asked for by default; this server has none and is used in plain text.
    QCOMPARE(Lines(m_cmdlog), QStringList({"AUTH TLS", "USER ZM0012345", "PASS *FIRST*", "TYPE I", "PASV", "NLST", "QUIT"}));
    QVERIFY(r.status.contains("Sessie niet versleuteld"));
    QVERIFY(r.status.contains("Verbonden met Zelmor Server."));
    QVERIFY(r.status.contains("Bezig met verzamelen te zenden EDI berichten"));
    QVERIFY(r.status.contains("Ophalen bestandenlijst van de server."));
    QVERIFY(r.status.contains("SessionState : 1"));
    QVERIFY(r.status.contains("RequestDone (1) Error (0)."));
    QVERIFY(r.status.contains("Finish"));
    QVERIFY(!r.status.contains("Herstart"));
    QVERIFY(r.transfer.contains("Verbonden met de Server"));
    const QString log = QString::fromLatin1(ReadAll(Dir("log/zm2ftp.log")));
    QVERIFY(log.contains(" : PASS ********\r\n"));
    QVERIFY(!log.contains("*FIRST*"));
    QVERIFY(log.contains(" : QUIT\r\n"));
    const QStringList logLines = log.split("\r\n");
    QVERIFY(logLines[0].endsWith(" : ===== LOG END  ====="));
    QVERIFY(logLines[1].endsWith(" : ===================="));
}

void TestFtpSession::fullExchangeUpAndDown()
{
    const QString home = m_server.path() + "/ZM0012345/";
    WriteAll(home + "a.zzf", QByteArray(300000, 'a'));
    WriteAll(home + "b.zif", "ENDDATE=2027\r\n");
    WriteAll(Dir("msg/in/a.zzf"), "older"); // a name already present
    WriteAll(Dir("msg/in/.c.zzf.part"), "half"); // left by a run killed in a download
    WriteAll(Dir("msg/out/empty.edi"), "");
    WriteAll(Dir("msg/out/five.edi"), QByteArray(5000, '5'));
    QTemporaryDir elsewhere;
    WriteAll(elsewhere.filePath("X01.EDI"), "edi one");
    // A relative name is found beside the post file, and a UTF-8 post file reads as UTF-8.
    QDir().mkpath(Dir("zelpost/Zürich"));
    WriteAll(Dir("zelpost/Zürich/X02.EDI"), "edi two");
    WriteAll(Dir("zelpost/p1.out"), ("FILE:" + elsewhere.filePath("X01.EDI") + " //LHA\r\nFILE:Zürich\\X02.EDI\r\n").toUtf8());
    WriteAll(Dir("zelpost/left.dat"), "left over");
    TPeer server("ftpd_pyftpdlib.py", {m_server.path(), m_cmdlog, "ZM0012345:*FIRST*"});
    UseServer(server.Port());

    const TRun r = Run();
    QCOMPARE(r.ends, 1);
    QCOMPARE(r.restarts, 0);
    // Up: message files, the post file's name, the file left in the post folder.
    const QString received = m_server.path() + "/received/";
    QCOMPARE(ReadAll(received + "five.edi"), QByteArray(5000, '5'));
    QCOMPARE(ReadAll(received + "X01.EDI"), QByteArray("edi one"));
    QCOMPARE(ReadAll(received + "X02.EDI"), QByteArray("edi two"));
    QCOMPARE(ReadAll(received + "left.dat"), QByteArray("left over"));
    QVERIFY(QFile::exists(received + "empty.edi"));
    QCOMPARE(QDir(Dir("msg/out")).entryList(QDir::Files), QStringList());
    QCOMPARE(QDir(Dir("zelpost")).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(QFile::exists(elsewhere.filePath("X01.EDI"))); // a named file is never deleted
    // Down: each fetched, then deleted on the server before the next one is fetched.
    QCOMPARE(ReadAll(Dir("msg/in/a.zzf")), QByteArray("older"));
    QCOMPARE(ReadAll(Dir("msg/in/a_0.zzf")), QByteArray(300000, 'a'));
    QCOMPARE(ReadAll(Dir("msg/in/b.zif")), QByteArray("ENDDATE=2027\r\n"));
    QCOMPARE(QDir(Dir("msg/in")).entryList(QDir::Files | QDir::Hidden).size(), 3);
    QVERIFY(r.status.contains("Onvolledig ontvangen bestand .c.zzf.part van een afgebroken sessie is verwijderd."));
    QVERIFY(!QFile::exists(home + "a.zzf"));
    QVERIFY(!QFile::exists(home + "b.zif"));
    const QStringList cmds = Lines(m_cmdlog);
    QCOMPARE(cmds.filter("STOR").size(), 5);
    QCOMPARE(cmds.filter(QRegularExpression("^(RETR|DELE) ")),
             QStringList({"RETR a.zzf", "DELE a.zzf", "RETR b.zif", "DELE b.zif"}));
    QCOMPARE(cmds.filter("NLST").size(), 1); // fetched once per run
    QCOMPARE(r.fileSizes, QStringList({"N.B.", "5000", "9", "N.B.", "N.B."}));
    QVERIFY(r.status.contains("Zend bestand X01.EDI."));
    QVERIFY(r.status.contains("Ophalen bestand a.zzf"));
    QVERIFY(r.transfer.contains("Bezig met bestandsoverdracht"));
    for (const QString &line : r.status)
        for (const char *verbose : {"SessionState : ", "Dispay :", "Error : ", "RequestDone (", "Finish"})
            QVERIFY2(!line.startsWith(verbose), qPrintable(line));
}

void TestFtpSession::passwordRefusedEndsWithoutRestart()
{
    TPeer server("ftpd_pyftpdlib.py", {m_server.path(), m_cmdlog, "ZM0012345:right"});
    UseServer(server.Port(), "wrong");
    WriteAll(IniFileName(), ReadAll(IniFileName()) + "[CONTRACT]\nENDDATE=31-12-2026\n");
    const TRun r = Run();
    QCOMPARE(r.ends, 1);
    QCOMPARE(r.restarts, 0);
    const int at = r.status.indexOf("Wachtwoord verkeerd of contractdatum verstreken");
    QVERIFY(at >= 0);
    QCOMPARE(r.status.mid(at + 1, 3), QStringList({"Gebruiker   = ZM0012345", "Wachtwoord  = wrong", "Einddatum   = 31-12-2026"}));
    QCOMPARE(Lines(m_cmdlog).last(), QString("QUIT"));
    QVERIFY(ReadAll(Dir("log/zm2ftp.log")).contains(" : Wachtwoord niet geldig of contract verlopen.\r\n"));
}

void TestFtpSession::failuresRestartFourRunsInAll_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("usersSeen");
    QTest::newRow("server down") << "down" << 0;
    QTest::newRow("530 to USER") << R"({"USER": "530 Not logged in."})" << 4;
    QTest::newRow("no greeting: time-out") << R"({"greeting": "stall"})" << 0;
    QTest::newRow("no name list: time-out") << R"({"NLST": "stall"})" << 4;
    QTest::newRow("550 to the PASV of the name list") << R"({"PASV": "550 No data connection now."})" << 4;
}

void TestFtpSession::failuresRestartFourRunsInAll()
{
    QFETCH(QString, mode);
    std::unique_ptr<TPeer> server;
    if (mode != "down")
        server = std::make_unique<TPeer>("ftpd_scripted.py", QStringList{Home(), m_cmdlog, mode});
    UseServer(server ? server->Port() : ClosedPort());
    const TRun r = Run();
    QCOMPARE(r.ends, 1);
    QCOMPARE(r.restarts, 3);
    QCOMPARE(r.status.count("Herstart"), 3);
    QCOMPARE(r.status.filter("Wachtwoord verkeerd").size(), 0);
    QTEST(int(Lines(m_cmdlog).filter(QRegularExpression("^USER ")).size()), "usersSeen");
    QVERIFY(!r.status.filter("Fout van de server of de verbinding: ").isEmpty());
}

void TestFtpSession::brokenTransfersLeaveNothingHalfWritten_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("restarts");
    // A file whose fetch breaks off twice waits for the next session: the one after it comes.
    QTest::newRow("dropped during RETR") << R"({"RETR big*": "half+drop"})" << 2;
    QTest::newRow("half a file with 226") << R"({"RETR big*": "half+226"})" << 2;
    QTest::newRow("dropped during STOR") << R"({"STOR": "drop@1000"})" << 3;
}

void TestFtpSession::brokenTransfersLeaveNothingHalfWritten()
{
    QFETCH(QString, mode);
    WriteAll(Home() + "/big.zzf", QByteArray(200000, 'z'));
    WriteAll(Dir("msg/out/up.edi"), QByteArray(200000, 'u'));
    const bool upload = mode.contains("STOR");
    if (!upload) {
        QFile::remove(Dir("msg/out/up.edi"));
        WriteAll(Home() + "/small.zif", "small");
    }
    TPeer server("ftpd_scripted.py", {Home(), m_cmdlog, mode});
    UseServer(server.Port());
    const TRun r = Run();
    QCOMPARE(r.ends, 1);
    QTEST(r.restarts, "restarts");
    QCOMPARE(r.outcome, TSessionOutcome::Unreachable);
    QCOMPARE(QDir(Dir("msg/in")).entryList(QDir::Files | QDir::Hidden), upload ? QStringList() : QStringList{"small.zif"}); // no partial, no temporary
    QCOMPARE(Lines(m_cmdlog).filter("DELE"), upload ? QStringList() : QStringList{"DELE small.zif"});
    QCOMPARE(Lines(m_cmdlog).filter("RETR big.zzf").size(), upload ? 0 : 2);
    QVERIFY(QFile::exists(Home() + "/big.zzf"));
    if (upload)
        QCOMPARE(ReadAll(Dir("msg/out/up.edi")), QByteArray(200000, 'u')); // kept for the next run
    else
        QCOMPARE(r.status.filter("Bestand big.zzf kan nu niet worden opgehaald en blijft op de server").size(), 1);
}

void TestFtpSession::quitRefusedEndsTheRun_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("code");
    QTest::newRow("500") << R"({"QUIT": "500 QUIT not understood"})" << 500;
    QTest::newRow("421, connection left open") << R"({"QUIT": "421 not now"})" << 421;
    QTest::newRow("550, connection left open") << R"({"QUIT": "550 not now"})" << 550;
}

void TestFtpSession::quitRefusedEndsTheRun()
{
    QFETCH(QString, mode);
    QFETCH(int, code);
    TPeer server("ftpd_scripted.py", {Home(), m_cmdlog, mode});
    UseServer(server.Port());
    const TRun r = Run(true, 5000);
    QCOMPARE(r.ends, 1);
    QCOMPARE(r.restarts, 0);
    QVERIFY(r.status.contains(QString("RequestDone (15) Error (%1).").arg(code)));
    QCOMPARE(r.status.filter("SessionState : 24").size(), 1);
    QCOMPARE(r.status.filter("SessionState : 26").size(), 1);
    QCOMPARE(Count(Lines(m_cmdlog), "QUIT"), 1);
}

void TestFtpSession::failedDeleteKeepsTheCopyAndGoesOn_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("restarts");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("leftOnServer");
    QTest::addColumn<QStringList>("keptHere");
    QTest::newRow("550 to DELE") << R"({"DELE": "550 Permission denied."})" << 0
                                 << QStringList{"RETR f1.zzf", "DELE f1.zzf", "RETR f2.zif", "DELE f2.zif"}
                                 << QStringList{"f1.zzf", "f2.zif"} << QStringList{"f1.zzf", "f2.zif"};
    // The restarted run only deletes what the first one fetched, then goes on.
    QTest::newRow("line drops at DELE") << R"({"DELE #1": "drop"})" << 1
                                        << QStringList{"RETR f1.zzf", "DELE f1.zzf", "DELE f1.zzf", "RETR f2.zif", "DELE f2.zif"}
                                        << QStringList{} << QStringList{"f1.zzf", "f2.zif"};
    // The delete happened but its answer was lost with the line: the restarted run no longer
    // finds the file listed, and the copy here is the only one left.
    QTest::newRow("line drops after a delete") << R"({"DELE #1": ["quietly", "drop"]})" << 1
                                               << QStringList{"RETR f1.zzf", "DELE f1.zzf", "RETR f2.zif", "DELE f2.zif"}
                                               << QStringList{} << QStringList{"f1.zzf", "f2.zif"};
}

void TestFtpSession::failedDeleteKeepsTheCopyAndGoesOn()
{
    QFETCH(QString, mode);
    const TRun r = RunTwoFilesAgainst(mode);
    QCOMPARE(r.ends, 1);
    QTEST(r.restarts, "restarts");
    // Each fetched once, kept, and the next one fetched after it.
    QTEST(QDir(Dir("msg/in")).entryList(QDir::Files | QDir::Hidden), "keptHere");
    if (mode.contains("550"))
        QCOMPARE(ReadAll(Dir("msg/in/f2.zif")), QByteArray("SESSIONP=*FIRST*\r\n"));
    QTEST(Lines(m_cmdlog).filter(QRegularExpression("^(RETR|DELE) ")), "commands");
    QTEST(QDir(Home()).entryList(QDir::Files), "leftOnServer");
    if (mode.contains("550")) {
        const QStringList refused = r.status.filter("kan op de server niet worden verwijderd");
        QCOMPARE(refused.size(), 2);
        QVERIFY(refused[0].startsWith("Bestand f1.zzf is opgehaald maar kan op de server niet worden verwijderd: 550"));
        QVERIFY(ReadAll(Dir("log/zm2ftp.log")).contains("Bestand f2.zif is opgehaald maar kan op de server niet worden verwijderd"));
    }
}

void TestFtpSession::oddRepliesAndListsStillExchange_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("restarts");
    QTest::addColumn<QStringList>("fetched");
    QTest::newRow("replies in pieces, multi-line greeting") << R"({"pieces": true})" << 0 << QStringList{"f1.zzf", "f2.zif"};
    QTest::newRow("unroutable passive address") << R"js({"PASV": "227 Entering Passive Mode (10,255,255,1,{p1},{p2})"})js" << 0 << QStringList{"f1.zzf", "f2.zif"};
    QTest::newRow("paths, blanks and .. in the list") << R"({"list": "paths"})" << 0 << QStringList{"f1.zzf", "f2.zif"};
    QTest::newRow("550 to the name list") << R"({"NLST": "550 No files found."})" << 0 << QStringList{};
    QTest::newRow("unusable passive reply") << R"js({"PASV": "227 Entering Passive Mode (bogus)"})js" << 3 << QStringList{};
    QTest::newRow("garbled reply") << R"({"TYPE": "garbage"})" << 3 << QStringList{};
}

void TestFtpSession::oddRepliesAndListsStillExchange()
{
    QFETCH(QString, mode);
    const TRun r = RunTwoFilesAgainst(mode);
    QCOMPARE(r.ends, 1);
    QTEST(r.restarts, "restarts");
    QTEST(QDir(Dir("msg/in")).entryList(QDir::Files | QDir::Hidden), "fetched");
    if (mode.contains("paths"))
        QCOMPARE(r.status.filter("Ongeldige bestandsnaam in de bestandenlijst overgeslagen").size(), 2);
}

void TestFtpSession::missingNamedFileIsSkipped()
{
    QTemporaryDir elsewhere;
    const QString missing = elsewhere.filePath("missing.edi"), good = elsewhere.filePath("good.edi");
    WriteAll(good, "good");
    WriteAll(Dir("zelpost/p.out"), ("FILE:" + missing + "\r\nFILE:" + good + "\r\n").toUtf8());
    WriteAll(Home() + "/in.zzf", "down");
    TPeer server("ftpd_pyftpdlib.py", {m_server.path(), m_cmdlog, "ZM0012345:*FIRST*"});
    UseServer(server.Port());
    const QString skipped = "Bestand " + missing + " uit postbestand p.out bestaat niet of kan niet worden gelezen; het wordt overgeslagen.";

    // The missing name is passed over; the rest of the exchange goes on.
    TRun r = Run();
    QCOMPARE(r.ends, 1);
    QCOMPARE(r.restarts, 0);
    QCOMPARE(Count(r.status, skipped), 1);
    QVERIFY(r.status.contains("Postbestand p.out blijft bewaard: niet alle bestanden zijn verzonden."));
    QCOMPARE(Lines(m_cmdlog).filter("STOR "), QStringList({"STOR good.edi"}));
    QCOMPARE(ReadAll(Dir("msg/in/in.zzf")), QByteArray("down"));
    QVERIFY(QFile::exists(Dir("zelpost/p.out"))); // kept, and not sent as a leftover
    QVERIFY(ReadAll(Dir("log/zm2ftp.log")).contains(skipped.toUtf8()));

    // The next session sends nothing of it again while the name is still missing.
    r = Run();
    QCOMPARE(r.restarts, 0);
    QCOMPARE(Count(r.status, skipped), 1);
    QCOMPARE(Lines(m_cmdlog).filter("STOR ").size(), 1);
    QVERIFY(QFile::exists(Dir("zelpost/p.out")));

    // Once it is there, it alone is sent and the post file is done.
    WriteAll(missing, "late");
    r = Run();
    QCOMPARE(r.restarts, 0);
    QCOMPARE(Lines(m_cmdlog).filter("STOR "), QStringList({"STOR good.edi", "STOR missing.edi"}));
    QVERIFY(!QFile::exists(Dir("zelpost/p.out")));
    QVERIFY(QFile::exists(missing) && QFile::exists(good)); // named files are never deleted
    QVERIFY(!ReadAll(Dir("zm2sent.txt")).contains("good.edi")); // forgotten with its post file
}

void TestFtpSession::restartSendsNothingTwice()
{
    // The second upload drops the line: the restarted run collects afresh and sends the rest.
    QTemporaryDir elsewhere;
    QByteArray post;
    for (const char *name : {"a.edi", "b.edi", "c.edi"}) {
        WriteAll(elsewhere.filePath(name), name);
        post += "FILE:" + elsewhere.filePath(name).toUtf8() + "\r\n";
    }
    WriteAll(Dir("zelpost/p.out"), post);
    TPeer server("ftpd_scripted.py", {Home(), m_cmdlog, R"({"STOR #2": "drop"})"});
    UseServer(server.Port());
    const TRun r = Run();
    QCOMPARE(r.ends, 1);
    QCOMPARE(r.restarts, 1);
    QCOMPARE(Lines(m_cmdlog).filter("STOR "), QStringList({"STOR a.edi", "STOR b.edi", "STOR b.edi", "STOR c.edi"}));
    QVERIFY(!QFile::exists(Dir("zelpost/p.out")));
    QVERIFY(!ReadAll(Dir("zm2sent.txt")).contains(".edi"));
    // What went up came back down: the exchange went on to the downloads.
    QCOMPARE(QDir(Dir("msg/in")).entryList(QDir::Files), QStringList({"a.edi", "b.edi", "c.edi"}));
}

void TestFtpSession::filesAddedDuringTheRunAreSent()
{
    WriteAll(Dir("msg/out/b.edi"), "b");
    WriteAll(Dir("msg/out/c.edi"), "c");
    TPeer server("ftpd_pyftpdlib.py", {m_server.path(), m_cmdlog, "ZM0012345:*FIRST*"});
    UseServer(server.Port());
    const TRun r = Run(false, 60000, [this](TZelmor2FTP *s) {
        s->SetOnFileName([this](QObject *, const QString &name) {
            if (name == "b.edi") { // one before the one being sent, one after the last
                WriteAll(Dir("msg/out/a.edi"), "a");
                WriteAll(Dir("msg/out/d.edi"), "d");
            }
        });
    });
    QCOMPARE(r.restarts, 0);
    QCOMPARE(Lines(m_cmdlog).filter("STOR "), QStringList({"STOR b.edi", "STOR c.edi", "STOR a.edi", "STOR d.edi"}));
    QCOMPARE(QDir(Dir("msg/out")).entryList(QDir::Files), QStringList());
}

void TestFtpSession::undeletableFileIsSentOncePerVersion()
{
    const QString stuck = Dir("msg/out/stuck.edi");
    WriteAll(stuck, "first");
    WriteAll(Dir("msg/out/other.edi"), "other");
    TImmutable guard(stuck);
    if (!guard.ok)
        QSKIP("chattr +i is not available here");
    TPeer server("ftpd_pyftpdlib.py", {m_server.path(), m_cmdlog, "ZM0012345:*FIRST*"});
    UseServer(server.Port());

    TRun r = Run();
    QCOMPARE(r.restarts, 0);
    QCOMPARE(Lines(m_cmdlog).filter("STOR "), QStringList({"STOR other.edi", "STOR stuck.edi"}));
    QVERIFY(r.status.contains("Bestand stuck.edi is verzonden maar kan niet worden verwijderd; het wordt niet opnieuw verzonden."));
    QVERIFY(!QFile::exists(Dir("msg/out/other.edi")));

    // A later session leaves it alone while it is unchanged.
    r = Run();
    QCOMPARE(r.restarts, 0);
    QCOMPARE(Lines(m_cmdlog).filter("STOR ").size(), 2);
    QVERIFY(r.status.contains("Bestand stuck.edi is al verzonden en niet gewijzigd; het wordt niet opnieuw verzonden."));

    // Changed, it is new work.
    guard.Set(false);
    WriteAll(stuck, "second, longer");
    QVERIFY(guard.Set(true));
    r = Run();
    QCOMPARE(Lines(m_cmdlog).filter("STOR ").size(), 3);
    QCOMPARE(ReadAll(m_server.path() + "/received/stuck.edi"), QByteArray("second, longer"));
}

void TestFtpSession::fileChangedWhileSentStays_data()
{
    QTest::addColumn<QString>("grows"); // the file another program writes on while it goes up
    QTest::newRow("message file") << "msg/out/grow.edi";
    QTest::newRow("post file") << "zelpost/p.out";
}

void TestFtpSession::fileChangedWhileSentStays()
{
    // What went up may be a part of it: a file that changed while it was sent is not deleted,
    // and the whole (or what was added) goes in a later session.
    QFETCH(QString, grows);
    TPeer server("ftpd_pyftpdlib.py", {m_server.path(), m_cmdlog, "ZM0012345:*FIRST*"});
    UseServer(server.Port());
    const QByteArray body(256 * 1024, 'a');
    QDir().mkpath(Dir("edi"));
    if (grows.startsWith("msg/out/")) {
        WriteAll(Dir(grows), body);
    } else {
        WriteAll(Dir("edi/X1.EDI"), body);
        WriteAll(Dir("edi/X2.EDI"), "second");
        WriteAll(Dir(grows), "FILE:" + QFile::encodeName(Dir("edi/X1.EDI")) + "\r\n");
    }
    const QByteArray added = grows.startsWith("msg/out/") ? QByteArray("more") : "FILE:" + QFile::encodeName(Dir("edi/X2.EDI")) + "\r\n";
    bool appended = false;
    TRun r = Run(false, 60000, [&](TZelmor2FTP *s) {
        s->SetOnProgress([&](QObject *, const QString &) {
            if (appended)
                return;
            appended = true;
            QFile f(Dir(grows));
            QVERIFY(f.open(QIODevice::Append));
            f.write(added);
        });
    });
    QVERIFY(appended);
    const QString name = QFileInfo(grows).fileName();
    QVERIFY2(r.status.contains(QString("Bestand %1 is tijdens het verzenden gewijzigd; het blijft staan en wordt later opnieuw verzonden.").arg(name)),
             qPrintable(r.status.join('\n')));
    QVERIFY(ReadAll(Dir(grows)).endsWith(added));

    r = Run();
    QCOMPARE(r.ends, 1);
    QVERIFY(!QFile::exists(Dir(grows)));
    if (grows.startsWith("msg/out/")) {
        QCOMPARE(ReadAll(m_server.path() + "/received/grow.edi"), body + added);
    } else {
        QCOMPARE(ReadAll(m_server.path() + "/received/X2.EDI"), QByteArray("second"));
        QCOMPARE(Lines(m_cmdlog).filter("STOR X1.EDI").size(), 1); // sent once, remembered for its post file
    }
}

void TestFtpSession::unusableNameIsReported()
{
    const QByteArray bad = QFile::encodeName(Dir("msg/out/")) + "bad\xff.edi";
    const int fd = ::open(bad.constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "x", 1), ssize_t(1));
    ::close(fd);
    const auto removeBad = qScopeGuard([&] { ::unlink(bad.constData()); }); // beyond QDir's reach
    WriteAll(Dir("msg/out/good.edi"), "good");
    // A listing leaves it out without a word: no name Qt forms for it finds the file.
    QCOMPARE(ScanFiles(Dir("msg/out")), QStringList({"good.edi"}));
    QCOMPARE(UnusableFileNames(Dir("msg/out")), QStringList({"bad\\xFF.edi"}));
    TPeer server("ftpd_pyftpdlib.py", {m_server.path(), m_cmdlog, "ZM0012345:*FIRST*"});
    UseServer(server.Port());
    const TRun r = Run();
    QCOMPARE(r.ends, 1);
    QCOMPARE(r.restarts, 0);
    const QStringList told = r.status.filter("De naam van bestand bad\\xFF.edi in ");
    QCOMPARE(told.size(), 1);
    QVERIFY(told[0].endsWith(" is geen geldige tekst; het bestand wordt niet verzonden."));
    QVERIFY(ReadAll(Dir("log/zm2ftp.log")).contains("De naam van bestand bad\\xFF.edi in "));
    QCOMPARE(Lines(m_cmdlog).filter("STOR "), QStringList({"STOR good.edi"}));
    QVERIFY(::access(bad.constData(), F_OK) == 0); // left where it was
}

void TestFtpSession::stopAtEveryStep_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("queued");  // on the next turn of the event loop, as a click comes; else as the step begins
    QTest::addColumn<bool>("failing"); // the run meets no server: the steps between a failed run and its restart
    for (int n = 1; n <= 30; ++n) {
        const std::optional<TFtpStep> step = FtpStepOf(n);
        if (!step || *step == TFtpStep::None)
            continue;
        const bool between = *step >= TFtpStep::LineDown;
        for (const bool queued : {false, true}) {
            const QString how = queued ? "after" : "at";
            if (*step != TFtpStep::Restart)
                QTest::addRow("%s %d", qPrintable(how), n) << n << queued << false;
            if (between)
                QTest::addRow("%s %d of a failed run", qPrintable(how), n) << n << queued << true;
        }
    }
}

void TestFtpSession::stopAtEveryStep()
{
    // One run with something to do in every step: a dial, files to send, a post file, a file
    // left in the post folder, files to fetch. Stopped at one step, nothing is lost, nothing
    // half-written is left in msg/in, and the next run does the rest, each file once.
    QFETCH(int, step);
    QFETCH(bool, queued);
    QFETCH(bool, failing);
    WriteAll(m_server.path() + "/ras.json", R"({"entries": {"KPN": {"user": "u", "password": "p"}},
                                               "dial": {"KPN": {"states": [0, 1, 2, 3, 4, 5, 14], "stepMs": 400}}})");
    auto sim = CreateSimulatedRemoteAccess(m_server.path() + "/ras.json");
    SetRemoteAccess(sim);
    const QMap<QString, QByteArray> down{{"a.zzf", "first"}, {"b.zzf", QByteArray(200000, 'b')}, {"c.zif", "ENDDATE=2027\r\n"}};
    for (auto it = down.begin(); it != down.end(); ++it)
        WriteAll(Home() + "/" + it.key(), it.value());
    const QMap<QString, QByteArray> up{{"a.edi", "a"}, {"b.edi", QByteArray(200000, 'e')}, {"X1.EDI", "named"}, {"left.dat", "left over"}};
    WriteAll(Dir("msg/out/a.edi"), up["a.edi"]);
    WriteAll(Dir("msg/out/b.edi"), up["b.edi"]);
    QDir().mkpath(Dir("edi"));
    WriteAll(Dir("edi/X1.EDI"), up["X1.EDI"]);
    WriteAll(Dir("zelpost/p1.out"), "FILE:" + QFile::encodeName(Dir("edi/X1.EDI")) + "\r\n");
    WriteAll(Dir("zelpost/left.dat"), up["left.dat"]);
    const QString received = m_server.path() + "/received/";
    TPeer server("ftpd_pyftpdlib.py", {m_server.path(), m_cmdlog, "ZM0012345:*FIRST*"});
    const QString provider = "ACCESS=1\nRASPROVIDER=KPN\n";
    UseFtpServer(IniFileName(), failing ? ClosedPort() : server.Port(), provider);

    bool stopped = false;
    const QString reached = QString("SessionState : %1").arg(step);
    m_onStatusOf = [&](TZelmor2FTP *s, const QString &line) {
        if (stopped || line != reached)
            return;
        stopped = true;
        if (queued)
            QTimer::singleShot(0, s, [s] { s->Stop(); });
        else
            s->Stop();
    };
    const TRun r = Run(true, 10000);
    m_onStatusOf = nullptr;
    QVERIFY2(stopped, "the step was not reached");
    QCOMPARE(r.ends, 1);
    const int stopLine = r.status.indexOf("Communicatie afgebroken door gebruiker");
    // Once the list was worked through (the run went on to its QUIT), nothing is left undone.
    const int quitLine = r.status.indexOf(QString("SessionState : %1").arg(int(TFtpStep::Quit)));
    const bool listDone = quitLine >= 0 && (stopLine < 0 || quitLine < stopLine);
    if (stopLine < 0) {
        QVERIFY2(queued && listDone, "the stop was not acted on");
    } else {
        QCOMPARE(r.restarts, 3); // no restart after it, nor another attempt
        QVERIFY(!r.status.mid(stopLine).contains("Herstart"));
        QVERIFY(!r.status.mid(stopLine).contains("SessionState : 1"));
    }
    QCOMPARE(r.outcome, listDone ? TSessionOutcome::Completed : TSessionOutcome::Stopped);
    QVERIFY2(r.status.mid(qMax(stopLine, 0)).filter("Fout van de server").isEmpty(), qPrintable(r.status.join('\n')));
    if (step == int(TFtpStep::LineUp))
        QVERIFY(!r.status.contains("Verbonden met inbelserver"));
    // A line dialled is hung up.
    const QStringList calls = SimulatedRemoteAccessCalls(*sim);
    QCOMPARE(calls.count("HangUp"), calls.filter("Dial ").size());
    QCOMPARE(r.status.contains("Poging 1."), !calls.isEmpty());
    if (step <= int(TFtpStep::FetchList))
        QVERIFY(!QFile::exists(Dir("dirfile.txt"))); // no name list, nor part of one

    // Nothing half-written in msg/in: each file there is one of the server's, whole.
    const QStringList in = QDir(Dir("msg/in")).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : in)
        QVERIFY2(down.contains(name) && ReadAll(Dir("msg/in/" + name)) == down[name], qPrintable(name));
    // A file gone from the server is here.
    for (auto it = down.begin(); it != down.end(); ++it)
        QVERIFY2(in.contains(it.key()) || QFile::exists(Home() + "/" + it.key()), qPrintable(it.key()));
    // Nothing lost: each file to send is still here, or there whole. A file the server has
    // whole is no longer here to go a second time (a post file's name: it is remembered as
    // sent); only an upload under way when a click comes may have gone unknown to us.
    auto local = [&](const QString &name) {
        return name == "X1.EDI" ? Dir("zelpost/p1.out") : name == "left.dat" ? Dir("zelpost/left.dat") : Dir("msg/out/" + name);
    };
    QStringList there, inFlight;
    for (auto it = up.begin(); it != up.end(); ++it) {
        const bool here = QFile::exists(local(it.key())), sent = ReadAll(received + it.key()) == it.value();
        QVERIFY2(here || sent, qPrintable(it.key()));
        if (sent)
            there << it.key();
        if (here && sent && it.key() != "X1.EDI")
            inFlight << it.key();
    }
    QVERIFY2(inFlight.size() <= (queued ? 1 : 0), qPrintable(inFlight.join(' ')));
    QCOMPARE(ReadAll(Dir("edi/X1.EDI")), up["X1.EDI"]); // a named file is never deleted
    for (const QString &name : {QString("a.edi"), QString("b.edi")})
        if (QFile::exists(Dir("msg/out/" + name)))
            QCOMPARE(ReadAll(Dir("msg/out/" + name)), up[name]);

    // The next run completes: what waited goes once, what came down is not placed again.
    UseFtpServer(IniFileName(), server.Port(), provider);
    const TRun again = Run();
    QCOMPARE(again.outcome, TSessionOutcome::Completed);
    for (auto it = up.begin(); it != up.end(); ++it) {
        QCOMPARE(ReadAll(received + it.key()), it.value());
        const int sent = int(again.status.count("Zend bestand " + it.key() + "."));
        QVERIFY2(sent == (there.contains(it.key()) && !inFlight.contains(it.key()) ? 0 : 1), qPrintable(it.key()));
    }
    QCOMPARE(QDir(Dir("msg/out")).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(QDir(Dir("zelpost")).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(QDir(Dir("msg/in")).entryList(QDir::Files | QDir::Hidden), QStringList(down.keys()));
    for (auto it = down.begin(); it != down.end(); ++it)
        QCOMPARE(ReadAll(Dir("msg/in/" + it.key())), it.value());
    QCOMPARE(QDir(Home()).entryList(QDir::Files), QStringList());
    // The stopped dial does not go on past its stop.
    const QStringList oneDial{"GetEntryDialParams KPN", "Dial KPN  u p", "HangUp"};
    QCOMPARE(SimulatedRemoteAccessCalls(*sim), calls.isEmpty() ? oneDial : oneDial + oneDial);
}

void TestFtpSession::providerDialledThroughTheSession()
{
    WriteAll(m_server.path() + "/ras.json", R"({"entries": {"KPN": {"user": "kpnuser", "password": "secret"}},
                                               "dial": {"KPN": {"states": [0, 14], "results": ["connect"]}}})");
    auto sim = CreateSimulatedRemoteAccess(m_server.path() + "/ras.json");
    SetRemoteAccess(sim);
    WriteAll(Home() + "/down.zzf", "down");
    TPeer server("ftpd_pyftpdlib.py", {m_server.path(), m_cmdlog, "ZM0012345:*FIRST*"});
    UseServer(server.Port());
    WriteAll(IniFileName(), ReadAll(IniFileName()) + "ACCESS=1\nRASPROVIDER=KPN\n");
    const TRun r = Run();
    QCOMPARE(r.ends, 1);
    QCOMPARE(r.restarts, 0);
    // The provider's own entry with its stored credentials: nothing written, nothing deleted.
    QCOMPARE(SimulatedRemoteAccessCalls(*sim), QStringList({"GetEntryDialParams KPN", "Dial KPN  kpnuser secret", "HangUp"}));
    const int up = r.status.indexOf("Verbonden met inbelserver");
    QVERIFY(up >= 0 && up < r.status.indexOf("Verbonden met Zelmor Server."));
    QCOMPARE(ReadAll(Dir("msg/in/down.zzf")), QByteArray("down"));
    QVERIFY(ReadAll(Dir("log/zm2ras.log")).contains(" : Internet verbinding verbroken\r\n"));
}

void TestFtpSession::refusedUploadIsKeptAndTheRestGoesOn()
{
    // One file the server will not take must not hold up the others and the downloads.
    WriteAll(Dir("msg/out/refuse1.edi"), "kept");
    WriteAll(Dir("msg/out/ok1.edi"), "sent");
    QTemporaryDir edi;
    WriteAll(edi.path() + "/refuse2.edi", "kept too");
    WriteAll(edi.path() + "/ok2.edi", "sent too");
    WriteAll(Dir("zelpost/order.out"), ("FILE:" + edi.path() + "/refuse2.edi\r\nFILE:" + edi.path() + "/ok2.edi\r\n").toUtf8());
    WriteAll(Home() + "/f1.zzf", "down");
    TPeer server("ftpd_scripted.py", {Home(), m_cmdlog, R"({"STOR refuse*": "550 Permission denied."})"});
    UseServer(server.Port());
    const TRun r = Run();
    QCOMPARE(r.ends, 1);
    QCOMPARE(r.restarts, 0);
    const QStringList stors = Lines(m_cmdlog).filter(QRegularExpression("^STOR "));
    QCOMPARE(stors, QStringList({"STOR ok1.edi", "STOR refuse1.edi", "STOR refuse2.edi", "STOR ok2.edi"}));
    QCOMPARE(ReadAll(Dir("msg/out/refuse1.edi")), QByteArray("kept"));
    QVERIFY(!QFile::exists(Dir("msg/out/ok1.edi")));
    QCOMPARE(ReadAll(edi.path() + "/refuse2.edi"), QByteArray("kept too"));
    QVERIFY2(QFile::exists(Dir("zelpost/order.out")), "the post file is kept for the name that was refused");
    QCOMPARE(ReadAll(Dir("msg/in/f1.zzf")), QByteArray("down"));
    QCOMPARE(r.status.filter("door de server geweigerd en blijft bewaard").size(), 2);
}

void TestFtpSession::namesGoOverTheWireAsTheirBytes()
{
    // UTF-8 names go up and come down as UTF-8; a server name in another encoding is
    // fetched and deleted under its own bytes.
    WriteAll(Dir("msg/out/M\u00fcller \u20ac.EDI"), "up");
    const QByteArray latin1Name = QByteArray(Home().toUtf8() + "/M\xFCller.zzf");
    FILE *raw = fopen(latin1Name.constData(), "wb"); // a name Qt cannot spell
    QVERIFY(raw);
    fputs("bytes", raw);
    fclose(raw);
    WriteAll(Home() + "/Gr\u00f6\u00dfe.zzf", "utf8");
    TPeer server("ftpd_pyftpdlib.py", {m_server.path(), m_cmdlog, "ZM0012345:*FIRST*"});
    UseServer(server.Port());
    const TRun r = Run();
    QCOMPARE(r.ends, 1);
    QCOMPARE(r.restarts, 0);
    QCOMPARE(ReadAll(m_server.path() + "/received/M\u00fcller \u20ac.EDI"), QByteArray("up"));
    QCOMPARE(ReadAll(Dir("msg/in/Gr\u00f6\u00dfe.zzf")), QByteArray("utf8"));
    QCOMPARE(ReadAll(Dir("msg/in/M_ller.zzf")), QByteArray("bytes"));
    QVERIFY2(QDir(Home()).entryList(QDir::Files | QDir::Hidden).isEmpty(), "both deleted on the server");
}

void TestFtpSession::fileThatCannotBeFetchedStaysOnServer_data()
{
    QTest::addColumn<bool>("diskFull");
    QTest::addColumn<int>("restarts");
    QTest::addColumn<QString>("reason");
    QTest::newRow("server refuses it") << false << 0 << "Permission denied";
    // A fault here: the client ends the transfer itself, and no restart would help.
    QTest::newRow("disk here full") << true << 0 << "too large";
}

void TestFtpSession::fileThatCannotBeFetchedStaysOnServer()
{
    QFETCH(bool, diskFull);
    // Listed first, so every file after it depends on what happens to it.
    WriteAll(Home() + "/refuse_big.dat", QByteArray(2 << 20, 'b'));
    WriteAll(Home() + "/user.zif", "SESSIONP=NEXT\r\n");
    std::unique_ptr<TPeer> server = diskFull ? std::make_unique<TPeer>("ftpd_pyftpdlib.py", QStringList{m_server.path(), m_cmdlog, "ZM0012345:*FIRST*"})
                                             : std::make_unique<TPeer>("ftpd_scripted.py", QStringList{Home(), m_cmdlog, R"({"RETR refuse*": "550 Permission denied."})"});
    UseServer(server->Port());
    TRun r;
    {
        std::unique_ptr<TDiskFull> full = diskFull ? std::make_unique<TDiskFull>(1 << 20) : nullptr;
        r = Run();
    }
    QCOMPARE(r.ends, 1);
    QTEST(r.restarts, "restarts");
    QCOMPARE(r.outcome, diskFull ? TSessionOutcome::LocalFault : TSessionOutcome::Completed);
    QCOMPARE(ReadAll(Dir("msg/in/user.zif")), QByteArray("SESSIONP=NEXT\r\n"));
    QCOMPARE(FolderEntries(Dir("msg/in")), QStringList({"user.zif"})); // no piece of the big one
    QCOMPARE(QDir(Home()).entryList(QDir::Files), QStringList({"refuse_big.dat"}));
    const QStringList told = r.status.filter("refuse_big.dat kan nu niet worden opgehaald en blijft op de server");
    QCOMPARE(told.size(), 1);
    QFETCH(QString, reason);
    QVERIFY2(told.first().contains(reason, Qt::CaseInsensitive), qPrintable(told.first()));
}

void TestFtpSession::unreadableUploadIsNeverSentCut_data()
{
    QTest::addColumn<QString>("file");  // where the file that fails to read lies
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("failFrom");  // offset from which its reads fail (EIO)
    QTest::addColumn<bool>("aborted");  // its STOR went out and was aborted
    QTest::newRow("message file, read whole first") << "msg/out/cut.edi" << 70000 << 65536 << false;
    QTest::newRow("file of a post file, read whole first") << "edi/cut.edi" << 70000 << 0 << false;
    QTest::newRow("large message file, read as it goes") << "msg/out/cut.edi" << (20 << 20) << (1 << 20) << true;
}

void TestFtpSession::unreadableUploadIsNeverSentCut()
{
    // A file that cannot be read never goes up as if it ended where the reading failed: it
    // stays here, the others and the downloads still go, and the run ends as a local fault.
    QFETCH(QString, file);
    QFETCH(int, size);
    QFETCH(int, failFrom);
    QFETCH(bool, aborted);
    QDir().mkpath(Dir("edi"));
    const QByteArray body(size, 'c');
    WriteAll(Dir(file), body);
    WriteAll(Dir("msg/out/ok.edi"), "ok");
    const bool post = !file.startsWith("msg/out/");
    if (post)
        WriteAll(Dir("zelpost/p.out"), "FILE:" + QFile::encodeName(Dir(file)) + "\r\n");
    WriteAll(Home() + "/in.zzf", "down");
    TPeer server("ftpd_pyftpdlib.py", {m_server.path(), m_cmdlog, "ZM0012345:*FIRST*"});
    UseServer(server.Port());
    TRun r;
    {
        iofaults::TArmed fault(iofaults::TCall::Read, QFile::encodeName(Dir(file)), failFrom, EIO);
        r = Run();
    }
    QCOMPARE(r.ends, 1);
    QCOMPARE(r.restarts, 0);
    QCOMPARE(r.outcome, TSessionOutcome::LocalFault);
    QCOMPARE(ReadAll(Dir(file)), body);
    QVERIFY(!QFile::exists(m_server.path() + "/received/cut.edi"));
    QCOMPARE(ReadAll(m_server.path() + "/received/ok.edi"), QByteArray("ok"));
    QCOMPARE(ReadAll(Dir("msg/in/in.zzf")), QByteArray("down"));
    const QStringList cmds = Lines(m_cmdlog);
    QCOMPARE(cmds.contains("STOR cut.edi"), aborted);
    QCOMPARE(cmds.contains("ABOR"), aborted);
    QCOMPARE(QFile::exists(Dir("zelpost/p.out")), post);
    const QStringList told = r.status.filter("Bestand cut.edi kan niet worden gelezen en wordt niet verzonden: ");
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].contains("Input/output error"), qPrintable(told[0]));
    QCOMPARE(told[0].contains("de server kan een afgebroken deel van het bestand hebben"), aborted);
    QVERIFY(ReadAll(Dir("log/zm2ftp.log")).contains("Bestand cut.edi kan niet worden gelezen"));
    QVERIFY(ReadAll(TSimpleExceptionLog::DefaultFileName()).contains("Bestand cut.edi kan niet worden gelezen"));
}

void TestFtpSession::userInfoThatCannotBeWrittenIsNotLost_data()
{
    QTest::addColumn<QString>("where");     // the folder whose writes fail
    QTest::addColumn<int>("failures");      // writes there that fail (-1: all)
    QTest::addColumn<bool>("stored");       // the file is in msg/in
    QTest::addColumn<bool>("merged");       // its session ID is in the INI file at once
    QTest::addColumn<bool>("deleted");      // deleted on the server in this run
    QTest::newRow("one write fails: written again at once") << "msg/in/" << 1 << true << false << true;
    QTest::newRow("msg/in never writable: the ID goes into the INI at once") << "msg/in/" << -1 << false << true << false;
}

void TestFtpSession::userInfoThatCannotBeWrittenIsNotLost()
{
    // The service counts the user-info file as delivered once it was sent, and takes only the
    // session ID it brings from then on.
    QFETCH(QString, where);
    QFETCH(int, failures);
    QFETCH(bool, stored);
    QFETCH(bool, merged);
    QFETCH(bool, deleted);
    const QByteArray info = "[USER]\r\nSESSIONP=SNEXT42\r\n";
    WriteAll(Home() + "/u.zif", info);
    TPeer server("ftpd_pyftpdlib.py", {m_server.path(), m_cmdlog, "ZM0012345:*FIRST*"});
    UseServer(server.Port());
    TRun r;
    {
        iofaults::TArmed fault(iofaults::TCall::Write, QFile::encodeName(Dir(where)), 0, ENOSPC, failures);
        r = Run();
    }
    QCOMPARE(r.ends, 1);
    QCOMPARE(r.restarts, 0);
    QCOMPARE(r.outcome, failures == 1 ? TSessionOutcome::Completed : TSessionOutcome::LocalFault);
    QCOMPARE(ReadAll(Dir("msg/in/u.zif")), stored ? info : QByteArray());
    QCOMPARE(FolderEntries(Dir("msg/in")), stored ? QStringList{"u.zif"} : QStringList());
    QCOMPARE(Lines(m_cmdlog).contains("DELE u.zif"), deleted);
    QCOMPARE(QFile::exists(Home() + "/u.zif"), !deleted);
    QCOMPARE(TProfileFile(IniFileName()).ReadString("INTERNET", "SESSIONID", ""), QString(merged ? "SNEXT42" : "*FIRST*"));
    QCOMPARE(r.status.filter("het nieuwe sessienummer is direct in de instellingen bewaard").size(), merged ? 1 : 0);
    QVERIFY(r.status.filter("De volgende aanmelding wordt geweigerd").isEmpty());
}

void TestFtpSession::downloadIsOnDiskBeforeItIsDeleted()
{
    // A power cut between the server's DELE and the disk's write would lose the only copy.
    WriteAll(Home() + "/a.zzf", "first");
    WriteAll(Home() + "/b.zif", "second");
    TPeer server("ftpd_pyftpdlib.py", {m_server.path(), m_cmdlog, "ZM0012345:*FIRST*"});
    UseServer(server.Port());
    iofaults::RecordSyncsIn(m_cmdlog);
    const auto stop = qScopeGuard([] { iofaults::RecordSyncsIn(QString()); });
    const TRun r = Run();
    QCOMPARE(r.outcome, TSessionOutcome::Completed);
    const QStringList lines = Lines(m_cmdlog);
    const QString in = QDir(Dir("msg/in")).canonicalPath();
    qsizetype before = -1;
    for (const QString name : {"a.zzf", "b.zif"}) {
        // Synced under its hidden name, placed, its folder synced, deleted on the server, and
        // only then the next one asked for.
        const qsizetype retr = lines.indexOf("RETR " + name), dele = lines.indexOf("DELE " + name);
        const qsizetype file = lines.indexOf(QString("SYNC %1/.%2.part").arg(in, name), retr);
        const qsizetype folder = lines.indexOf("SYNC " + in, file);
        QVERIFY2(before < retr && retr < file && file < folder && folder < dele, qPrintable(lines.join('\n')));
        before = dele;
    }
}

void TestFtpSession::downloadThatCannotBeSyncedStaysOnTheServer()
{
    // Synced before it is placed and deleted there: the one that failed is not placed, stays
    // there and comes again in a later session; the others go on.
    WriteAll(Home() + "/a.zzf", "first");
    WriteAll(Home() + "/b.zzf", "second");
    WriteAll(Home() + "/c.zif", "SESSIONP=*FIRST*\r\n");
    TPeer server("ftpd_pyftpdlib.py", {m_server.path(), m_cmdlog, "ZM0012345:*FIRST*"});
    UseServer(server.Port());
    const iofaults::TArmed armed(iofaults::TCall::Sync, "msg/in/.b.zzf.part", 0, EIO);
    const TRun r = Run();
    QCOMPARE(r.outcome, TSessionOutcome::LocalFault);
    QCOMPARE(QDir(Home()).entryList(QDir::Files), QStringList({"b.zzf"}));
    QCOMPARE(QDir(Dir("msg/in")).entryList(QDir::Files | QDir::Hidden), QStringList({"a.zzf", "c.zif"}));
    QCOMPARE(Count(Lines(m_cmdlog), "RETR b.zzf"), 1);
    QVERIFY2(!r.status.filter(QRegularExpression("^Bestand b.zzf kan nu niet worden opgehaald en blijft op de server: .*Input/output error")).isEmpty(),
             qPrintable(r.status.join('\n')));
}

void TestFtpSession::overlongServerNameIsSkipped()
{
    // No local file can have it: it is passed over before any RETR, and the rest comes.
    const TRun r = RunTwoFilesAgainst(R"({"list": "long-first"})");
    QCOMPARE(r.ends, 1);
    QCOMPARE(r.restarts, 0);
    QCOMPARE(r.outcome, TSessionOutcome::Completed);
    const QString name = QString(296, 'L') + ".zzf";
    QCOMPARE(r.status.filter("Ongeldige bestandsnaam in de bestandenlijst overgeslagen: " + name).size(), 1);
    QCOMPARE(Lines(m_cmdlog).filter("RETR "), QStringList({"RETR f1.zzf", "RETR f2.zif"}));
    QCOMPARE(QDir(Dir("msg/in")).entryList(QDir::Files | QDir::Hidden), QStringList({"f1.zzf", "f2.zif"}));
}

void TestFtpSession::postFileWrittenAfterTheCollectionWaits()
{
    // Its names are not known to this session: sent as a plain file, it would be gone and
    // they never sent.
    QDir().mkpath(Dir("edi"));
    WriteAll(Dir("edi/X1.EDI"), "one");
    WriteAll(Dir("edi/X2.EDI"), "two");
    WriteAll(Dir("zelpost/p1.out"), "FILE:" + QFile::encodeName(Dir("edi/X1.EDI")) + "\r\n");
    const QByteArray late = "FILE:" + QFile::encodeName(Dir("edi/X2.EDI")) + "\r\n";
    TPeer server("ftpd_pyftpdlib.py", {m_server.path(), m_cmdlog, "ZM0012345:*FIRST*"});
    UseServer(server.Port());
    TRun r = Run(false, 60000, [&](TZelmor2FTP *s) {
        s->SetOnFileName([&](QObject *, const QString &name) {
            if (name == "X1.EDI")
                WriteAll(Dir("zelpost/late.out"), late);
        });
    });
    QCOMPARE(r.outcome, TSessionOutcome::Completed);
    QCOMPARE(Lines(m_cmdlog).filter("STOR "), QStringList({"STOR X1.EDI"}));
    QCOMPARE(ReadAll(Dir("zelpost/late.out")), late);
    QVERIFY(!QFile::exists(Dir("zelpost/p1.out")));
    QCOMPARE(r.status.filter("Postbestand late.out is na het verzamelen geplaatst").size(), 1);

    r = Run();
    QCOMPARE(Lines(m_cmdlog).filter("STOR "), QStringList({"STOR X1.EDI", "STOR X2.EDI"}));
    QVERIFY(!QFile::exists(Dir("zelpost/late.out")));
}

void TestFtpSession::uploadWaitsForAUsablePasv()
{
    // This server creates the file on STOR: a STOR sent with a PASV it refuses would leave an
    // empty file there for good.
    WriteAll(Dir("msg/out/a.edi"), "first");
    WriteAll(Dir("msg/out/b.edi"), "second");
    TPeer server("ftpd_pyftpdlib.py", {m_server.path(), m_cmdlog, "--pasv-once", "ZM0012345:*FIRST*"});
    UseServer(server.Port());
    const TRun r = Run();
    QCOMPARE(r.ends, 1);
    QCOMPARE(Lines(m_cmdlog).filter("STOR ").size(), 1);
    QCOMPARE(QDir(Home()).entryList(QDir::Files), QStringList());
    QCOMPARE(QDir(m_server.path() + "/received").entryList(QDir::Files).size(), 1);
    QCOMPARE(QDir(Dir("msg/out")).entryList(QDir::Files).size(), 1);
}

void TestFtpSession::stoppedUploadIsNeverTakenWhole()
{
    // Stopped half way on a slow line: the data connection is reset, so the service throws
    // away what it got instead of counting it as the whole file.
    const QByteArray up(12 << 20, 'u');
    WriteAll(Dir("msg/out/big.edi"), up);
    TPeer service("../service/zelmor_service.py", {m_server.path(), "0", "1000000"});
    UseServer(service.Port());
    const QString onServer = m_server.path() + "/users/ZM0012345/big.edi";
    bool stopped = false;
    const TRun r = Run(false, 60000, [&](TZelmor2FTP *s) {
        s->SetOnProgress([s, &onServer, &stopped](QObject *, const QString &) {
            if (!stopped && QFileInfo(onServer).size() > 0) {
                stopped = true;
                QTimer::singleShot(0, s, [s] { s->Stop(); });
            }
        });
    });
    QCOMPARE(r.outcome, TSessionOutcome::Stopped);
    QVERIFY(QFile::exists(Dir("msg/out/big.edi")));
    // The server is done with it once it left the user's folder, kept or thrown away.
    QVERIFY(QTest::qWaitFor([&] { return !QFile::exists(onServer); }, 30000));
    QVERIFY2(!ReadAll(m_server.path() + "/received.log").contains("big.edi"), ReadAll(m_server.path() + "/received.log").constData());
    QVERIFY(!QFile::exists(m_server.path() + "/received/ZM0012345/big.edi"));
}

void TestFtpSession::refusedNewSessionIdTriesThePreviousOnce()
{
    // This service takes the next session ID only once the user-info file is deleted there,
    // and the line drops before that delete: the restart's login with the new ID is refused,
    // the one before is still good, and the next run must use it too.
    TPeer service("../service/zelmor_service.py", {m_server.path(), "0", "0", "--moves-on-delete"});
    UseServer(service.Port());
    const TRun r = Run();
    QCOMPARE(r.outcome, TSessionOutcome::Completed);
    QCOMPARE(r.restarts, 1);
    QCOMPARE(r.status.filter("De server weigert het nieuwe sessienummer; aanmelden met het vorige sessienummer.").size(), 1);
    const QString log = QString::fromLatin1(ReadAll(Dir("log/zm2ftp.log")));
    QVERIFY2(log.contains("Aangemeld met het vorige sessienummer."), qPrintable(log));
    QCOMPARE(TProfileFile(IniFileName()).ReadString("INTERNET", "SESSIONID", ""), QString("*FIRST*"));
    // The user-info file fetched in the restart carries what the service now expects.
    const QStringList zif = QDir(Dir("msg/in")).entryList({"*.zif"}, QDir::Files);
    QCOMPARE(zif.size(), 1);
    const QJsonObject state = QJsonDocument::fromJson(ReadAll(m_server.path() + "/state/ZM0012345.json")).object();
    QVERIFY(ReadAll(Dir("msg/in/") + zif.first()).contains("SESSIONP=" + state["password"].toString().toLatin1()));
    QVERIFY(state["password"].toString() != "*FIRST*");
}

void TestFtpSession::sessionIdOfAKilledRunsUserInfoIsTriedOnce()
{
    // A run killed after its user-info file came whole, before it was placed: the service
    // sent it, so it takes only the new ID, which is in the part file the run left.
    QDir().mkpath(m_server.path() + "/users/ZM0012345");
    QDir().mkpath(m_server.path() + "/state");
    WriteAll(m_server.path() + "/users/ZM0012345/ZM0012345_0001.zif", "[USER]\r\nSESSIONS=99\r\nSESSIONP=SKILLED1\r\n");
    WriteAll(m_server.path() + "/state/ZM0012345.json",
             R"({"password": "SKILLED1", "next": "SKILLED1", "sessions": 99, "served": 1})");
    TPeer service("../service/zelmor_service.py", {m_server.path(), "0", "0"});
    UseServer(service.Port());
    WriteAll(Dir("msg/in/.ZM0012345_0001.zif.part"), "[USER]\r\nSESSIONS=99\r\nSESSIONP=SKILLED1\r\n");
    const TRun r = Run();
    QCOMPARE(r.outcome, TSessionOutcome::Completed);
    QCOMPARE(r.status.filter("De server weigert het sessienummer; aanmelden met het sessienummer uit een afgebroken sessie.").size(), 1);
    QVERIFY(ReadAll(Dir("log/zm2ftp.log")).contains("Aangemeld met het sessienummer uit een afgebroken sessie."));
    const QJsonObject state = QJsonDocument::fromJson(ReadAll(m_server.path() + "/state/ZM0012345.json")).object();
    QCOMPARE(state["password"].toString(), QString("SKILLED1"));
    QCOMPARE(TProfileFile(IniFileName()).ReadString("INTERNET", "SESSIONID", ""), QString("SKILLED1"));
    QVERIFY(!QFileInfo::exists(Dir("msg/in/.ZM0012345_0001.zif.part")));
}

void TestFtpSession::uploadIsRecordedBeforeAndSettledAfter()
{
    // Killed between the server's 226 and the local record, a file goes twice: the record
    // before the upload is on disk before its first byte goes, and the deletion on disk
    // before the upload counts as settled.
    WriteAll(Dir("msg/out/a.edi"), "aaa");
    QDir().mkpath(Dir("edi"));
    WriteAll(Dir("edi/X1.EDI"), "one");
    WriteAll(Dir("edi/X2.EDI"), "two");
    WriteAll(Dir("zelpost/p1.out"), "FILE:" + QFile::encodeName(Dir("edi/X1.EDI")) + "\r\nFILE:" +
                                        QFile::encodeName(Dir("edi/X2.EDI")) + "\r\n");
    TPeer server("ftpd_pyftpdlib.py", {m_server.path(), m_cmdlog, "ZM0012345:*FIRST*"});
    UseServer(server.Port());
    iofaults::RecordSyncsIn(m_cmdlog);
    const auto stop = qScopeGuard([] { iofaults::RecordSyncsIn(QString()); });
    const TRun r = Run();
    iofaults::RecordSyncsIn(QString());
    QCOMPARE(r.outcome, TSessionOutcome::Completed);
    const QStringList lines = Lines(m_cmdlog);
    const QString base = QDir(Dir("")).canonicalPath();
    const QString journal = "SYNC " + base + "/zm2sending.txt";
    const qsizetype storA = lines.indexOf("STOR a.edi"), storX1 = lines.indexOf("STOR X1.EDI");
    // Each upload is recorded on disk after the one before it ended and before it begins.
    QVERIFY2(lines.lastIndexOf(journal, storA) > lines.indexOf("TYPE I"), qPrintable(lines.join('\n')));
    QVERIFY2(storA > 0 && lines.lastIndexOf(journal, storX1) > lines.lastIndexOf("SYNC " + base + "/msg/out", storX1),
             qPrintable(lines.join('\n')));
    // a.edi's deletion is synced before the next upload begins.
    const qsizetype outSynced = lines.indexOf("SYNC " + base + "/msg/out", storA);
    QVERIFY2(storA < outSynced && outSynced < storX1, qPrintable(lines.join('\n')));
    // A sent name is one line appended and synced to the record, not a rewrite of it.
    QVERIFY2(lines.indexOf("SYNC " + base + "/zm2sent.txt", storX1) > storX1, qPrintable(lines.join('\n')));
    QCOMPARE(Lines(m_cmdlog).filter("STOR "), QStringList({"STOR a.edi", "STOR X1.EDI", "STOR X2.EDI"}));
    QVERIFY(r.status.filter("twee keer").isEmpty());
    QVERIFY(!QFile::exists(Dir("msg/out/a.edi")));
    QVERIFY(!QFile::exists(Dir("zelpost/p1.out")));
    QVERIFY(!QFile::exists(Dir("zm2sending.txt"))); // nothing is under way any more
}

void TestFtpSession::uploadUnderWayWhenARunDiedGoesAgainAndIsTold()
{
    // What a run killed after its record and before the upload's outcome leaves: the file
    // still waits (it may have arrived) and a name whose file went and was deleted.
    const QString out = WithSeparator(ClientFolder(TClientFolder::MsgOut));
    WriteAll(out + "a.edi", "aaa");
    WriteAll(out + "b.edi", "bbb");
    QByteArray underWay = "SEND\t" + QFile::encodeName(out + "a.edi") + "\t\nSEND\t" + QFile::encodeName(out + "gone.edi") + "\t\n";
    WriteAll(Dir("zm2sending.txt"), underWay.replace(' ', "%20"));
    TPeer server("ftpd_pyftpdlib.py", {m_server.path(), m_cmdlog, "ZM0012345:*FIRST*"});
    UseServer(server.Port());
    const TRun r = Run();
    QCOMPARE(r.outcome, TSessionOutcome::Completed);
    QCOMPARE(Lines(m_cmdlog).filter("STOR "), QStringList({"STOR a.edi", "STOR b.edi"}));
    const QString told = "Bestand a.edi werd verzonden toen een eerdere sessie afbrak; het wordt opnieuw verzonden en kan twee keer aankomen.";
    QCOMPARE(r.status.filter("twee keer"), QStringList({told}));
    QVERIFY(QString::fromUtf8(ReadAll(Dir("log/zm2ftp.log"))).contains(told));
    QVERIFY(QString::fromUtf8(ReadAll(TSimpleExceptionLog::DefaultFileName())).contains(told));
    QVERIFY(!QFile::exists(Dir("zm2sending.txt"))); // nothing is under way any more
}

void TestFtpSession::unreadableSendRecordSendsNothing_data()
{
    QTest::addColumn<QString>("record");
    QTest::newRow("the names sent") << "zm2sent.txt";
    QTest::newRow("the uploads under way") << "zm2sending.txt";
}

void TestFtpSession::unreadableSendRecordSendsNothing()
{
    // Taken for empty, it would send again what went before; the downloads still come.
    QFETCH(QString, record);
    QDir().mkpath(Dir("edi"));
    WriteAll(Dir("edi/X1.EDI"), "one");
    WriteAll(Dir("edi/X2.EDI"), "two");
    WriteAll(Dir("zelpost/p1.out"), "FILE:" + QFile::encodeName(Dir("edi/X1.EDI")) + "\r\nFILE:" +
                                        QFile::encodeName(Dir("edi/X2.EDI")) + "\r\n");
    WriteAll(Dir("msg/out/a.edi"), "aaa");
    // X1.EDI went in an earlier session, recorded in the record's first form (a rewrite).
    const QFileInfo x1(Dir("edi/X1.EDI"));
    WriteAll(Dir("zm2sent.txt"), "# sent, still on disk: path, size, modified (ms since 1970), post file\n" +
                                     QFile::encodeName(x1.filePath()) + "\t3\t" +
                                     QByteArray::number(x1.lastModified().toMSecsSinceEpoch()) + "\t" +
                                     QFile::encodeName(Dir("zelpost/p1.out")) + "\n");
    WriteAll(Dir("zm2sending.txt"), "SEND\t/nowhere\t\nDONE\t/nowhere\t\n");
    WriteAll(Home() + "/n.txt", "news");
    TPeer server("ftpd_pyftpdlib.py", {m_server.path(), m_cmdlog, "ZM0012345:*FIRST*"});
    UseServer(server.Port());
    TRun r;
    {
        const iofaults::TArmed armed(iofaults::TCall::Read, record.toUtf8(), 0, EIO);
        r = Run();
    }
    QCOMPARE(r.outcome, TSessionOutcome::LocalFault);
    QCOMPARE(Lines(m_cmdlog).filter("STOR "), QStringList());
    QCOMPARE(ReadAll(Dir("msg/in/n.txt")), QByteArray("news"));
    QVERIFY2(!r.status.filter("Het register van verzonden bestanden kan niet worden gelezen").isEmpty(), qPrintable(r.status.join('\n')));

    // Readable again (the record of the first form too): only what did not go yet goes.
    r = Run();
    QCOMPARE(r.outcome, TSessionOutcome::Completed);
    QCOMPARE(Lines(m_cmdlog).filter("STOR "), QStringList({"STOR a.edi", "STOR X2.EDI"}));
}

void TestFtpSession::serverAddressIsReadOnceChecked()
{
    // A read of the settings that fails after the start must not send the login elsewhere.
    TPeer server("ftpd_pyftpdlib.py", {m_server.path(), m_cmdlog, "ZM0012345:*FIRST*"});
    UseServer(server.Port());
    std::unique_ptr<iofaults::TArmed> armed;
    m_onStatus = [&](const QString &line) {
        if (line == "SessionState : 1")
            armed = std::make_unique<iofaults::TArmed>(iofaults::TCall::Read, QFile::encodeName(QFileInfo(IniFileName()).fileName()), 0, EIO);
        else if (line == "SessionState : 4")
            armed.reset();
    };
    const TRun r = Run(true);
    armed.reset();
    QCOMPARE(r.outcome, TSessionOutcome::Completed);
    QCOMPARE(r.restarts, 0); // the first run reached this server
    QCOMPARE(Lines(m_cmdlog).filter("USER "), QStringList({"USER ZM0012345"}));
}

void TestFtpSession::downloadPlacedBeforeIsNotPlacedTwice()
{
    // What a run killed after placing its downloads and before their deletes leaves: the
    // server still holds them, the journal says what was placed where.
    const QString in = WithSeparator(ClientFolder(TClientFolder::MsgIn));
    WriteAll(Home() + "/same.txt", "placed before");
    WriteAll(Home() + "/new.txt", "a new file under an old name");
    WriteAll(Home() + "/fresh.txt", "never seen");
    WriteAll(in + "same.txt", "placed before");
    WriteAll(in + "new.txt", "the old one");
    {
        TFetchJournal j(Dir("zm2fetched.txt"));
        QVERIFY(j.Placed("same.txt", in + "same.txt", 13, TFetchJournal::HashOfFile(in + "same.txt")));
        QVERIFY(j.Placed("new.txt", in + "new.txt", 11, TFetchJournal::HashOfFile(in + "new.txt")));
        QVERIFY(j.Placed("gone.txt", in + "gone.txt", 4, QByteArray(32, 'g'))); // its delete went through
    }
    TPeer server("ftpd_pyftpdlib.py", {m_server.path(), m_cmdlog, "ZM0012345:*FIRST*"});
    UseServer(server.Port());
    iofaults::RecordSyncsIn(m_cmdlog);
    const auto stop = qScopeGuard([] { iofaults::RecordSyncsIn(QString()); });
    const TRun r = Run();
    iofaults::RecordSyncsIn(QString());
    QCOMPARE(r.outcome, TSessionOutcome::Completed);
    QCOMPARE(QDir(Home()).entryList(QDir::Files), QStringList());
    QStringList placed = QDir(in).entryList(QDir::Files | QDir::Hidden);
    placed.sort();
    QCOMPARE(placed, QStringList({"fresh.txt", "new.txt", "new_0.txt", "same.txt"}));
    QCOMPARE(ReadAll(in + "same.txt"), QByteArray("placed before"));
    QCOMPARE(ReadAll(in + "new_0.txt"), QByteArray("a new file under an old name"));
    QVERIFY2(r.status.contains("Bestand same.txt was al opgehaald en geplaatst; het wordt alleen op de server verwijderd."),
             qPrintable(r.status.join('\n')));
    // A file placed is in the journal, on disk, before its delete is asked for.
    const QStringList lines = Lines(m_cmdlog);
    const QString journal = "SYNC " + QDir(Dir("")).canonicalPath() + "/zm2fetched.txt";
    const qsizetype retr = lines.indexOf("RETR fresh.txt"), dele = lines.indexOf("DELE fresh.txt");
    QVERIFY2(retr >= 0 && lines.lastIndexOf(journal, dele) > retr, qPrintable(lines.join('\n')));
    QVERIFY(!QFile::exists(Dir("zm2fetched.txt"))); // every delete answered: nothing open
}

QTEST_GUILESS_MAIN(TestFtpSession)
#include "tst_ftpsession.moc"
