/*
 * Routes every modal message box and every exception that escapes an event handler through two
 * process-wide callbacks, each of which can be replaced. When a callback is set it takes over, and
 * when it is empty a real dialog is shown. Errors that nobody handles are written to stderr and
 * then shown in a box that closes by itself.
 */
#include "Dialogs.h"

#include "platform/Errors.h"
#include "platform/Messages.h"

#include <QApplication>
#include <cstdio>

#include <QMessageBox>
#include <QTimer>

namespace zelmor {

namespace {
// Stays empty until SetMessageBoxHook is called; setting an empty function brings back the real
// boxes.
TMessageBoxHook g_hook;
TAppExceptionHandler g_appHandler;
} // namespace

void SetMessageBoxHook(TMessageBoxHook hook) { g_hook = std::move(hook); }

void ShowMessageBox(QWidget *parent, TMsgKind kind, const QString &title, const QString &text, int autoCloseMs)
{
    if (g_hook) {
        g_hook(kind, title, text);
        return;
    }
    // Any kind other than Error or Warning gets the information icon.
    const QMessageBox::Icon icon = kind == TMsgKind::Error     ? QMessageBox::Critical
                                   : kind == TMsgKind::Warning ? QMessageBox::Warning
                                                               : QMessageBox::Information;
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    // The box is the timer's context object, so the accept call is dropped if the user closes the
    // box first.
    if (autoCloseMs > 0)
        QTimer::singleShot(ScaledMs(autoCloseMs), &box, &QMessageBox::accept);
    box.exec();
}

void SetAppExceptionHandler(TAppExceptionHandler handler) { g_appHandler = std::move(handler); }

void DispatchAppException(const std::exception &e)
{
    if (g_appHandler)
        g_appHandler(e);
    else
        PlainErrorBox(e);
}

void PlainErrorBox(const std::exception &e)
{
    const QString text = ExceptionMessage(e);
    // The error reaches stderr before the box blocks, so it is on record even if nobody answers
    // the box.
    std::fprintf(stderr, "%s: %s\n", qPrintable(ExceptionClassName(e)), qPrintable(text));
    ShowMessageBox(nullptr, TMsgKind::Error, QApplication::applicationName(), text, 7000);
}

} // namespace zelmor
