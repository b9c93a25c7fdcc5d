/*
 * Shows one modal error dialog per unhandled error and builds its diagnostic report. Handle keeps
 * a second error from opening a second dialog while one is showing; it shows a plain box for that
 * error instead. ShowError reuses the instance or creates one, fills it through SetError, runs
 * exec and deletes it afterwards. SetError writes the message and the first detail lines.
 * showEvent then builds the rest of the report and starts the timer that presses OK. If the error
 * came on the main thread, that building is posted through the message window; otherwise it runs
 * at once. BuildDetails appends the stack, system, module and focus lines and writes the report to
 * the exception log. ReportText joins the message and the details for the log and the clipboard.
 */
#include "fZelmorException.h"

#include "logs/uSimpleExceptionLog.h"

#include "platform/DebugSupport.h"
#include "Dialogs.h"
#include "platform/Errors.h"
#include "FormTranslator.h"
#include "platform/TimeStamp.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextLayout>
#include <QThread>
#include <QTimer>
#include <stdexcept>

namespace zelmor {

// Handle sets this flag for the whole of one ShowError call. s_instance is the dialog being shown;
// ShowError's guard and the destructor clear it.
bool TfrmExceptionDialog::s_exceptionShowing = false;
TfrmExceptionDialog *TfrmExceptionDialog::s_instance = nullptr;

namespace {

// Upper-case hex padded to at least eight digits, so 0x4A10 becomes "00004A10". A longer value
// keeps all its digits, because rightJustified does not truncate by default.
QString Hex8(std::uintptr_t v) { return QString::number(qulonglong(v), 16).toUpper().rightJustified(8, QLatin1Char('0')); }

// The lines the edit's text takes when it wraps at width, as the edit lays it out: a long
// message of one paragraph takes several.
int WrappedLineCount(const QPlainTextEdit *edit, int width)
{
    const QTextDocument *doc = edit->document();
    QTextOption option = doc->defaultTextOption();
    option.setWrapMode(edit->wordWrapMode());
    const qreal lineWidth = qMax<qreal>(1, width - 2 * doc->documentMargin());
    int lines = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QTextLayout layout(b.text(), edit->font());
        layout.setTextOption(option);
        layout.beginLayout();
        int inBlock = 0;
        // Each createLine call lays out one more line at lineWidth. The loop ends when the block's
        // text runs out.
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            l.setLineWidth(lineWidth);
            ++inBlock;
        }
        layout.endLayout();
        // An empty paragraph still takes one line.
        lines += qMax(1, inBlock);
    }
    return lines;
}

} // namespace

TfrmExceptionDialog::TfrmExceptionDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmExceptionDialog"));
    // CustomizeWindowHint drops the default decorations, so only the title bar and the system menu
    // are asked for.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    setMinimumWidth(200);

    m_textLabel = new QPlainTextEdit(this);
    m_textLabel->setObjectName(QStringLiteral("TextLabel"));
    // The text starts 15 pixels right of the error icon; a style whose icon is wider than
    // the classic 32 pixels moves the text, so the icon keeps a margin at the left edge.
    const int textLeft = qMax(56, kIconMargin + IconSize() + 15);
    // The label's right edge stays at 337 whatever the icon size. With a 32-pixel icon, textLeft =
    // max(56, 9+32+15) = 56 and the width is 281. With a 48-pixel icon, textLeft is 72 and the
    // width is 265.
    m_textLabel->setGeometry(textLeft, 8, 337 - textLeft, 75);
    m_textLabel->setFrameShape(QFrame::NoFrame);
    m_textLabel->setReadOnly(true);
    // The Window role on the edit and on its viewport makes the read-only text look like part of
    // the dialog rather than an input field.
    m_textLabel->setBackgroundRole(QPalette::Window);
    m_textLabel->viewport()->setBackgroundRole(QPalette::Window);
    m_textLabel->setToolTip(QStringLiteral("Use Ctrl+C to copy the report to the clipboard"));

    m_okBtn = new QPushButton(QStringLiteral("&OK"), this);
    m_okBtn->setObjectName(QStringLiteral("OkBtn"));
    m_okBtn->setGeometry(352, 4, 75, 25);
    m_okBtn->setDefault(true);
    connect(m_okBtn, &QPushButton::clicked, this, &QDialog::accept);

    m_detailsBtn = new QPushButton(QStringLiteral("&Details"), this);
    m_detailsBtn->setObjectName(QStringLiteral("DetailsBtn"));
    m_detailsBtn->setGeometry(352, 60, 75, 25);
    m_detailsBtn->setToolTip(QStringLiteral("Show or hide additional information"));
    // Stays disabled until BuildDetails has finished the report.
    m_detailsBtn->setEnabled(false);
    connect(m_detailsBtn, &QPushButton::clicked, this, &TfrmExceptionDialog::DetailsBtnClick);

    m_bevel1 = new QFrame(this);
    m_bevel1->setObjectName(QStringLiteral("Bevel1"));
    m_bevel1->setFrameShape(QFrame::HLine);
    m_bevel1->setFrameShadow(QFrame::Sunken);
    // The bevel's y (91) becomes the dialog's height while the details are hidden; see
    // ApplyShowDetails.
    m_bevel1->setGeometry(3, 91, 428, 9);

    m_detailsMemo = new QPlainTextEdit(this);
    m_detailsMemo->setObjectName(QStringLiteral("DetailsMemo"));
    m_detailsMemo->setGeometry(4, 101, 424, 150);
    m_detailsMemo->setReadOnly(true);
    // No wrapping, so each module and stack line of the report stays on one row.
    m_detailsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_detailsMemo->setBackgroundRole(QPalette::Window);
    m_detailsMemo->viewport()->setBackgroundRole(QPalette::Window);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setFamilies({QStringLiteral("Courier New"), mono.family()});
    mono.setPixelSize(11);
    m_detailsMemo->setFont(mono);

    m_tmr = new QTimer(this);
    m_tmr->setObjectName(QStringLiteral("tmr"));
    m_tmr->setSingleShot(true);
    // The single-shot timer runs for the seven seconds passed through ScaledMs. showEvent starts
    // it, any user input stops it, and tmrTimer presses OK.
    m_tmr->setInterval(ScaledMs(7000));
    connect(m_tmr, &QTimer::timeout, this, &TfrmExceptionDialog::tmrTimer);

    // Receives the UM_BUILDDETAILS that showEvent posts. repaint draws the dialog first, before
    // the slow building of the report.
    m_messages = new TMessageWindow([this](unsigned msg, std::intptr_t, std::intptr_t) {
        if (msg == UM_BUILDDETAILS) {
            repaint();
            BuildDetails();
        }
    }, this);

    // Key preview: Ctrl+C reaches the form before any of its controls.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    // The dialog itself is filtered too, so keys that reach the form directly also count.
    installEventFilter(this);

    m_translator = new TFormTranslator(this);
    m_translator->Translate();
    resize(432, 255);
    // FormCreate takes the current height as the full height, so the resize to 432x255 must come
    // before it.
    FormCreate();
}

TfrmExceptionDialog::~TfrmExceptionDialog()
{
    // Clears the static pointer only if it still points at this dialog.
    if (s_instance == this)
        s_instance = nullptr;
}

void TfrmExceptionDialog::FormCreate()
{
    m_log = std::make_unique<TSimpleExceptionLog>();
    // The full height is 255 from the constructor's resize. ApplyShowDetails keeps this value and
    // then collapses the dialog to the bevel's y of 91.
    m_fullHeight = height();
    m_showDetails = false;
    ApplyShowDetails();
    setWindowTitle(QStringLiteral("%1 - application error").arg(QApplication::applicationName()));
}

void TfrmExceptionDialog::ShowError(const std::exception &e, const QString &threadName)
{
    // When ShowError is re-entered, the instance being shown is reused. The Free guard clears
    // s_instance and deletes the dialog when ShowError returns or throws; a throw goes on up to
    // Handle.
    auto *dialog = s_instance ? s_instance : new TfrmExceptionDialog(nullptr);
    s_instance = dialog;
    struct Free {
        TfrmExceptionDialog *d;
        ~Free()
        {
            s_instance = nullptr;
            delete d;
        }
    } freeAfter{dialog};
    dialog->SetError(e, threadName);
    dialog->exec();
}

void TfrmExceptionDialog::SetError(const std::exception &e, const QString &threadName)
{
    // True only for an error without a thread name raised on the application's thread. showEvent
    // uses it to choose between posting the details build and running it at once.
    m_mainThread = threadName.isEmpty() && QThread::currentThread() == qApp->thread();
    // Taken before the dialog takes the focus, for the control hierarchy in the report. QPointer
    // becomes null if that widget is deleted.
    m_lastFocused = QApplication::focusWidget();
    QString message = ExceptionMessage(e);
    // CRLF is turned into LF and a final full stop is added, so "Disk full" becomes "Disk full.".
    message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!message.endsWith(QLatin1Char('.')))
        message += QLatin1Char('.');
    m_textLabel->setPlainText(message);
    UpdateTextLabelScrollBar();
    AddLine(QStringLiteral("Exception class: %1").arg(ExceptionClassName(e)));
    // A main-thread error gets the address, which is all zeros when the error is not an Exception.
    // A thread error gets the thread name instead.
    if (threadName.isEmpty()) {
        const auto *z = dynamic_cast<const Exception *>(&e);
        AddLine(QStringLiteral("Exception address: %1").arg(Hex8(reinterpret_cast<std::uintptr_t>(z ? z->Address() : nullptr))));
    } else {
        AddLine(QStringLiteral("Thread: %1").arg(threadName));
    }
    // Only an Exception carries a stack. For any other error m_stackList stays empty and
    // BuildDetails skips the stack section.
    if (const auto *z = dynamic_cast<const Exception *>(&e)) {
        m_stackList = z->StackList();
        m_stackTime = z->StackTime();
    }
    AddSeparator();
}

void TfrmExceptionDialog::AddLine(const QString &line) { m_detailsMemo->appendPlainText(line); }

// A row of ReportWidth separator characters, 100 dashes by default; both values are virtual.
void TfrmExceptionDialog::AddSeparator() { AddLine(QString(ReportWidth(), SeparatorChar())); }

void TfrmExceptionDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    QApplication::beep();
    if (m_mainThread)
        m_messages->Post(UM_BUILDDETAILS);
    else
        BuildDetails();
    // The timer starts after the details are built or posted.
    m_tmr->start();
}

void TfrmExceptionDialog::tmrTimer()
{
    m_tmr->stop();
    // click emits clicked, which runs accept, the same path as the user pressing OK.
    m_okBtn->click();
}

void TfrmExceptionDialog::BuildDetails()
{
    // The wait cursor is shown and the memo stops repainting while many lines are appended. Both
    // are undone after the try block, even when building fails.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_detailsMemo->setUpdatesEnabled(false);
    try {
        if (!m_stackList.isEmpty()) {
            AddLine(QStringLiteral("Stack list, generated %1").arg(FormatTimeStamp(m_stackTime)));
            AddLine(m_stackList);
            AddSeparator();
        }
        AddLine(SystemLine());
        AddLine(ProcessorLine());
        if (QScreen *s = QGuiApplication::primaryScreen())
            AddLine(QStringLiteral("Display  : %1x%2 pixels, %3 bpp").arg(s->size().width()).arg(s->size().height()).arg(s->depth()));
        AddSeparator();
        const std::vector<TModuleInfo> modules = LoadedModules();
        if (!modules.empty()) {
            AddLine(QStringLiteral("List of loaded modules:"));
            for (const TModuleInfo &m : modules) {
                AddLine(QStringLiteral("[%1] %2").arg(Hex8(m.LoadAddress), m.Path));
                // When a module is not loaded at its preferred base, that base is shown in angle
                // brackets. Otherwise 11 spaces are used, the width of "<XXXXXXXX> ", so the
                // version lines stay aligned.
                const QString prefix = m.PreferredBase != m.LoadAddress ? QStringLiteral("<%1> ").arg(Hex8(m.PreferredBase))
                                                                        : QString(11, QLatin1Char(' '));
                if (m.HasVersion) {
                    AddLine(prefix + QStringLiteral("%1.%2.%3.%4 - %5")
                                         .arg(m.Version[0]).arg(m.Version[1]).arg(m.Version[2]).arg(m.Version[3])
                                         .arg(m.VersionText));
                    if (!m.Description.isEmpty())
                        AddLine(QString(11, QLatin1Char(' ')) + m.Description);
                } else {
                    AddLine(prefix + QStringLiteral("(no version info)"));
                }
            }
            AddSeparator();
        }
        if (m_lastFocused) {
            AddLine(QStringLiteral("Active Controls hiearchy:"));
            // Walks from the last focused widget up through its parents, one line per widget with
            // its class name and object name.
            for (QWidget *w = m_lastFocused; w; w = w->parentWidget())
                AddLine(QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName()));
            AddSeparator();
        }
        // The log is closed even when writing fails.
        struct CloseLog {
            TSimpleExceptionLog *log;
            ~CloseLog() { log->Close(); }
        } closeLog{m_log.get()};
        // The header and the same text that Ctrl+C copies go to the log, at the report's width.
        m_log->WriteHeader(ReportWidth());
        m_log->WriteText(ReportText(), 0);
    } catch (...) {
        // Whatever failed, the dialog stays usable.
    }
    // The memo scrolls back to its top, and both buttons are enabled whether or not building
    // failed.
    m_detailsMemo->moveCursor(QTextCursor::Start);
    m_detailsMemo->ensureCursorVisible();
    m_detailsMemo->setUpdatesEnabled(true);
    m_okBtn->setEnabled(true);
    m_detailsBtn->setEnabled(true);
    m_okBtn->setFocus();
    QApplication::restoreOverrideCursor();
}

QString TfrmExceptionDialog::ReportText() const
{
    QString text = m_textLabel->toPlainText();
    // The message is converted to CRLF and ends with one CRLF. A blank line follows, then the
    // details in CRLF: for example "Disk full.\r\n\r\n" followed by the details.
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (!text.endsWith(QStringLiteral("\r\n")))
        text += QStringLiteral("\r\n");
    QString details = m_detailsMemo->toPlainText();
    details.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text + QStringLiteral("\r\n") + details;
}

void TfrmExceptionDialog::DetailsBtnClick()
{
    m_showDetails = !m_showDetails;
    ApplyShowDetails();
}

void TfrmExceptionDialog::ApplyShowDetails()
{
    QString caption = m_detailsBtn->text();
    // The old arrows are stripped so they never pile up: both "<< Details" and "Details >>" give
    // "Details", even after translation.
    caption.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
    caption = caption.trimmed();
    if (m_showDetails) {
        // The minimum height leaves 100 pixels for the memo below the collapsed height; the
        // maximum is the screen's height.
        setMinimumHeight(m_heightWithoutDetails + 100);
        const QScreen *s = screen();
        setMaximumHeight(s ? s->size().height() : QWIDGETSIZE_MAX);
        m_detailsBtn->setText(QStringLiteral("<< ") + caption);
        resize(width(), m_fullHeight);
        // The memo fills the dialog to 3 pixels above the bottom edge.
        m_detailsMemo->setGeometry(m_detailsMemo->x(), m_detailsMemo->y(), width() - 8, m_fullHeight - m_detailsMemo->y() - 3);
    } else {
        // Remembers the height the user left before collapsing, so the next showing of the details
        // restores it.
        m_fullHeight = height();
        m_detailsBtn->setText(caption + QStringLiteral(" >>"));
        // The collapsed height is taken once, from the bevel's y.
        if (m_heightWithoutDetails == 0)
            m_heightWithoutDetails = m_bevel1->y();
        // Equal minimum and maximum heights fix the height while the details are hidden.
        setMinimumHeight(m_heightWithoutDetails);
        setMaximumHeight(m_heightWithoutDetails);
        resize(width(), m_heightWithoutDetails);
    }
    m_detailsMemo->setVisible(m_showDetails);
}

void TfrmExceptionDialog::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    // Anchors: the label and the bevel follow the right edge, the buttons stay at it.
    const int w = width();
    // The label keeps its left edge, and its right edge stays 95 pixels from the dialog's edge. At
    // a width of 432: 432-56-95 = 281, the constructor's width.
    m_textLabel->resize(w - m_textLabel->x() - 95, m_textLabel->height());
    // The buttons stay 80 pixels from the right edge: 432-80 gives the constructor's x of 352.
    m_okBtn->move(w - 80, m_okBtn->y());
    m_detailsBtn->move(w - 80, m_detailsBtn->y());
    m_bevel1->resize(w - 4, m_bevel1->height());
    if (m_showDetails)
        m_detailsMemo->setGeometry(4, 101, w - 8, height() - 101 - 4);
    // A new width changes the wrapping, so whether the bar is needed is worked out again.
    UpdateTextLabelScrollBar();
}

void TfrmExceptionDialog::UpdateTextLabelScrollBar()
{
    // The label's own rectangle, without a scroll bar: its viewport follows a resize only
    // later, once shown, and a text that needs the bar wraps further with it.
    const QRect client = m_textLabel->contentsRect();
    const QFontMetrics fm(m_textLabel->font());
    const int lines = WrappedLineCount(m_textLabel, client.width());
    // The bar is shown only when the wrapped lines need more height than the label has. With a
    // 75-pixel label and 15-pixel lines, five lines fit and a sixth turns the bar on.
    m_textLabel->setVerticalScrollBarPolicy(client.height() < lines * fm.height() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

bool TfrmExceptionDialog::eventFilter(QObject *watched, QEvent *event)
{
    // A user at work in the dialog (reading the details, copying the report) keeps it open.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        // Any of these inputs cancels the automatic close for good, because only showEvent starts
        // the timer again.
        m_tmr->stop();
        break;
    default:
        break;
    }
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // Accepting the ShortcutOverride makes Ctrl+C arrive as a key press instead of firing a
        // shortcut. The KeyPress then copies the report and returns true, so the focused edit does
        // not do its own copy.
        if (k->key() == Qt::Key_C && (k->modifiers() & Qt::ControlModifier)) {
            if (event->type() == QEvent::KeyPress) {
                QApplication::clipboard()->setText(ReportText());
                QApplication::beep();
            }
            event->accept();
            return event->type() == QEvent::KeyPress;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmExceptionDialog::paintEvent(QPaintEvent *e)
{
    QDialog::paintEvent(e);
    QPainter p(this);
    const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this);
    // The error icon is painted, not placed as a widget, so its size always follows the style.
    const QRect r = IconRect();
    p.drawPixmap(r.topLeft(), icon.pixmap(r.size()));
}

int TfrmExceptionDialog::IconSize() const { return style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this); }

QRect TfrmExceptionDialog::IconRect() const
{
    const int size = IconSize();
    // The icon sits 15 pixels left of the text. With a 32-pixel icon and text at 56, x is 9, which
    // is kIconMargin.
    return QRect(m_textLabel->x() - size - 15, m_textLabel->y(), size, size);
}

void TfrmExceptionDialog::Handle(const std::exception &e, const QString &threadName)
{
    // A second error while one is shown gets the plain box.
    if (s_exceptionShowing) {
        PlainErrorBox(e);
        return;
    }
    s_exceptionShowing = true;
    // The flag is reset on every way out of Handle, including a throw.
    struct Clear {
        ~Clear() { s_exceptionShowing = false; }
    } clear;
    try {
        ShowError(e, threadName);
    } catch (const std::exception &inner) {
        PlainErrorBox(inner);
    }
}

void HandleAppException(const std::exception &e) { TfrmExceptionDialog::Handle(e, QString()); }

void HandleThreadException(const QString &threadName, std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // An empty name becomes "(unnamed)", so SetError still treats the error as one from
        // another thread.
        TfrmExceptionDialog::Handle(e, threadName.isEmpty() ? QStringLiteral("(unnamed)") : threadName);
    } catch (...) {
        // An error that is not a std::exception is reported as "Unknown error".
        TfrmExceptionDialog::Handle(std::runtime_error("Unknown error"), threadName);
    }
}

void InstallExceptionDialog()
{
    SetAppExceptionHandler(HandleAppException);
    SetThreadExceptionHandler(HandleThreadException);
    // The fatal-signal record goes to the exception log's default file.
    InstallFatalSignalLog(TSimpleExceptionLog::DefaultFileName());
}

} // namespace zelmor
