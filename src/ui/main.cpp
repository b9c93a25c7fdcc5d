// Entry of the window program. A run for schedulers ("--headless") is handed to the program
// built without the window's libraries, which sits beside this one.
#include "ZelmorApplication.h"
#include "fZelmorClientMain.h"
#include "fZelmorException.h"
#include "app/HeadlessRun.h"
#include "app/ProgramSwitches.h"
#include "app/StartMode.h"
#include "app/StopSignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_LINUX
#include <malloc.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QtMessageHandler g_qtMessages = nullptr;

// A platform that cannot hand a window's size limits to a window manager (the offscreen one)
// says so for every window; nothing can be done about it and nothing is lost.
void WithoutPlatformNotices(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support propagateSizeHints")))
        return;
    if (g_qtMessages)
        g_qtMessages(type, context, message);
}

#ifdef Q_OS_LINUX
// Started by a scheduler or over ssh, there is no XDG_RUNTIME_DIR and Qt warns that it uses
// its private folder in the temporary folder instead: that folder is given to it here.
void ProvideRuntimeDir()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const passwd *pw = getpwuid(getuid());
    if (!pw)
        return;
    const QByteArray dir = QFile::encodeName(QDir::tempPath()) + "/runtime-" + pw->pw_name;
    ::mkdir(dir.constData(), 0700);
    struct stat st {};
    // A folder of someone else's, or one others can read, is left for Qt to complain about.
    if (::lstat(dir.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 0777) == 0700)
        qputenv("XDG_RUNTIME_DIR", dir);
}
#endif

} // namespace

int main(int argc, char **argv)
{
    zelmor::OutliveClosedOutput();
    if (const int rc = zelmor::HandleProgramSwitches(argc, argv); rc >= 0)
        return rc;
    const zelmor::StartMode mode = zelmor::AutomationStartMode(argc, argv);
    if (mode == zelmor::StartMode::EndNow)
        return 0;
    if (zelmor::IsHeadlessRun(argc, argv))
        return zelmor::StartHeadlessProgram(argc, argv, mode == zelmor::StartMode::Automation);
    // Qt's own event dispatcher costs fewer system calls per event than glib's.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    // Transfers allocate and free buffers all the time: keep the freed memory instead of
    // handing it back to the system after every file.
#ifdef __GLIBC__
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
#endif
#ifdef Q_OS_LINUX
    // An unattended client on a machine without a display still runs.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ProvideRuntimeDir();
#endif
    g_qtMessages = qInstallMessageHandler(WithoutPlatformNotices);
    zelmor::TZelmorApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelmor Client"));
    zelmor::InstallExceptionDialog();
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    zelmor::TfrmZelmorClient form(arguments, mode == zelmor::StartMode::Automation);
    form.show();
    zelmor::CallOnStopSignals(&form, [&form] { form.Terminate(); });
    const int rc = app.exec();
    return rc != 0 ? rc : form.ExitCode();
}
