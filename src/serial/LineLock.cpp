#include "LineLock.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelmor {

QString LineLockPath(const QString &device)
{
#ifdef Q_OS_UNIX
    // The folders in QSerialPort's order: the first readable one that holds the file or
    // takes new files is its choice.
    static const QStringList folders{
        QStringLiteral("/var/lock"), QStringLiteral("/etc/locks"), QStringLiteral("/var/spool/locks"),
        QStringLiteral("/var/spool/uucp"), QStringLiteral("/tmp"), QStringLiteral("/var/tmp"),
        QStringLiteral("/var/lock/lockdev"), QStringLiteral("/run/lock")};
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const QString &folder : folders) {
        const QString path = folder + QStringLiteral("/LCK..") + name;
        const QFileInfo info(folder);
        if (info.isReadable() && (QFile::exists(path) || info.isWritable()))
            return path;
    }
#else
    Q_UNUSED(device);
#endif
    return {};
}

bool ClearStaleLineLock(const QString &device, QString *holder)
{
#ifdef Q_OS_UNIX
    const QString path = LineLockPath(device);
    if (path.isEmpty())
        return true;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return true; // no lock (or none we may read: opening says why)
    // A writer that is still at work holds the file: it counts, cut or not.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        if (holder)
            *holder = QStringLiteral("%1 (being written)").arg(path);
        return false;
    }
    char buf[1024];
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    // A whole lock is one line with the process ("%10d\n", as the conventions write it) or
    // Qt's lines (process, program, host, ...); anything else was cut while being written.
    qint64 pid = 0;
    bool readable = false;
    if (n > 0) {
        const QByteArray text(buf, n);
        const qsizetype lines = text.count('\n');
        if (text.endsWith('\n') && (lines == 1 || lines >= 3))
            pid = text.left(text.indexOf('\n')).trimmed().toLongLong(&readable);
        readable = readable && pid > 0 && pid <= INT_MAX;
    }
    bool live = readable && pid != ::getpid() && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH);
    if (live) {
        ::close(fd);
        if (holder)
            *holder = QStringLiteral("%1 (process %2)").arg(path).arg(pid);
        return false;
    }
    // Gone, or not a lock: taken away under its own flock, and only if it is still the file
    // read here (another program may have replaced it meanwhile).
    struct stat held, now;
    if (::fstat(fd, &held) == 0 && ::lstat(native.constData(), &now) == 0 && held.st_ino == now.st_ino &&
        held.st_dev == now.st_dev)
        ::unlink(native.constData());
    ::close(fd);
#else
    Q_UNUSED(device);
    Q_UNUSED(holder);
#endif
    return true;
}

} // namespace zelmor
