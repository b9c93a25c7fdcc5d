#include "FileUtils.h"

#include "SystemCalls.h"
#include "WireText.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelmor {

namespace {

// Whether dir can be listed to its end; a folder that is not there counts as empty.
bool Listable(const QString &dir, QString *error)
{
#ifndef Q_OS_WIN
    DIR *d = opendir(QFile::encodeName(dir).constData());
    if (!d) {
        if (errno == ENOENT)
            return true;
        if (error)
            *error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    errno = 0;
    while (readdir(d))
        errno = 0;
    const int err = errno;
    closedir(d);
    if (err != 0) {
        if (error)
            *error = QString::fromLocal8Bit(strerror(err));
        return false;
    }
#else
    Q_UNUSED(dir);
    Q_UNUSED(error);
#endif
    return true;
}

} // namespace

QStringList ScanFiles(const QString &dir, const QString &pattern, QString *error)
{
    // Qt's listing tells no failure from an empty folder: the folder is read through once here
    // first, so that a folder that cannot be read is not taken for one with nothing to do.
    if (error) {
        error->clear();
        if (!Listable(dir, error))
            return {};
    }
    // "*.*" also matches names without a dot, as a Windows listing does. The sessions scan
    // the same few patterns over and over: each is compiled once.
    static thread_local QHash<QString, QRegularExpression> compiled;
    auto it = compiled.find(pattern);
    if (it == compiled.end())
        it = compiled.insert(pattern, QRegularExpression::fromWildcard(
                                          pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern,
                                          Qt::CaseInsensitive));
    const QRegularExpression &anchored = it.value();
    QStringList names;
    const QDir d(dir);
    for (const QFileInfo &fi : d.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort)) {
        if (fi.isSymLink() && !fi.exists())
            continue;
        if (fi.fileName().startsWith('.') || fi.isHidden())
            continue;
        if (anchored.match(fi.fileName()).hasMatch())
            names << fi.fileName();
    }
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

namespace {

// The raw name readable: valid UTF-8 as it is, any other byte as \xNN.
QString ShownName(const QByteArray &raw)
{
    const QString decoded = DecodeWireText(raw);
    QString shown;
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const int kept = KeptByteAt(decoded, i);
        if (kept < 0)
            shown += decoded[i];
        else
            shown += QStringLiteral("\\x") + QString::number(kept, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    }
    return shown;
}

} // namespace

QStringList UnusableFileNames(const QString &dir)
{
    QStringList names;
#ifndef Q_OS_WIN
    DIR *d = opendir(QFile::encodeName(dir).constData());
    if (!d)
        return names;
    while (const dirent *e = readdir(d)) {
        const QByteArray raw(e->d_name);
        if (raw.startsWith('.') || QFile::encodeName(QFile::decodeName(raw)) == raw)
            continue;
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
            names << ShownName(raw);
    }
    closedir(d);
    names.sort();
#else
    Q_UNUSED(dir);
#endif
    return names;
}

QString WithSeparator(const QString &dir)
{
    return dir.endsWith('/') ? dir : dir + '/';
}

QString FindPath(const QString &dir, const QString &name)
{
    const QString base = WithSeparator(dir);
    if (QFileInfo::exists(base + name))
        return base + name;
    const QDir d(dir);
    for (const QString &entry : d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return base + entry;
    return base + name;
}

void CreateDir(const QString &path)
{
    QDir().mkpath(path);
}

bool AppendLineSynced(const QString &path, const QByteArray &line)
{
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    const bool existed = ::access(native.constData(), F_OK) == 0;
    const int fd = ::open(native.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray &data = line;
    // A line cut by a killed run never counted: it goes, or this line's end would complete it.
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return false;
    }
    off_t end = st.st_size;
    char c = '\n';
    while (end > 0 && ::pread(fd, &c, 1, end - 1) == 1 && c != '\n')
        --end;
    if (end != st.st_size && ::ftruncate(fd, end) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return false;
    }
    const char *p = data.constData();
    qsizetype left = data.size();
    bool ok = true;
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        p += n > 0 ? n : 0;
        left -= n > 0 ? n : 0;
    }
    ok = ok && ::fdatasync(fd) == 0;
    int err = errno;
    ::close(fd);
    if (ok && !existed) {
        ok = SyncFolder(QFileInfo(path).absolutePath());
        err = errno;
    }
    errno = err;
    return ok;
#else
    const bool existed = QFileInfo::exists(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    // A line cut by a killed run never counted: it goes, as on POSIX.
    qint64 end = f.size();
    char c = '\n';
    while (end > 0 && f.seek(end - 1) && f.getChar(&c) && c != '\n')
        --end;
    bool ok = (end == f.size() || f.resize(end)) && f.seek(end) && f.write(line) == line.size() && f.flush();
    ok = ok && SyncFileData(f.handle());
    f.close();
    return ok && (existed || SyncFolder(QFileInfo(path).absolutePath()));
#endif
}

bool SyncFolder(const QString &dir)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    errno = err;
    return ok;
#else
    // NTFS writes a folder's entries back on FlushFileBuffers of the folder; a file system that
    // cannot (FAT, a network share) has had each rename written through already.
    const HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(dir).utf16()), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            errno = ENOENT;
            return false;
        }
        return true;
    }
    const bool ok = FlushFileBuffers(h) || GetLastError() != ERROR_WRITE_PROTECT;
    CloseHandle(h);
    if (!ok)
        errno = EROFS;
    return ok;
#endif
}

bool RenameIntoPlace(const QString &from, const QString &to, bool syncFolder, QString &why)
{
    if (!RenameOver(from, to)) {
        why = qt_error_string(errno);
        return false;
    }
    if (syncFolder && !SyncFolder(QFileInfo(to).absolutePath())) {
        why = QStringLiteral("the folder cannot be written: ") + qt_error_string(errno);
        RenameOver(to, from);
        return false;
    }
    return true;
}

QString PartFileName(const QString &target)
{
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part");
}

bool PlacePartFile(QFileDevice &part, const QString &target, QString &why)
{
    errno = 0;
    bool ok = part.flush();
    ok = ok && SyncFileData(part.handle());
    if (!ok)
        why = WriteErrorText(part, errno);
    const QString from = part.fileName();
    part.close();
    return ok && RenameIntoPlace(from, target, true, why);
}

QHash<QString, QString> SyncPlacedFiles(const QStringList &paths)
{
    QHash<QString, QString> failed;
#ifdef Q_OS_UNIX
    QHash<QString, QStringList> folders;
    for (const QString &path : paths)
        folders[QFileInfo(path).absolutePath()].append(path);
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
#ifdef Q_OS_LINUX
        // The system's flusher writes the whole group back in one go; the syncs of each file
        // that follow (which tell each file's own fault) then find little left to do.
        if (const int fd = ::open(QFile::encodeName(it.key()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
            ::syncfs(fd);
            ::close(fd);
        }
#endif
        QStringList synced;
        for (const QString &path : it.value()) {
            // A write-back error not yet reported to anyone is reported to a new descriptor too.
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            const bool ok = fd >= 0 && ::fdatasync(fd) == 0;
            const int err = errno;
            if (fd >= 0)
                ::close(fd);
            if (ok)
                synced.append(path);
            else
                failed.insert(path, qt_error_string(err));
        }
        if (synced.isEmpty() || SyncFolder(it.key()))
            continue;
        const QString why = qt_error_string(errno);
        for (const QString &path : std::as_const(synced))
            failed.insert(path, why);
    }
#else
    QHash<QString, QStringList> folders;
    for (const QString &path : paths)
        folders[QFileInfo(path).absolutePath()].append(path);
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
        QStringList synced;
        for (const QString &path : it.value()) {
            // FlushFileBuffers needs a handle that may write; a file that is not there is not made.
            QFile f(path);
            const bool ok = f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) && SyncFileData(f.handle());
            const int err = errno;
            if (ok)
                synced.append(path);
            else
                failed.insert(path, f.error() != QFileDevice::NoError ? f.errorString() : qt_error_string(err));
        }
        if (synced.isEmpty() || SyncFolder(it.key()))
            continue;
        const QString why = qt_error_string(errno);
        for (const QString &path : std::as_const(synced))
            failed.insert(path, why);
    }
#endif
    return failed;
}

bool WriteFileAtomically(const QString &path, const QByteArray &data, QString *error, bool ownerOnly)
{
    const bool isNew = !QFileInfo::exists(path);
    QSaveFile f(path);
    // QSaveFile buffers: a full disk often shows only when the buffer is flushed, and
    // commit() of Qt 6.4 reports success after a failed flush. Each step is checked, so the
    // old file is replaced only by a whole new one.
    errno = 0;
    bool written = f.open(QIODevice::WriteOnly);
    // Narrowed before a byte is written, so the secret is never readable by others.
    if (written && ownerOnly && isNew)
        written = f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    written = written && f.write(data) == data.size() && f.flush() && f.error() == QFileDevice::NoError;
    // Some file systems (NFS, a full thin volume) report a failed write only here, and commit()
    // ignores what its own sync says.
    written = written && SyncFileData(f.handle());
    const int writeErrno = errno;
    if (written && f.commit())
        return true;
    if (error)
        *error = WriteErrorText(f, writeErrno);
    f.cancelWriting();
    return false;
}

bool FolderTakesWrites(const QString &path)
{
#ifdef Q_OS_UNIX
    // access() also tells a read-only mount, which the permission bits do not.
    return ::access(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), W_OK) == 0;
#else
    return QFileInfo(QFileInfo(path).absolutePath()).isWritable();
#endif
}

bool HoldsAlready(const QString &path, const QByteArray &data)
{
    if (!FolderTakesWrites(path))
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() != data.size())
        return false;
    // One byte more than expected tells a file that grew since its size was taken.
    return f.read(data.size() + 1) == data;
}

QString WriteErrorText(const QFileDevice &f, int savedErrno)
{
    if (f.error() != QFileDevice::NoError && f.errorString() != QLatin1String("Unknown error"))
        return f.errorString();
    return qt_error_string(savedErrno ? savedErrno : EIO);
}

bool FileExists(const QString &path)
{
    const QFileInfo fi(path);
    return fi.exists() && fi.isFile();
}

bool Readable(const QString &path, QString &why)
{
    if (QFileInfo(path).isDir()) {
        why = QStringLiteral("a folder, not a file");
        return false;
    }
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        return true;
    why = f.errorString();
    return false;
}

QStringList RemovePartialDownloads(const QString &dir)
{
    QStringList removed;
    const QDir in(dir);
    for (const QString &name : in.entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden | QDir::System))
        if (QFile::remove(in.filePath(name)))
            removed << name;
    return removed;
}

TFileStamp FileStamp(const QString &path)
{
    TFileStamp stamp;
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return stamp;
    stamp.Size = qint64(st.st_size);
    stamp.ModifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.Inode = quint64(st.st_ino);
#else
    const QFileInfo info(path);
    if (!info.exists())
        return stamp;
    stamp.Size = info.size();
    stamp.ModifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
#endif
    return stamp;
}

bool ChangedSince(const QString &path, const TFileStamp &was)
{
    const TFileStamp now = FileStamp(path);
    return now.Size >= 0 && now != was;
}

bool OneLineName(const QString &name)
{
    return !name.contains(QLatin1Char('\r')) && !name.contains(QLatin1Char('\n')) && !name.contains(QChar(0));
}

QString BareName(const QString &path)
{
    const qsizetype cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

} // namespace zelmor
