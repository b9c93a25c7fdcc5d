// Processes the incoming folder once, as the main window does after a session:
//   process_incoming [--fail CALL:TEXT:ERRNO[:N]] [LIMIT] [--zzm]
// LIMIT: no file may grow beyond that many bytes; every write past it fails, as on a full disk.
// --fail: from the Nth on (default 1), every CALL (read, rename, fsync) on a file whose path
// holds TEXT fails with ERRNO (EIO, ENOSPC, EACCES), as a failing disk does. read covers read()
// and fread() (the zip reader reads through stdio), rename the new name, fsync also fdatasync.
// --zzm: the unpacking after a modem session instead. Exit 0 when all work was done, 1 when
// some stays for the next run, 2 when an error was raised.
#include "files/uProcessFiles.h"
#include "files/uUnpackBatches.h"
#include "config/uPaths.h"

#include <QCoreApplication>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Plain data: the interposed calls run before main, and after static destructors.
struct TFault {
    bool on = false;
    char call[16] = {};
    char text[256] = {};
    int error = 0;
    long nth = 1;
    long seen = 0;
} g_fault;

bool Active(const char *call) { return g_fault.on && std::strcmp(g_fault.call, call) == 0; }
bool PathHit(const char *path) { return path && std::strstr(path, g_fault.text); }

bool FdHit(int fd)
{
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = 0;
    return PathHit(target);
}

// Counts a call that matches; true when it is to fail.
bool Fails() { return ++g_fault.seen >= g_fault.nth; }

template <typename F> F Next(const char *name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

bool ParseFault(const char *arg)
{
    char errorName[32] = {};
    if (std::sscanf(arg, "%15[^:]:%255[^:]:%31[^:]:%ld", g_fault.call, g_fault.text, errorName, &g_fault.nth) < 3)
        return false;
    const struct {
        const char *name;
        int value;
    } errors[] = {{"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EACCES", EACCES}};
    for (const auto &e : errors)
        if (std::strcmp(errorName, e.name) == 0)
            g_fault.error = e.value;
    return g_fault.error != 0;
}

} // namespace

extern "C" {

ssize_t read(int fd, void *buffer, size_t size)
{
    static const auto next = Next<ssize_t (*)(int, void *, size_t)>("read");
    if (Active("read") && FdHit(fd) && Fails()) {
        errno = g_fault.error;
        return -1;
    }
    return next(fd, buffer, size);
}

size_t fread(void *buffer, size_t size, size_t count, FILE *f)
{
    static const auto next = Next<size_t (*)(void *, size_t, size_t, FILE *)>("fread");
    if (Active("read") && FdHit(fileno(f)) && Fails()) {
        errno = g_fault.error;
        f->_flags |= _IO_ERR_SEEN; // what ferror() reports
        return 0;
    }
    return next(buffer, size, count, f);
}

int rename(const char *from, const char *to)
{
    static const auto next = Next<int (*)(const char *, const char *)>("rename");
    if (Active("rename") && PathHit(to) && Fails()) {
        errno = g_fault.error;
        return -1;
    }
    return next(from, to);
}

int fsync(int fd)
{
    static const auto next = Next<int (*)(int)>("fsync");
    if (Active("fsync") && FdHit(fd) && Fails()) {
        errno = g_fault.error;
        return -1;
    }
    return next(fd);
}

int fdatasync(int fd)
{
    static const auto next = Next<int (*)(int)>("fdatasync");
    if (Active("fsync") && FdHit(fd) && Fails()) {
        errno = g_fault.error;
        return -1;
    }
    return next(fd);
}

} // extern "C"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool zzm = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--zzm") == 0) {
            zzm = true;
        } else if (std::strcmp(argv[i], "--fail") == 0 && i + 1 < argc) {
            if (!ParseFault(argv[++i])) {
                std::fprintf(stderr, "bad --fail %s\n", argv[i]);
                return 2;
            }
        } else {
            std::signal(SIGXFSZ, SIG_IGN); // the write fails instead
            const rlim_t limit = std::strtoull(argv[i], nullptr, 10);
            const rlimit r{limit, limit};
            setrlimit(RLIMIT_FSIZE, &r);
        }
    }
    g_fault.on = g_fault.error != 0;
    try {
        if (zzm)
            return zelmor::UnpackAndRunBatches(zelmor::ClientFolder(zelmor::TClientFolder::MsgIn), {}) ? 0 : 1;
        zelmor::TProcessFiles p;
        const bool whole = p.Execute();
        p.CloseLog();
        return whole ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
