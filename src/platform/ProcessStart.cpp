/*
 * Starts programs detached, not waited for, with their standard streams on the null device so that
 * nothing passes between them and this process. StartDetached and both WinExec variants lead into
 * Start, which sets up one QProcess. On Windows WinExec runs .bat and .cmd files through cmd.exe
 * /c and can start without a console window. Elsewhere a script (known by its suffix or a leading
 * "#!") runs through /bin/sh, and any other file gets owner execute permission first. The working
 * directory is always the started file's own folder.
 */
#include "ProcessStart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace zelmor {

namespace {

bool Start(const QString &program, const QStringList &arguments, const QString &workingDir, bool hidden)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(arguments);
    p.setWorkingDirectory(workingDir);
    // With input, output and error all on the null device, the child can neither wait for input
    // nor write anywhere this process reads.
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
    if (hidden)
        p.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *args) {
            // CREATE_NO_WINDOW keeps a console program, cmd.exe for a batch file included, from
            // opening a window of its own.
            args->flags |= CREATE_NO_WINDOW;
        });
#else
    Q_UNUSED(hidden);
#endif
    // True only when the process was launched; its exit status is never collected.
    return p.startDetached();
}

} // namespace

bool StartDetached(const QString &program, const QStringList &arguments, const QString &workingDir)
{
    return Start(program, arguments, workingDir, false);
}

#ifdef Q_OS_WIN
bool WinExec(const QString &path, int show)
{
    // A batch file runs in the command interpreter; a program starts as it is.
    const QFileInfo fi(path);
    const QString suffix = fi.suffix().toLower();
    const QString native = QDir::toNativeSeparators(fi.absoluteFilePath());
    // Only SW_HIDE hides; any other value, SW_SHOW included, starts with the usual window.
    const bool hidden = show == SW_HIDE;
    if (suffix == QLatin1String("bat") || suffix == QLatin1String("cmd"))
        return Start(QStringLiteral("cmd.exe"), {QStringLiteral("/c"), native}, fi.absolutePath(), hidden);
    return Start(native, {}, fi.absolutePath(), hidden);
}
#else
bool WinExec(const QString &path, int)
{
    // No window to show or hide here: both start the same way.
    const QFileInfo fi(path);
    const QString suffix = fi.suffix().toLower();
    QFile f(path);
    // The file is opened only when no suffix matched; one that cannot be opened or read counts as
    // no script.
    const bool script = suffix == QLatin1String("bat") || suffix == QLatin1String("cmd") ||
                        suffix == QLatin1String("sh") || (f.open(QIODevice::ReadOnly) && f.read(2) == "#!");
    f.close();
    if (script)
        return StartDetached(QStringLiteral("/bin/sh"), {fi.absoluteFilePath()}, fi.absolutePath());
    if (!fi.isExecutable())
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
    return StartDetached(fi.absoluteFilePath(), {}, fi.absolutePath());
}
#endif

} // namespace zelmor
