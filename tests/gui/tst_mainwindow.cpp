/*
 * Tests the client's main window and executable: run modes chosen by switches, the fields shown
 * per connection type, start-up and session errors going through the application's error handling,
 * connect requests over a local socket, FTP exchanges against scripted Python peers, keyboard
 * handling and how status lines are painted. init() resets the shared-docs tree and points both
 * the test INI and the program's own INI at a closed port, so sessions fail fast unless a test
 * starts a peer. Exceptions and message boxes are gathered as strings in m_errors. Some tests
 * build TfrmZelmorClient in-process, others start the real program with QProcess and a time-scale
 * variable. Tests that need real timing set the scale to 1 and put it back to 0.01 before
 * checking.
 */
#include "Peers.h"
#include "TestDirs.h"

#include "app/ConnectRequest.h"
#include "ui/ZelmorApplication.h"
#include "ui/fZelmorClientMain.h"
#include "config/uComSettings.h"
#include "logs/uSimpleExceptionLog.h"
#include "ui/Dialogs.h"
#include "platform/Errors.h"
#include "platform/Messages.h"
#include "config/Profile.h"
#include "platform/Translation.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QProcess>
#include <QDialog>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace zelmor;

namespace {

QString Field(QWidget &w, const char *name) { return w.findChild<QLineEdit *>(name)->text(); }
QPushButton *Btn(QWidget &w, const char *name) { return w.findChild<QPushButton *>(name); }
// Splits the status memo's text on LF, so a memo that starts with an empty line gives "" as its
// first entry.
QStringList StatusLines(QWidget &w) { return w.findChild<QPlainTextEdit *>("rchEditStatus")->toPlainText().split('\n'); }

// Enabled state of the connect, settings and disconnect buttons; the defaulted == lets QCOMPARE
// compare whole triples.
struct Buttons {
    bool connect, settings, disconnect;
    bool operator==(const Buttons &o) const = default;
};
Buttons ButtonsOf(QWidget &w)
{
    return {Btn(w, "btbtnConnect")->isEnabled(), Btn(w, "btbtnSettings")->isEnabled(), Btn(w, "btbtnDisconnect")->isEnabled()};
}
// QTest finds this overload to print Buttons in failed comparisons, as three flags separated by
// slashes; it takes a heap string from qstrdup and deletes it itself.
char *toString(const Buttons &b) { return qstrdup(QString("%1/%2/%3").arg(b.connect).arg(b.settings).arg(b.disconnect).toLatin1()); }

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void identityStoreEndsWithoutConnecting();
    void failedIdentityStoreEndsWithErrorCode();
    void manualRunStaysManualAfterStartupError();
    void sessionStartErrorReturnsToIdle_data();
    void sessionStartErrorReturnsToIdle();
    void runModes_data();
    void runModes();
    void fieldsByConnectionType_data();
    void fieldsByConnectionType();
    void unknownConnectionTypeLeavesWindowUsable();
    void languageFromSettingsAndBadIndexReachesErrorHandling();
    void programRunsUnattendedFromPathWithSwitchLetters();
    void connectRequestFromAnotherProgram();
    void regServerEndsAtOnce();
    void formComponentsArePainted();
    void unattendedExchangeAgainstFtpServer();
    void disconnectStopsRunningSession();
    void unwritableSessionLogStillStoresNextSessionId();
    void userInfoOfKilledRunMergedBeforeLogin();
    void userInfoThatCannotBeMergedDoesNotStopTheSession();
    void runawayStatusLineIsCut();
    void serviceSimulatorSessionIdsCarryOver();
    void returnAndSpacePressTheFocusedButton_data();
    void returnAndSpacePressTheFocusedButton();
    void closeBoxStopsTheSessionAndEndsWithStopped();
    void statusLineOnScreenBeforeTheSenderGoesOn();
    void disconnectDuringTheWaitBeforeARestartEndsTheRun();

private:
    // The program's own INI in the base folder, used by the runs of the real executable, as
    // opposed to IniFileName() used in-process.
    QString ClientIni() const { return m_docs->Base() + "zelmor-client.ini"; }
    std::unique_ptr<TSharedDocs> m_docs;
    // Holds "Class: message" entries from the exception handler and "box: text" entries from
    // message boxes; most tests expect it empty or with one entry.
    QStringList m_errors;
};

void TestMainWindow::initTestCase()
{
    SetTimeScale(0.01);
    QApplication::setQuitOnLastWindowClosed(false);
    // Routes exceptions that reach the application's handler into m_errors, so a test can tell how
    // many errors were raised and of which class.
    SetAppExceptionHandler([this](const std::exception &e) { m_errors << ExceptionClassName(e) + ": " + ExceptionMessage(e); });
    SetMessageBoxHook([this](TMsgKind, const QString &, const QString &text) { m_errors << "box: " + text; });
}

void TestMainWindow::init()
{
    m_docs = std::make_unique<TSharedDocs>();
    // Sessions meet a closed port on this machine, never the real service.
    m_docs->MakeBase();
    // Both INIs get the same port, which nothing listens on.
    const int closed = ClosedPort();
    UseFtpServer(IniFileName(), closed, {}, false);
    UseFtpServer(ClientIni(), closed, {}, false); // the program's own INI, for the runs of the real program
    m_errors.clear();
    // The dictionary is a singleton that outlives a test, and the language test switches it away
    // from 0.
    TDictionary::Instance().SetLanguage(0);
}

void TestMainWindow::identityStoreEndsWithoutConnecting()
{
    // The identity switches make the run store the identity and close itself without a session.
    TfrmZelmorClient w({"/country=528", "/HERDNUMBER=12345", "/SERIAL=X"}, false);
    w.show();
    QTRY_VERIFY(!w.isVisible());
    QVERIFY(w.ManualMode()); // "/C" is inside "/COUNTRY="
    // Gives a wrongly started session time to print its connect line before the check.
    QTest::qWait(50);
    QVERIFY(!StatusLines(w).join('\n').contains("Zelmor-Server"));
    TComSettings s;
    ReadSettings(s);
    QCOMPARE(s.ZelmorId, QString("ZM0012345"));
    QCOMPARE(s.Id, QString("12345"));
    QCOMPARE(Field(w, "EdtUser"), QString("ZM0012345"));
    QVERIFY(QFile::exists(m_docs->Base() + "KSCOMWKS.USR"));
    // The stored identity run also creates the working folders.
    for (const char *dir : {"log", "msg/in", "msg/out", "zelpost"})
        QVERIFY2(QFileInfo(m_docs->Base() + dir).isDir(), dir);
    for (const char *dir : {"in", "out"})
        QVERIFY(QFileInfo(m_docs->dir.path() + "/DATAXCH/" + dir).isDir());
}

void TestMainWindow::failedIdentityStoreEndsWithErrorCode()
{
    // The identity file cannot be written: the run must not wait for ever (it counts as
    // manual, "/C" being inside "/COUNTRY="), and its caller must learn that it failed.
    m_docs->MakeBase();
    // A folder in place of the identity file makes writing it fail.
    QVERIFY(QDir().mkpath(m_docs->Base() + "KSCOMWKS.USR"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child reads its time scale from the environment, since SetTimeScale only affects this
    // process.
    env.insert("ZELMOR_TIME_SCALE", "0.01");
    p.setProcessEnvironment(env);
    p.start(ZELMOR_CLIENT_EXE, {"/COUNTRY=528", "/HERDNUMBER=12345", "/SERIAL=1"});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    // A normal exit with code 1, and the error log names the exception class and the file.
    QCOMPARE(p.exitCode(), 1);
    const QByteArray errorLog = ReadAll(m_docs->Base() + "log/zelmor-client_Err.log");
    QVERIFY2(errorLog.contains("Exception class: EInOutError"), errorLog.left(400).constData());
    QVERIFY(errorLog.contains("KSCOMWKS.USR"));
}

void TestMainWindow::manualRunStaysManualAfterStartupError()
{
    // Forces an error during start-up; it is cleared once that error is recorded so the connect
    // below can go ahead.
    qputenv("ZELMOR_FORCE_ERROR", "1");
    TfrmZelmorClient w({"/M"}, false);
    w.show();
    QTRY_COMPARE(m_errors.size(), 1);
    qunsetenv("ZELMOR_FORCE_ERROR");
    Btn(w, "btbtnConnect")->click();
    QTRY_VERIFY(StatusLines(w).contains("Zelmor 2 Client Started"));
    QTRY_VERIFY(!w.SessionRunning());
    QTest::qWait(50);
    QVERIFY2(w.isVisible(), "a manual run does not close after its session");
    // Back in manual mode after the session, all three buttons are enabled.
    QCOMPARE(ButtonsOf(w), (Buttons{true, true, true}));
}

void TestMainWindow::sessionStartErrorReturnsToIdle_data()
{
    QTest::addColumn<QString>("fault");
    // One fault is a folder where a log file has to go, the other an identity file only 4 bytes
    // long.
    QTest::newRow("log path is a folder") << "log/zm2ftp.log/";
    QTest::newRow("short identity file") << "KSCOMWKS.USR";
}

void TestMainWindow::sessionStartErrorReturnsToIdle()
{
    QFETCH(QString, fault);
    TfrmZelmorClient w({"/M"}, false);
    w.show();
    // A non-empty version text shows start-up has finished, so the fault is planted after it.
    QTRY_VERIFY(!w.VersionText().isEmpty()); // started up
    const QString path = m_docs->Base() + fault;
    if (fault.endsWith('/'))
        QVERIFY(QDir().mkpath(path));
    else
        WriteAll(path, "ZM00");
    QTest::mouseClick(Btn(w, "btbtnConnect"), Qt::LeftButton); // through the application's error handling
    // The error is already recorded when the click returns, so the start of a session fails
    // synchronously.
    QVERIFY2(m_errors.size() == 1, qPrintable(m_errors.join('\n')));
    QVERIFY(!w.SessionRunning());
    QVERIFY(!w.Controller().Session());
    QCOMPARE(ButtonsOf(w), (Buttons{true, true, true}));
    // Mended, the next request is accepted and the session runs to its end.
    if (fault.endsWith('/'))
        QVERIFY(QDir(path).removeRecursively());
    else
        QVERIFY(QFile::remove(path));
    // With no session running the request is accepted.
    QVERIFY(w.AcceptConnectRequest());
    QTRY_COMPARE(StatusLines(w).count("Er wordt contact gezocht met de Zelmor-Server."), 2);
    QTRY_VERIFY(!w.SessionRunning());
    QCOMPARE(m_errors.size(), 1);
    QVERIFY(w.isVisible());
}

void TestMainWindow::runModes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("automation");
    QTest::addColumn<bool>("connectsAtStart");
    QTest::addColumn<bool>("closesAfterSession");
    QTest::addColumn<Buttons>("afterSession");
    // No switches is the unattended run: it connects at start and closes after the session, so its
    // button row is never compared.
    QTest::newRow("unattended") << QStringList() << false << true << true << Buttons{false, false, true};
    QTest::newRow("manual, lower case") << QStringList{"/m"} << false << false << false << Buttons{true, true, true};
    QTest::newRow("automation") << QStringList{"/AUTOMATION"} << true << false << false << Buttons{false, false, true};
}

void TestMainWindow::runModes()
{
    QFETCH(QStringList, args);
    QFETCH(bool, automation);
    QFETCH(bool, connectsAtStart);
    QFETCH(bool, closesAfterSession);
    QFETCH(Buttons, afterSession);
    TfrmZelmorClient w(args, automation);
    w.show();
    QCOMPARE(ButtonsOf(w), (Buttons{true, true, true}));
    // Long enough for an unattended run to print its connect line.
    QTest::qWait(100);
    const bool connected = StatusLines(w).contains("Er wordt contact gezocht met de Zelmor-Server.");
    QCOMPARE(connected, connectsAtStart);
    if (!connected) {
        QVERIFY(w.isVisible());
        // Disconnect without a session does nothing harmful.
        Btn(w, "btbtnDisconnect")->click();
        QCOMPARE(ButtonsOf(w), (Buttons{true, true, true}));
        QTest::keyClick(&w, Qt::Key_Return); // Enter presses Connect
        QTRY_VERIFY(StatusLines(w).contains("Er wordt contact gezocht met de Zelmor-Server."));
    }
    QTRY_VERIFY(!w.SessionRunning());
    // Only a window that stays open has its buttons compared.
    QCOMPARE(w.isVisible(), !closesAfterSession);
    if (!closesAfterSession)
        QCOMPARE(ButtonsOf(w), afterSession);
    QCOMPARE(StatusLines(w).first(), QString()); // the memo starts with one empty line
    QVERIFY(StatusLines(w).contains("Zelmor 2 Client Started"));
    QVERIFY(m_errors.isEmpty());
}

void TestMainWindow::fieldsByConnectionType_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("medium");
    QTest::addColumn<QString>("caption");
    // Each fragment is appended after a GENERAL header, so its first line lands in that section
    // and any sections it opens follow.
    QTest::newRow("modem, installed") << QByteArray("Connectiontype=0\n[ZELMOR1]\nACCESS=0\nMODEM=USR 56k\n") << "Zelmor 1"
                                      << "USR 56k" << "Zelmor (0.45 EPM) Versie 1.0.0.1";
    QTest::newRow("modem, own port") << QByteArray("Connectiontype=0\n[ZELMOR1]\nACCESS=1\nCOMNUMBER=COM3\n") << "Zelmor 1"
                                     << "COM3" << "Zelmor (0.45 EPM) Versie 1.0.0.1";
    QTest::newRow("modem, other access") << QByteArray("Connectiontype=0\n[ZELMOR1]\nACCESS=4\n") << "Zelmor 1" << ""
                                         << "Zelmor (0.45 EPM) Versie 1.0.0.1";
    QTest::newRow("dial-up keeps placeholder") << QByteArray("Connectiontype=1\n") << "Zelmor 2 (RAS)" << "Zelmor2"
                                               << "Zelmor (0.45 EPM) Versie 1.0.0.1";
    QTest::newRow("internet, permanent") << QByteArray("Connectiontype=2\n") << "Internet" << "ADSL/Kabel" << "Zelmor Versie 1.0.0.1";
    QTest::newRow("internet, provider") << QByteArray("Connectiontype=2\n[INTERNET]\nACCESS=1\nRASPROVIDER=KPN\n") << "Internet"
                                        << "KPN" << "Zelmor Versie 1.0.0.1";
}

void TestMainWindow::fieldsByConnectionType()
{
    QFETCH(QByteArray, ini);
    WriteAll(IniFileName(), ReadAll(IniFileName()) + "[GENERAL]\nLANGUAGE=0\n" + ini);
    // The explicit length keeps the embedded NUL and the two bytes after it; without it the array
    // would end at the NUL.
    WriteAll(m_docs->Base() + "KSCOMWKS.USR", QByteArray("ZM0012345\0\x2A\x01", 12));
    TfrmZelmorClient w({"/M"}, false);
    w.show();
    QTRY_COMPARE(Field(w, "EdtUser"), QString("ZM0012345"));
    QTEST(Field(w, "edtConnectionType"), "type");
    QTEST(Field(w, "EdtMedium"), "medium");
    QTEST(w.windowTitle(), "caption");
    QCOMPARE(Field(w, "edtSession"), QString("298"));
}

void TestMainWindow::unknownConnectionTypeLeavesWindowUsable()
{
    // The INI is replaced, so only a connection type with no row of its own is set.
    WriteAll(IniFileName(), "[GENERAL]\nConnectiontype=7\n");
    TfrmZelmorClient w({"/M"}, false);
    w.show();
    QTRY_COMPARE(w.ConnectionType(), TConnectionType(7));
    Btn(w, "btbtnConnect")->click();
    QTRY_VERIFY(!w.SessionRunning());
    QCOMPARE(ButtonsOf(w), (Buttons{true, true, true}));
    // The session ends at once and its last status line names the unknown type.
    QVERIFY(StatusLines(w).last().startsWith("Onbekend verbindingstype 7"));
}

void TestMainWindow::languageFromSettingsAndBadIndexReachesErrorHandling()
{
    WriteAll(IniFileName(), ReadAll(IniFileName()) + "[GENERAL]\nLANGUAGE=1\n");
    {
        TfrmZelmorClient w({"/M"}, false);
        w.show();
        // Waits until the window's texts come from language 1.
        QTRY_COMPARE(Btn(w, "btbtnConnect")->text(), QString("&Connect"));
        QCOMPARE(Field(w, "EdtMedium"), QString("ADSL/Cable"));
        QCOMPARE(w.windowTitle(), QString("Zelmor Version 1.0.0.1"));
        QCOMPARE(w.VersionText(), QString("Version 1.0.0.1"));
    }
    // The first window switched the dictionary, so it is reset before the next one starts.
    TDictionary::Instance().SetLanguage(0);
    // Index 9 is outside the languages the dictionary has, which must raise ERangeError.
    WriteAll(IniFileName(), "[GENERAL]\nLANGUAGE=9\n");
    TfrmZelmorClient w({"/M"}, false);
    w.show();
    QTRY_COMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors.first().startsWith("ERangeError: Language index 9"), qPrintable(m_errors.first()));
    // The handler was aborted; the window goes on with its buttons as they were.
    QCOMPARE(ButtonsOf(w), (Buttons{true, true, true}));
    // The window stays up after the error.
    QVERIFY(QTest::qWaitFor([&] { return w.isVisible(); }));
}

void TestMainWindow::programRunsUnattendedFromPathWithSwitchLetters()
{
    // A program path such as /home/u/Code/Media/... must not switch manual mode on.
    const QString dir = m_docs->dir.path() + "/Code/Media";
    QVERIFY(QDir().mkpath(dir));
    // Started through a link, the program's path holds segments that begin like the /C and /M
    // switches.
    QVERIFY(QFile::link(ZELMOR_CLIENT_EXE, dir + "/zelmor-client"));
    QProcess p;
    p.setProgram(dir + "/zelmor-client");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZELMOR_TIME_SCALE", "0.01");
    p.setProcessEnvironment(env);
    p.start();
    QVERIFY(p.waitForFinished(30000));
    // It connected by itself (to a closed port) and ended by itself, saying so.
    QCOMPARE(p.exitCode(), ExitUnreachable);
    QVERIFY(ReadAll(ClientIni()).contains("SESSIONID=*FIRST*")); // the program read and wrote it
}

void TestMainWindow::connectRequestFromAnotherProgram()
{
    TfrmZelmorClient w({"/M"}, false);
    w.show();
    QTest::qWait(50);
    QProcess sender;
    // The child sends a connect request to the running window over the local socket, prints the
    // reply and exits.
    sender.start(ZELMOR_CLIENT_EXE, {"--send-connect"});
    QVERIFY(QTest::qWaitFor([&] { return sender.state() == QProcess::NotRunning; }, 20000));
    QCOMPARE(sender.readAllStandardOutput().trimmed(), QByteArray("OK"));
    QCOMPARE(sender.exitCode(), 0);
    QTRY_VERIFY(StatusLines(w).contains("Er wordt contact gezocht met de Zelmor-Server."));
    QTRY_VERIFY(!w.SessionRunning());
}

void TestMainWindow::regServerEndsAtOnce()
{
    // Both forms end at once with code 0 and create no log folder.
    for (const char *sw : {"/RegServer", "-unregserver"}) {
        QProcess p;
        p.start(ZELMOR_CLIENT_EXE, {sw});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(!QFileInfo::exists(m_docs->Base() + "log"), "nothing is created");
    }
}

void TestMainWindow::formComponentsArePainted()
{
    WriteAll(m_docs->Base() + "KSCOMWKS.USR", QByteArray("ZM0012345\0\x07\x00", 12));
    TfrmZelmorClient w({"/M"}, false);
    w.show();
    QTRY_COMPARE(Field(w, "EdtUser"), QString("ZM0012345"));
    // The window keeps its fixed size once the identity is loaded.
    QCOMPARE(w.size(), QSize(492, 426));
    for (const char *name : {"pnlSettings", "pnlMessage", "pnlTransfer", "grpbxTranfes", "lblStatusScreen", "stctxtFileName",
                             "stctxtFileSize", "stctxtProgress", "stctxtStatus"})
        QVERIFY2(w.findChild<QWidget *>(name), name);
    QCOMPARE(Btn(w, "btbtnConnect")->text(), QString("&Maak verbinding"));
    QVERIFY(w.findChild<QLineEdit *>("EdtUser")->isReadOnly());
    QCOMPARE(w.findChild<QLineEdit *>("EdtUser")->focusPolicy(), Qt::NoFocus);
    // The handlers are called directly with a null sender, as a session would report lines and
    // transfer data.
    w.OnStatusLine(nullptr, "Er wordt contact gezocht met de Zelmor-Server.");
    w.OnStatusLine(nullptr, "Zelmor 2 Client Started");
    w.OnFileName(nullptr, "ZM0012345_0001.zzf");
    w.OnFileSize(nullptr, "8192");
    w.OnProgress(nullptr, "100 %");
    w.OnTransferStatus(nullptr, "Ontvangen");
    QTRY_COMPARE(w.findChild<QLabel *>("stctxtFileName")->text(), QString("ZM0012345_0001.zzf")); // shown within 100 ms
    const QPixmap shot = w.grab();
    // The picture is the window as laid out, with the status memo's text painted in it.
    QCOMPARE(shot.size(), w.size());
    auto *memo = w.findChild<QPlainTextEdit *>("rchEditStatus");
    const QImage memoShot = memo->viewport()->grab().toImage();
    // The colour near the bottom-right corner of the memo is taken as background, since two lines
    // of text do not reach it.
    const QColor base = memoShot.pixelColor(memoShot.width() - 2, memoShot.height() - 2);
    int inked = 0;
    // Counts pixels in the top-left quarter, where the lines start, that differ from the
    // background.
    for (int y = 0; y < memoShot.height() / 2; ++y)
        for (int x = 0; x < memoShot.width() / 2; ++x)
            inked += memoShot.pixelColor(x, y) != base;
    QVERIFY2(inked > 50, "the status lines are painted");
}

void TestMainWindow::unattendedExchangeAgainstFtpServer()
{
    QTemporaryDir server;
    const QString home = server.path() + "/ZM0012345/";
    QDir().mkpath(home);
    // Two entries for the archive plus an instruction file that names a destination for each; the
    // destinations use upper-case names.
    WriteAll(home + "entries.json", R"([{"name": "news.txt", "text": "from the service"},
                                     {"name": "reply.edi", "text": "answer"},
                                     {"name": "NEWS.ZUI", "text": "FILE=NEWS.TXT,DESTDIR=C:\\DATAXCH\\IN,\r\nFILE=REPLY.EDI,DESTDIR=C:\\ZELMOR\\MSG\\OUT,"}])");
    QProcess zip;
    // Builds news.zzf from the entries; the JSON is then removed so only the archive and the
    // user-info file are left to fetch.
    zip.start("/usr/bin/python3", {ZELMOR_SOURCE_DIR "/tests/peers/make_zip.py", home + "news.zzf", home + "entries.json"});
    QVERIFY(zip.waitForFinished(20000));
    QFile::remove(home + "entries.json");
    // Listed as ".zif": stored under a visible name, so it is still merged.
    WriteAll(home + ".zif", "ENDDATE=31-12-2027\r\nSESSIONS=41\r\nSESSIONP=NEXT-42\r\n");
    // The peer serves the given root, logs its commands to the file and accepts the given user and
    // password.
    TPeer ftp("ftpd_pyftpdlib.py", {server.path(), server.path() + "/commands.log", "ZM0012345:*FIRST*"});
    UseFtpServer(ClientIni(), ftp.Port());
    QDir().mkpath(m_docs->Base() + "msg/out");
    WriteAll(m_docs->Base() + "msg/out/order.edi", "to the service");
    // An upper-case twin, as older versions left it: the client's own folders are still used.
    QDir().mkpath(m_docs->Base() + "MSG/OUT");

    QProcess p;
    p.start(ZELMOR_CLIENT_EXE, QStringList());
    // With no switches the program runs unattended and exits after the session, so waiting for it
    // to finish is enough.
    QVERIFY(p.waitForFinished(60000)); // it closes by itself
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(ReadAll(server.path() + "/received/order.edi"), QByteArray("to the service"));
    QVERIFY(!QFile::exists(m_docs->Base() + "msg/out/order.edi"));
    // Every file, hidden ones included, was fetched and then deleted on the server.
    QVERIFY(QDir(home).entryList(QDir::Files | QDir::Hidden).isEmpty()); // fetched and deleted on the server
    // Unpacked where the instructions say, and the next session's password stored.
    QCOMPARE(ReadAll(m_docs->dir.path() + "/DATAXCH/in/NEWS.TXT"), QByteArray("from the service"));
    QCOMPARE(ReadAll(m_docs->Base() + "msg/out/REPLY.EDI"), QByteArray("answer"));
    // Destinations written in upper case land in the existing lower-case folders; the upper-case
    // twin stays empty and no upper-case in folder is made.
    QVERIFY(QDir(m_docs->Base() + "MSG/OUT").isEmpty());
    QVERIFY(!QFileInfo::exists(m_docs->dir.path() + "/DATAXCH/IN"));
    QVERIFY(QDir(m_docs->Base() + "msg/in").entryList(QDir::Files).isEmpty());
    const QByteArray ini = ReadAll(ClientIni());
    QVERIFY(ini.contains("SESSIONID=NEXT-42"));
    QVERIFY(ini.contains("SESSIONSLEFT=41"));
    // The password is masked in the FTP log.
    QVERIFY(ReadAll(m_docs->Base() + "log/zm2ftp.log").contains(" : PASS ********"));
    QVERIFY(ReadAll(m_docs->Base() + "log/zm2files.log").contains(" : Unzipping news.txt to "));
}

void TestMainWindow::disconnectStopsRunningSession()
{
    // A server that never greets: the session waits until the user stops it.
    QTemporaryDir server;
    // The scripted peer accepts connections but never sends its greeting.
    TPeer stall("ftpd_scripted.py", {server.path(), server.path() + "/commands.log", R"({"greeting": "stall"})"});
    UseFtpServer(IniFileName(), stall.Port(), {}, false);
    // Real timing, so time-outs are not shortened and the session is still waiting when the test
    // acts.
    SetTimeScale(1);
    TfrmZelmorClient w({"/M"}, false);
    w.show();
    QTest::qWait(50);
    Btn(w, "btbtnConnect")->click();
    QTRY_VERIFY(StatusLines(w).contains("Verbonden met Zelmor Server."));
    // During a session only Disconnect is enabled.
    QCOMPARE(ButtonsOf(w), (Buttons{false, false, true}));
    // Another program's request over the local socket while the session runs: BUSY to a
    // connect, ERROR to anything else.
    QProcess sender;
    sender.start(ZELMOR_CLIENT_EXE, {"--send-connect"});
    QVERIFY(QTest::qWaitFor([&] { return sender.state() == QProcess::NotRunning; }, 20000));
    QCOMPARE(sender.readAllStandardOutput().trimmed(), QByteArray("BUSY"));
    // A connect request while busy gets BUSY and the sender exits with 1.
    QCOMPARE(sender.exitCode(), 1);
    QLocalSocket other;
    other.connectToServer(ConnectServerName());
    QTRY_VERIFY(other.state() == QLocalSocket::ConnectedState);
    // A raw request with a line the server does not know.
    other.write("HELLO\n");
    QTRY_VERIFY(other.canReadLine());
    QCOMPARE(other.readLine().trimmed(), QByteArray("ERROR unknown request"));
    QTest::keyClick(&w, Qt::Key_Escape); // Esc presses Disconnect
    QTRY_COMPARE(ButtonsOf(w), (Buttons{true, true, true}));
    // Restored before the checks, so a failed check does not leave real timing for the next test.
    SetTimeScale(0.01);
    QVERIFY(!w.Controller().Session());
    const QStringList lines = StatusLines(w);
    QVERIFY(lines.contains("Verbindig verbroken door gebruiker."));
    QVERIFY(lines.contains("Communicatie afgebroken door gebruiker"));
    // One connect line: stopping by the user leads to no restart.
    QCOMPARE(lines.count("Er wordt contact gezocht met de Zelmor-Server."), 1);
}

void TestMainWindow::unwritableSessionLogStillStoresNextSessionId()
{
    QTemporaryDir server;
    const QString home = server.path() + "/ZM0012345/";
    QDir().mkpath(home);
    WriteAll(home + "user.zif", "SESSIONS=41\r\nSESSIONP=NEXT-42\r\n");
    TPeer ftp("ftpd_pyftpdlib.py", {server.path(), server.path() + "/commands.log", "ZM0012345:*FIRST*"});
    UseFtpServer(IniFileName(), ftp.Port());
    // Read at the start, but nothing can replace it at the end.
    QDir().mkpath(m_docs->Base() + "log");
    // A link to a kernel file that can be read but not replaced, so the log is read at the start
    // and writing it fails at the end.
    QVERIFY(QFile::link("/proc/version", m_docs->Base() + "log/zm2ftp.log"));
    TfrmZelmorClient w({"/M"}, false);
    w.show();
    QTest::qWait(50);
    Btn(w, "btbtnConnect")->click();
    // Up to 30 s for the session against the peer to end and the write error to be raised.
    QTRY_VERIFY_WITH_TIMEOUT(!m_errors.isEmpty(), 30000);
    QVERIFY2(m_errors.first().startsWith("EInOutError: Cannot write file") && m_errors.first().contains("zm2ftp.log"),
             qPrintable(m_errors.join('\n')));
    QCOMPARE(m_errors.size(), 1);
    // The fetched user-info file was processed all the same: the next login works.
    QCOMPARE(TProfileFile(IniFileName()).ReadString("INTERNET", "SESSIONID", ""), QString("NEXT-42"));
    QVERIFY(QDir(m_docs->Base() + "msg/in").entryList(QDir::Files).isEmpty());
    QCOMPARE(ButtonsOf(w), (Buttons{true, true, true}));
}

void TestMainWindow::userInfoOfKilledRunMergedBeforeLogin()
{
    // A run killed after its session, before its processing: the service already expects the
    // session ID that waits in "msg/in".
    QTemporaryDir server;
    QDir().mkpath(server.path() + "/ZM0012345");
    // The peer only accepts NEXT-42, while the INI holds OLD, so login works only if the waiting
    // user-info file is merged first.
    TPeer ftp("ftpd_pyftpdlib.py", {server.path(), server.path() + "/commands.log", "ZM0012345:NEXT-42"});
    UseFtpServer(ClientIni(), ftp.Port(), "SESSIONID=OLD\n");
    QDir().mkpath(m_docs->Base() + "msg/in");
    WriteAll(m_docs->Base() + "msg/in/ZM0012345_0001.zif", "SESSIONS=41\r\nSESSIONP=NEXT-42\r\n");
    QDir().mkpath(m_docs->Base() + "msg/out");
    WriteAll(m_docs->Base() + "msg/out/order.edi", "to the service");
    QProcess p;
    p.start(ZELMOR_CLIENT_EXE, QStringList());
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(ReadAll(server.path() + "/received/order.edi"), QByteArray("to the service"));
    // No invalid-password line, so the merged session ID was the one sent.
    QVERIFY(!ReadAll(m_docs->Base() + "log/zm2ftp.log").contains("Wachtwoord niet geldig"));
    QVERIFY(!QFile::exists(m_docs->Base() + "msg/in/ZM0012345_0001.zif"));
}

void TestMainWindow::userInfoThatCannotBeMergedDoesNotStopTheSession()
{
    // A user-info file that cannot be deleted (read-only share; chattr +i here, as root) must
    // not keep every session from starting: it is reported and the exchange goes on.
    const QString zif = m_docs->Base() + "msg/in/ZM0012345_0001.zif";
    QDir().mkpath(m_docs->Base() + "msg/in");
    WriteAll(zif, "SESSIONP=NEXT-42\r\n");
    // Setting the immutable flag needs root, so the test is skipped where it fails.
    if (QProcess::execute("chattr", {"+i", zif}) != 0)
        QSKIP("chattr +i is not available here");
    // Clears the flag when the test leaves by any path, failed checks included, so the temporary
    // folder can be removed.
    struct Mutable {
        QString path;
        ~Mutable() { QProcess::execute("chattr", {"-i", path}); }
    } unlock{zif};
    TfrmZelmorClient w({"/M"}, false);
    w.show();
    QTRY_VERIFY(!w.VersionText().isEmpty());
    QTest::mouseClick(Btn(w, "btbtnConnect"), Qt::LeftButton);
    // Waits until the session is connected or has already ended, whichever comes first.
    QTRY_VERIFY(StatusLines(w).contains("Verbonden met Zelmor Server.") || !w.SessionRunning());
    QTRY_VERIFY(!w.SessionRunning());
    // Told at the start; the processing after the session meets it again and says so too.
    QVERIFY(StatusLines(w).filter("ZM0012345_0001.zif").size() >= 1);
    QCOMPARE(StatusLines(w).count("Zelmor 2 Client Started"), 1);
    QVERIFY(StatusLines(w).contains("Herstart")); // the session ran (against a closed port)
    // The file that could not be merged is also written to the exception log.
    QVERIFY(ReadAll(TSimpleExceptionLog::DefaultFileName()).contains("ZM0012345_0001.zif"));
}

void TestMainWindow::runawayStatusLineIsCut()
{
    TfrmZelmorClient w({"/M"}, false);
    w.show();
    QTest::qWait(50);
    // One call with a line of more than a million characters, then a newline and more text.
    w.OnStatusText("Zend bestand " + QString(1 << 20, 'n') + "\nnext");
    w.OnStatusText("done");
    const QStringList lines = StatusLines(w);
    QCOMPARE(lines.last(), QString("done"));
    const QString cut = lines[lines.size() - 2];
    // The line is cut to 500 characters ending in the marker, and the text after the newline does
    // not show as a line of its own.
    QCOMPARE(cut.size(), 500);
    QVERIFY(cut.startsWith("Zend bestand nnn") && cut.endsWith("n [...]"));
}

void TestMainWindow::serviceSimulatorSessionIdsCarryOver()
{
    // The service changes the password after every session: the second run only gets in
    // with the session ID the first run fetched and stored.
    QTemporaryDir root;
    // A simulator of the service that changes the password after every session.
    TPeer service("../service/zelmor_service.py", {root.path()});
    UseFtpServer(ClientIni(), service.Port());
    QStringList ids;
    // Two runs of the real program in a row; each must fetch its own numbered message and store a
    // session ID.
    for (int run = 1; run <= 2; ++run) {
        QProcess p;
        p.start(ZELMOR_CLIENT_EXE, QStringList());
        QVERIFY(p.waitForFinished(60000));
        // arg(run) gives the message file of each run, numbered 0001 and then 0002.
        QVERIFY(QFile::exists(m_docs->dir.path() + QString("/DATAXCH/in/BERICHT000%1.TXT").arg(run)));
        ids << TProfileFile(ClientIni()).ReadString("INTERNET", "SESSIONID", "");
    }
    QVERIFY(ids[0].startsWith("S"));
    QVERIFY(ids[1].startsWith("S"));
    QVERIFY(ids[0] != ids[1]);
    QVERIFY(QFile::exists(m_docs->Base() + "msg/in/ADMIN/REKENING.CSV"));
    QVERIFY(QFile::exists(m_docs->Base() + "msg/in/ADMIN/REKENING.000")); // the second is numbered
    QVERIFY(!ReadAll(m_docs->Base() + "log/zm2ftp.log").contains("Wachtwoord niet geldig"));
}

void TestMainWindow::returnAndSpacePressTheFocusedButton_data()
{
    QTest::addColumn<QString>("focused"); // a button, or the status memo (no button)
    QTest::addColumn<int>("key");
    QTest::newRow("Disconnect, Return") << "btbtnDisconnect" << int(Qt::Key_Return);
    QTest::newRow("Disconnect, Space") << "btbtnDisconnect" << int(Qt::Key_Space);
    QTest::newRow("Settings, Return") << "btbtnSettings" << int(Qt::Key_Return);
    QTest::newRow("Settings, keypad Enter") << "btbtnSettings" << int(Qt::Key_Enter);
    QTest::newRow("Connect, Space") << "btbtnConnect" << int(Qt::Key_Space);
    // With the memo focused, Return must press Connect, as no button has focus.
    QTest::newRow("no button, Return") << "rchEditStatus" << int(Qt::Key_Return);
}

void TestMainWindow::returnAndSpacePressTheFocusedButton()
{
    QFETCH(QString, focused);
    QFETCH(int, key);
    TfrmZelmorClient w({"/M"}, false);
    w.show();
    w.activateWindow();
    // Key clicks only reach the focused widget while the window is active.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_VERIFY(!w.VersionText().isEmpty());
    QSignalSpy connect(Btn(w, "btbtnConnect"), &QPushButton::clicked);
    QSignalSpy disconnect(Btn(w, "btbtnDisconnect"), &QPushButton::clicked);
    QSignalSpy settings(Btn(w, "btbtnSettings"), &QPushButton::clicked);
    // The settings window, when it opens, is closed again.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            d->reject();
    });
    watch.start(10);
    QWidget *target = w.findChild<QWidget *>(focused);
    target->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key(key));
    // An animated click emits clicked only after a delay, so the counts are read after waiting.
    QTest::qWait(300); // past an animated click

    const bool noButton = focused == "rchEditStatus";
    // Exactly one press, on the focused button, or on Connect when no button has focus.
    QCOMPARE(connect.count(), int(focused == "btbtnConnect" || noButton));
    QCOMPARE(disconnect.count(), int(focused == "btbtnDisconnect"));
    QCOMPARE(settings.count(), int(focused == "btbtnSettings"));
    QCOMPARE(StatusLines(w).contains("Er wordt contact gezocht met de Zelmor-Server."), connect.count() > 0);
    // The session a Connect started must end before the next row builds its window.
    QTRY_VERIFY_WITH_TIMEOUT(!w.SessionRunning(), 20000);
    QVERIFY(m_errors.isEmpty());
}

void TestMainWindow::closeBoxStopsTheSessionAndEndsWithStopped()
{
    // A server that never greets: the unattended session waits until it is stopped.
    QTemporaryDir server;
    TPeer stall("ftpd_scripted.py", {server.path(), server.path() + "/commands.log", R"({"greeting": "stall"})"});
    UseFtpServer(IniFileName(), stall.Port(), {}, false);
    SetTimeScale(1);
    // No switches: the unattended run connects by itself.
    TfrmZelmorClient w({}, false);
    w.show();
    QTRY_VERIFY(StatusLines(w).contains("Verbonden met Zelmor Server."));
    // close() returns false because the window stays until the session has wound down.
    QVERIFY(!w.close()); // the close box: the window stays until the session has wound down
    QTRY_VERIFY(!w.isVisible());
    SetTimeScale(0.01);
    // Stopped by the close box, the run ends with the stopped exit code.
    QCOMPARE(w.ExitCode(), int(ExitStopped));
    QVERIFY(!w.SessionRunning());
    QVERIFY(StatusLines(w).contains("Communicatie afgebroken door gebruiker"));
    QVERIFY(m_errors.isEmpty());
}

void TestMainWindow::statusLineOnScreenBeforeTheSenderGoesOn()
{
    TfrmZelmorClient w({"/M"}, false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(100);
    auto screenNow = [&w] { return w.screen()->grabWindow(w.winId()).toImage(); };
    // Lines in quick succession, as a session reports them; the sender may then hold the
    // thread (a dialler's wait), so nothing painted later would show in time.
    w.OnStatusText("Verbinding verbroken");
    // The screen is grabbed at once after the call, so a change shows the line was painted before
    // the call returned.
    const QImage first = screenNow();
    w.OnStatusText("Herstart");
    const QImage second = screenNow();
    QVERIFY2(first != second, "the second line is on screen when its call returns");
    // Only the new line is painted, the rest scrolls: what is on screen is what a paint of the
    // whole window shows, also once the memo scrolls.
    for (int i = 0; i < 40; ++i) {
        w.OnStatusText(QString("Ophalen bestand F%1.DAT").arg(i));
        if (i % 13 != 12)
            continue;
        const QImage shown = screenNow();
        // A full repaint gives the reference picture; it has to equal what was already on screen.
        w.repaint();
        QVERIFY2(shown == screenNow(), qPrintable(QString("after line %1").arg(i)));
    }
    // The scroll bar follows within a frame or two of the last line of a burst.
    for (int i = 0; i < 5; ++i)
        w.OnStatusText(QString("Zend bestand G%1.DAT").arg(i));
    QTest::qWait(150);
    const QImage settled = screenNow();
    // Scroll-bar updates are switched on before the reference repaint, so the reference shows the
    // bar where it really stands.
    w.findChild<QPlainTextEdit *>()->verticalScrollBar()->setUpdatesEnabled(true);
    w.repaint();
    QVERIFY2(settled == screenNow(), "the scroll bar shows where the memo is");
}

void TestMainWindow::disconnectDuringTheWaitBeforeARestartEndsTheRun()
{
    // A server that hangs up at once: the session fails and waits 3 s before its restart.
    QTcpServer server;
    // Port 0 lets the system pick a free port.
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    // Closes every connection at once and counts it, so the session fails and a restart would show
    // as a second connection.
    connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *c = server.nextPendingConnection()) {
            ++connections;
            c->close();
            c->deleteLater();
        }
    });
    UseFtpServer(IniFileName(), server.serverPort());
    SetTimeScale(1);
    TfrmZelmorClient w({"/M"}, false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    Btn(w, "btbtnConnect")->click();
    QTRY_VERIFY_WITH_TIMEOUT(StatusLines(w).contains("Herstart"), 20000);
    // 300 ms into the 3 s wait before the restart.
    QTest::qWait(300); // inside the wait
    QElapsedTimer sincePress;
    sincePress.start();
    QTest::keyClick(&w, Qt::Key_V, Qt::AltModifier); // Alt+V presses Disconnect
    QTRY_COMPARE(ButtonsOf(w), (Buttons{true, true, true}));
    // The wait is cut short: the buttons come back well before it would have ended.
    QVERIFY2(sincePress.elapsed() < 1500, qPrintable(QString::number(sincePress.elapsed())));
    QTest::qWait(3500); // past the end of the wait: no attempt is left to come
    SetTimeScale(0.01);
    // A single connection: the restart never happened.
    QCOMPARE(connections, 1);
    QCOMPARE(StatusLines(w).count("Herstart"), 1);
    QVERIFY(StatusLines(w).contains("Communicatie afgebroken door gebruiker"));
}

// Written out instead of QTEST_MAIN because the test needs TZelmorApplication, not a plain
// QApplication.
int main(int argc, char **argv)
{
    TZelmorApplication app(argc, argv);
    TestMainWindow t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_mainwindow.moc"
