/*
 * A dialog that shows each file of the log folder in its own tab and mails the whole folder to the
 * helpdesk. The constructor builds the widgets, lets a form translator translate their design
 * captions, and only then adds one tab per file. Sending builds a mail in m_mail and passes it to
 * a single SMTP client, which is created on the first send; the client's Finished signal leads to
 * MailFinished. While a send is under way, the buttons are disabled and Esc and the close event
 * are refused.
 */
#include "fShowLogFiles.h"

#include "logs/uLogFile.h"
#include "logs/uLogMail.h"

#include "config/uComSettings.h"
#include "Dialogs.h"
#include "platform/Errors.h"
#include "platform/FileUtils.h"
#include "FormTranslator.h"
#include "logs/SmtpClient.h"
#include "platform/TextCodec.h"
#include "platform/Translation.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zelmor {

namespace {

struct TShownText {
    QString text;
    qint64 size = 0;  // of the whole file
    qint64 shown = 0; // bytes in text
    QString problem;  // why the file cannot be shown; empty when it can
};

// The file's text for a memo: all of it, or its beginning up to the last whole line within
// the limit. A file that cannot be read or holds binary data (a log damaged in a crash)
// comes back with the reason instead.
TShownText ReadForMemo(const QString &path, qint64 limit)
{
    // size is taken before reading, so comparing it with the bytes read shows whether the file was
    // cut.
    TShownText t;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        t.problem = Translate(QStringLiteral("Dit bestand kan niet worden gelezen: %1")).arg(f.errorString());
        return t;
    }
    t.size = f.size();
    QByteArray data = f.read(limit);
    if (f.error() != QFileDevice::NoError) {
        t.problem = Translate(QStringLiteral("Dit bestand kan niet worden gelezen: %1")).arg(f.errorString());
        return t;
    }
    // Only the part that was read is checked; a zero byte beyond the limit goes unseen.
    if (data.contains('\0')) {
        t.problem = Translate(QStringLiteral("Dit bestand bevat binaire gegevens en kan niet worden getoond. De mail aan de helpdesk bevat het wel."));
        return t;
    }
    // For a 1,500,000-byte file and a 1,048,576-byte limit, the data is cut after its last
    // newline, so no partial line shows.
    if (t.size > data.size()) {
        const qsizetype lastLine = data.lastIndexOf('\n');
        // With no newline (-1) or one only at position 0, the data is kept as read.
        if (lastLine > 0)
            data.truncate(lastLine + 1);
    }
    // Counted in bytes before decoding, so it can be compared with size.
    t.shown = data.size();
    t.text = DecodeText(data);
    t.text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

// Rounds up: 1 byte gives 1, 1024 gives 1, 1025 gives 2.
QString KiloBytes(qint64 bytes) { return QString::number((bytes + 1023) / 1024); }

} // namespace

TfrmShowLogFiles::TfrmShowLogFiles(QWidget *parent) : QDialog(parent), m_logDir(zelmor::LogDir())
{
    BuildForm();
    // Created after BuildForm so that it records the design captions, and before BuildTabs so that
    // the file names on the tabs are never recorded or translated.
    m_ivtrlLogFiles = new TFormTranslator(this);
    m_ivtrlLogFiles->Translate();
    setWindowTitle(Translate(QStringLiteral("Log bestanden")));
    BuildTabs();
    // Stays the placeholder until SetUserName is called.
    m_userName = UnknownUserName();
}

TfrmShowLogFiles::~TfrmShowLogFiles()
{
    delete m_smtp; // ends a mail still under way before the form goes
    // A mail still held here means SetBusy(true) was never undone, so the override cursor it
    // pushed is removed.
    if (m_mail)
        QApplication::restoreOverrideCursor();
}

void TfrmShowLogFiles::BuildForm()
{
    setObjectName(QStringLiteral("frmShowLogFiles"));
    // No close box: the form is closed with its button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    m_pgctrlLogFiles = new QTabWidget(this);
    m_pgctrlLogFiles->setObjectName(QStringLiteral("pgctrlLogFiles"));
    m_pgctrlLogFiles->setUsesScrollButtons(true);

    m_pnlButtons = new QWidget(this);
    m_pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    // The panel has no layout; PlaceButtons positions its buttons by hand.
    m_pnlButtons->setFixedHeight(41);
    m_btnClose = new QPushButton(QStringLiteral("&Sluitaf"), m_pnlButtons);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    m_btnSendEmail = new QPushButton(QStringLiteral("Stuur de logbestanden naar de Helpdesk"), m_pnlButtons);
    m_btnSendEmail->setObjectName(QStringLiteral("btnSendEmail"));
    connect(m_btnClose, &QPushButton::clicked, this, &TfrmShowLogFiles::btnCloseClick);
    connect(m_btnSendEmail, &QPushButton::clicked, this, &TfrmShowLogFiles::btnSendEmailClick);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pgctrlLogFiles, 1);
    layout->addWidget(m_pnlButtons);
    resize(640, 400);
}

void TfrmShowLogFiles::PlaceButtons()
{
    // Send at the left, Close at the right edge; a translated caption longer than the
    // design width widens its button instead of being cut.
    const int sendWidth = qMax(217, m_btnSendEmail->sizeHint().width());
    const int closeWidth = qMax(75, m_btnClose->sizeHint().width());
    m_btnSendEmail->setGeometry(8, 8, sendWidth, 25);
    // With a 640-wide panel and a 75-wide button, the button starts at x = 640 - 13 - 75 = 552.
    m_btnClose->setGeometry(m_pnlButtons->width() - 13 - closeWidth, 8, closeWidth, 25);
}

void TfrmShowLogFiles::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    // Because the buttons are placed by hand, every resize has to place them again.
    PlaceButtons();
}

void TfrmShowLogFiles::BuildTabs()
{
    for (const QString &name : ScanFiles(m_logDir))
        AddTab(name);
}

void TfrmShowLogFiles::AddTab(const QString &fileName)
{
    const TShownText t = ReadForMemo(QDir(m_logDir).filePath(fileName), kMemoLimit);
    auto *page = new QWidget;
    // Names run tbsht0, tbsht1 and so on, taken from the tab count before this tab is added.
    page->setObjectName(QStringLiteral("tbsht") + QString::number(m_pgctrlLogFiles->count()));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A tab for an unreadable or binary file gets only the notice and no memo.
    if (!t.problem.isEmpty()) {
        auto *notice = new QLabel(t.problem, page);
        notice->setObjectName(QStringLiteral("lblCannotShow"));
        notice->setWordWrap(true);
        notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        notice->setContentsMargins(6, 6, 6, 6);
        layout->addWidget(notice, 1);
        m_pgctrlLogFiles->addTab(page, fileName);
        return;
    }
    // A 3,000,000-byte file shows a limit of at most 1024 kB against 2930 kB, because KiloBytes
    // rounds up.
    if (t.shown < t.size) {
        const QString text = Translate(QStringLiteral("Dit bestand is te groot om helemaal te tonen: alleen het begin, met de nieuwste regels, staat hieronder (%1 van %2 kB). De mail aan de helpdesk bevat het hele bestand."));
        auto *notice = new QLabel(text.arg(KiloBytes(t.shown), KiloBytes(t.size)), page);
        notice->setObjectName(QStringLiteral("lblTooLarge"));
        notice->setWordWrap(true);
        notice->setContentsMargins(6, 4, 6, 4);
        layout->addWidget(notice);
    }
    auto *memo = new QPlainTextEdit(page);
    memo->setObjectName(QStringLiteral("memo"));
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth); // long paths stay readable without sideways scrolling
    memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memo->setPlainText(t.text);
    layout->addWidget(memo, 1);
    m_pgctrlLogFiles->addTab(page, fileName);
}

void TfrmShowLogFiles::SetUserName(const QString &name)
{
    m_userName = name;
    // The title is set only here and by the constructor; the translator does not record it.
    setWindowTitle(Translate(QStringLiteral("Logbestanden van Zelmor gebruiker ")) + name);
}

// Returns false until the first send, because the client is created only when a send starts.
bool TfrmShowLogFiles::Sending() const { return m_smtp && m_smtp->Busy(); }

void TfrmShowLogFiles::btnCloseClick() { accept(); }

void TfrmShowLogFiles::reject()
{
    // Esc is ignored while sending; the Close button is disabled then as well.
    if (!Sending())
        QDialog::reject();
}

void TfrmShowLogFiles::closeEvent(QCloseEvent *e)
{
    if (Sending())
        e->ignore();
    else
        QDialog::closeEvent(e);
}

// Each true pushes an override cursor and each false pops one, so calls must come in pairs.
void TfrmShowLogFiles::SetBusy(bool busy)
{
    m_btnSendEmail->setEnabled(!busy);
    m_btnClose->setEnabled(!busy);
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor); // arrow with hourglass
    else
        QApplication::restoreOverrideCursor();
}

void TfrmShowLogFiles::btnSendEmailClick()
{
    if (Sending())
        return;
    SetBusy(true);
    // If building the mail throws, m_mail keeps its earlier value, the busy state is undone and
    // the error is shown.
    try {
        m_mail = std::make_unique<TMailMessage>(BuildLogMail(m_logDir, m_userName, ServiceEndpoints()));
    } catch (const std::exception &e) {
        SetBusy(false);
        ShowMessageBox(this, TMsgKind::Error, windowTitle(),
                       Translate(QStringLiteral("De logbestanden konden niet worden verstuurd: %1")).arg(ExceptionMessage(e)));
        return;
    }
    // The client is created and connected once, so repeated sends do not connect MailFinished
    // twice.
    if (!m_smtp) {
        m_smtp = new TSmtpClient(this);
        connect(m_smtp, &TSmtpClient::Finished, this, &TfrmShowLogFiles::MailFinished);
    }
    m_smtp->Send(*m_mail, LogMailLimits());
}

void TfrmShowLogFiles::MailFinished(const TMailResult &result)
{
    // Taking the mail out of the member clears m_mail, so the destructor does not restore the
    // cursor a second time. The local copy still keeps the mail alive for LogMailResultText.
    const std::unique_ptr<TMailMessage> mail = std::move(m_mail);
    // The busy cursor is removed before the modal result box appears.
    SetBusy(false);
    ShowMessageBox(this, result.Sent() ? TMsgKind::Information : TMsgKind::Error, windowTitle(),
                   LogMailResultText(*mail, result));
}

void TfrmShowLogFiles::ShowModal(QWidget *parent, const QString &userName)
{
    // The form lives on the stack: exec blocks until it closes, and the form is destroyed on
    // return.
    TfrmShowLogFiles form(parent);
    form.SetUserName(userName);
    form.exec();
}

} // namespace zelmor
