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

#include <QDirIterator>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

// A file that can be written and replaced but not read, as when every read of it fails (a bad
// block, a lost permission). Root reads any file whatever its mode, so for root the tree is
// handed to "nobody" and the reader runs as nobody: this process between Enter and Leave, or a
// child started with AsReader as its process modifier.
struct TUnreadableFile {
    static constexpr uid_t kNobody = 65534;
    QString file, tree;
    QStringList opened; // folders above the tree made passable for nobody
    bool root = ::geteuid() == 0;
    bool entered = false;
    TUnreadableFile(const QString &path, const QString &treeRoot) : file(path), tree(treeRoot)
    {
        ::chmod(QFile::encodeName(file).constData(), 0200);
        if (!root)
            return;
        Own(kNobody);
        for (QString d = QFileInfo(tree).absolutePath(); d != QLatin1String("/"); d = QFileInfo(d).absolutePath()) {
            struct stat st {};
            if (::stat(QFile::encodeName(d).constData(), &st) == 0 && !(st.st_mode & S_IXOTH)) {
                ::chmod(QFile::encodeName(d).constData(), st.st_mode | S_IXOTH);
                opened << d;
            }
        }
    }
    ~TUnreadableFile()
    {
        Leave();
        ::chmod(QFile::encodeName(file).constData(), 0644);
        if (!root)
            return;
        Own(0);
        for (const QString &d : opened) {
            struct stat st {};
            if (::stat(QFile::encodeName(d).constData(), &st) == 0)
                ::chmod(QFile::encodeName(d).constData(), st.st_mode & ~S_IXOTH);
        }
    }
    void Enter()
    {
        if (root && !entered && ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0)
            entered = true;
    }
    void Leave()
    {
        if (entered && ::seteuid(0) == 0 && ::setegid(0) == 0)
            entered = false;
    }
    static void AsReader()
    {
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(127);
    }
    // The file's bytes, whoever may read them.
    QByteArray Bytes() const
    {
        ::chmod(QFile::encodeName(file).constData(), 0600);
        QFile f(file);
        const QByteArray b = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        ::chmod(QFile::encodeName(file).constData(), 0200);
        return b;
    }
    TUnreadableFile(const TUnreadableFile &) = delete;
    TUnreadableFile &operator=(const TUnreadableFile &) = delete;

private:
    void Own(uid_t id) const
    {
        ::lchown(QFile::encodeName(tree).constData(), id, id);
        QDirIterator it(tree, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            ::lchown(QFile::encodeName(it.next()).constData(), id, id);
    }
};
