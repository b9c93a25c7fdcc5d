// FTP over explicit TLS against real servers: vsftpd (which insists that every data connection
// resumes the control connection's TLS session) for the client's modes and certificate faults,
// proftpd (which insists on it too) for the modes, and pyftpdlib for whole session runs.
// Certificates come from a test authority made afresh.
#include "FtpTestDirs.h"
#include "Peers.h"
#include "TestDirs.h"

#include "config/uComSettings.h"
#include "ftp/FtpClient.h"
#include "ftp/uZelmor2FTP.h"
#include "platform/Messages.h"

#include <QSslSocket>
#include <QtTest>

#include <algorithm>

using namespace zelmor;

namespace {

// A server script of tests/peers that dies with the test and must come up: a peer that
// cannot run fails the test with its reason. Only proftpd, which scripts/setup unpacks beside
// the installed vsftpd and which needs root, may be missing (its script exits 77 then).
struct TServer {
    TServer(const QString &script, const QStringList &args) : peer(script, args) {}
    bool CannotRunHere() { return peer.Port() == 0 && peer.ExitCode() == 77; }
    TPeer peer;
};

#define REQUIRE_SERVER(server, name)                                                                        \
    do {                                                                                                     \
        if ((server).CannotRunHere())                                                                        \
            QSKIP(qPrintable(QString("%1 cannot run here: not root, or not unpacked (scripts/setup)").arg(name))); \
        QVERIFY2((server).peer.Port() > 0, qPrintable(QString("%1 did not start (see its message above)").arg(name))); \
    } while (false)

QByteArray Pattern(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 131 + i / 977) & 0xFF);
    return b;
}

} // namespace

class TestFtpTls : public QObject, private TFtpTestDirs {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void exchangeInEachMode_data();
    void exchangeInEachMode();
    void logonEndsWithoutPlainText_data();
    void logonEndsWithoutPlainText();
    void sessionRunIsEncryptedAndSaysSo();
    void settingThatDoesNotFitTheServerEndsWithoutRestarts_data();
    void settingThatDoesNotFitTheServerEndsWithoutRestarts();
    void plainBytesWithTheSwitchAreDropped();
    void authorityFileIsTrustedBesidesTheSystemStore();

private:
    // "daemon:mode" of tests/peers, with the certificate cert where it has one; vsftpd and
    // proftpd keep their files in work, the others in the server's root.
    std::unique_ptr<TServer> Start(const QString &server, const QString &cert, const QString &work);
    // One request, waited for; its error code.
    int Do(TFtpClient &c, void (TFtpClient::*request)()) { return Do(c, [&] { (c.*request)(); }); }
    int Do(TFtpClient &c, const std::function<void()> &request);
    QString m_certs;
    QTemporaryDir m_certDir;
};

void TestFtpTls::initTestCase()
{
    SetTimeScale(0.2);
    QVERIFY(m_certDir.isValid());
    m_certs = m_certDir.path();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start("/usr/bin/python3", {ZELMOR_SOURCE_DIR "/tests/peers/make_certs.py", m_certs});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(QFile::exists(m_certs + "/ca.pem"));
}

void TestFtpTls::init() { ResetDirs(); }

std::unique_ptr<TServer> TestFtpTls::Start(const QString &server, const QString &cert, const QString &work)
{
    const QString daemon = server.section(':', 0, 0), mode = server.section(':', 1, -1);
    if (daemon == "pyftpdlib")
        return std::make_unique<TServer>("ftpd_pyftpdlib_tls.py", QStringList{m_server.path(), m_cmdlog, m_certs + "/" + cert, mode, "ZM0012345:*FIRST*"});
    if (daemon == "scripted")
        return std::make_unique<TServer>("ftpd_scripted.py", QStringList{m_server.path(), m_cmdlog, mode});
    if (daemon == "tlsfaults")
        return std::make_unique<TServer>("ftpd_tls_faults.py", QStringList{Home(), m_cmdlog, m_certs, mode});
    for (const char *ext : {".pem", ".key"})
        QFile::copy(m_certs + "/" + cert + ext, work + "/" + cert + ext);
    return std::make_unique<TServer>("ftpd_" + daemon + ".py", QStringList{work, cert, mode});
}

int TestFtpTls::Do(TFtpClient &c, const std::function<void()> &request)
{
    int result = -1;
    c.OnRequestDone = [&](TFtpClient::TFtpRequest, int error, quint64) { result = error; };
    request();
    if (!QTest::qWaitFor([&] { return result >= 0; }, 20000))
        return -2;
    if (result != 0)
        qInfo("request %d: %d %s", int(c.Request()), result, qPrintable(c.LastErrorText()));
    return result;
}

void TestFtpTls::exchangeInEachMode_data()
{
    QTest::addColumn<QString>("daemon");
    QTest::addColumn<QString>("server"); // its mode
    QTest::addColumn<int>("tls");
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("vsftpd offers, when offered") << "vsftpd" << "tls" << 1 << true;
    QTest::newRow("vsftpd offers, required") << "vsftpd" << "tls" << 2 << true;
    QTest::newRow("vsftpd offers, never") << "vsftpd" << "tls" << 0 << false;
    QTest::newRow("vsftpd does not offer, when offered") << "vsftpd" << "plain" << 1 << false;
    QTest::newRow("proftpd offers, when offered") << "proftpd" << "tls" << 1 << true;
    QTest::newRow("proftpd offers, required") << "proftpd" << "tls" << 2 << true;
}

void TestFtpTls::exchangeInEachMode()
{
    QFETCH(QString, daemon);
    QFETCH(QString, server);
    QFETCH(int, tls);
    QFETCH(bool, encrypted);
    QTemporaryDir work;
    const auto srv = Start(daemon + ":" + server, "good", work.path());
    REQUIRE_SERVER(*srv, daemon);

    TFtpClient c;
    c.HostName = "127.0.0.1";
    c.Port = QString::number(srv->peer.Port());
    c.UserName = "anonymous";
    c.PassWord = "x";
    c.Tls = FtpTlsModeOf(tls);
    c.TlsCaFile = m_certs + "/ca.pem";
    QStringList commands;
    c.OnCommand = [&](const QString &cmd) { commands << cmd; };
    QCOMPARE(Do(c, &TFtpClient::Open), 0);
    QCOMPARE(c.Encrypted(), encrypted);
    QCOMPARE(commands.contains("PROT P"), encrypted);
    QCOMPARE(commands.contains("AUTH TLS"), tls != 0);
    QCOMPARE(Do(c, &TFtpClient::User), 0);
    QCOMPARE(Do(c, &TFtpClient::Pass), 0);
    QCOMPARE(Do(c, &TFtpClient::TypeSet), 0);

    // Large enough for many TLS records each way; every data connection must resume the
    // control connection's session, or the server refuses it.
    const QByteArray content = Pattern(6 * 1000 * 1000);
    const QString local = Dir("msg/out/a.zzf");
    WriteAll(local, content);
    c.LocalFileName = local;
    c.HostFileName = "up/a.zzf";
    // What the upload hands over and the system has not taken, encrypted or not, stays bounded
    // however fast the file reads: a slow line must not draw the whole file into memory.
    qint64 backlog = 0;
    c.OnProgress = [&](qint64) {
        for (const QSslSocket *s : c.findChildren<QSslSocket *>())
            backlog = std::max(backlog, s->bytesToWrite() + s->encryptedBytesToWrite());
    };
    QCOMPARE(Do(c, &TFtpClient::Put), 0);
    QVERIFY2(backlog < 1024 * 1024, qPrintable(QString::number(backlog)));
    c.OnProgress = nullptr;
    QCOMPARE(ReadAll(work.path() + "/root/up/a.zzf"), content);
    // An empty file too: its data connection's handshake completes before the close.
    WriteAll(Dir("msg/out/empty.zzf"), QByteArray());
    c.LocalFileName = Dir("msg/out/empty.zzf");
    c.HostFileName = "up/empty.zzf";
    QCOMPARE(Do(c, &TFtpClient::Put), 0);
    QVERIFY(QFile::exists(work.path() + "/root/up/empty.zzf"));
    QCOMPARE(QFileInfo(work.path() + "/root/up/empty.zzf").size(), 0);
    c.LocalFileName = Dir("msg/in/list.txt");
    c.HostFileName.clear();
    QCOMPARE(Do(c, &TFtpClient::Ls), 0);
    QCOMPARE(ReadAll(Dir("msg/in/list.txt")).trimmed(), QByteArray("up"));
    QVERIFY(QFile::remove(work.path() + "/root/up/empty.zzf"));
    c.LocalFileName = Dir("msg/in/a.zzf");
    c.HostFileName = "up/a.zzf";
    QCOMPARE(Do(c, &TFtpClient::Get), 0);
    QCOMPARE(ReadAll(Dir("msg/in/a.zzf")), content);
    // Deletes go out in one write; each answer is told with its own name, in order.
    QList<QPair<QString, int>> answers;
    c.OnDeleted = [&](const QString &name, int code, const QString &) { answers.append({name, code}); };
    QCOMPARE(Do(c, [&] { c.Dele({"up/a.zzf", "up/none.zzf", "up/a.zzf"}); }), 0);
    QCOMPARE(answers, (QList<QPair<QString, int>>{{"up/a.zzf", 250}, {"up/none.zzf", 550}, {"up/a.zzf", 550}}));
    QVERIFY(!QFile::exists(work.path() + "/root/up/a.zzf"));
    QCOMPARE(Do(c, &TFtpClient::Quit), 0);
}

void TestFtpTls::logonEndsWithoutPlainText_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("cert");
    QTest::addColumn<int>("tls");
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<int>("error");
    QTest::addColumn<QStringList>("words"); // in the reason given
    const QString ca = "/ca.pem";
    QTest::newRow("certificate for another host") << "vsftpd:tls" << "other" << 1 << ca << int(TFtpClient::errTlsFailed)
                                                  << QStringList{"host name", "FTPTLSCAFILE"};
    QTest::newRow("expired certificate") << "vsftpd:tls" << "expired" << 1 << ca << int(TFtpClient::errTlsFailed)
                                         << QStringList{"expired", "FTPTLSCAFILE"};
    QTest::newRow("authority not named") << "vsftpd:tls" << "good" << 2 << QString() << int(TFtpClient::errTlsFailed)
                                         << QStringList{"not trusted", "FTPTLSCAFILE"};
    QTest::newRow("authority file missing") << "vsftpd:tls" << "good" << 1 << "/nothing.pem" << int(TFtpClient::errTlsFailed)
                                            << QStringList{"nothing.pem", "FTPTLSCAFILE"};
    QTest::newRow("no TLS, required") << "vsftpd:plain" << "good" << 2 << ca << int(TFtpClient::errTlsRefused)
                                      << QStringList{"does not offer TLS", "FTPTLS=2"};
    // A 4xx to AUTH TLS is a passing fault, not "not offered": no plain text after it.
    QTest::newRow("AUTH TLS refused for now, when offered") << "scripted:" R"({"AUTH": "431 Need some unavailable resource to process security."})" << "" << 1 << ca << 431 << QStringList{"431"};
}

void TestFtpTls::logonEndsWithoutPlainText()
{
    QFETCH(QString, server);
    QFETCH(QString, cert);
    QFETCH(int, tls);
    QFETCH(QString, caFile);
    QFETCH(int, error);
    QFETCH(QStringList, words);
    QTemporaryDir work;
    const auto srv = Start(server, cert, work.path());
    REQUIRE_SERVER(*srv, server);

    TFtpClient c;
    c.HostName = "127.0.0.1";
    c.Port = QString::number(srv->peer.Port());
    c.Tls = FtpTlsModeOf(tls);
    c.TlsCaFile = caFile.isEmpty() ? QString() : m_certs + caFile;
    QStringList commands;
    c.OnCommand = [&](const QString &cmd) { commands << cmd; };
    QCOMPARE(Do(c, &TFtpClient::Open), error);
    for (const QString &w : words)
        QVERIFY2(c.LastErrorText().contains(w), qPrintable(c.LastErrorText()));
    // Never on in plain text: the connection is gone, nothing more was said.
    QVERIFY(!c.Connected());
    QVERIFY(!commands.contains("PBSZ 0"));
    QVERIFY(commands.filter("USER").isEmpty());
}

void TestFtpTls::sessionRunIsEncryptedAndSaysSo()
{
    const auto py = Start("pyftpdlib:require", "good", QString());
    REQUIRE_SERVER(*py, "pyftpdlib");
    // No FTPTLS key: the default takes TLS where the server offers it.
    UseFtpServer(IniFileName(), py->peer.Port(), "FTPTLSCAFILE=" + m_certs + "/ca.pem\n");
    WriteAll(Dir("msg/out/up.zzf"), Pattern(100000));
    WriteAll(Home() + "/down.zif", Pattern(50000));

    int ends = 0;
    QObject owner;
    auto *s = new TZelmor2FTP(&owner);
    s->SetOnSessionEnd([&](QObject *) { ++ends; });
    RunToEnd(s, ends, 30000, {});
    QCOMPARE(ends, 1);
    QCOMPARE(ReadAll(m_server.path() + "/received/up.zzf"), Pattern(100000));
    QCOMPARE(ReadAll(Dir("msg/in/down.zif")), Pattern(50000));
    QVERIFY(ReadAll(Dir("log/zm2ftp.log")).contains("Sessie versleuteld (TLS)"));
    const QByteArray commands = ReadAll(m_cmdlog);
    QVERIFY(commands.indexOf("AUTH TLS") >= 0 && commands.indexOf("AUTH TLS") < commands.indexOf("USER"));
    QVERIFY(commands.contains("PROT P"));
    // The session writes no setting; it keeps that this host did TLS.
    const QByteArray ini = ReadAll(IniFileName());
    QVERIFY(!ini.contains("FTPTLS="));
    QVERIFY(ini.contains("[FTPSTATE]") && ini.contains("TLS.127.0.0.1=1"));
}

void TestFtpTls::settingThatDoesNotFitTheServerEndsWithoutRestarts_data()
{
    QTest::addColumn<QString>("server"); // daemon[:its mode]
    QTest::addColumn<QString>("cert");
    QTest::addColumn<int>("tls");
    QTest::addColumn<QString>("reason"); // in a status line and the log
    // What each server answers a login in plain text when it demands TLS.
    QTest::newRow("pyftpdlib demands TLS, setting never") << "pyftpdlib:require" << "good" << 0 << "550 SSL/TLS required";
    QTest::newRow("vsftpd demands TLS, setting never") << "vsftpd:force" << "good" << 0 << "must use encryption";
    QTest::newRow("proftpd demands TLS, setting never") << "proftpd:force" << "good" << 0 << "550 SSL/TLS required";
    QTest::newRow("534 to the user name, setting never") << "scripted:" R"({"USER": "534 Request denied for policy reasons."})" << "" << 0 << "534 Request denied";
    QTest::newRow("421 asking for TLS, setting never") << "scripted:" R"({"USER": ["421-Sorry, cleartext sessions are not accepted on this server.\r\n421 Please reconnect using TLS security mechanisms.", "drop"]})" << "" << 0 << "reconnect using TLS";
    QTest::newRow("530 to the password asking for TLS, setting never") << "scripted:" R"({"PASS": "530 Login only over an encrypted connection."})" << "" << 0 << "encrypted connection";
    QTest::newRow("certificate for another host") << "pyftpdlib:require" << "other" << 1 << "FTPTLSCAFILE";
    QTest::newRow("no TLS, setting required") << "vsftpd:plain" << "good" << 2 << "does not offer TLS";
    // Nothing crosses, and as on the control connection a restart would end alike.
    QTest::newRow("data connection's certificate for another host") << "tlsfaults:data-other-cert" << "" << 1
                                                                    << "data connection is not trusted";
}

void TestFtpTls::settingThatDoesNotFitTheServerEndsWithoutRestarts()
{
    QFETCH(QString, server);
    QFETCH(QString, cert);
    QFETCH(int, tls);
    QFETCH(QString, reason);
    QTemporaryDir work;
    const auto peer = Start(server, cert, work.path());
    REQUIRE_SERVER(*peer, server);
    UseFtpServer(IniFileName(), peer->peer.Port(), QString("FTPTLS=%1\nFTPTLSCAFILE=%2\n").arg(tls).arg(m_certs + "/ca.pem"));

    int ends = 0;
    QStringList lines;
    QObject owner;
    auto *s = new TZelmor2FTP(&owner);
    s->SetOnStatusLine([&](QObject *, const QString &t) { lines << t; });
    TSessionOutcome outcome = TSessionOutcome::Completed;
    s->SetOnSessionEnd([&](QObject *o) {
        ++ends;
        outcome = static_cast<TZelmor2FTP *>(o)->Outcome();
    });
    const int restarts = RunToEnd(s, ends, 30000, {});
    QCOMPARE(ends, 1);
    QCOMPARE(restarts, 0);
    QCOMPARE(int(outcome), int(TSessionOutcome::LocalSetting));
    // The server's reason and the setting to change, together.
    QVERIFY2(!lines.filter(reason).filter("FTPTLS").isEmpty(), qPrintable(lines.join('\n')));
    QVERIFY(ReadAll(Dir("log/zm2ftp.log")).contains(reason.toUtf8()));
    if (!server.contains("\"PASS\"") && !server.startsWith("tlsfaults"))
        QVERIFY(!ReadAll(m_cmdlog).contains("PASS"));
}

void TestFtpTls::plainBytesWithTheSwitchAreDropped()
{
    // Bytes in plain text after the 234 (a whole reply and the start of one) are anybody's:
    // an attacker's injection must not be read as the encrypted server's replies.
    const auto srv = Start("tlsfaults:inject-234", "", QString());
    REQUIRE_SERVER(*srv, "tls fault peer");
    TFtpClient c;
    c.HostName = "127.0.0.1";
    c.Port = QString::number(srv->peer.Port());
    c.UserName = "ZM0012345";
    c.PassWord = "*FIRST*";
    c.Tls = TFtpTlsMode::Required;
    c.TlsCaFile = m_certs + "/ca.pem";
    QCOMPARE(Do(c, &TFtpClient::Open), 0);
    QVERIFY(c.Encrypted());
    QCOMPARE(Do(c, &TFtpClient::User), 0);
    QCOMPARE(Do(c, &TFtpClient::Pass), 0);
    QCOMPARE(Do(c, &TFtpClient::Quit), 0);
}

void TestFtpTls::authorityFileIsTrustedBesidesTheSystemStore()
{
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    QVERIFY2(!system.isEmpty(), "no system trust store here");
    const QList<QSslCertificate> own = QSslCertificate::fromPath(m_certs + "/ca.pem");
    QCOMPARE(own.size(), 1);
    QSslConfiguration config;
    QString why;
    QVERIFY2(MakeFtpTlsConfiguration(m_certs + "/ca.pem", config, &why), qPrintable(why));
    const QList<QSslCertificate> trusted = config.caCertificates();
    QVERIFY(trusted.contains(own.first()));
    for (const QSslCertificate &ca : system)
        QVERIFY2(trusted.contains(ca), qPrintable(ca.subjectDisplayName()));
    // A data connection trusts only the authority of the control connection's chain.
    const QList<QSslCertificate> server = QSslCertificate::fromPath(m_certs + "/good.pem");
    QCOMPARE(server.size(), 1);
    QCOMPARE(AuthoritiesOfChain(trusted, server), own);
    // A self-signed root: itself, and any other authority of the same name (a cross-signed one).
    const QList<QSslCertificate> anchors = AuthoritiesOfChain(trusted, {system.first()});
    QVERIFY(anchors.contains(system.first()));
    for (const QSslCertificate &a : anchors)
        QCOMPARE(a.subjectDisplayName(), system.first().subjectDisplayName());
    QVERIFY(AuthoritiesOfChain(system, server).isEmpty());
}

QTEST_GUILESS_MAIN(TestFtpTls)
#include "tst_ftptls.moc"
