/*
 * Sends the program's log mail to a local test mail server and checks what arrives there.
 * MakeLogFolder fills the log folder. BuildLogMail turns that folder, a user name and the
 * endpoints from Service into a TMailMessage. SendMail delivers it under TMailLimits to a
 * TMailPeer. The peer's JSON record of the mail is then compared field by field, and
 * LogMailResultText is checked for the sentence a user reads. Every test creates a TSharedDocs
 * before it touches LogDir(), and the last test runs the client executable with --mail-logs
 * against the same kind of peer.
 */
#include "MailPeer.h"
#include "TestDirs.h"

#include "config/uComSettings.h"
#include "logs/uLogFile.h"
#include "logs/uLogMail.h"
#include "platform/FileUtils.h"
#include "platform/Messages.h"
#include "logs/SmtpClient.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

using namespace zelmor;

namespace {

// Subject prefix the received mail must carry; the user name follows it exactly as given, even
// when the sender address has to rewrite that name.
const QString kSubject = "Logbestanden van Zelmor gebruiker : ";
// Body text the mail must carry, compared after trimming so line ends around it do not matter.
const QString kText = "Deze logbestanden zijn verstuurd door de Zelmor Client programma.";

// A log folder as a run leaves it: logs of our own, a component log with bytes of every
// value, an empty file, and what is not a log (a hidden file, a folder).
QList<QPair<QString, QByteArray>> MakeLogFolder(const QString &logDir)
{
    // A sub-folder beside the logs; it is not in the expected list, so folders must not be
    // attached.
    QDir().mkpath(logDir + "old");
    {
        // Each TLogFile sits in its own block so its destructor writes the file before ReadAll
        // below takes the expected bytes.
        TLogFile ftp(logDir + "zm2ftp.log");
        ftp.Add("USER ZM0012345");
        ftp.Add("PASS ********");
    }
    {
        TLogFile files(logDir + "zm2files.log");
        files.Add("Processing file : ZM0012345.zzf");
    }
    // All 256 byte values, then CR LF and a Ctrl-Z byte: the attachment must arrive byte for byte,
    // so any text conversion or cut at Ctrl-Z shows as a mismatch.
    QByteArray trace;
    for (int i = 0; i < 256; ++i)
        trace += char(i);
    WriteAll(logDir + "zmtrace.trc", trace + "\r\n\x1a");
    // A zero-byte log is still expected as an attachment.
    WriteAll(logDir + "zmtapi.log", QByteArray());
    // A hidden file that is not a log and must be left out.
    WriteAll(logDir + ".lock", "not a log");
    QList<QPair<QString, QByteArray>> expected;
    // Listed in name order, because Attachments(mail) is compared with this list as a whole, order
    // included.
    for (const char *name : {"zm2files.log", "zm2ftp.log", "zmtapi.log", "zmtrace.trc"})
        expected << qMakePair(QString(name), ReadAll(logDir + name));
    return expected;
}

// Default endpoints aimed at the peer's port on the loopback address. The sender address is the
// user-derived local part at MailDomain, e.g. user ZM0012345 gives ZM0012345 followed by @ and
// MailDomain.
TServiceEndpoints Service(int port)
{
    TServiceEndpoints e = DefaultServiceEndpoints();
    e.MailHost = "127.0.0.1";
    e.MailPort = port;
    e.MailDomain = "clients.zelmor.test";
    e.Helpdesk = "helpdesk@zelmor.test";
    return e;
}

} // namespace

class TestLogMail : public QObject {
    Q_OBJECT
private slots:
    void mailCarriesSubjectTextAndEveryLogFile();
    void senderValidForAnyUserName_data();
    void senderValidForAnyUserName();
    void failureSaysWhy_data();
    void failureSaysWhy();
    void startTlsWhereOfferedAndVerified_data();
    void startTlsWhereOfferedAndVerified();
    void mailLogsCommand_data();
    void mailLogsCommand();
};

// One accepting peer and one mail: the envelope sender comes from user name and MailDomain, the
// only envelope recipient is the helpdesk, and the date header must be neither empty nor None.
void TestLogMail::mailCarriesSubjectTextAndEveryLogFile()
{
    TSharedDocs docs;
    const auto expected = MakeLogFolder(LogDir());
    TMailPeer peer("accept");
    QVERIFY(peer.Port() > 0);

    const TMailMessage m = BuildLogMail(LogDir(), "ZM0012345", Service(peer.Port()));
    const TMailResult r = SendMail(m, LogMailLimits());
    // On failure, QVERIFY2 prints the detail SendMail gave.
    QVERIFY2(r.Sent(), qPrintable(r.Detail));

    const QJsonObject mail = peer.Mail();
    QCOMPARE(mail["mail_from"].toString(), "ZM0012345@clients.zelmor.test");
    QCOMPARE(mail["rcpt_tos"].toArray(), QJsonArray{"helpdesk@zelmor.test"});
    QCOMPARE(mail["from"].toString(), "ZM0012345 <ZM0012345@clients.zelmor.test>");
    QCOMPARE(mail["to"].toString(), "helpdesk@zelmor.test");
    QVERIFY(!mail["date"].toString().isEmpty() && mail["date"].toString() != "None");
    QCOMPARE(mail["subject"].toString(), kSubject + "ZM0012345");
    QCOMPARE(mail["text"].toString().trimmed(), kText);
    QCOMPARE(Attachments(mail), expected);
    QCOMPARE(LogMailResultText(m, r), "De logbestanden zijn verstuurd naar helpdesk@zelmor.test.");
}

// Row names show the MailTls values: 0 never starts TLS, 1 uses it when the server offers it, 2
// requires it. A wrong host, an expired certificate or no CA file named must stop the mail rather
// than fall back to plain text.
void TestLogMail::startTlsWhereOfferedAndVerified_data()
{
    QTest::addColumn<QString>("cert");   // empty: the server knows no STARTTLS
    QTest::addColumn<QString>("server"); // offer or require
    QTest::addColumn<int>("tls");        // [SERVICE] MAILTLS
    QTest::addColumn<bool>("caNamed");
    QTest::addColumn<int>("sent");       // 0 not sent, 1 in plain text, 2 encrypted
    QTest::newRow("offered, when offered") << "good" << "offer" << 1 << true << 2;
    QTest::newRow("demanded, when offered") << "good" << "require" << 1 << true << 2;
    QTest::newRow("offered, never") << "good" << "offer" << 0 << true << 1;
    QTest::newRow("not offered, when offered") << "" << "" << 1 << true << 1;
    QTest::newRow("not offered, required") << "" << "" << 2 << true << 0;
    QTest::newRow("another host's certificate") << "other" << "offer" << 1 << true << 0;
    QTest::newRow("expired certificate") << "expired" << "offer" << 1 << true << 0;
    QTest::newRow("authority not named") << "good" << "offer" << 1 << false << 0;
}

// Certificates are generated fresh for each row into a temporary folder. The peer gets a
// certificate path and mode only when cert is non-empty; otherwise it offers no STARTTLS.
void TestLogMail::startTlsWhereOfferedAndVerified()
{
    QFETCH(QString, cert);
    QFETCH(QString, server);
    QFETCH(int, tls);
    QFETCH(bool, caNamed);
    QFETCH(int, sent);
    QTemporaryDir certs;
    QProcess make;
    make.setProcessChannelMode(QProcess::ForwardedChannels);
    make.start("/usr/bin/python3", {ZELMOR_SOURCE_DIR "/tests/peers/make_certs.py", certs.path()});
    // The generator gets 30 seconds, and a nonzero exit fails the row before any mail is tried.
    QVERIFY(make.waitForFinished(30000) && make.exitCode() == 0);
    TSharedDocs docs;
    MakeLogFolder(LogDir());
    TMailPeer peer("accept", cert.isEmpty() ? QStringList() : QStringList{certs.path() + "/" + cert, server});
    QVERIFY2(peer.Port() > 0, "aiosmtpd did not start");

    TServiceEndpoints service = Service(peer.Port());
    service.MailTls = tls;
    // An empty CA path is the 'authority not named' row, which must refuse even the good
    // certificate.
    service.MailTlsCaFile = caNamed ? certs.path() + "/ca.pem" : QString();
    const TMailResult r = SendMail(BuildLogMail(LogDir(), "ZM0012345", service), LogMailLimits());
    QCOMPARE(r.Sent(), sent > 0);
    if (sent == 0) {
        QVERIFY(!r.Detail.isEmpty());
        // A short wait lets a mail that is still on its way reach the peer before AnyMail is
        // asked.
        QTest::qWait(100);
        QVERIFY(!peer.AnyMail()); // never on in plain text
        return;
    }
    // The peer records whether the session was encrypted: value 2 demands it and value 1 demands
    // plain text.
    QCOMPARE(peer.Mail()["tls"].toBool(), sent == 2);
}

// The rows show the rewriting rules. Blanks, quotes, angle brackets, @ and each non-ASCII
// character become one underscore. Dots at the ends are dropped and a run of dots becomes one. A
// name with nothing left falls back to Onbekend.
void TestLogMail::senderValidForAnyUserName_data()
{
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("sender");
    QTest::newRow("service ID") << "ZM0012345" << "ZM0012345@clients.zelmor.test";
    QTest::newRow("blanks") << "Jan de Vries" << "Jan_de_Vries@clients.zelmor.test";
    QTest::newRow("address characters") << "\"Piet\" <piet@x>" << "_Piet___piet_x_@clients.zelmor.test";
    QTest::newRow("letters beyond ASCII") << "Jürgen Ørsted" << "J_rgen__rsted@clients.zelmor.test";
    QTest::newRow("dots at the ends and in a row") << ".punt..naam." << "punt.naam@clients.zelmor.test";
    QTest::newRow("nothing usable") << "..." << "Onbekend@clients.zelmor.test";
    QTest::newRow("empty") << "" << "Onbekend@clients.zelmor.test";
}

// The real server checks the address; the subject and From keep the name as it is.
void TestLogMail::senderValidForAnyUserName()
{
    QFETCH(QString, userName);
    QFETCH(QString, sender);
    TSharedDocs docs;
    TMailPeer peer("accept");
    const TMailMessage m = BuildLogMail(LogDir(), userName, Service(peer.Port()));
    // The rewritten sender is already on the built message, before anything is sent.
    QCOMPARE(m.Sender, sender);
    const TMailResult r = SendMail(m, LogMailLimits());
    QVERIFY2(r.Sent(), qPrintable(r.Detail));
    const QJsonObject mail = peer.Mail();
    QCOMPARE(mail["mail_from"].toString(), sender);
    QCOMPARE(mail["subject"].toString(), kSubject + userName);
    // Only containment is checked, which leaves the form of the display name open.
    QVERIFY2(mail["from"].toString().contains(sender), qPrintable(mail["from"].toString()));
}

// Each row gives a peer mode, the failure class SendMail must report and a fragment of the user
// text. 'closed' means a port with no server behind it.
void TestLogMail::failureSaysWhy_data()
{
    QTest::addColumn<QString>("mode"); // of the peer, or "closed" for a port without a server
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("told");
    // The expected text carries the server's reply code and words inside the parentheses.
    QTest::newRow("recipient refused") << "refuse-rcpt" << int(TMailFailure::Refused) << "heeft het bericht geweigerd (550 5.1.1 <helpdesk@zelmor.test>: Recipient address rejected)";
    // Refused after the message went: the server's words, not the library's.
    QTest::newRow("message refused") << "refuse-data" << int(TMailFailure::Refused) << "heeft het bericht geweigerd (554 5.7.1 Message rejected)";
    QTest::newRow("nobody listening") << "closed" << int(TMailFailure::NotReachable) << "is niet bereikbaar";
    // A silent peer is classed as not reachable, the same as a closed port.
    QTest::newRow("server never answers") << "silent" << int(TMailFailure::NotReachable) << "is niet bereikbaar";
}

// A peer is created only for modes other than closed. For closed, ClosedPort() supplies the port
// and peer stays null, which skips the AnyMail check at the end.
void TestLogMail::failureSaysWhy()
{
    QFETCH(QString, mode);
    QFETCH(int, failure);
    QFETCH(QString, told);
    TSharedDocs docs;
    MakeLogFolder(LogDir());
    std::unique_ptr<TMailPeer> peer;
    int port = ClosedPort();
    if (mode != "closed") {
        peer = std::make_unique<TMailPeer>(mode);
        port = peer->Port();
    }
    const TMailMessage m = BuildLogMail(LogDir(), "ZM0012345", Service(port));
    // A short connect time-out, a long overall limit: the connect time-out must end it.
    const TMailLimits limits{300, 60000};
    QElapsedTimer clock;
    clock.start();
    const TMailResult r = SendMail(m, limits);
    // 20 s is far below the 60 s overall limit, so passing shows the 300 ms connect limit ended
    // the silent case.
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(int(r.Failure), failure);
    const QString text = LogMailResultText(m, r);
    QVERIFY2(text.startsWith("De logbestanden konden niet worden verstuurd: mailserver 127.0.0.1:" + QString::number(port)),
             qPrintable(text));
    QVERIFY2(text.contains(told), qPrintable(text));
    // After a refusal, no mail may have reached the peer.
    if (peer)
        QVERIFY(!peer->AnyMail());
}

// Exit code 0 means sent and 2 means any failure in these rows. When the library column is set,
// LD_LIBRARY_PATH points at a folder whose libcurl.so.4 is either junk text or a copy of another
// library.
void TestLogMail::mailLogsCommand_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("library"); // what the program finds as the mail library; empty: the system's
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("told");
    QTest::newRow("accepted") << "accept" << "" << 0 << "De logbestanden zijn verstuurd naar helpdesk@zelmor.test.";
    QTest::newRow("refused") << "refuse-data" << "" << 2 << "heeft het bericht geweigerd (554 5.7.1 Message rejected)";
    QTest::newRow("unreachable") << "closed" << "" << 2 << "is niet bereikbaar";
    // The mail library is loaded only when a mail goes: one that is broken or another one
    // fails the mail with its name, the program goes on.
    const QString notLoaded = "de bibliotheek voor het versturen van mail kan niet worden geladen (";
    QTest::newRow("mail library not a library") << "accept" << "junk" << 2 << notLoaded;
    QTest::newRow("mail library without its functions") << "accept" << OTHER_LIBRARY << 2 << notLoaded;
}

// The program itself, as a helpdesk would have a user run it.
void TestLogMail::mailLogsCommand()
{
    QFETCH(QString, mode);
    QFETCH(QString, library);
    QFETCH(int, exitCode);
    QFETCH(QString, told);
    TSharedDocs docs;
    docs.MakeBase();
    QTemporaryDir libraries;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the file name libcurl.so.4 is placed here; the loader finds it first through the
    // LD_LIBRARY_PATH set below.
    if (library == "junk")
        WriteAll(libraries.filePath("libcurl.so.4"), "not a shared library\n");
    else if (!library.isEmpty())
        QVERIFY(QFile::copy(library, libraries.filePath("libcurl.so.4")));
    if (!library.isEmpty())
        env.insert("LD_LIBRARY_PATH", libraries.path());
    const auto expected = MakeLogFolder(LogDir());
    std::unique_ptr<TMailPeer> peer;
    int port = ClosedPort();
    if (mode != "closed") {
        peer = std::make_unique<TMailPeer>(mode);
        port = peer->Port();
    }
    // The client reads its mail server, country and user ID from this ini; Flush writes the file
    // before the process starts.
    const QString ini = docs.Base() + "zelmor-client.ini";
    UseMailServer(ini, port);
    TProfileFile settings(ini);
    settings.WriteInteger("GENERAL", "COUNTRY", 2);
    settings.WriteString("GENERAL", "ZELMORID", "ZM0012345");
    settings.Flush();

    QProcess p;
    p.setProcessEnvironment(env);
    p.start(ZELMOR_CLIENT_EXE, {"--mail-logs"});
    QVERIFY(p.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == exitCode, qPrintable(out + err));
    // Text about success goes to standard output, text about failure to standard error.
    QVERIFY2((exitCode == 0 ? out : err).contains(told), qPrintable(out + err));
    // What it sent is printed either way.
    QVERIFY2(out.contains("Subject: " + kSubject + "ZM0012345\n"), qPrintable(out));
    QVERIFY2(out.contains("From: ZM0012345@clients.zelmor.test\n"), qPrintable(out));
    // Each attachment is listed with its size, e.g. zmtrace.trc is 256 bytes plus CR, LF and
    // Ctrl-Z, which is 259.
    for (const auto &[name, bytes] : expected)
        QVERIFY2(out.contains(QString("Attachment: %1 (%2 bytes)\n").arg(name).arg(bytes.size())), qPrintable(out));
    // The load failure must name the library file.
    if (!library.isEmpty())
        QVERIFY2(err.contains("libcurl.so.4"), qPrintable(err));
    // peer is non-null here, because exit code 0 occurs only in the accept row.
    if (exitCode == 0)
        QCOMPARE(Attachments(peer->Mail()), expected);
    else if (peer)
        QVERIFY(!peer->AnyMail());
}

QTEST_GUILESS_MAIN(TestLogMail)
#include "tst_logmail.moc"
