#include "fZelmorClientMain.h"

#include "app/ConnectRequest.h"

#include "fZelmorSettings.h"
#include "config/uComSettings.h"
#include "fShowLogFiles.h"
#include "FormTranslator.h"
#include "logs/ShortLine.h"
#include "platform/Translation.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

namespace zelmor {

namespace {

QLineEdit *ReadOnlyField(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

QLabel *StaticText(const QString &name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QPushButton *Button(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setMinimumWidth(150);
    // Return presses the focused button, as in a dialog; the window takes it otherwise.
    b->setAutoDefault(true);
    return b;
}

} // namespace

TfrmZelmorClient::TfrmZelmorClient(const QStringList &arguments, bool automationMode, QWidget *parent)
    : QWidget(parent)
{
    BuildForm();
    m_translator = new TFormTranslator(this);
    m_core = new TClientController(arguments, automationMode, View(), this);
    m_connectServer = new TConnectRequestServer([this] { return AcceptConnectRequest(); }, this);

    // Ctrl+L opens the log viewer straight away, for a user whom the helpdesk talks through it.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this), &QShortcut::activated, this, [this] {
        TComSettings s;
        ReadSettings(s);
        TfrmShowLogFiles::ShowModal(this, s.ZelmorId);
    });
}

TfrmZelmorClient::~TfrmZelmorClient()
{
    // The session goes before the widgets it reports to.
    delete m_core;
}

TClientView TfrmZelmorClient::View()
{
    TClientView v;
    v.OnStatusLine = [this](QObject *s, const QString &t) { OnStatusLine(s, t); };
    v.OnFileName = [this](QObject *s, const QString &t) { OnFileName(s, t); };
    v.OnFileSize = [this](QObject *s, const QString &t) { OnFileSize(s, t); };
    v.OnProgress = [this](QObject *s, const QString &t) { OnProgress(s, t); };
    v.OnTransferStatus = [this](QObject *s, const QString &t) { OnTransferStatus(s, t); };
    v.ShowSettings = [this](const TComSettings &s) { ShowSettings(s); };
    v.SessionStarting = [this] { SessionStarting(); };
    v.SessionStopping = [this] { m_btbtnDisconnect->setEnabled(false); };
    v.SessionEnded = [this] { ShowCaptions(); };
    v.Ready = [this] { SetButtons(true, true, true); };
    v.Close = [this] { close(); };
    return v;
}

bool TfrmZelmorClient::ManualMode() const { return m_core->ManualMode(); }
int TfrmZelmorClient::ExitCode() const { return m_core->ExitCode(); }
void TfrmZelmorClient::Terminate() { m_core->Terminate(); }
bool TfrmZelmorClient::SessionRunning() const { return m_core->SessionRunning(); }
TConnectionType TfrmZelmorClient::ConnectionType() const { return m_core->ConnectionType(); }
QString TfrmZelmorClient::VersionText() const { return m_core->VersionText(); }
void TfrmZelmorClient::PostMessage(unsigned msg) { m_core->PostMessage(msg); }
bool TfrmZelmorClient::AcceptConnectRequest() { return m_core->AcceptConnectRequest(); }
void TfrmZelmorClient::StartZelmorConnection() { m_core->StartZelmorConnection(); }
void TfrmZelmorClient::ApplySettings() { m_core->ApplySettings(); }
void TfrmZelmorClient::FinishSession() { m_core->FinishSession(); }

void TfrmZelmorClient::BuildForm()
{
    setObjectName(QStringLiteral("frmZelmorClient"));
    setWindowTitle(QStringLiteral("Zelmor"));

    auto *pnlSettings = new QFrame(this);
    pnlSettings->setObjectName(QStringLiteral("pnlSettings"));
    pnlSettings->setFrameShape(QFrame::StyledPanel);
    auto *grid = new QGridLayout(pnlSettings);
    const char *captions[] = {"Type verbinding", "Medium", "Gebruiker", "Sessie"};
    m_edtConnectionType = ReadOnlyField(QStringLiteral("edtConnectionType"), pnlSettings);
    m_edtMedium = ReadOnlyField(QStringLiteral("EdtMedium"), pnlSettings);
    m_edtUser = ReadOnlyField(QStringLiteral("EdtUser"), pnlSettings);
    m_edtSession = ReadOnlyField(QStringLiteral("edtSession"), pnlSettings);
    QLineEdit *fields[] = {m_edtConnectionType, m_edtMedium, m_edtUser, m_edtSession};
    for (int i = 0; i < 4; ++i) {
        auto *label = new QLabel(QString::fromUtf8(captions[i]), pnlSettings);
        label->setBuddy(fields[i]);
        grid->addWidget(label, i, 0);
        grid->addWidget(fields[i], i, 1);
    }
    m_btbtnConnect = Button(QStringLiteral("btbtnConnect"), QStringLiteral("&Maak verbinding"), pnlSettings);
    m_btbtnDisconnect = Button(QStringLiteral("btbtnDisconnect"), QStringLiteral("&Verbreek verbinding"), pnlSettings);
    m_btbtnSettings = Button(QStringLiteral("btbtnSettings"), QStringLiteral("&Instellingen"), pnlSettings);
    m_btbtnConnect->setDefault(true);
    grid->addWidget(m_btbtnConnect, 0, 2);
    grid->addWidget(m_btbtnDisconnect, 1, 2);
    grid->addWidget(m_btbtnSettings, 3, 2);
    grid->setColumnStretch(1, 1);

    auto *pnlMessage = new QFrame(this);
    pnlMessage->setObjectName(QStringLiteral("pnlMessage"));
    auto *msgLayout = new QVBoxLayout(pnlMessage);
    msgLayout->setContentsMargins(6, 2, 6, 2);
    auto *lblStatusScreen = new QLabel(QStringLiteral("Status"), pnlMessage);
    lblStatusScreen->setObjectName(QStringLiteral("lblStatusScreen"));
    m_rchEditStatus = new QPlainTextEdit(pnlMessage);
    m_rchEditStatus->setObjectName(QStringLiteral("rchEditStatus"));
    m_rchEditStatus->setReadOnly(true);
    m_rchEditStatus->setFocusPolicy(Qt::ClickFocus); // not in the tab order
    m_rchEditStatus->setPlainText(QString()); // one empty line to start with
    m_rchEditStatus->setUndoRedoEnabled(false); // a log that only grows needs no undo history
    msgLayout->addWidget(lblStatusScreen);
    msgLayout->addWidget(m_rchEditStatus, 1);

    auto *pnlTransfer = new QFrame(this);
    pnlTransfer->setObjectName(QStringLiteral("pnlTransfer"));
    auto *transferLayout = new QVBoxLayout(pnlTransfer);
    transferLayout->setContentsMargins(6, 0, 6, 6);
    auto *grpbxTranfes = new QGroupBox(QStringLiteral("Bestands Overdracht"), pnlTransfer);
    grpbxTranfes->setObjectName(QStringLiteral("grpbxTranfes"));
    auto *tgrid = new QGridLayout(grpbxTranfes);
    const char *tcaptions[] = {"Bestandsnaam", "Bestandsgrootte", "Voortgang", "Status"};
    m_stctxtFileName = StaticText(QStringLiteral("stctxtFileName"), grpbxTranfes);
    m_stctxtFileSize = StaticText(QStringLiteral("stctxtFileSize"), grpbxTranfes);
    m_stctxtProgress = StaticText(QStringLiteral("stctxtProgress"), grpbxTranfes);
    m_stctxtStatus = StaticText(QStringLiteral("stctxtStatus"), grpbxTranfes);
    QLabel *texts[] = {m_stctxtFileName, m_stctxtFileSize, m_stctxtProgress, m_stctxtStatus};
    for (int i = 0; i < 4; ++i) {
        tgrid->addWidget(new QLabel(QString::fromUtf8(tcaptions[i]), grpbxTranfes), i, 0);
        tgrid->addWidget(texts[i], i, 1);
    }
    tgrid->setColumnStretch(1, 1);
    transferLayout->addWidget(grpbxTranfes);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlSettings);
    layout->addWidget(pnlMessage, 1);
    layout->addWidget(pnlTransfer);

    connect(m_btbtnConnect, &QPushButton::clicked, this, &TfrmZelmorClient::btbtnConnectClick);
    connect(m_btbtnDisconnect, &QPushButton::clicked, this, &TfrmZelmorClient::btbtnDisconnectClick);
    connect(m_btbtnSettings, &QPushButton::clicked, this, &TfrmZelmorClient::btbtnSettingsClick);
    // Esc presses the cancel button, as in a dialog; Enter is keyPressEvent's.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, m_btbtnDisconnect,
            &QPushButton::animateClick);

    m_paintTimer = new QTimer(this);
    m_paintTimer->setSingleShot(true);
    connect(m_paintTimer, &QTimer::timeout, this,
            [this] { QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority); });
    m_barTimer = new QTimer(this);
    m_barTimer->setSingleShot(true);
    m_barTimer->setInterval(int(kFrameMs));
    connect(m_barTimer, &QTimer::timeout, this, [this] { DrawScrollBar(true); });
    m_captionTimer = new QTimer(this);
    m_captionTimer->setSingleShot(true);
    m_captionTimer->setInterval(100);
    connect(m_captionTimer, &QTimer::timeout, this, &TfrmZelmorClient::ShowCaptions);

    resize(492, 426);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool TfrmZelmorClient::event(QEvent *e)
{
    // During a transfer every step would paint the window again; a screen shows no more
    // than some thirty frames a second, so paints closer together than that are put off.
    // The status memo still paints each line as it comes.
    if (e->type() == QEvent::UpdateRequest) {
        const qint64 since = m_paintClock.isValid() ? m_paintClock.elapsed() : kFrameMs;
        if (since < kFrameMs && !m_paintNow) {
            if (!m_paintTimer->isActive())
                m_paintTimer->start(int(kFrameMs - since));
            return true;
        }
        m_paintClock.start();
    }
    return QWidget::event(e);
}

void TfrmZelmorClient::keyPressEvent(QKeyEvent *e)
{
    // Reaches the window only when no button has the focus (a focused button takes Return
    // itself): Enter presses the default button.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
        if (m_btbtnConnect->isEnabled())
            m_btbtnConnect->animateClick();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TfrmZelmorClient::closeEvent(QCloseEvent *e)
{
    // The close box during a session stops it as Disconnect does; the window closes once
    // the session has ended and its work is done, with the run's exit code.
    if (m_core->SessionRunning()) {
        e->ignore();
        m_core->Terminate();
        return;
    }
    QWidget::closeEvent(e);
}

void TfrmZelmorClient::changeEvent(QEvent *e)
{
    // The texts built from the settings follow a change of language at once, as the
    // captions do; the settings themselves are not read again.
    if (e->type() == QEvent::LanguageChange && m_shown) {
        const TComSettings shown = *m_shown;
        ShowSettings(shown);
    }
    QWidget::changeEvent(e);
}

void TfrmZelmorClient::ShowSettings(const TComSettings &s)
{
    m_shown = std::make_unique<TComSettings>(s);
    m_translator->Translate();
    const QString versionText = m_core->VersionText();
    // An unknown type (a newer client's) shows no fields; the session says what is wrong.
    switch (s.ConnectionType) {
    case TConnectionType::Zelmor1:
        m_edtConnectionType->setText(QStringLiteral("Zelmor 1"));
        if (s.Zelmor1Access == TZelmor1Access::Tapi)
            m_edtMedium->setText(s.Zelmor1Modem);
        else if (s.Zelmor1Access == TZelmor1Access::Direct)
            m_edtMedium->setText(s.Zelmor1ComNumber);
        setWindowTitle(Translate(QStringLiteral("Zelmor (0.45 EPM) ") + versionText));
        break;
    case TConnectionType::Zelmor2Ras:
        m_edtConnectionType->setText(Translate(QStringLiteral("Zelmor 2 (RAS)")));
        m_edtMedium->setText(s.Zelmor2PhoneNumber);
        setWindowTitle(Translate(QStringLiteral("Zelmor (0.45 EPM) ") + versionText));
        break;
    case TConnectionType::Internet:
        m_edtConnectionType->setText(Translate(QStringLiteral("Internet")));
        if (s.InternetAccess == TInternetAccess::DirectLine)
            m_edtMedium->setText(Translate(QStringLiteral("ADSL/Kabel")));
        else if (s.InternetAccess == TInternetAccess::Provider)
            m_edtMedium->setText(s.RasProvider);
        setWindowTitle(Translate(QStringLiteral("Zelmor ") + versionText));
        break;
    }
    m_edtUser->setText(s.ZelmorId);
    m_edtSession->setText(QString::number(s.LoginNumber));
}

void TfrmZelmorClient::SetButtons(bool connect, bool settings, bool disconnect)
{
    m_btbtnConnect->setEnabled(connect);
    m_btbtnSettings->setEnabled(settings);
    m_btbtnDisconnect->setEnabled(disconnect);
}

void TfrmZelmorClient::SessionStarting()
{
    SetButtons(false, false, true);
    for (QLabel *l : {m_stctxtFileName, m_stctxtFileSize, m_stctxtProgress, m_stctxtStatus}) {
        l->setProperty("pendingText", QVariant());
        l->clear();
    }
    m_rchEditStatus->setFocus();
}

void TfrmZelmorClient::btbtnConnectClick()
{
    if (m_core->SessionRunning())
        return;
    m_core->StartZelmorConnection();
}

void TfrmZelmorClient::btbtnDisconnectClick() { m_core->Stop(); }

void TfrmZelmorClient::btbtnSettingsClick()
{
    {
        TfrmZelmorSettings settings(this); // modal, centred on this window
        settings.exec();
    }
    // Shows what was saved and goes back to the saved language after a cancel.
    m_core->ApplySettings();
}

void TfrmZelmorClient::DrawScrollBar(bool draw)
{
    QScrollBar *bar = m_rchEditStatus->verticalScrollBar();
    if (bar->updatesEnabled() != draw)
        bar->setUpdatesEnabled(draw); // enabling draws it anew
    if (draw)
        m_barClock.start();
}

void TfrmZelmorClient::OnStatusLine(QObject *, const QString &text)
{
    // Every line moves the scroll bar, and drawing it (and the window behind it) costs three
    // times what the line does: it follows at the frame rate, the line itself at once.
    const bool barDue = !m_barClock.isValid() || m_barClock.elapsed() >= kFrameMs;
    DrawScrollBar(barDue);
    if (!barDue && !m_barTimer->isActive())
        m_barTimer->start();
    QTextCursor c(m_rchEditStatus->document());
    c.movePosition(QTextCursor::End);
    c.beginEditBlock(); // one layout pass for the new line
    c.insertBlock();
    c.insertText(ShortLine(text));
    c.endEditBlock();
    m_rchEditStatus->verticalScrollBar()->setValue(m_rchEditStatus->verticalScrollBar()->maximum());
    // Past the frame limit too: the sender may hold the thread next (the wait before a restart).
    // Only what changed is painted (the scroll moves the rest on screen): the new line, not the
    // whole memo, which would cost more than the transfer of a small file.
    m_paintNow = true;
    QEvent paint(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(this, &paint);
    m_paintNow = false;
}

void TfrmZelmorClient::OnStatusText(const QString &text) { OnStatusLine(this, text); }
void TfrmZelmorClient::OnFileName(QObject *, const QString &text) { SetCaption(m_stctxtFileName, text); }
void TfrmZelmorClient::OnFileSize(QObject *, const QString &text) { SetCaption(m_stctxtFileSize, text); }
void TfrmZelmorClient::OnProgress(QObject *, const QString &text) { SetCaption(m_stctxtProgress, text); }
void TfrmZelmorClient::OnTransferStatus(QObject *, const QString &text) { SetCaption(m_stctxtStatus, text); }

void TfrmZelmorClient::SetCaption(QLabel *label, const QString &text)
{
    // A transfer changes these many times a second: they are shown ten times a second at
    // most, so that laying out the window does not slow the transfer down.
    label->setProperty("pendingText", ShortLine(text));
    if (!m_captionTimer->isActive())
        m_captionTimer->start();
}

void TfrmZelmorClient::ShowCaptions()
{
    m_captionTimer->stop();
    for (QLabel *l : {m_stctxtFileName, m_stctxtFileSize, m_stctxtProgress, m_stctxtStatus}) {
        const QVariant pending = l->property("pendingText");
        if (pending.isValid()) {
            l->setText(pending.toString());
            l->setProperty("pendingText", QVariant());
        }
    }
}

} // namespace zelmor
