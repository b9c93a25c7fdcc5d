// What one FTP session run leaves for the next: what it learnt of the host (a server that
// loses commands sent together, a server that did TLS) in the INI file's [FTPSTATE], and the
// user-info file, which holds the next session ID, readable by its owner only.
#include "FtpTestDirs.h"
#include "Peers.h"
#include "TestDirs.h"

#include "config/uComSettings.h"
#include "ftp/uZelmor2FTP.h"
#include "platform/Messages.h"

#include <QtTest>

#include <sys/stat.h>

using namespace zelmor;

namespace {

struct TRun {
    int ends = 0;
    int restarts = 0;
    TSessionOutcome outcome = TSessionOutcome::Completed;
    QStringList status;
};

QStringList Lines(const QString &path)
{
    QStringList lines = QString::fromLatin1(ReadAll(path)).split('\n', Qt::SkipEmptyParts);
    for (QString &l : lines)
        l = l.trimmed();
    return lines;
}

} // namespace

class TestFtpRuns : public QObject, private TFtpTestDirs {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { ResetDirs(); }
    void pipeliningVerdictIsKeptForTheHost_data();
    void pipeliningVerdictIsKeptForTheHost();
    void deleteGoesWithTheNextFetch_data();
    void deleteGoesWithTheNextFetch();
    void hostThatDidTlsIsNeverUsedInPlainText();
    void userInfoIsReadableByItsOwnerOnly();

private:
    void UseServer(int port, const QString &extra = QString());
    void LeaveTwoFiles();
    TRun Run();
    QString m_certs;
    QTemporaryDir m_certDir;
};

void TestFtpRuns::initTestCase()
{
    SetTimeScale(0.05); // 15 s time-outs in 750 ms, 3 s pauses in 150 ms
    ::umask(022);
    QVERIFY(m_certDir.isValid());
    m_certs = m_certDir.path();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start("/usr/bin/python3", {ZELMOR_SOURCE_DIR "/tests/peers/make_certs.py", m_certs});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
}

void TestFtpRuns::UseServer(int port, const QString &extra)
{
    UseFtpServer(IniFileName(), port, "FTPTLSCAFILE=" + m_certs + "/ca.pem\n" + extra);
}

void TestFtpRuns::LeaveTwoFiles()
{
    WriteAll(Home() + "/f1.zzf", "one");
    WriteAll(Home() + "/f2.zif", "SESSIONP=*FIRST*\r\n"); // the scripted server takes no other
}

TRun TestFtpRuns::Run()
{
    TRun r;
    QObject owner;
    auto *s = new TZelmor2FTP(&owner);
    s->SetOnStatusLine([&](QObject *, const QString &t) { r.status << t; });
    s->SetOnSessionEnd([&r, s](QObject *) {
        ++r.ends;
        r.outcome = s->Outcome();
    });
    r.restarts = RunToEnd(s, r.ends, 60000, {});
    return r;
}

void TestFtpRuns::pipeliningVerdictIsKeptForTheHost_data()
{
    QTest::addColumn<QString>("mode");      // of the scripted server
    QTest::addColumn<QString>("setting");   // besides the server's address
    QTest::addColumn<int>("firstRestarts"); // of the first run; the second has none
    QTest::addColumn<bool>("kept");         // the verdict is in the INI file
    QTest::newRow("server drops commands sent together") << R"({"read": "one-at-a-time"})" << "" << 1 << true;
    QTest::newRow("pipelining off by setting") << R"({"read": "one-at-a-time"})" << "FTPPIPELINING=0\n" << 0 << false;
    // Retried alone, it goes through: the server cannot take commands together.
    QTest::newRow("425 to the command sent with its PASV") << R"({"RETR|STOR|NLST together": "425 Not ready for a transfer yet."})" << "" << 0 << true;
}

void TestFtpRuns::pipeliningVerdictIsKeptForTheHost()
{
    QFETCH(QString, mode);
    QFETCH(QString, setting);
    QFETCH(int, firstRestarts);
    QFETCH(bool, kept);
    TPeer server("ftpd_scripted.py", {Home(), m_cmdlog, mode});
    UseServer(server.Port(), setting);
    for (int run = 0; run < 2; ++run) {
        LeaveTwoFiles();
        const TRun r = Run();
        QCOMPARE(r.ends, 1);
        QCOMPARE(r.restarts, run == 0 ? firstRestarts : 0);
        QCOMPARE(int(r.outcome), int(TSessionOutcome::Completed));
        QVERIFY2(QDir(Home()).isEmpty(), qPrintable(QDir(Home()).entryList(QDir::Files).join(' ')));
        QCOMPARE(ReadAll(IniFileName()).contains("NOPIPELINING.127.0.0.1=1"), kept);
    }
    QCOMPARE(QDir(Dir("msg/in")).entryList(QDir::Files).size(), 4);
}

void TestFtpRuns::deleteGoesWithTheNextFetch_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("wire"); // after the first RETR; "+ " came in the same read as the line before
    QTest::newRow("commands together") << "" << QStringList{"DELE f1.zzf", "+ PASV", "+ RETR f2.zif", "DELE f2.zif"};
    QTest::newRow("pipelining off") << "FTPPIPELINING=0\n" << QStringList{"DELE f1.zzf", "PASV", "RETR f2.zif", "DELE f2.zif"};
}

void TestFtpRuns::deleteGoesWithTheNextFetch()
{
    // Each file is deleted before the next is fetched; where commands may go together, its
    // DELE shares a write with the next file's PASV and RETR instead of costing a round trip.
    QFETCH(QString, setting);
    QFETCH(QStringList, wire);
    TPeer server("ftpd_scripted.py", {Home(), m_cmdlog, R"({"log": "together"})"});
    UseServer(server.Port(), setting);
    LeaveTwoFiles();
    const TRun r = Run();
    QCOMPARE(r.restarts, 0);
    QCOMPARE(int(r.outcome), int(TSessionOutcome::Completed));
    QVERIFY(QDir(Home()).isEmpty());
    QStringList log = Lines(m_cmdlog);
    const int first = log.indexOf("DELE f1.zzf");
    QVERIFY2(first > 0 && log.at(first - 1).endsWith("RETR f1.zzf"), qPrintable(log.join(" | ")));
    QCOMPARE(log.mid(first, wire.size()), wire);
}

void TestFtpRuns::hostThatDidTlsIsNeverUsedInPlainText()
{
    // First the server itself, with TLS; then a relay in front of it that refuses AUTH TLS.
    {
        TPeer tls("ftpd_pyftpdlib_tls.py", {m_server.path(), m_cmdlog, m_certs + "/good", "offer", "ZM0012345:*FIRST*"});
        UseServer(tls.Port());
        const TRun r = Run();
        QCOMPARE(int(r.outcome), int(TSessionOutcome::Completed));
        QVERIFY(ReadAll(Dir("log/zm2ftp.log")).contains("Sessie versleuteld (TLS)"));
        QVERIFY(ReadAll(IniFileName()).contains("[FTPSTATE]"));
        QVERIFY(ReadAll(IniFileName()).contains("TLS.127.0.0.1=1"));
    }
    QFile::remove(m_cmdlog);
    TPeer relay("ftpd_scripted.py", {Home(), m_cmdlog, R"({})"});
    // The same host, on another port: the section the first run left, and nothing else of it.
    const QByteArray ini = ReadAll(IniFileName());
    QByteArray state = ini.mid(ini.indexOf("[FTPSTATE]"));
    if (const qsizetype next = state.indexOf("\n[", 1); next > 0)
        state.truncate(next + 1);
    UseServer(relay.Port(), QString::fromLatin1(state));
    const TRun r = Run();
    QCOMPARE(r.ends, 1);
    QCOMPARE(r.restarts, 0);
    QCOMPARE(int(r.outcome), int(TSessionOutcome::LocalSetting));
    // Nothing in plain text, and the way back named.
    QCOMPARE(Lines(m_cmdlog).filter("USER").size(), 0);
    QVERIFY2(!r.status.filter("[FTPSTATE] TLS.127.0.0.1").isEmpty(), qPrintable(r.status.join('\n')));
}

void TestFtpRuns::userInfoIsReadableByItsOwnerOnly()
{
    TPeer server("ftpd_scripted.py", {Home(), m_cmdlog, R"({})"});
    UseServer(server.Port());
    LeaveTwoFiles();
    QCOMPARE(int(Run().outcome), int(TSessionOutcome::Completed));
    QCOMPARE(ReadAll(Dir("msg/in/f2.zif")), QByteArray("SESSIONP=*FIRST*\r\n"));
    QCOMPARE(QFile::permissions(Dir("msg/in/f2.zif")) & 0x0077, QFileDevice::Permissions());
    QVERIFY(QFile::permissions(Dir("msg/in/f1.zzf")) & QFileDevice::ReadOther); // the others as ever
}

QTEST_GUILESS_MAIN(TestFtpRuns)
#include "tst_ftpruns.moc"
