/*
 * Tests the application's error dialog for exceptions raised in a button handler, passed to
 * HandleAppException, or raised in another thread. The checks cover its message, details,
 * clipboard copy, log file, icon, scroll bar and self-closing. WhenReportBuilt polls for the
 * dialog's single instance and runs a check once the Details button is enabled, the sign that the
 * report is finished. The check records what it sees in captured variables and usually clicks OK.
 * The calls that raise the dialog return only after it has closed, so the recorded values are
 * verified afterwards. initTestCase scales time so the seven-second self-close takes 350 ms, and
 * collects plain message boxes into m_boxes.
 */
#include "TestDirs.h"

#include "ui/ZelmorApplication.h"
#include "ui/fZelmorException.h"
#include "logs/uSimpleExceptionLog.h"
#include "platform/DebugSupport.h"
#include "ui/Dialogs.h"
#include "platform/Errors.h"
#include "platform/Messages.h"

#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>
#include <thread>

using namespace zelmor;

namespace {

// Pixels of r in img that are not the background colour.
int InkedPixels(const QImage &img, const QRect &r, const QColor &background)
{
    // img.valid skips coordinates outside the image, so r may overhang it.
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.valid(x, y) && img.pixelColor(x, y) != background)
                ++n;
    return n;
}

// Runs check once the dialog shows its finished report, then lets the dialog go on.
void WhenReportBuilt(std::function<void(TfrmExceptionDialog *)> check)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, check] {
        TfrmExceptionDialog *d = TfrmExceptionDialog::Instance();
        // Until the report is finished the Details button stays disabled, and polling simply
        // continues.
        if (!d || !d->isVisible() || !d->findChild<QPushButton *>("DetailsBtn")->isEnabled())
            return;
        // The timer is stopped before the check runs, so the check runs once even if it spins the
        // event loop, for example by clicking keys or buttons.
        poll->stop();
        poll->deleteLater();
        check(d);
    });
    poll->start(5);
}

QString Memo(TfrmExceptionDialog *d, const char *name) { return d->findChild<QPlainTextEdit *>(name)->toPlainText(); }

} // namespace

class TestErrorDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void errorFromButtonHandlerShowsDialogAndLogs();
    void closesOnOkAndMessageWithStopStaysAsItIs();
    void errorOfAnotherThreadNamesTheThread();
    void closesItselfUnlessTheUserActs_data();
    void closesItselfUnlessTheUserActs();
    void scrollBarWhenTheMessageDoesNotFit_data();
    void scrollBarWhenTheMessageDoesNotFit();

private:
    // m_docs supplies the base folder that the log path must lie under.
    TSharedDocs m_docs;
    // m_boxes holds the texts of plain message boxes, in the order they were raised.
    QStringList m_boxes;
};

void TestErrorDialog::initTestCase()
{
    // Closing the error dialog must not end the application's event loop.
    QApplication::setQuitOnLastWindowClosed(false);
    SetTimeScale(0.05); // the seven seconds pass in 350 ms
    InstallExceptionDialog();
    // Plain message boxes are recorded instead of shown, so a second error can be detected without
    // blocking.
    SetMessageBoxHook([this](TMsgKind, const QString &, const QString &text) { m_boxes << text; });
}

void TestErrorDialog::errorFromButtonHandlerShowsDialogAndLogs()
{
    const QString logPath = TSimpleExceptionLog::DefaultFileName();
    QVERIFY2(logPath.startsWith(m_docs.Base() + "log/"), qPrintable(logPath)); // no log folder beside the program
    QWidget form;
    form.setObjectName("frmTest");
    auto *button = new QPushButton("Go", &form);
    button->setObjectName("btnGo");
    // The message has a line break and no final period. The dialog adds the period, and the
    // clipboard copy uses CRLF.
    QObject::connect(button, &QPushButton::clicked, [] { throw EInOutError("Disk full\nwhile writing"); });
    form.show();
    form.activateWindow();
    // The form must be active so the button has focus, and its name then appears in the control
    // hierarchy in the details.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    button->setFocus();

    QString label, details, clip;
    bool shownDetails = false, iconInside = false, iconDrawn = false;
    WhenReportBuilt([&](TfrmExceptionDialog *d) {
        label = Memo(d, "TextLabel");
        // Ctrl+C on the text copies the whole report, though the details are still hidden at this
        // point.
        QTest::keyClick(d->findChild<QPlainTextEdit *>("TextLabel"), Qt::Key_C, Qt::ControlModifier);
        clip = QApplication::clipboard()->text();
        // A second error while the dialog is up gets the plain box.
        DispatchAppException(ERangeError("second"));
        d->findChild<QPushButton *>("DetailsBtn")->click();
        // After the click the details memo is visible and the button reads "<< &Details".
        shownDetails = d->ShowDetails() && d->findChild<QPlainTextEdit *>("DetailsMemo")->isVisible() &&
                       d->findChild<QPushButton *>("DetailsBtn")->text() == "<< &Details";
        details = Memo(d, "DetailsMemo");
        const QImage shot = d->grab().toImage();
        const QRect icon = d->IconRect();
        iconInside = d->rect().contains(icon) && !icon.intersects(d->findChild<QWidget *>("TextLabel")->geometry());
        // The icon counts as painted when over a quarter of its pixels differ from the window
        // colour. For example, a 32 by 32 rectangle needs more than 256 such pixels.
        iconDrawn = InkedPixels(shot, icon, d->palette().color(QPalette::Window)) > icon.width() * icon.height() / 4;
        // Ctrl+C was the user at work: the dialog stays past its seven seconds, until OK.
        QTimer::singleShot(600, [] {
            if (TfrmExceptionDialog *open = TfrmExceptionDialog::Instance())
                open->findChild<QPushButton *>("OkBtn")->click();
        });
    });
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(button, Qt::LeftButton); // returns when the dialog has closed
    // At least 600 ms passed because OK came from the 600 ms timer, long after the 350 ms
    // self-close would have happened.
    QVERIFY(clock.elapsed() >= 600);
    QVERIFY(!TfrmExceptionDialog::Instance());
    QVERIFY(!TfrmExceptionDialog::ExceptionShowing());

    QCOMPARE(label, QString("Disk full\nwhile writing."));
    QVERIFY(shownDetails);
    QVERIFY2(iconInside, "the error icon lies wholly inside the dialog, left of the text");
    QVERIFY2(iconDrawn, "the error icon is painted");
    // Only the error raised while the dialog was open went to a plain box.
    QCOMPARE(m_boxes, QStringList({"second"}));
    for (const char *part : {"Exception class: EInOutError", "Stack list, generated ", "System   : ", "Processor: ",
                             "Display  : ", "List of loaded modules:", "(no version info)", "Active Controls hiearchy:",
                             "QPushButton \"btnGo\"", "QWidget \"frmTest\""})
        QVERIFY2(details.contains(part), part);
    // The report sections come in the order stack list, system, loaded modules.
    QVERIFY(details.indexOf("Stack list") < details.indexOf("System   :"));
    QVERIFY(details.indexOf("System   :") < details.indexOf("List of loaded modules:"));
    QVERIFY2(details.contains("errorFromButtonHandlerShowsDialogAndLogs"), "the raise site is in the stack list");
    QVERIFY(clip.startsWith("Disk full\r\nwhile writing.\r\n\r\nException class: EInOutError\r\n"));
    QVERIFY(clip.contains("List of loaded modules:")); // the whole report, though the details were hidden

    const QByteArray log = ReadAll(logPath);
    const QByteArray rule(100, '=');
    // The log begins with a rule of 100 '=' characters, then CRLF and the time line.
    QVERIFY(log.startsWith(rule + "\r\n= ")); // the first block has no empty line before it
    const QList<QByteArray> lines = log.split('\n');
    QCOMPARE(lines[1].size(), 101); // "= <time> padded =" plus CR
    QVERIFY(lines[1].endsWith(" =\r"));
    // The log is split on LF, so each line keeps its CR, and the message's first line is the
    // fourth line.
    QCOMPARE(lines[3], QByteArray("Disk full\r"));
    QVERIFY(log.contains("\r\nException class: EInOutError\r\n"));
    QVERIFY(!log.contains(" \r\n")); // trailing blanks removed

    // A later report in the same log starts with an empty line.
    QTimer::singleShot(0, [] { WhenReportBuilt([](TfrmExceptionDialog *d) { d->findChild<QPushButton *>("OkBtn")->click(); }); });
    QTest::mouseClick(button, Qt::LeftButton);
    // Only the bytes after the first report are examined.
    QVERIFY(ReadAll(logPath).mid(log.size()).startsWith("\r\n" + rule + "\r\n= "));
}

void TestErrorDialog::closesOnOkAndMessageWithStopStaysAsItIs()
{
    QString label;
    QElapsedTimer clock;
    clock.start();
    WhenReportBuilt([&](TfrmExceptionDialog *d) {
        label = Memo(d, "TextLabel");
        d->findChild<QPushButton *>("OkBtn")->click();
    });
    // HandleAppException returns once the dialog has closed.
    HandleAppException(EConvertError("Bad value."));
    QCOMPARE(label, QString("Bad value."));
    // OK closes the dialog at once, well before the 350 ms self-close.
    QVERIFY(clock.elapsed() < 300);
}

void TestErrorDialog::errorOfAnotherThreadNamesTheThread()
{
    QString details;
    // The worker's exception is reported under the name "Dialler". The dialog appears only when
    // the main thread's event loop runs, which QTRY_VERIFY provides while it waits.
    std::thread worker([] { RunReportingErrors("Dialler", [] { throw EComponentError("line dropped"); }); });
    worker.join();
    WhenReportBuilt([&](TfrmExceptionDialog *d) {
        details = Memo(d, "DetailsMemo");
        d->findChild<QPushButton *>("OkBtn")->click();
    });
    QTRY_VERIFY(details.contains("Thread: Dialler"));
    QVERIFY(details.contains("Exception class: EComponentError"));
    // This report has no exception address line.
    QVERIFY(!details.contains("Exception address"));
}

void TestErrorDialog::closesItselfUnlessTheUserActs_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("nothing") << "";
    QTest::newRow("Details clicked") << "click";
    QTest::newRow("a key") << "key";
    QTest::newRow("the wheel over the text") << "wheel";
}

void TestErrorDialog::closesItselfUnlessTheUserActs()
{
    QFETCH(QString, input);
    bool stayed = false;
    WhenReportBuilt([&](TfrmExceptionDialog *d) {
        if (input == "click")
            QTest::mouseClick(d->findChild<QPushButton *>("DetailsBtn"), Qt::LeftButton);
        else if (input == "key")
            QTest::keyClick(d->findChild<QPlainTextEdit *>("TextLabel"), Qt::Key_Down);
        else if (input == "wheel") {
            QWidget *text = d->findChild<QPlainTextEdit *>("TextLabel")->viewport();
            const QPointF at(5, 5);
            // A delta of -120 is one wheel notch downward.
            QWheelEvent wheel(at, text->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(text, &wheel);
        }
        // Well past the seven seconds (350 ms here): still open only when the user acted.
        QTimer::singleShot(700, [&stayed] {
            TfrmExceptionDialog *open = TfrmExceptionDialog::Instance();
            stayed = open != nullptr;
            if (open)
                open->findChild<QPushButton *>("OkBtn")->click();
        });
    });
    QElapsedTimer clock;
    clock.start();
    HandleAppException(EConvertError("Bad value."));
    if (input.isEmpty()) {
        // With no user action, the dialog closed itself between 300 and 700 ms after it was
        // raised.
        QVERIFY2(clock.elapsed() >= 300 && clock.elapsed() < 700, qPrintable(QString::number(clock.elapsed())));
        // The wait lets the pending 700 ms check run while stayed still exists.
        QTest::qWait(750); // the check above finds no dialog
    }
    QCOMPARE(stayed, !input.isEmpty());
}

void TestErrorDialog::scrollBarWhenTheMessageDoesNotFit_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("scrollBar");
    // Six repeats make one line far longer than the text area's width.
    const QString words = QString("The identity file cannot be written to the data folder ").repeated(6);
    QTest::newRow("one short line") << "Disk full." << false;
    QTest::newRow("three short lines") << "one\ntwo\nthree." << false;
    QTest::newRow("many short lines") << "1\n2\n3\n4\n5\n6\n7\n8." << true;
    QTest::newRow("one long line") << words.trimmed() + "." << true;
    // A 400-character word has no break to wrap at.
    QTest::newRow("one long word") << QString(400, 'x') << true;
}

void TestErrorDialog::scrollBarWhenTheMessageDoesNotFit()
{
    QFETCH(QString, message);
    QFETCH(bool, scrollBar);
    bool shown = false;
    WhenReportBuilt([&](TfrmExceptionDialog *d) {
        // The scroll bar is sampled once the report is built, when the text area has its final
        // size.
        shown = d->findChild<QPlainTextEdit *>("TextLabel")->verticalScrollBar()->isVisible();
        d->findChild<QPushButton *>("OkBtn")->click();
    });
    HandleAppException(EConvertError(message));
    QCOMPARE(shown, scrollBar);
}

int main(int argc, char **argv)
{
    // The application object must exist before the test object. qExec runs initTestCase first,
    // then the other slots in the order declared.
    TZelmorApplication app(argc, argv);
    TestErrorDialog t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_errordialog.moc"
