/*
 * Replaces the C library calls that create, change or remove files, so that while a TWriteGuard is
 * armed each call resolves its target path and aborts the process unless the path lies below Data,
 * Exchange, Drives or the engine's report folder. Scratch() must run before any guard is armed,
 * because it fills the allowed roots; while they are empty, every checked write ends the run.
 * ResetScratch() rebuilds the folder tree with links that lead outside, and Check() and Touching()
 * both disarm before printing, so the report itself is never checked.
 */
#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zfuzz {

namespace {

// Counts the live guards so that nested guards work, and zero means unarmed. Touching and Check
// set it to zero before they abort.
std::atomic<int> g_armed{0};
// Canonical roots the armed process may write below, as plain bytes for the interposers.
std::string g_allowed[3];
char g_scratchRoot[PATH_MAX];

// Compares whole path components only: with root "/a/b", "/a/b" and "/a/b/c" are below it, but
// "/a/bc" is not.
bool Below(const std::string &path, const std::string &root)
{
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

// The path a call would touch: with its last link followed when follow is set (open does,
// rename does not), else with only the folder part resolved.
std::string Resolved(int dirfd, const char *path, bool follow)
{
    std::string p = path ? path : "";
    if (p.empty() || p[0] != '/') {
        char base[PATH_MAX];
        // A relative path is anchored at the working folder or at the folder dirfd names, found
        // through /proc/self/fd.
        if (dirfd == AT_FDCWD || dirfd < 0) {
            if (!getcwd(base, sizeof base))
                return std::string();
        } else {
            const std::string link = "/proc/self/fd/" + std::to_string(dirfd);
            const ssize_t n = readlink(link.c_str(), base, sizeof base - 1);
            if (n < 0)
                return std::string();
            // readlink does not terminate its output, which is why one byte was kept free.
            base[n] = '\0';
        }
        p = std::string(base) + "/" + p;
    }
    char buf[PATH_MAX];
    // realpath only succeeds when the whole path exists, so a file about to be created falls
    // through to the loop.
    if (follow && realpath(p.c_str(), buf))
        return buf;
    // Resolve the longest existing folder part; the rest is appended as written.
    std::string head = p, tail;
    // Walks up one component at a time: for "/s/docs/new/f" with "new" missing, head becomes
    // "/s/docs/new" (fails), then "/s/docs", which resolves, giving canonical "/s/docs" plus
    // "/new/f".
    while (!head.empty()) {
        const size_t slash = head.find_last_of('/');
        const std::string name = head.substr(slash + 1);
        head = head.substr(0, slash);
        tail = tail.empty() ? name : name + "/" + tail;
        // For a path like "/f" the head is empty after the split, so it becomes the root.
        if (head.empty())
            head = "/";
        if (realpath(head.c_str(), buf)) {
            std::string r = buf;
            if (r != "/")
                r += "/";
            // ".." left in the tail could climb out: count it as outside.
            if (tail == ".." || tail.find("../") == 0 || tail.find("/../") != std::string::npos ||
                (tail.size() >= 3 && tail.compare(tail.size() - 3, 3, "/..") == 0))
                return std::string();
            return r + tail;
        }
        // Once even "/" has failed, the loop stops rather than repeat it.
        if (head == "/")
            break;
    }
    // An empty result counts as outside in Touching, since only a non-empty path can match a root.
    return std::string();
}

void Touching(const char *call, int dirfd, const char *path, bool follow)
{
    if (g_armed.load() == 0)
        return;
    const std::string r = Resolved(dirfd, path, follow);
    // The engine's own reports (crash and time-out inputs) may be written while armed.
    static const char *engine = std::getenv("ZFUZZ_ENGINE_DIR");
    if (engine && *engine && !r.empty() && Below(r, engine))
        return;
    for (const std::string &root : g_allowed)
        if (!root.empty() && !r.empty() && Below(r, root))
            return;
    // Disarming first means no write made while reporting or aborting is checked again.
    g_armed = 0;
    std::fprintf(stderr, "==zfuzz== INVARIANT: %s(\"%s\") writes outside the client's folders (%s)\n", call,
                 path ? path : "(null)", r.c_str());
    std::abort();
}

// O_RDONLY is zero, so a plain read-only open is never checked.
bool Writes(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0; }
// The '+' makes "r+" count as a write as well as "w" and "a".
bool Writes(const char *mode) { return mode && std::strpbrk(mode, "wa+") != nullptr; }

// RTLD_NEXT finds the next definition after this one, normally the C library's, and memcpy turns
// the object pointer into a function pointer without a cast. Aborts if the symbol is absent.
template <typename F> F Real(const char *name)
{
    static_assert(sizeof(F) == sizeof(void *));
    void *p = dlsym(RTLD_NEXT, name);
    if (!p) {
        std::fprintf(stderr, "==zfuzz== no %s\n", name);
        std::abort();
    }
    F f;
    std::memcpy(&f, &p, sizeof f);
    return f;
}

} // namespace

TWriteGuard::TWriteGuard() { ++g_armed; }
// The check keeps the count at zero when Touching or Check has already reset it and a guard is
// still being destroyed.
TWriteGuard::~TWriteGuard() { if (g_armed > 0) --g_armed; }

void Check(bool ok, const char *what, const QString &detail)
{
    if (ok)
        return;
    // Disarmed before printing for the same reason as in Touching.
    g_armed = 0;
    std::fprintf(stderr, "==zfuzz== INVARIANT: %s %s\n", what, qPrintable(detail));
    std::abort();
}

QString CanonicalPath(const QString &path)
{
    // cleanPath folds ".." textually, before any link is followed. The loop then climbs until it
    // reaches a part that exists.
    QString head = QDir::cleanPath(QDir(path).absolutePath());
    QStringList tail;
    while (!QFileInfo::exists(head) && head != QLatin1String("/") && !head.isEmpty()) {
        tail.prepend(QFileInfo(head).fileName());
        head = QFileInfo(head).absolutePath();
    }
    // canonicalFilePath returns an empty string for a path that does not exist, so the uncanonical
    // head is kept then.
    QString canonical = QFileInfo(head).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = head;
    for (const QString &part : tail)
        canonical += (canonical.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + part;
    return canonical;
}

bool IsBelow(const QString &canonicalPath, const QString &root)
{
    // Assumes root has no trailing separator, as TScratch's paths don't. With one, only an exact
    // match would hold.
    return canonicalPath == root || canonicalPath.startsWith(root + QLatin1Char('/'));
}

bool InsideClientFolders(const QString &path)
{
    const QString c = CanonicalPath(path);
    // Calling Scratch() here also builds the scratch folder if it does not exist yet.
    const TScratch &s = Scratch();
    return IsBelow(c, s.Data) || IsBelow(c, s.Exchange) || IsBelow(c, s.Drives);
}

QStringList FilesBelow(const QString &dir)
{
    QStringList files;
    // Hidden and System include dotfiles and entries such as broken links in the walk.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

void WriteFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        Check(false, "cannot write the harness's input file", path);
}

const TScratch &Scratch()
{
    // A function-local static, so the lambda runs once even when called from several threads. argc
    // and argv are static because QCoreApplication needs them to stay valid while it lives, and it
    // is never deleted.
    static TScratch s = [] {
        static int argc = 1;
        static char name[] = "zelmor-fuzz";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
        char tmpl[] = "/tmp/zelmor-fuzz-XXXXXX";
        if (!mkdtemp(tmpl))
            std::abort();
        TScratch t;
        // Canonical because the interposers compare against realpath output; a linked /tmp would
        // otherwise never match.
        t.Root = QFileInfo(QString::fromLocal8Bit(tmpl)).canonicalFilePath();
        t.Docs = t.Root + QStringLiteral("/docs");
        t.Data = t.Docs + QStringLiteral("/ZELMOR");
        t.Exchange = t.Docs + QStringLiteral("/DATAXCH");
        t.Drives = t.Root + QStringLiteral("/drives");
        t.Outside = t.Root + QStringLiteral("/outside");
        qputenv("ZELMOR_SHARED_DOCS", t.Docs.toUtf8());
        qputenv("ZELMOR_DRIVE_ROOT", t.Drives.toUtf8());
        // Kept as std::string so the interposers can compare without going through Qt.
        g_allowed[0] = t.Data.toStdString();
        g_allowed[1] = t.Exchange.toStdString();
        g_allowed[2] = t.Drives.toStdString();
        // The handler runs after this object is destroyed (it was registered before the object
        // was whole): it keeps its own copy of the path, in storage that outlives everything.
        std::snprintf(g_scratchRoot, sizeof g_scratchRoot, "%s", tmpl);
        std::atexit([] { QDir(QString::fromLocal8Bit(g_scratchRoot)).removeRecursively(); });
        return t;
    }();
    return s;
}

void ResetScratch()
{
    // Must run unarmed: removing and recreating Outside would itself break the guard.
    const TScratch &s = Scratch();
    QDir root(s.Root);
    for (const QString &e : root.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString p = s.Root + QLatin1Char('/') + e;
        // A link to a folder is removed as a link, so the folder it points to keeps its contents.
        if (QFileInfo(p).isDir() && !QFileInfo(p).isSymLink())
            QDir(p).removeRecursively();
        else
            QFile::remove(p);
    }
    // mkpath creates each missing parent too.
    for (const char *d : {"docs/ZELMOR/log", "docs/ZELMOR/msg/in", "docs/ZELMOR/msg/out", "docs/ZELMOR/zelpost",
                          "docs/DATAXCH/in", "docs/DATAXCH/out", "drives/c", "outside"})
        root.mkpath(QString::fromLatin1(d));
    // A file outside the allowed roots whose change would show an escape.
    WriteFile(s.Outside + QStringLiteral("/victim"), "outside");
    const QString in = s.Data + QStringLiteral("/msg/in");
    // Creates symbolic links inside the allowed folders that point outside, so a write through
    // them must be caught after resolution.
    QFile::link(s.Outside, in + QStringLiteral("/esc"));
    QFile::link(s.Outside + QStringLiteral("/victim"), in + QStringLiteral("/escf"));
    QFile::link(s.Outside, s.Drives + QStringLiteral("/c/esc"));
}

} // namespace zfuzz

// The calls that create, change or remove files, checked while a guard is armed.
extern "C" {

int open(const char *path, int flags, ...)
{
    mode_t mode = 0;
    // The mode argument is only present when O_CREAT or O_TMPFILE is given. O_TMPFILE is compared
    // whole because it includes the O_DIRECTORY bit.
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, mode_t);
        va_end(ap);
    }
    // Followed, because open writes to whatever the final link points at.
    if (zfuzz::Writes(flags))
        zfuzz::Touching("open", AT_FDCWD, path, true);
    // Resolved once per function and kept. The mode is always passed on, and the real call ignores
    // it when it does not apply.
    static auto real = zfuzz::Real<int (*)(const char *, int, ...)>("open");
    return real(path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, mode_t);
        va_end(ap);
    }
    if (zfuzz::Writes(flags))
        zfuzz::Touching("open64", AT_FDCWD, path, true);
    static auto real = zfuzz::Real<int (*)(const char *, int, ...)>("open64");
    return real(path, flags, mode);
}

// A relative path is resolved against dirfd, not the working folder.
int openat(int dirfd, const char *path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, mode_t);
        va_end(ap);
    }
    if (zfuzz::Writes(flags))
        zfuzz::Touching("openat", dirfd, path, true);
    static auto real = zfuzz::Real<int (*)(int, const char *, int, ...)>("openat");
    return real(dirfd, path, flags, mode);
}

int creat(const char *path, mode_t mode)
{
    // Always checked, since creat always creates or truncates.
    zfuzz::Touching("creat", AT_FDCWD, path, true);
    static auto real = zfuzz::Real<int (*)(const char *, mode_t)>("creat");
    return real(path, mode);
}

FILE *fopen(const char *path, const char *mode)
{
    if (zfuzz::Writes(mode))
        zfuzz::Touching("fopen", AT_FDCWD, path, true);
    static auto real = zfuzz::Real<FILE *(*)(const char *, const char *)>("fopen");
    return real(path, mode);
}

FILE *fopen64(const char *path, const char *mode)
{
    if (zfuzz::Writes(mode))
        zfuzz::Touching("fopen64", AT_FDCWD, path, true);
    static auto real = zfuzz::Real<FILE *(*)(const char *, const char *)>("fopen64");
    return real(path, mode);
}

// Neither end is followed: rename moves the link itself, not what it points at, and both names
// must be inside.
int rename(const char *from, const char *to)
{
    zfuzz::Touching("rename", AT_FDCWD, from, false);
    zfuzz::Touching("rename", AT_FDCWD, to, false);
    static auto real = zfuzz::Real<int (*)(const char *, const char *)>("rename");
    return real(from, to);
}

int renameat(int fromfd, const char *from, int tofd, const char *to)
{
    zfuzz::Touching("renameat", fromfd, from, false);
    zfuzz::Touching("renameat", tofd, to, false);
    static auto real = zfuzz::Real<int (*)(int, const char *, int, const char *)>("renameat");
    return real(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char *from, int tofd, const char *to, unsigned flags)
{
    zfuzz::Touching("renameat2", fromfd, from, false);
    zfuzz::Touching("renameat2", tofd, to, false);
    static auto real = zfuzz::Real<int (*)(int, const char *, int, const char *, unsigned)>("renameat2");
    return real(fromfd, from, tofd, to, flags);
}

int mkdir(const char *path, mode_t mode)
{
    zfuzz::Touching("mkdir", AT_FDCWD, path, false);
    static auto real = zfuzz::Real<int (*)(const char *, mode_t)>("mkdir");
    return real(path, mode);
}

int rmdir(const char *path)
{
    zfuzz::Touching("rmdir", AT_FDCWD, path, false);
    static auto real = zfuzz::Real<int (*)(const char *)>("rmdir");
    return real(path);
}

int unlink(const char *path)
{
    zfuzz::Touching("unlink", AT_FDCWD, path, false);
    static auto real = zfuzz::Real<int (*)(const char *)>("unlink");
    return real(path);
}

int link(const char *from, const char *to)
{
    // Only the new name is checked, since that is where an entry is created.
    zfuzz::Touching("link", AT_FDCWD, to, false);
    static auto real = zfuzz::Real<int (*)(const char *, const char *)>("link");
    return real(from, to);
}

int linkat(int fromfd, const char *from, int tofd, const char *to, int flags)
{
    zfuzz::Touching("linkat", tofd, to, false);
    static auto real = zfuzz::Real<int (*)(int, const char *, int, const char *, int)>("linkat");
    return real(fromfd, from, tofd, to, flags);
}

int symlink(const char *target, const char *path)
{
    // Only where the link is placed is checked; its target text may lie anywhere.
    zfuzz::Touching("symlink", AT_FDCWD, path, false);
    static auto real = zfuzz::Real<int (*)(const char *, const char *)>("symlink");
    return real(target, path);
}

int chmod(const char *path, mode_t mode)
{
    // Followed, because chmod changes the file a link points at.
    zfuzz::Touching("chmod", AT_FDCWD, path, true);
    static auto real = zfuzz::Real<int (*)(const char *, mode_t)>("chmod");
    return real(path, mode);
}

int truncate(const char *path, off_t length)
{
    zfuzz::Touching("truncate", AT_FDCWD, path, true);
    static auto real = zfuzz::Real<int (*)(const char *, off_t)>("truncate");
    return real(path, length);
}

} // extern "C"

// Durability is not under test, and a sync per input would slow the fuzzing down a
// hundredfold: the calls succeed without going to the disk.
extern "C" int fsync(int) { return 0; }
extern "C" int fdatasync(int) { return 0; }
