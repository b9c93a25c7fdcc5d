#pragma once
// A fresh shared documents folder for each test, so nothing of the user's is touched.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

struct TSharedDocs {
    QTemporaryDir dir;
    TSharedDocs() { qputenv("ZELMOR_SHARED_DOCS", dir.path().toUtf8()); }
    QString Base() const { return dir.path() + QStringLiteral("/ZELMOR/"); }
    void MakeBase() const { QDir().mkpath(Base()); }
};

inline QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(data);
}

#include <QProcess>
#include <csignal>
#include <sys/resource.h>

// While it lives, no file of this process can grow beyond `bytes`: every write past that
// fails in the kernel as it does on a full disk (EFBIG instead of ENOSPC, the same path
// through the program). Works without privileges, so it runs wherever the suite runs.
struct TDiskFull {
    rlimit old {};
    explicit TDiskFull(rlim_t bytes = 0)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit l = old;
        l.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~TDiskFull() { setrlimit(RLIMIT_FSIZE, &old); }
    TDiskFull(const TDiskFull &) = delete;
    TDiskFull &operator=(const TDiskFull &) = delete;
};

// A small tmpfs filled to the last byte. Mounting needs root: Mounted() is false elsewhere
// and the caller skips.
struct TFullTmpfs {
    QTemporaryDir dir;
    bool mounted = false;
    TFullTmpfs()
    {
        mounted = QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", dir.path()}) == 0;
    }
    bool Mounted() const { return mounted; }
    QString Path() const { return dir.path(); }
    // Takes every free block; what is already there stays readable.
    void Fill() const
    {
        QFile f(dir.filePath("filler"));
        if (!f.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(4096, 'f');
        while (f.write(block) == block.size() && f.flush()) {
        }
    }
    ~TFullTmpfs()
    {
        if (mounted)
            QProcess::execute("umount", {dir.path()});
    }
};

// The names in a folder, hidden ones included: a failed write must leave no temporary file.
inline QStringList FolderEntries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}
