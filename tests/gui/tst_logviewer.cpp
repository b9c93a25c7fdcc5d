/*
 * Tests the log-file viewer dialog, which shows one tab per file in the log folder and can mail
 * those files. Each test fills the log folder, builds a TfrmShowLogFiles and checks its tabs, memo
 * text and notices by widget object name. Mail tests point the INI's mail server at a local
 * TMailPeer port, click send, wait for the single message the hook captured, then compare what the
 * peer received. init() gives every test a fresh shared-docs tree, so files from one test never
 * reach the next. initTestCase shortens time-outs and turns message boxes into entries in
 * m_messages, so no modal box blocks a test.
 */
#include "MailPeer.h"
#include "TestDirs.h"

#include "ui/fZelmorClientMain.h"
#include "config/uComSettings.h"
#include "ui/fShowLogFiles.h"
#include "logs/uLogFile.h"
#include "logs/uLogMail.h"
#include "ui/Dialogs.h"
#include "platform/Errors.h"
#include "platform/Messages.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

using namespace zelmor;

namespace {

using TFiles = QList<QPair<QString, QByteArray>>;

// The other helpers start from this lookup, so if an object is renamed they dereference null
// rather than fail cleanly.
QTabWidget *Tabs(QWidget &w) { return w.findChild<QTabWidget *>("pgctrlLogFiles"); }
QPushButton *Btn(QWidget &w, const char *name) { return w.findChild<QPushButton *>(name); }
// Returns null for a tab page that holds no memo, which the damaged-file test relies on.
QPlainTextEdit *Memo(QWidget &w, int tab) { return Tabs(w)->widget(tab)->findChild<QPlainTextEdit *>("memo"); }
// Both buttons enabled is the state the form returns to once a mail attempt has ended, whether it
// worked or failed.
bool ButtonsEnabled(QWidget &w) { return Btn(w, "btnSendEmail")->isEnabled() && Btn(w, "btnClose")->isEnabled(); }
// True only while an override cursor with the busy shape is set; with no override cursor at all it
// is false.
bool Busy() { return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor; }

// Log files with CR LF line ends as the client writes them, newest line first.
QByteArray LogText(int lines, const QByteArray &what = "regel")
{
    // Lines count down from `lines` to 1, so the highest number is first, e.g. LogText(2) gives
    // "... regel 2\r\n" then "... regel 1\r\n".
    QByteArray text;
    for (int i = lines; i > 0; --i)
        text += "12-12-2026 10:00:00 : " + what + " " + QByteArray::number(i) + "\r\n";
    return text;
}

// One captured message-box call; the title passed to the hook is dropped.
struct Message {
    TMsgKind kind;
    QString text;
};

} // namespace

// Each private slot is run by QTest as a test function, with init() run before each one and each
// _data slot supplying rows to the slot of the same name.
class TestLogViewer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void tabsShowTheLogFolder_data();
    void tabsShowTheLogFolder();
    void tooLargeFileShowsItsNewestPart();
    void damagedFileGetsATabThatSaysSoAndIsStillMailed();
    void sendMailsTheFilesAsOnDisk_data();
    void sendMailsTheFilesAsOnDisk();
    void failedMailSaysWhyAndGivesButtonsBack_data();
    void failedMailSaysWhyAndGivesButtonsBack();
    void mainWindowOpensViewerForTheUser();

private:
    // Replaced in init(), so each test gets a new folder tree and the last one is freed at
    // destruction.
    std::unique_ptr<TSharedDocs> m_docs;
    // Filled by the message-box hook and emptied in init(); tests count on it holding only their
    // own messages.
    QList<Message> m_messages;
};

void TestLogViewer::initTestCase()
{
    SetTimeScale(0.02); // the 30 s connect time-out becomes 0.6 s
    // A form closing would otherwise end the event loop as the last window, stopping the run.
    QApplication::setQuitOnLastWindowClosed(false);
    // Messages are recorded instead of shown, so no modal box waits for a click during a test.
    SetMessageBoxHook([this](TMsgKind kind, const QString &, const QString &text) { m_messages << Message{kind, text}; });
}

void TestLogViewer::init()
{
    m_docs = std::make_unique<TSharedDocs>();
    m_docs->MakeBase();
    // Tests write log files straight into this folder, so it has to exist before the first
    // WriteAll.
    QDir().mkpath(LogDir());
    m_messages.clear();
}

void TestLogViewer::tabsShowTheLogFolder_data()
{
    QTest::addColumn<TFiles>("files");
    // The full row is listed in expected tab order, which is name order ignoring case (upper-case
    // "ZMTAPI.LOG" falls between the lower-case names); it mixes LF-only lines, non-ASCII bytes
    // and an empty file.
    QTest::newRow("empty folder") << TFiles{};
    QTest::newRow("full folder") << TFiles{{"zm2files.log", LogText(3, "Processing file : a.zzf")},
                                           {"zm2ftp.log", LogText(500, "PASS ********")},
                                           {"zm2ras.log", LogText(1)},
                                           {"ZMTAPI.LOG", "oproep 1\noproep 2\n"},
                                           {"zmtrace.trc", "Tx: ATZE0\r\nRx: OK \xe9\xe8\r\n"},
                                           {"zmxmodem.log", ""}};
}

void TestLogViewer::tabsShowTheLogFolder()
{
    QFETCH(TFiles, files);
    for (const auto &[name, bytes] : files)
        WriteAll(LogDir() + name, bytes);
    // Not log files: a hidden file and a folder.
    WriteAll(LogDir() + ".zm2ftp.log.tmp", "half");
    // Neither the hidden file nor the folder may get a tab, so the tab count must equal
    // files.size().
    QDir().mkpath(LogDir() + "oud");

    TfrmShowLogFiles form;
    form.show();
    QCOMPARE(form.windowTitle(), "Log bestanden");
    // Without the close button hint the window can only be left with the close button.
    QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(Btn(form, "btnClose")->text(), "&Sluitaf");
    QCOMPARE(Btn(form, "btnSendEmail")->text(), "Stuur de logbestanden naar de Helpdesk");
    QCOMPARE(Tabs(form)->count(), files.size());
    for (int i = 0; i < files.size(); ++i) {
        QCOMPARE(Tabs(form)->tabText(i), files[i].first);
        QPlainTextEdit *memo = Memo(form, i);
        // The memo shows the bytes read as Latin-1 with CR LF turned into LF, so the two high
        // bytes in the trace row become two Latin-1 characters.
        QCOMPARE(memo->toPlainText(), QString::fromLatin1(files[i].second).replace("\r\n", "\n"));
        QVERIFY(!memo->isReadOnly());
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(!Tabs(form)->widget(i)->findChild<QLabel *>("lblTooLarge"));
    }
    // Setting the user name replaces the generic title with one that carries the name.
    form.SetUserName("ZM0012345");
    QCOMPARE(form.windowTitle(), "Logbestanden van Zelmor gebruiker ZM0012345");
    QTest::mouseClick(Btn(form, "btnClose"), Qt::LeftButton);
    QVERIFY(!form.isVisible());
}

// The newest lines are at the top of a log: a file too large for a memo shows its top part
// and says so.
void TestLogViewer::tooLargeFileShowsItsNewestPart()
{
    const QByteArray text = LogText(40000); // some 1.3 MB
    // Guards the test itself: a file under the limit would not exercise the cut.
    QVERIFY(text.size() > TfrmShowLogFiles::kMemoLimit);
    WriteAll(LogDir() + "zmtrace.trc", text);
    WriteAll(LogDir() + "zm2ftp.log", LogText(2));

    TfrmShowLogFiles form;
    // Two tabs in name order, so the large trace file is tab 1.
    QCOMPARE(Tabs(form)->count(), 2);
    const QString shown = Memo(form, 1)->toPlainText();
    // The top part kept is the newest part, since LogText puts the highest line number first.
    QVERIFY(shown.startsWith("12-12-2026 10:00:00 : regel 40000\n"));
    QVERIFY(shown.endsWith("\n")); // whole lines only
    QVERIFY(!shown.contains(": regel 1\n"));
    QVERIFY(shown.size() <= TfrmShowLogFiles::kMemoLimit);
    // The shown text is an exact prefix of the file once LF is turned back into CR LF, so no bytes
    // are dropped or altered inside the kept part.
    QVERIFY(text.startsWith(shown.toLatin1().replace("\n", "\r\n")));
    auto *notice = Tabs(form)->widget(1)->findChild<QLabel *>("lblTooLarge");
    QVERIFY(notice);
    // The size is rounded up to whole kB: for example 1025 bytes gives (1025 + 1023) / 1024 = 2
    // kB.
    QVERIFY2(notice->text().contains("te groot") && notice->text().contains(QString::number((text.size() + 1023) / 1024) + " kB"),
             qPrintable(notice->text()));
    QVERIFY(!Tabs(form)->widget(0)->findChild<QLabel *>("lblTooLarge"));
}

// A log cut short by a crash holds a run of NUL bytes where the system had not written yet.
void TestLogViewer::damagedFileGetsATabThatSaysSoAndIsStillMailed()
{
    TMailPeer peer("accept");
    // Writes the peer's port into the INI, so the form mails to this local peer.
    UseMailServer(IniFileName(), peer.Port());
    // Three lines, a run of 512 NUL bytes, then two more lines.
    const QByteArray damaged = LogText(3) + QByteArray(512, '\0') + LogText(2);
    const TFiles files{{"zm2ftp.log", LogText(2)}, {"zm2ras.log", damaged}, {"zmtapi.log", LogText(1)}};
    for (const auto &[name, bytes] : files)
        WriteAll(LogDir() + name, bytes);

    TfrmShowLogFiles form;
    form.SetUserName("ZM0012345");
    form.show();
    QCOMPARE(Tabs(form)->count(), 3);
    QCOMPARE(Tabs(form)->tabText(1), "zm2ras.log");
    // The notice is only visible while its tab page is current, so the tab is switched to first.
    Tabs(form)->setCurrentIndex(1);
    auto *notice = Tabs(form)->widget(1)->findChild<QLabel *>("lblCannotShow");
    QVERIFY(notice && notice->isVisible());
    QVERIFY2(notice->text().contains("binaire gegevens"), qPrintable(notice->text()));
    // The damaged tab holds a notice instead of a memo.
    QVERIFY(!Memo(form, 1));
    for (int tab : {0, 2}) {
        QCOMPARE(Memo(form, tab)->toPlainText(), QString::fromLatin1(files[tab].second).replace("\r\n", "\n"));
        QVERIFY(!Tabs(form)->widget(tab)->findChild<QLabel *>("lblCannotShow"));
    }
    QTest::mouseClick(Btn(form, "btnSendEmail"), Qt::LeftButton);
    // Sending goes on after the click returns, so the test waits up to 20 s for the one
    // information message.
    QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, 20000);
    QCOMPARE(m_messages[0].kind, TMsgKind::Information);
    // Every file is attached unchanged, the NUL run included, in folder order.
    QCOMPARE(Attachments(peer.Mail()), files); // the damaged one byte for byte
}

void TestLogViewer::sendMailsTheFilesAsOnDisk_data()
{
    QTest::addColumn<TFiles>("atOpen");
    QTest::addColumn<TFiles>("atClick");
    // An empty folder still sends a mail, with no attachments.
    QTest::newRow("empty folder") << TFiles{} << TFiles{};
    const QByteArray newer = LogText(4) + LogText(2);
    QTest::newRow("files changed while open")
        << TFiles{{"zm2ftp.log", LogText(2)}, {"zm2ras.log", LogText(1)}}
        << TFiles{{"zm2files.log", LogText(7)}, {"zm2ftp.log", newer}, {"zm2ras.log", LogText(1)}};
}

void TestLogViewer::sendMailsTheFilesAsOnDisk()
{
    QFETCH(TFiles, atOpen);
    QFETCH(TFiles, atClick);
    TMailPeer peer("accept");
    UseMailServer(IniFileName(), peer.Port());
    for (const auto &[name, bytes] : atOpen)
        WriteAll(LogDir() + name, bytes);

    TfrmShowLogFiles form;
    form.SetUserName("ZM0012345");
    form.show();
    for (const auto &[name, bytes] : atClick)
        WriteAll(LogDir() + name, bytes);
    QTest::mouseClick(Btn(form, "btnSendEmail"), Qt::LeftButton);
    // Checked right after the click returns: sending runs on while both buttons stay disabled and
    // the busy cursor is set.
    QVERIFY(!Btn(form, "btnSendEmail")->isEnabled() && !Btn(form, "btnClose")->isEnabled());
    QVERIFY(Busy());
    QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, 20000);
    QCOMPARE(m_messages[0].kind, TMsgKind::Information);
    QCOMPARE(m_messages[0].text, "De logbestanden zijn verstuurd naar helpdesk@zelmor.test.");
    QVERIFY(ButtonsEnabled(form));
    QVERIFY(!QApplication::overrideCursor());
    // Sending rereads the folder but does not rebuild the tabs.
    QCOMPARE(Tabs(form)->count(), atOpen.size()); // the tabs stay as they were

    const QJsonObject mail = peer.Mail();
    // The sender address is built from the user name set on the form.
    QCOMPARE(mail["mail_from"].toString(), "ZM0012345@clients.zelmor.test");
    QCOMPARE(mail["rcpt_tos"].toArray(), QJsonArray{"helpdesk@zelmor.test"});
    QCOMPARE(mail["subject"].toString(), "Logbestanden van Zelmor gebruiker : ZM0012345");
    QCOMPARE(mail["text"].toString().trimmed(), "Deze logbestanden zijn verstuurd door de Zelmor Client programma.");
    // Attachments match the files on disk at the click, in name order.
    QCOMPARE(Attachments(mail), atClick);
}

void TestLogViewer::failedMailSaysWhyAndGivesButtonsBack_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("told");
    // Each mode selects how the peer behaves; told is the fragment the error message must contain
    // for that failure.
    QTest::newRow("recipient refused") << "refuse-rcpt" << "heeft het bericht geweigerd (550 5.1.1 <helpdesk@zelmor.test>: Recipient address rejected)";
    QTest::newRow("message refused") << "refuse-data" << "heeft het bericht geweigerd (554 5.7.1 Message rejected)";
    QTest::newRow("nobody listening") << "closed" << "is niet bereikbaar";
    QTest::newRow("server never answers") << "silent" << "is niet bereikbaar";
}

void TestLogViewer::failedMailSaysWhyAndGivesButtonsBack()
{
    QFETCH(QString, mode);
    QFETCH(QString, told);
    std::unique_ptr<TMailPeer> peer;
    // The closed mode uses a port nobody listens on, so no peer is started for it.
    int port = ClosedPort();
    if (mode != "closed") {
        peer = std::make_unique<TMailPeer>(mode);
        port = peer->Port();
    }
    UseMailServer(IniFileName(), port);
    WriteAll(LogDir() + "zm2ftp.log", LogText(20));

    TfrmShowLogFiles form;
    form.show();
    // The window keeps being served while the mail goes: a timer of the window's thread
    // keeps firing, Esc does not close it and no second mail starts.
    int ticks = 0;
    // A 5 ms timer on the test's own thread: its ticks show whether the event loop keeps running
    // during the send.
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(Btn(form, "btnSendEmail"), Qt::LeftButton);
    QVERIFY(!Btn(form, "btnSendEmail")->isEnabled() && !Btn(form, "btnClose")->isEnabled());
    QVERIFY(Busy());
    // Rejecting while the mail is under way must leave the form open.
    form.reject();
    QVERIFY(form.isVisible());
    // The wait ends when the send attempt has given up and both buttons are enabled again.
    QTRY_VERIFY_WITH_TIMEOUT(ButtonsEnabled(form), 20000);
    const qint64 took = clock.elapsed();
    // Ended by the connect time-out, not the overall limit.
    QVERIFY2(took < LogMailLimits().TotalMs, qPrintable(QString::number(took)));
    // Only the silent peer keeps the attempt going until a time-out, long enough for at least 10
    // ticks of 5 ms when the loop is served.
    if (mode == "silent")
        QVERIFY2(ticks >= 10, qPrintable(QString("%1 ticks in %2 ms").arg(ticks).arg(took)));
    QVERIFY(!QApplication::overrideCursor());
    // One error message, even though reject was called during the send.
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages[0].kind, TMsgKind::Error);
    // The message names the host and port that were tried before the reason.
    QVERIFY2(m_messages[0].text.startsWith("De logbestanden konden niet worden verstuurd: mailserver 127.0.0.1:" +
                                           QString::number(port)),
             qPrintable(m_messages[0].text));
    QVERIFY2(m_messages[0].text.contains(told), qPrintable(m_messages[0].text));
}

void TestLogViewer::mainWindowOpensViewerForTheUser()
{
    {
        // Scoped so the profile is flushed and released before the main window reads the INI.
        TProfileFile ini(IniFileName());
        ini.WriteInteger("GENERAL", "COUNTRY", 2);
        ini.WriteString("GENERAL", "ZELMORID", "ZM0012345");
        ini.Flush();
    }
    WriteAll(LogDir() + "zm2ftp.log", LogText(2));
    // Manual mode, so the window waits for the user instead of starting a session.
    TfrmZelmorClient main({"/M"}, false);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QString title;
    int tabs = -1;
    // Queued before the key click: Ctrl+L opens the viewer modally, and the viewer's own event
    // loop runs this lambda, which reads the viewer and closes it so keyClick can return.
    QTimer::singleShot(0, [&] {
        auto *viewer = qobject_cast<TfrmShowLogFiles *>(QApplication::activeModalWidget());
        // With no modal viewer the values stay empty and -1, and the comparisons below fail.
        if (!viewer)
            return;
        title = viewer->windowTitle();
        tabs = Tabs(*viewer)->count();
        QTest::mouseClick(Btn(*viewer, "btnClose"), Qt::LeftButton);
    });
    QTest::keyClick(&main, Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(title, "Logbestanden van Zelmor gebruiker ZM0012345");
    QCOMPARE(tabs, 1);
}

// Creates the QApplication and runs every test slot of TestLogViewer.
QTEST_MAIN(TestLogViewer)
#include "tst_logviewer.moc"
