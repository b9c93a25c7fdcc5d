// Takes the place of the C library's read, write, fsync and fdatasync for this test program:
// calls from Qt and from the client reach these first, and go on to the real ones unless a
// fault is armed for their file.
#include "IoFaults.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

std::atomic<bool> g_armed{false};
std::atomic<bool> g_recording{false};
std::mutex g_mutex;
iofaults::TCall g_call = iofaults::TCall::Read;
std::string g_part;
long long g_from = 0;
int g_err = EIO;
int g_times = 0;
std::string g_syncLog;

std::string PathOf(int fd)
{
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, size_t(n)) : std::string();
}

// True when this call on fd is to fail (errno is set).
bool Fails(iofaults::TCall call, int fd, size_t count)
{
    if (!g_armed.load(std::memory_order_relaxed))
        return false;
    const int saved = errno;
    std::lock_guard lock(g_mutex);
    // A call is let through if it is not the armed kind, if no failures remain, or if its path
    // lacks the text. A negative g_times never reaches zero, so the fault then fires without end.
    if (g_call != call || g_times == 0 || PathOf(fd).find(g_part) == std::string::npos) {
        errno = saved;
        return false;
    }
    // Only reads and writes have an offset to check. A sync gets -1, and so does an lseek that
    // fails, and either way the range test is skipped.
    const off_t at = call == iofaults::TCall::Sync ? -1 : ::lseek(fd, 0, SEEK_CUR);
    // A transfer that ends at or before g_from passes. With g_from 100 at offset 60, a count of 40
    // passes (100 <= 100), while 41 fails.
    if (at >= 0 && at + (long long)count <= g_from) {
        errno = saved;
        return false;
    }
    if (g_times > 0)
        --g_times;
    errno = g_err;
    return true;
}

void RecordSync(int fd)
{
    // Without recording, the mutex and the readlink in PathOf are skipped.
    if (!g_recording.load(std::memory_order_relaxed))
        return;
    const int saved = errno;
    std::lock_guard lock(g_mutex);
    const std::string line = "SYNC " + PathOf(fd) + "\n";
    // The next write is called directly, because the interposed write would run Fails, which locks
    // g_mutex, already held here.
    static auto realWrite = reinterpret_cast<ssize_t (*)(int, const void *, size_t)>(dlsym(RTLD_NEXT, "write"));
    const int log = ::open(g_syncLog.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (log >= 0) {
        (void)realWrite(log, line.data(), line.size());
        ::close(log);
    }
    errno = saved;
}

// RTLD_NEXT finds the next definition in load order after this object, so these wrappers reach the
// library functions they shadow.
template <typename F> F Real(const char *name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

} // namespace

extern "C" ssize_t read(int fd, void *buf, size_t count)
{
    static auto real = Real<ssize_t (*)(int, void *, size_t)>("read");
    if (Fails(iofaults::TCall::Read, fd, count))
        return -1;
    return real(fd, buf, count);
}

extern "C" ssize_t write(int fd, const void *buf, size_t count)
{
    static auto real = Real<ssize_t (*)(int, const void *, size_t)>("write");
    if (Fails(iofaults::TCall::Write, fd, count))
        return -1;
    return real(fd, buf, count);
}

extern "C" int fsync(int fd)
{
    static auto real = Real<int (*)(int)>("fsync");
    // The sync is logged before the fault check, so a sync that then fails is still recorded.
    RecordSync(fd);
    if (Fails(iofaults::TCall::Sync, fd, 0))
        return -1;
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    static auto real = Real<int (*)(int)>("fdatasync");
    RecordSync(fd);
    if (Fails(iofaults::TCall::Sync, fd, 0))
        return -1;
    return real(fd);
}

namespace iofaults {

void Arm(TCall call, const QByteArray &pathPart, qint64 from, int err, int times)
{
    std::lock_guard lock(g_mutex);
    g_call = call;
    g_part = pathPart.toStdString();
    g_from = from;
    g_err = err;
    g_times = times;
    g_armed = true;
}

void Disarm()
{
    // The flag is cleared first so that new calls skip the lock. g_times is zeroed so that a call
    // already past the fast check still finds no fault left.
    g_armed = false;
    std::lock_guard lock(g_mutex);
    g_times = 0;
}

void RecordSyncsIn(const QString &logFile)
{
    std::lock_guard lock(g_mutex);
    g_syncLog = logFile.toStdString();
    // An empty name turns recording off.
    g_recording = !logFile.isEmpty();
}

} // namespace iofaults
