/*
 * Drives the settings dialog, alone or opened from the main client window, the way a user would:
 * each case writes an ini file, opens the window, clicks, types or picks, and then reads the ini
 * and identity files back to check what the window showed and what OK stored. Every test slot with
 * a `_data` partner runs once per row. Message boxes and caught exceptions are collected in
 * `m_boxes` by hooks installed once, so a case can assert that no message appeared. `init` and
 * `cleanup` give each row fresh shared documents, a simulated remote-access layer and the first
 * language. Cases that need the main window act inside the dialog's modal loop from a polling
 * timer.
 */
#include "Peers.h"
#include "TestDirs.h"

#include "ui/fZelmorClientMain.h"
#include "ui/fZelmorSettings.h"
#include "config/uComSettings.h"
#include "config/uIdentity.h"
#include "ui/fShowLogFiles.h"
#include "ui/Dialogs.h"
#include "platform/Errors.h"
#include "platform/Messages.h"
#include "config/Profile.h"
#include "ras/RemoteAccess.h"
#include "platform/Translation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>

using namespace zelmor;

namespace {

// Looks a child up by object name and type and ends the whole run with `qFatal` when none matches,
// so a renamed or retyped control fails loudly instead of handing back null; with no type given it
// returns a plain `QWidget`.
template <class T = QWidget>
T *Find(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// What a user's pick from the open list does.
void Choose(QComboBox *box, int index)
{
    box->setCurrentIndex(index);
    // `setCurrentIndex` emits only `currentIndexChanged`; `activated` is the signal Qt sends for a
    // user's pick, so it is emitted by hand to run whatever the window connects to it.
    emit box->activated(index);
}

QString Ini(const QString &section, const QString &key)
{
    // Reads the file fresh on each call, so it sees what the window just wrote; the default
    // `<missing>` tells an absent key apart from a key stored empty, which some cases compare
    // against `QString()`.
    return TProfileFile(IniFileName()).ReadString(section, key, QStringLiteral("<missing>"));
}

// Keys, focus and Tab/Enter only reach an active window, so each case that types or clicks waits
// here until the window manager has activated the window.
void Activate(QWidget &w)
{
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

// A click on the box or round of a check box or radio button, where a user clicks.
void Tick(QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2)); }

// Clicks the button named `btbtnClose`, the button the cases treat as OK.
void PressOk(QWidget &w) { QTest::mouseClick(Find<QPushButton>(w, "btbtnClose"), Qt::LeftButton); }

bool TabVisible(QWidget &w, const char *page)
{
    auto *tabs = Find<QTabWidget>(w, "pgDetails");
    // Maps the page widget to its index in the tab widget, because tab visibility is asked by
    // index.
    return tabs->isTabVisible(tabs->indexOf(Find(w, page)));
}

// A pair of pseudo-terminals, as a serial port a user plugs in looks to the program.
struct TPty {
    // Holds both link names; declared before `socat`, so it is destroyed after the process has
    // been killed.
    QTemporaryDir dir;
    QProcess socat;
    // The end handed to the program as a port; the other end is `ttyB` in the same directory.
    QString Link() const { return dir.filePath("ttyA"); }
    TPty()
    {
        // Two raw pseudo-terminals with echo off, each reachable by a link under the temporary
        // directory.
        socat.start("socat", {"pty,link=" + Link() + ",raw,echo=0", "pty,link=" + dir.filePath("ttyB") + ",raw,echo=0"});
        // Waits up to 5000 ms for the link to appear; callers check `Link()` themselves before
        // relying on it.
        QTest::qWaitFor([&] { return QFile::exists(Link()); }, 5000);
    }
    ~TPty()
    {
        // Kills the process and waits for it to finish, so it is gone before the directory holding
        // its links is removed.
        socat.kill();
        socat.waitForFinished(5000);
    }
};

} // namespace

// Each private slot is one Qt Test case; `init` runs before and `cleanup` after every data row.
class TestSettingsWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void countryChosen_data();
    void countryChosen();
    void countryAtOpen_data();
    void countryAtOpen();
    void holdingNumber_data();
    void holdingNumber();
    void sessionsLeftMark_data();
    void sessionsLeftMark();
    void roundTrip_data();
    void roundTrip();
    void remoteAccessLists_data();
    void remoteAccessLists();
    void modemsAndPorts();
    void logFilesButton();
    void onlyOkWrites_data();
    void onlyOkWrites();
    void okKeepsWhatASessionBehindTheWindowStored();
    void languageSwitchesOpenWindows_data();
    void languageSwitchesOpenWindows();
    void everyTextTranslated_data();
    void everyTextTranslated();

private:
    void WriteIni(const QByteArray &extra);
    // Recreated in `init` for each row, so files written in one row never carry into the next.
    std::unique_ptr<TSharedDocs> m_docs;
    // Texts of message boxes and of caught exceptions, in the order they came; the cases expect
    // either exactly the message they provoke or nothing.
    QStringList m_boxes;
    // Holds `ras.json` for the whole run; each row builds its own simulated remote access from it.
    QTemporaryDir m_tmp;
};

void TestSettingsWindow::initTestCase()
{
    SetTimeScale(0.01);
    // Otherwise closing the last dialog in a case could end the application before later cases
    // run.
    QApplication::setQuitOnLastWindowClosed(false);
    // Every message box text goes into `m_boxes` for the cases to compare.
    SetMessageBoxHook([this](TMsgKind, const QString &, const QString &text) { m_boxes << text; });
    // Prefixed with `error: ` so an exception also lands in `m_boxes` and fails the cases that
    // expect no messages.
    SetAppExceptionHandler([this](const std::exception &e) { m_boxes << "error: " + ExceptionMessage(e); });
    // Two devices and two dial-up entries; `remoteAccessLists` expects exactly these four names in
    // the boxes.
    WriteAll(m_tmp.filePath("ras.json"),
             R"({"devices": [{"type": "modem", "name": "Sim Modem"}, {"type": "isdn", "name": "ISDN Adapter"}],
                 "entries": {"KPN Inbel": {"user": "u", "password": "p"}, "XS4ALL": {"user": "u", "password": "p"}}})");
}

void TestSettingsWindow::init()
{
    m_docs = std::make_unique<TSharedDocs>();
    // Prepares the base directory before any case writes the ini or identity file.
    m_docs->MakeBase();
    m_boxes.clear();
    SetRemoteAccess(CreateSimulatedRemoteAccess(m_tmp.filePath("ras.json")));
    // Language 0 is the one whose Dutch texts the rows compare, for example `Annuleren` on the
    // cancel button.
    TDictionary::Instance().SetLanguage(0);
}

void TestSettingsWindow::cleanup()
{
    // Also runs after a failing row, so a switched language or remote access cannot leak into the
    // next one.
    SetRemoteAccess(nullptr);
    TDictionary::Instance().SetLanguage(0);
}

// Every ini starts with the `[SERVICE]` host line, followed by the case's own sections; the file
// is replaced, not appended to.
void TestSettingsWindow::WriteIni(const QByteArray &extra) { WriteAll(IniFileName(), "[SERVICE]\nFTPHOST=127.0.0.1\n" + extra); }

void TestSettingsWindow::countryChosen_data()
{
    // `from` is the stored country index, `country` the one picked, `label` the caption expected
    // beside the id field, and `allTypes` whether the connection-type box and both Zelmor pages
    // stay available; in these rows that holds only for indexes 0 and 5.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("country");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("allTypes");
    QTest::newRow("Belgie") << 0 << 1 << "P.E. Nummer" << false;
    QTest::newRow("United Kingdom") << 0 << 2 << "Herd - number" << false;
    QTest::newRow("Denmark") << 0 << 3 << "CHR Number" << false;
    QTest::newRow("Deutschland") << 0 << 4 << "Herd-number" << false;
    QTest::newRow("Other") << 0 << 5 << "UBN - nummer" << true;
    QTest::newRow("back to Nederland") << 1 << 0 << "UBN - nummer" << true;
}

void TestSettingsWindow::countryChosen()
{
    QFETCH(int, from);
    QFETCH(int, country);
    QFETCH(QString, label);
    QFETCH(bool, allTypes);
    // A stored ID, Zelmor id and connection type 2, so the pick has something to clear.
    WriteIni(QString("[GENERAL]\nCOUNTRY=%1\nID=42\nZELMORID=BE0000000042\nConnectiontype=2\n").arg(from).toLatin1());
    WriteIdentityFile("ZM0000042", 3);
    TfrmZelmorSettings w;
    Activate(w);
    // The id field is filled when the window opens, so the empty checks after the pick prove the
    // pick cleared it.
    QVERIFY(!Find<QLineEdit>(w, "edtCountryDepID")->text().isEmpty());

    Choose(Find<QComboBox>(w, "cmbxCountry"), country);
    QCOMPARE(Find<QLabel>(w, "lblCountDepId")->text(), label);
    QCOMPARE(Find<QLineEdit>(w, "edtCountryDepID")->text(), QString());
    QCOMPARE(Find<QLineEdit>(w, "edtZelmorID")->text(), QString());
    auto *type = Find<QComboBox>(w, "cmbxConnectionType");
    // In every row the pick leaves the type box on `Abonnement` and the details on its page,
    // whether or not the other types stay selectable.
    QCOMPARE(type->currentText(), QString("Abonnement"));
    QCOMPARE(type->isEnabled(), allTypes);
    QCOMPARE(TabVisible(w, "tbshtZelmor1"), allTypes);
    QCOMPARE(TabVisible(w, "tbshtZelmor2"), allTypes);
    QCOMPARE(Find<QTabWidget>(w, "pgDetails")->currentWidget(), Find(w, "tbshtAbonnement"));

    PressOk(w);
    // OK stores the picked country, keeps type 2 and writes ID as an empty value, which `Ini`
    // returns as an empty string rather than `<missing>`.
    QCOMPARE(Ini("GENERAL", "COUNTRY"), QString::number(country));
    QCOMPARE(Ini("GENERAL", "Connectiontype"), QString("2"));
    QCOMPARE(Ini("GENERAL", "ID"), QString());
    QVERIFY(m_boxes.isEmpty());
}

void TestSettingsWindow::countryAtOpen_data()
{
    QTest::addColumn<int>("country");
    QTest::addColumn<int>("storedType");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("allTypes");
    QTest::addColumn<QString>("page");
    // `storedType` is the `Connectiontype` in the file and `page` the object name of the page
    // expected in front.
    QTest::newRow("Nederland, Zelmor 1") << 0 << 0 << "UBN - nummer" << true << "tbshtZelmor1";
    QTest::newRow("Nederland, Zelmor 2") << 0 << 1 << "UBN - nummer" << true << "tbshtZelmor2";
    // A type stored before the country changed: the only one the country has is shown.
    QTest::newRow("Belgie, Zelmor 1 stored") << 1 << 0 << "P.E. Nummer" << false << "tbshtAbonnement";
    // Other keeps the design caption when the window opens.
    QTest::newRow("Other") << 5 << 1 << "UBN nummer" << true << "tbshtZelmor2";
}

void TestSettingsWindow::countryAtOpen()
{
    QFETCH(int, country);
    QFETCH(int, storedType);
    QFETCH(QString, label);
    QFETCH(bool, allTypes);
    QFETCH(QString, page);
    WriteIni(QString("[GENERAL]\nCOUNTRY=%1\nConnectiontype=%2\n").arg(country).arg(storedType).toLatin1());
    TfrmZelmorSettings w;
    // Only shown, not activated: this case reads the window and gives it no input.
    w.show();
    QCOMPARE(Find<QComboBox>(w, "cmbxCountry")->currentIndex(), country);
    QCOMPARE(Find<QLabel>(w, "lblCountDepId")->text(), label);
    QCOMPARE(TabVisible(w, "tbshtZelmor1"), allTypes);
    QCOMPARE(Find<QTabWidget>(w, "pgDetails")->currentWidget()->objectName(), page);
    // The page shown is the one whose tab is marked.
    auto *tabs = Find<QTabWidget>(w, "pgDetails");
    // Only the current tab has a valid text colour, so exactly one tab is marked and it is the one
    // whose page is shown.
    for (int i = 0; i < tabs->count(); ++i)
        QCOMPARE(tabs->tabBar()->tabTextColor(i).isValid(), i == tabs->currentIndex());
}

void TestSettingsWindow::holdingNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("zelmorId");
    QTest::addColumn<QString>("sessionId");
    QTest::addColumn<bool>("enter"); // Enter in the field presses OK without leaving it
    // `box` is the expected message text, or empty for none. For example, `0042` gives
    // `ZM0000042`, the same as `42`, so `ABC123` stays; `43` gives `ZM0000043` and the session
    // goes back to `*FIRST*`; `12a456789` is both too long and not numeric, and only the too-long
    // message appears.
    QTest::newRow("42 again keeps the session") << "42" << "" << "ZM0000042" << "ABC123" << false;
    QTest::newRow("0042 is the same number") << "0042" << "" << "ZM0000042" << "ABC123" << false;
    QTest::newRow("43 starts again") << "43" << "" << "ZM0000043" << "*FIRST*" << false;
    QTest::newRow("too long") << "12345678" << "Uw UBN nummer is te lang !" << "ZM0000042" << "ABC123" << false;
    QTest::newRow("not numeric") << "12 34" << "Uw UBN nummer is niet numeriek !" << "ZM0000042" << "ABC123" << false;
    QTest::newRow("both: too long wins") << "12a456789" << "Uw UBN nummer is te lang !" << "ZM0000042" << "ABC123" << false;
    QTest::newRow("43, Enter") << "43" << "" << "ZM0000043" << "*FIRST*" << true;
    QTest::newRow("42 again, Enter") << "42" << "" << "ZM0000042" << "ABC123" << true;
    QTest::newRow("too long, Enter") << "12345678" << "Uw UBN nummer is te lang !" << "ZM0000042" << "ABC123" << true;
}

void TestSettingsWindow::holdingNumber()
{
    QFETCH(QString, typed);
    QFETCH(QString, box);
    QFETCH(QString, zelmorId);
    QFETCH(QString, sessionId);
    QFETCH(bool, enter);
    // Session `ABC123` plus an identity of `ZM0000042` with login 3, from which the id field opens
    // showing `42`.
    WriteIni("[GENERAL]\nCOUNTRY=0\n[INTERNET]\nSESSIONID=ABC123\n");
    WriteIdentityFile("ZM0000042", 3);
    TfrmZelmorSettings w;
    Activate(w);
    auto *edit = Find<QLineEdit>(w, "edtCountryDepID");
    QCOMPARE(edit->text(), QString("42"));
    // The field needs the focus first, so that Tab really leaves it and starts the check on
    // leaving.
    edit->setFocus(Qt::MouseFocusReason);
    edit->clear();
    QTest::keyClicks(edit, typed);
    // Tab leaves the field; Return presses the default button while the focus stays in it.
    QTest::keyClick(edit, enter ? Qt::Key_Return : Qt::Key_Tab);

    // One message or none, compared as a whole list, so a second message also fails.
    QCOMPARE(m_boxes, box.isEmpty() ? QStringList() : QStringList{box});
    QCOMPARE(Find<QLineEdit>(w, "edtZelmorID")->text(), zelmorId);
    // A refused number keeps the window open after Enter, as leaving the field keeps the focus.
    QCOMPARE(w.isVisible(), !(enter && box.isEmpty()));
    if (!box.isEmpty())
        QTRY_COMPARE(QApplication::focusWidget(), edit);
    // After an accepted Enter the window has closed already, so OK is pressed only when it is
    // still shown.
    if (w.isVisible())
        PressOk(w);
    // OK stores what the fields hold, also a number the check refused.
    QCOMPARE(Ini("GENERAL", "ID"), typed);
    // The identity file follows the Zelmor id the field produced, and its login number 3 is left
    // as it was.
    QCOMPARE(Ini("GENERAL", "ZELMORID"), zelmorId);
    QCOMPARE(Ini("INTERNET", "SESSIONID"), sessionId);
    QString storedId;
    int login = 0;
    ReadIdentityFile(storedId, login);
    QCOMPARE(storedId, zelmorId);
    QCOMPARE(login, 3);
}

void TestSettingsWindow::sessionsLeftMark_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<bool>("marked");
    // With 0 or 1 sessions left the field is marked; from 2 up it is drawn like the end-date
    // field.
    QTest::newRow("0") << 0 << true;
    QTest::newRow("1") << 1 << true;
    QTest::newRow("2") << 2 << false;
    QTest::newRow("250") << 250 << false;
}

void TestSettingsWindow::sessionsLeftMark()
{
    QFETCH(int, left);
    QFETCH(bool, marked);
    WriteIni(QString("[CONTRACT]\nENDDATE=31-12-2027\nSESSIONSLEFT=%1\n").arg(left).toLatin1());
    TfrmZelmorSettings w;
    w.show();
    auto *sessions = Find<QLineEdit>(w, "edtSessionsleft");
    QCOMPARE(sessions->text(), QString::number(left));
    QCOMPARE(Find<QLineEdit>(w, "edtEndDate")->text(), QString("31-12-2027"));
    // The border as drawn, beside the end-date field drawn the same way.
    const QImage marks = sessions->grab().toImage();
    const QImage plain = Find<QLineEdit>(w, "edtEndDate")->grab().toImage();
    // One pixel in from the left at half height, where the frame is drawn, taken from both grabs.
    const QPoint border(1, marks.height() / 2);
    QCOMPARE(marks.pixelColor(border) != plain.pixelColor(border), marked);
}

void TestSettingsWindow::roundTrip_data()
{
    // A setting as the file holds it, what the window shows, what a user does, what OK stores.
    QTest::addColumn<QString>("key");      // SECTION/KEY
    QTest::addColumn<QString>("stored");   // the value in the file; null: no such line
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("shown");    // a box's text, or "ticked" / "" for a check box
    QTest::addColumn<QStringList>("does"); // "tick", "type <text>", "choose <index>"
    QTest::addColumn<QString>("saved");
    const QString method = "FTPCLIENT/METHOD", port = "INTERNET/FTPPORT", tls = "INTERNET/FTPTLS";
    // The alternative method: what is stored follows what the box shows after the presses.
    QTest::newRow("method ics, one press") << method << "ics" << "chkbxFtpClient" << "ticked" << QStringList{"tick"} << "APRO";
    QTest::newRow("method ics, two presses") << method << "ics" << "chkbxFtpClient" << "ticked" << QStringList{"tick", "tick"} << "ICS";
    QTest::newRow("method APRO, one press") << method << "APRO" << "chkbxFtpClient" << "" << QStringList{"tick"} << "ICS";
    QTest::newRow("method apro is not APRO") << method << "apro" << "chkbxFtpClient" << "ticked" << QStringList() << "apro";
    QTest::newRow("method APRO untouched") << method << "APRO" << "chkbxFtpClient" << "" << QStringList() << "APRO";
    QTest::newRow("port 39157 not listed") << port << "39157" << "cmbxftpPort" << "39157" << QStringList() << "39157";
    QTest::newRow("port 21212 listed") << port << "21212" << "cmbxftpPort" << "21212" << QStringList() << "21212";
    QTest::newRow("port typed") << port << "ftp" << "cmbxftpPort" << "ftp" << QStringList{"type 2121"} << "2121";
    QTest::newRow("port chosen") << port << "990" << "cmbxftpPort" << "990" << QStringList{"choose 1"} << "21";
    QTest::newRow("TLS no key: when offered") << tls << QString() << "cmbxFtpTls" << "Als de server het aanbiedt" << QStringList() << "1";
    QTest::newRow("TLS required kept") << tls << "2" << "cmbxFtpTls" << "Altijd (verplicht)" << QStringList() << "2";
    QTest::newRow("TLS never chosen") << tls << "1" << "cmbxFtpTls" << "Als de server het aanbiedt" << QStringList{"choose 0"} << "0";
    QTest::newRow("TLS out of range") << tls << "7" << "cmbxFtpTls" << "Als de server het aanbiedt" << QStringList{"choose 2"} << "2";
}

void TestSettingsWindow::roundTrip()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, control);
    QFETCH(QString, shown);
    QFETCH(QStringList, does);
    QFETCH(QString, saved);
    // The part before the first slash is the section, the rest is the key name.
    const QString section = key.section('/', 0, 0), name = key.section('/', 1);
    // A null `stored` writes only the section header, so the key is absent from the file.
    WriteIni(("[" + section + "]\n" + (stored.isNull() ? QString() : name + "=" + stored + "\n")).toUtf8());
    TfrmZelmorSettings w;
    Activate(w);
    // Found as a plain widget and cast below, because the row may name a combo box or a check box.
    QWidget *c = Find(w, control.toLatin1().constData());
    auto *box = qobject_cast<QComboBox *>(c);
    auto *check = qobject_cast<QCheckBox *>(c);
    QVERIFY(box || check);
    // Gives the same form as the `shown` column: the box text, or `ticked`/empty for a check box.
    auto showing = [&] { return box ? box->currentText() : QString(check->isChecked() ? "ticked" : ""); };
    QCOMPARE(showing(), shown);
    for (const QString &act : does) {
        if (act == "tick") {
            const bool before = check->isChecked();
            Tick(check);
            // Each tick must flip the box, so a click that missed it fails here instead of at the
            // saved value.
            QCOMPARE(check->isChecked(), !before);
        } else if (act.startsWith("type ")) {
            // Selects the current text first, so the typed text replaces it rather than being
            // inserted into it.
            box->lineEdit()->selectAll();
            QTest::keyClicks(box->lineEdit(), act.mid(5));
        } else if (act.startsWith("choose ")) {
            Choose(box, act.mid(7).toInt());
        }
    }
    PressOk(w);
    QCOMPARE(Ini(section, name), saved);
}

void TestSettingsWindow::remoteAccessLists_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("deviceShown");
    QTest::addColumn<QString>("providerShown");
    // `device` and `provider` are stored; the `Shown` columns are what the boxes must show and OK
    // must write back.
    QTest::newRow("both listed") << "ISDN Adapter" << "XS4ALL" << "ISDN Adapter" << "XS4ALL";
    // Not there now (unplugged, no pppd peer file): still the setting, kept by OK.
    QTest::newRow("neither listed") << "/dev/ttyUSB0" << "MyISP" << "/dev/ttyUSB0" << "MyISP";
    // The stored name differs from a listed one only in case and is still added as its own item,
    // so listed names are matched case-sensitively.
    QTest::newRow("device differs in case") << "isdn adapter" << "XS4ALL" << "isdn adapter" << "XS4ALL";
}

void TestSettingsWindow::remoteAccessLists()
{
    QFETCH(QString, device);
    QFETCH(QString, provider);
    QFETCH(QString, deviceShown);
    QFETCH(QString, providerShown);
    // `ACCESS=1` selects the provider choice, which the checks below expect to be ticked and
    // enabled.
    WriteIni(("[ZELMOR2]\nDEVICE=" + device + "\n[INTERNET]\nACCESS=1\nRASPROVIDER=" + provider + "\n").toUtf8());
    TfrmZelmorSettings w;
    w.show();
    auto *devices = Find<QComboBox>(w, "cmbxZelmor2Device");
    auto *providers = Find<QComboBox>(w, "cmbxProviders");
    // What the machine has is listed, with a stored value it lacks added once.
    for (const char *listed : {"Sim Modem", "ISDN Adapter"})
        QVERIFY(devices->findText(listed) >= 0);
    for (const char *listed : {"KPN Inbel", "XS4ALL"})
        QVERIFY(providers->findText(listed) >= 0);
    // Two listed items plus one when the stored value sits at index 2 or later; `ISDN Adapter` is
    // found at 1 and gives 2, while `isdn adapter` and `/dev/ttyUSB0` are added at 2 and give 3.
    QCOMPARE(devices->count(), 2 + (devices->findText(device) >= 2));
    QCOMPARE(providers->count(), 2 + (providers->findText(provider) >= 2));
    QCOMPARE(devices->currentText(), deviceShown);
    QCOMPARE(providers->currentText(), providerShown);
    QVERIFY(providers->isEnabled());
    QVERIFY(Find<QRadioButton>(w, "rdbtnProvider")->isChecked());
    PressOk(w);
    // OK stores what the boxes show, also a value the machine does not list.
    QCOMPARE(Ini("ZELMOR2", "DEVICE"), deviceShown);
    QCOMPARE(Ini("INTERNET", "RASPROVIDER"), providerShown);
    QCOMPARE(Ini("INTERNET", "ACCESS"), QString("1"));
}

void TestSettingsWindow::modemsAndPorts()
{
    TPty pty;
    // The rest of the case needs a port that exists on the machine.
    QVERIFY2(QFile::exists(pty.Link()), "socat made no pseudo-terminal");
    // `COM3` maps to the live pseudo-terminal and `COM5` to a path that does not exist; the stored
    // port `COM9` is not in `[PORTS]` at all.
    WriteIni(("[PORTS]\nCOM3=" + pty.Link() + "\nCOM5=/nonexistent/ttyZ\n[MODEMS]\nUSR Sportster=COM3;AT&F\nZoom 56K=COM5\n"
              "[ZELMOR1]\nACCESS=1\nMODEM=Zoom 56K\nCOMNUMBER=COM9\nINITSTRING=AT&F\n")
                 .toUtf8());
    TfrmZelmorSettings w;
    Activate(w);
    auto *ports = Find<QComboBox>(w, "cmbxComports");
    QStringList listed;
    for (int i = 0; i < ports->count(); ++i)
        listed << ports->itemText(i);
    // Only ports whose device exists are listed; the joined list is printed when the check fails.
    QVERIFY2(listed.contains("COM3"), qPrintable(listed.join(',')));
    QVERIFY2(!listed.contains("COM5"), qPrintable(listed.join(',')));
    // A port that is not there now is still the setting.
    QCOMPARE(ports->currentText(), QString("COM9"));
    auto *modems = Find<QComboBox>(w, "cmbxModems");
    // Both modems from `[MODEMS]` are listed, including the one whose port is gone.
    QCOMPARE(modems->count(), 2);
    QCOMPARE(modems->currentText(), QString("Zoom 56K")); // the stored one, not the first

    // Own parameters: the port and strings can be edited, the modem list not.
    QVERIFY(Find<QRadioButton>(w, "rdbtnDirect")->isChecked());
    QVERIFY(ports->isEnabled() && Find(w, "edtInitstr")->isEnabled() && !modems->isEnabled());
    // Choosing the other radio button disables the port and dial string and enables the modem
    // list.
    Tick(Find<QRadioButton>(w, "rdbtnByTapi"));
    QVERIFY(!ports->isEnabled() && !Find(w, "edtDialstr")->isEnabled() && modems->isEnabled());
    PressOk(w);
    // Switching writes `ACCESS=0`; the port and init string, though disabled, are still stored as
    // the window held them.
    QCOMPARE(Ini("ZELMOR1", "ACCESS"), QString("0"));
    QCOMPARE(Ini("ZELMOR1", "MODEM"), QString("Zoom 56K"));
    QCOMPARE(Ini("ZELMOR1", "COMNUMBER"), QString("COM9"));
    QCOMPARE(Ini("ZELMOR1", "INITSTRING"), QString("AT&F"));
}

void TestSettingsWindow::logFilesButton()
{
    WriteIni("[GENERAL]\nCOUNTRY=0\n");
    WriteIdentityFile("ZM0000042", 1);
    QDir().mkpath(m_docs->Base() + "log");
    // A log under the documents base that names the same user as the identity file.
    WriteAll(m_docs->Base() + "log/zm2ftp.log", "12-12-2026 10:00:00 USER ZM0000042\n");
    TfrmZelmorSettings w;
    Activate(w);
    QString user;
    // The viewer runs its own modal loop and the click does not return until it closes, so a timer
    // polls for it every 10 ms.
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, this, [&] {
        if (auto *viewer = qobject_cast<TfrmShowLogFiles *>(QApplication::activeModalWidget())) {
            watch.stop();
            user = viewer->UserName();
            // Closing the viewer ends its modal loop and lets `mouseClick` return.
            viewer->reject();
        }
    });
    watch.start();
    QTest::mouseClick(Find<QPushButton>(w, "btnLogFiles"), Qt::LeftButton);
    // The viewer was opened for the id written to the identity file.
    QCOMPARE(user, QString("ZM0000042"));
    QVERIFY(w.isVisible()); // the settings window stays open
}

void TestSettingsWindow::onlyOkWrites_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("written");
    QTest::newRow("Esc") << "esc" << false;
    QTest::newRow("Annuleren") << "cancel" << false;
    QTest::newRow("window closed") << "close" << false;
    QTest::newRow("OK") << "ok" << true;
}

void TestSettingsWindow::onlyOkWrites()
{
    QFETCH(QString, how);
    QFETCH(bool, written);
    // The stored modem is not among the `[MODEMS]` entries, which checks that OK keeps an unlisted
    // value.
    WriteIni("[GENERAL]\nCOUNTRY=0\nID=42\n[MODEMS]\nZoom 56K=COM3\n[ZELMOR1]\nMODEM=USR Sportster\n");
    TfrmZelmorSettings w;
    Activate(w);
    const QByteArray before = ReadAll(IniFileName()); // as opening the window wrote it back
    // Three edits on different pages, any one of which would change the file if written.
    Choose(Find<QComboBox>(w, "cmbxCountry"), 1);
    Tick(Find<QCheckBox>(w, "chkbxFtpClient"));
    Tick(Find<QCheckBox>(w, "chkbxMoreInfo"));
    if (how == "esc")
        QTest::keyClick(&w, Qt::Key_Escape);
    else if (how == "cancel")
        QTest::mouseClick(Find<QPushButton>(w, "btbtnCancel"), Qt::LeftButton);
    else if (how == "close")
        w.close();
    else
        PressOk(w);
    QVERIFY(!w.isVisible());
    // Compared byte by byte with the file as it was after opening: Esc, Cancel and closing leave
    // it exactly so.
    QCOMPARE(ReadAll(IniFileName()) != before, written);
    if (written) {
        QCOMPARE(Ini("GENERAL", "COUNTRY"), QString("1"));
        QCOMPARE(Ini("FTPCLIENT", "METHOD"), QString("ICS"));
        QCOMPARE(Ini("GENERAL", "EXTRAINFO"), QString("1"));
        QCOMPARE(Ini("ZELMOR1", "MODEM"), QString("USR Sportster")); // not listed, still kept
    }
}

void TestSettingsWindow::okKeepsWhatASessionBehindTheWindowStored()
{
    QTemporaryDir root;
    // Runs the service script with a fresh root; a port above 0 means it started and listens.
    TPeer service("../service/zelmor_service.py", {root.path()});
    QVERIFY(service.Port() > 0);
    // The ini points at the service's port with starting session `*FIRST*`, id 12345 and
    // connection type 2.
    UseFtpServer(IniFileName(), service.Port(), "SESSIONID=*FIRST*\n[GENERAL]\nCOUNTRY=0\nID=12345\nConnectiontype=2\n", false);
    WriteIdentityFile("ZM0012345", 3);
    TfrmZelmorClient main({"/M"}, false);
    Activate(main);

    // While the settings window is open, another program asks the running client to
    // connect; the session runs to its end against the service behind the open window.
    QString handedOut, answer;
    bool ran = false;
    QTimer watch;
    watch.setInterval(10);
    // Runs inside the settings window's modal loop, because the button click that opened it does
    // not return until it closes.
    connect(&watch, &QTimer::timeout, this, [&] {
        auto *w = qobject_cast<TfrmZelmorSettings *>(QApplication::activeModalWidget());
        if (!w)
            return;
        watch.stop();
        // An edit made in the window, whose saving is checked after OK.
        Tick(Find<QCheckBox>(*w, "chkbxMoreInfo"));
        QProcess sender;
        // A second client process asks the running one to connect; it gets up to 20 s, and its
        // trimmed output is the answer checked later.
        sender.start(ZELMOR_CLIENT_EXE, {"--send-connect"});
        (void)QTest::qWaitFor([&] { return sender.state() == QProcess::NotRunning; }, 20000);
        answer = QString::fromLatin1(sender.readAllStandardOutput().trimmed());
        // True only if a session starts within 5 s and then ends within 60 s.
        ran = QTest::qWaitFor([&] { return main.SessionRunning(); }, 5000) &&
              QTest::qWaitFor([&] { return !main.SessionRunning(); }, 60000);
        // The session id the service handed out, read while the window is still open.
        handedOut = Ini("INTERNET", "SESSIONID");
        // A modem session stores the login number the service gave it in the same way.
        WriteIdentityFile("ZM0012345", 7);
        PressOk(*w);
    });
    watch.start();
    QTest::mouseClick(Find<QPushButton>(main, "btbtnSettings"), Qt::LeftButton);
    // Waits until every modal window has closed, after which the values written by OK are final.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(answer, QString("OK"));
    QVERIFY(ran);
    QVERIFY2(handedOut.startsWith('S'), qPrintable(handedOut));

    // The window opened while the file held `*FIRST*`; the handed-out id still being stored shows
    // OK did not write back the value it read at open.
    QCOMPARE(Ini("INTERNET", "SESSIONID"), handedOut);
    QString id;
    int login = 0;
    ReadIdentityFile(id, login);
    QCOMPARE(id, QString("ZM0012345"));
    // The login number written behind the window survives OK as well.
    QCOMPARE(login, 7);
    QCOMPARE(Ini("GENERAL", "EXTRAINFO"), QString("1")); // what the window edits is saved
    // The service lets the next session in with what it handed out, and hands out another.
    QTest::mouseClick(Find<QPushButton>(main, "btbtnConnect"), Qt::LeftButton);
    QTRY_VERIFY(main.SessionRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!main.SessionRunning(), 60000);
    const QString next = Ini("INTERNET", "SESSIONID");
    // The next session got in with the stored id and was handed a new one.
    QVERIFY2(next.startsWith('S') && next != handedOut, qPrintable(next));
    QVERIFY(m_boxes.isEmpty());
}

void TestSettingsWindow::languageSwitchesOpenWindows_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("connect");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("medium");
    // `language` is the index picked in the dialog; the other columns are the texts expected in
    // the main window and the dialog after the switch.
    QTest::newRow("English") << 1 << "&Connect" << "Cancel" << "Settings" << "Netherlands" << "ADSL/Cable";
    QTest::newRow("Deutsch") << 2 << "&Verbinden" << "Abbrechen" << "Einstellungen" << "Niederlande" << "DSL/Kabel";
    QTest::newRow("Dansk") << 3 << "&Opret forbindelse" << "Annuller" << "Indstillinger" << "Holland" << "ADSL/Kabel";
}

void TestSettingsWindow::languageSwitchesOpenWindows()
{
    QFETCH(int, language);
    QFETCH(QString, connect);
    QFETCH(QString, cancel);
    QFETCH(QString, title);
    QFETCH(QString, country);
    QFETCH(QString, medium);
    WriteIni("[GENERAL]\nLANGUAGE=0\n");
    TfrmZelmorClient main({"/M"}, false);
    Activate(main);
    // The main window starts out in Dutch before anything is switched.
    QTRY_COMPARE(Find<QPushButton>(main, "btbtnConnect")->text(), QString("&Maak verbinding"));

    // What the user sees while the settings window is open, taken inside its modal loop.
    struct Seen {
        // `centred` holds when the dialog's centre lies within 4 pixels (Manhattan distance) of
        // the main window's centre.
        bool opened = false, centred = false;
        QString dutchCancel, connect, cancel, title, country, medium;
    } seen;
    auto look = [&](bool ok) {
        auto *w = qobject_cast<TfrmZelmorSettings *>(QApplication::activeModalWidget());
        if (!w)
            return;
        seen.opened = true;
        seen.centred = (w->frameGeometry().center() - main.frameGeometry().center()).manhattanLength() < 4;
        // Read before switching, so it shows the dialog opened in Dutch.
        seen.dutchCancel = Find<QPushButton>(*w, "btbtnCancel")->text();
        Choose(Find<QComboBox>(*w, "cmbxlanguage"), language);
        QCoreApplication::processEvents(); // the change reaches every window through the event loop
        // Read from the main window while the dialog is still open, proving the switch reached
        // windows besides the dialog.
        seen.connect = Find<QPushButton>(main, "btbtnConnect")->text();
        seen.medium = Find<QLineEdit>(main, "EdtMedium")->text();
        seen.cancel = Find<QPushButton>(*w, "btbtnCancel")->text();
        seen.title = w->windowTitle();
        seen.country = Find<QComboBox>(*w, "cmbxCountry")->currentText();
        // OK keeps the new language; Escape cancels and should bring the saved one back.
        if (ok)
            PressOk(*w);
        else
            QTest::keyClick(w, Qt::Key_Escape);
    };

    // Alt+I presses the button as a click does; the window then runs its own modal loop.
    auto open = [&](bool ok) {
        // Cleared on each call, so the checks after the second call see only what that call saw.
        seen = Seen{};
        Activate(main);
        QTimer watch;
        watch.setInterval(10);
        // Polls every 10 ms for the modal dialog, because the key press that opens it does not
        // return until it closes.
        QObject::connect(&watch, &QTimer::timeout, &main, [&] {
            if (QApplication::activeModalWidget()) {
                watch.stop();
                look(ok);
            }
        });
        watch.start();
        QTest::keyClick(&main, Qt::Key_I, Qt::AltModifier);
        // Returns once `look` has run and the dialog has closed, or after 5 s; the checks that
        // follow catch a dialog that never opened.
        QTest::qWaitFor([&] { return seen.opened && !QApplication::activeModalWidget(); }, 5000);
    };

    // Cancelled: the saved language comes back when the window closes.
    open(false);
    QVERIFY(seen.opened);
    QVERIFY(seen.centred);
    QCOMPARE(seen.dutchCancel, QString("Annuleren"));
    QCOMPARE(seen.connect, connect);
    QCOMPARE(seen.cancel, cancel);
    QCOMPARE(seen.title, title);
    QCOMPARE(seen.country, country);
    QCOMPARE(seen.medium, medium);
    // Retried because the main window may return to Dutch only after queued events have run.
    QTRY_COMPARE(Find<QPushButton>(main, "btbtnConnect")->text(), QString("&Maak verbinding"));
    // Cancel left the stored language at 0.
    QCOMPARE(Ini("GENERAL", "LANGUAGE"), QString("0"));

    // Saved: it stays.
    open(true);
    QVERIFY(seen.opened);
    // OK stores the index that was picked.
    QCOMPARE(Ini("GENERAL", "LANGUAGE"), QString::number(language));
    QTRY_COMPARE(Find<QPushButton>(main, "btbtnConnect")->text(), connect);
    QVERIFY(m_boxes.isEmpty());
}

void TestSettingsWindow::everyTextTranslated_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("English") << 1;
    QTest::newRow("Deutsch") << 2;
    QTest::newRow("Dansk") << 3;
}

void TestSettingsWindow::everyTextTranslated()
{
    QFETCH(int, language);
    // Country 5 keeps the designed caption when the window opens, so the texts collected are the
    // ones the window was built with.
    WriteIni("[GENERAL]\nCOUNTRY=5\n");
    TfrmZelmorSettings w;
    // The Dutch texts the window shows, as its translator takes them.
    QStringList keys{w.windowTitle()};
    for (QWidget *c : w.findChildren<QWidget *>()) {
        // Controls marked `zelmorUntranslated` and the buttons inside a button box are not looked
        // up.
        if (c->property("zelmorUntranslated").toBool() || qobject_cast<QDialogButtonBox *>(c->parentWidget()))
            continue;
        // Labels, every kind of button, group titles and tab texts are taken; combo box items only
        // when the box sets `zelmorTranslateItems`.
        if (auto *l = qobject_cast<QLabel *>(c))
            keys << l->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(c))
            keys << b->text();
        else if (auto *g = qobject_cast<QGroupBox *>(c))
            keys << g->title();
        else if (auto *t = qobject_cast<QTabWidget *>(c))
            for (int i = 0; i < t->count(); ++i)
                keys << t->tabText(i);
        else if (auto *box = qobject_cast<QComboBox *>(c); box && box->property("zelmorTranslateItems").toBool())
            for (int i = 0; i < box->count(); ++i)
                keys << box->itemText(i);
    }
    // Controls without text would otherwise show up as missing translations.
    keys.removeAll(QString());
    // Shows the walk reached a check box, a combo item and a tab, so an empty key list cannot
    // pass.
    QVERIFY(keys.contains("Alternatieve methode") && keys.contains("Belgie") && keys.contains("Abonnement"));
    // Indexed by language; index 0 is never used, because the rows start at 1.
    static const char *const codes[] = {"", "en", "de", "da"};
    QTranslator dictionary;
    // The dictionary is loaded from the resources under the chosen language code.
    QVERIFY(dictionary.load(QString(":/i18n/zelmor_%1.qm").arg(codes[language])));
    QStringList missing;
    for (const QString &key : keys)
        if (dictionary.translate("Zelmor", key.toUtf8().constData()).isEmpty())
            missing << key;
    QCOMPARE(missing, QStringList());
}

// Creates the application object, runs every test slot with its rows, and returns the failure
// count.
QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
