/* Fails the Nth call of one family of file functions with a chosen errno, for runs of the whole
 * program under LD_PRELOAD. Only calls on files below the ZFAULT_PATH prefixes count, so plugin
 * loading and /proc reads do not shift N between runs; network sockets count as the path "@socket".
 *
 *   ZFAULT_FUNC   family: write read open close rename fsync mkdir unlink link dir, and on
 *                 network sockets (AF_INET, AF_INET6) connect send sclose
 *   ZFAULT_N      the call to fail (1-based); 0 or unset: count only
 *   ZFAULT_TIMES  how many calls from the Nth on fail (default 1: a passing fault; more: a lasting one)
 *   ZFAULT_ERRNO  ENOSPC, EIO, EACCES or a number (default EIO); KILL: the process is killed
 *                 (SIGKILL) at that call instead, as by a power cut or an impatient user
 *   ZFAULT_PATH   ':'-separated absolute folder or file prefixes, or patterns with '*' matched
 *                 against the whole path, or "@socket" for network sockets (unset: every path)
 *   ZFAULT_REPORT file to write the per-family counts and the failed call into
 *
 * The report is a mapped file updated as calls happen, so it is whole even when the program dies.
 * Child processes (batch files) inherit LD_PRELOAD but stay passive: only the first process counts.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <dirent.h>
#include <fnmatch.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

/* The order fixes each family's index in g_counts and the byte offset of its report line (index ×
   LINE_WIDTH), so it must stay in step with family_names; F_COUNT is the array size, not a family. */
enum family {
    F_WRITE, F_READ, F_OPEN, F_CLOSE, F_RENAME, F_FSYNC, F_MKDIR, F_UNLINK, F_LINK, F_DIR,
    F_CONNECT, F_SEND, F_SCLOSE, F_COUNT
};
/* ZFAULT_FUNC is compared against these strings with strcmp, so only an exact lowercase name
   selects a family; each string is also the first column of that family's report line. */
static const char *const family_names[F_COUNT] = {"write", "read",   "open", "close", "rename",
                                                  "fsync", "mkdir",  "unlink", "link", "dir",
                                                  "connect", "send", "sclose"};

/* Example: the open family (index 2) with count 7 fills bytes 48 to 71: "open" left-aligned in 8,
   a space, 7 right-aligned in 14 digits, then the newline at byte 71. */
#define LINE_WIDTH 24 /* "%-8s %14lu\n" padded to a fixed width so counters update in place */
/* The fired line sits after all count lines, at offset F_COUNT × LINE_WIDTH = 312; longer text is
   cut so the last byte stays a newline. */
#define FIRED_WIDTH 1024
/* 13 × 24 + 1024 = 1336 bytes, the size the report file is truncated to and mapped with. */
#define REPORT_SIZE (F_COUNT * LINE_WIDTH + FIRED_WIDTH)

/* Written only by init_once under g_init_lock; read by active() with an acquire load so other
   threads skip the lock once it is set. */
static int g_state; /* 0 not yet, 1 active, 2 passive */
static pthread_mutex_t g_init_lock = PTHREAD_MUTEX_INITIALIZER;
/* The pid that took ownership; active() compares against it so a forked copy of this memory stays
   passive. */
static pid_t g_owner;
/* -1 matches no family, so an unknown or missing ZFAULT_FUNC still counts every family but never
   fails a call. */
static int g_family = -1;
static unsigned long g_n;
static unsigned long g_times = 1;
static int g_errno = EIO;
static int g_kill;
/* Each entry points into one strdup'd copy of ZFAULT_PATH that is never freed; entries after the
   sixteenth are dropped. */
static char *g_prefixes[16];
static size_t g_prefix_len[16];
static int g_prefix_count = -1; /* -1: no filter */
/* Incremented atomically because wrapped calls can arrive from several threads at once. */
static unsigned long g_counts[F_COUNT];
/* The shared mapping of the report file, or NULL when ZFAULT_REPORT is unset or could not be
   opened; both report functions return early on NULL. */
static char *g_report;
/* Per thread, so one thread's work inside this library does not stop another thread's calls from
   counting. */
static __thread int t_inside; /* our own calls into libc are not counted */

/* --- the report ------------------------------------------------------------------------------ */

static void report_counts(int fam)
{
    /* Rewrites only this family's fixed slot in the mapping, so the file's size and the other
       lines never move. */
    if (!g_report)
        return;
    char line[LINE_WIDTH + 1];
    snprintf(line, sizeof line, "%-8s %14lu", family_names[fam], __atomic_load_n(&g_counts[fam], __ATOMIC_RELAXED));
    /* Pads after the digits with spaces up to the full width; the newline then overwrites the last
       byte, giving exactly LINE_WIDTH bytes with no terminating NUL copied. */
    memset(line + strlen(line), ' ', LINE_WIDTH - strlen(line));
    line[LINE_WIDTH - 1] = '\n';
    memcpy(g_report + fam * LINE_WIDTH, line, LINE_WIDTH);
}

static void report_fired(const char *func, const char *path)
{
    if (!g_report)
        return;
    char line[FIRED_WIDTH + 1];
    char how[16];
    /* Shows "KILL" in KILL mode, otherwise g_errno as a decimal number. */
    snprintf(how, sizeof how, g_kill ? "KILL" : "%d", g_errno);
    int len = snprintf(line, sizeof line, "fired    %s %lu %s %s", func, g_n, how, path ? path : "?");
    /* A negative or truncating snprintf is clamped to FIRED_WIDTH - 1, so the memset below never
       writes past the buffer and the final newline is always kept. */
    if (len < 0 || len >= FIRED_WIDTH)
        len = FIRED_WIDTH - 1;
    memset(line + len, ' ', FIRED_WIDTH - len);
    line[FIRED_WIDTH - 1] = '\n';
    memcpy(g_report + F_COUNT * LINE_WIDTH, line, FIRED_WIDTH);
}

static void open_report(const char *file)
{
    /* Raw syscalls rather than open, ftruncate and close, so the report file does not pass through
       this file's own wrappers. */
    int fd = (int)syscall(SYS_openat, AT_FDCWD, file, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    /* The file must be grown to REPORT_SIZE before mapping; touching mapped pages beyond the
       file's end would fault. */
    if (syscall(SYS_ftruncate, fd, (long)REPORT_SIZE) == 0) {
        void *p = mmap(NULL, REPORT_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED) {
            g_report = p;
            /* Starts as all spaces so every slot has its full width before the count lines are
               written over it. */
            memset(g_report, ' ', REPORT_SIZE);
            for (int f = 0; f < F_COUNT; ++f)
                report_counts(f);
            /* "none" stays in the fired slot until should_fail reaches the Nth call. */
            memcpy(g_report + F_COUNT * LINE_WIDTH, "none", 4);
            g_report[REPORT_SIZE - 1] = '\n';
        }
    }
    /* The MAP_SHARED mapping stays valid after the descriptor is closed, so writes still reach the
       file. */
    syscall(SYS_close, fd);
}

/* --- configuration ---------------------------------------------------------------------------- */

static int parse_errno(const char *s)
{
    /* Accepts a few more names than the header lists; a match must be exact and uppercase. */
    static const struct { const char *name; int value; } names[] = {
        {"ENOSPC", ENOSPC}, {"EIO", EIO}, {"EACCES", EACCES}, {"EPERM", EPERM},
        {"EROFS", EROFS},   {"EDQUOT", EDQUOT}, {"ENOENT", ENOENT}, {"EMFILE", EMFILE}};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
        if (strcmp(s, names[i].name) == 0)
            return names[i].value;
    /* A plain number is taken as is; anything else, such as "abc" or "0", yields 0 from atoi and
       falls back to EIO. */
    int v = atoi(s);
    return v > 0 ? v : EIO;
}

static void init_once(void)
{
    /* Set by the first process that initialises; a process with a different pid that inherited the
       variable goes passive and never counts or fails. */
    const char *owner = getenv("ZFAULT_OWNER");
    if (owner && atoi(owner) != getpid()) {
        g_state = 2;
        return;
    }
    char pid[32];
    snprintf(pid, sizeof pid, "%d", getpid());
    /* Overwrites any stale value, so the variable names this process for every descendant that
       inherits the environment. */
    setenv("ZFAULT_OWNER", pid, 1);
    g_owner = getpid();

    const char *func = getenv("ZFAULT_FUNC");
    for (int f = 0; func && f < F_COUNT; ++f)
        if (strcmp(func, family_names[f]) == 0)
            g_family = f;
    const char *n = getenv("ZFAULT_N");
    /* strtoul on a non-number gives 0, which keeps the library counting only. */
    g_n = n ? strtoul(n, NULL, 10) : 0;
    const char *times = getenv("ZFAULT_TIMES");
    /* 0 or a non-number leaves the default of 1. */
    if (times && strtoul(times, NULL, 10) > 0)
        g_times = strtoul(times, NULL, 10);
    const char *e = getenv("ZFAULT_ERRNO");
    /* KILL leaves g_errno at EIO, which only matters if the kill does not take effect. */
    if (e && strcmp(e, "KILL") == 0)
        g_kill = 1;
    else if (e)
        g_errno = parse_errno(e);
    const char *paths = getenv("ZFAULT_PATH");
    /* An empty ZFAULT_PATH counts as unset; a value of only separators leaves g_prefix_count at 0,
       so no path ever matches and nothing is counted. */
    if (paths && *paths) {
        g_prefix_count = 0;
        char *copy = strdup(paths), *save = NULL;
        for (char *p = strtok_r(copy, ":", &save); p && g_prefix_count < 16; p = strtok_r(NULL, ":", &save)) {
            size_t len = strlen(p);
            /* Trailing slashes are cut so "/data/" and "/data" compare alike; a lone "/" is kept
               at length 1. */
            while (len > 1 && p[len - 1] == '/')
                p[--len] = '\0';
            g_prefixes[g_prefix_count] = p;
            g_prefix_len[g_prefix_count++] = len;
        }
    }
    const char *report = getenv("ZFAULT_REPORT");
    if (report && *report)
        open_report(report);
    /* Set last so that no thread sees the active state before the configuration is filled in. */
    g_state = 1;
}

static int active(void)
{
    /* Calls made by this library itself (getenv, readlink, fnmatch, snprintf) may reach these
       wrappers; they are neither counted nor failed. */
    if (t_inside)
        return 0;
    if (__atomic_load_n(&g_state, __ATOMIC_ACQUIRE) == 0) {
        /* Set while initialising so that anything init_once calls which reaches a wrapper returns
           at once instead of waiting on g_init_lock again. */
        t_inside = 1;
        pthread_mutex_lock(&g_init_lock);
        if (g_state == 0)
            init_once();
        pthread_mutex_unlock(&g_init_lock);
        t_inside = 0;
    }
    /* a forked child before its exec keeps our memory but must not count */
    return g_state == 1 && getpid() == g_owner;
}

/* --- paths ------------------------------------------------------------------------------------- */

static int under_prefix(const char *path)
{
    /* No ZFAULT_PATH: every call counts, even one whose path could not be worked out (NULL). */
    if (g_prefix_count < 0)
        return 1;
    if (!path)
        return 0;
    for (int i = 0; i < g_prefix_count; ++i) {
        size_t len = g_prefix_len[i];
        /* An entry with '*' or '?' is a pattern matched against the whole path; any other entry is
           a prefix. */
        if (strchr(g_prefixes[i], '*') || strchr(g_prefixes[i], '?')) {
            if (fnmatch(g_prefixes[i], path, 0) == 0)
                return 1;
            continue;
        }
        /* The prefix must end at a path boundary: "/data" matches "/data" and "/data/x" but not
           "/database"; "@socket" matches only the exact string "@socket". */
        if (strncmp(path, g_prefixes[i], len) == 0 && (path[len] == '/' || path[len] == '\0'))
            return 1;
    }
    return 0;
}

/* The folder's path of dirfd (or the working folder) joined with name, into out. */
static const char *absolute(int dirfd, const char *name, char *out, size_t size)
{
    /* Returns NULL for a NULL name, a failed getcwd or readlink, or a result too long for out; an
       absolute name is returned as given, not copied. */
    if (!name)
        return NULL;
    if (name[0] == '/')
        return name;
    char base[PATH_MAX];
    if (dirfd == AT_FDCWD) {
        if (!getcwd(base, sizeof base))
            return NULL;
    } else {
        char link[64];
        /* The kernel's link for an open directory descriptor reads as the directory's path, which
           serves as the base. */
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        ssize_t len = readlink(link, base, sizeof base - 1);
        if (len < 0)
            return NULL;
        base[len] = '\0';
    }
    /* Example: dirfd 5 linked to "/srv/data" and name "x.tmp" give "/srv/data/x.tmp"; "." and ".."
       are left in place, so prefixes match only against the path as written. */
    int len = snprintf(out, size, "%s/%s", base, name);
    return len < 0 || (size_t)len >= size ? NULL : out;
}

/* fd -> path, cached; entries are dropped when the fd is closed or handed out anew. */
#define FD_CACHE 4096
/* Indexed by descriptor number; descriptors of 4096 or more are never cached and take a readlink
   on every call. */
static char *g_fd_paths[FD_CACHE];
static pthread_mutex_t g_fd_lock = PTHREAD_MUTEX_INITIALIZER;

static void forget_fd(int fd)
{
    if (fd < 0 || fd >= FD_CACHE)
        return;
    pthread_mutex_lock(&g_fd_lock);
    free(g_fd_paths[fd]);
    g_fd_paths[fd] = NULL;
    pthread_mutex_unlock(&g_fd_lock);
}

/* Copies the fd's path into out; returns 0 when it has none (socket, pipe). */
static int fd_path(int fd, char *out, size_t size)
{
    if (fd < 0)
        return 0;
    /* A cached entry is used while its descriptor number has not been closed or reissued through
       one of the wrappers that call forget_fd. */
    if (fd < FD_CACHE) {
        pthread_mutex_lock(&g_fd_lock);
        if (g_fd_paths[fd]) {
            snprintf(out, size, "%s", g_fd_paths[fd]);
            pthread_mutex_unlock(&g_fd_lock);
            return out[0] == '/';
        }
        pthread_mutex_unlock(&g_fd_lock);
    }
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    /* For sockets and pipes the link text does not start with '/' (for example "socket:[...]"),
       which is how callers tell them apart from files. */
    ssize_t len = readlink(link, out, size - 1);
    if (len < 0)
        return 0;
    out[len] = '\0';
    /* The text is cached even when it is not a file path, so a socket's "socket:" text is also
       served from the cache next time. */
    if (fd < FD_CACHE) {
        pthread_mutex_lock(&g_fd_lock);
        free(g_fd_paths[fd]);
        g_fd_paths[fd] = strdup(out);
        pthread_mutex_unlock(&g_fd_lock);
    }
    return out[0] == '/';
}

/* A network socket (not a local one: D-Bus, event loop wake-ups) counts as "@socket". */
static int is_net_socket(int fd)
{
    char path[PATH_MAX];
    /* fd_path returns 0 for anything that is not a file; only descriptors whose link starts with
       "socket:" go on to the domain check. */
    if (fd < 0 || fd_path(fd, path, sizeof path) || strncmp(path, "socket:", 7) != 0)
        return 0;
    int domain = 0;
    socklen_t len = sizeof domain;
    /* SO_DOMAIN separates Internet sockets from local (AF_UNIX) ones, which share the "socket:"
       link text. */
    if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &len) != 0)
        return 0;
    return domain == AF_INET || domain == AF_INET6;
}

/* --- the decision ------------------------------------------------------------------------------- */

/* Counts a call of family fam on path; returns 1 when this is the call to fail. */
static int should_fail(int fam, const char *func, const char *path)
{
    /* Calls outside the filter are not counted at all, so they cannot shift which call is the Nth. */
    if (!under_prefix(path))
        return 0;
    /* Every family is counted, not only the chosen one, so a run with ZFAULT_N unset gives the
       numbers to choose N from. */
    unsigned long n = __atomic_add_fetch(&g_counts[fam], 1, __ATOMIC_RELAXED);
    report_counts(fam);
    /* Example: ZFAULT_N=3 and ZFAULT_TIMES=2 fail calls 3 and 4 of the chosen family: n - g_n is 0
       and 1, both below 2; call 5 gives 2 and passes. */
    if (fam == g_family && g_n != 0 && n >= g_n && n - g_n < g_times) {
        /* Only the first failing call is written to the report, so a lasting fault keeps the path
           of the Nth call. */
        if (n == g_n)
            report_fired(func, path);
        /* Sent to this process directly; SIGKILL cannot be caught, so the return below is not
           reached in KILL mode. */
        if (g_kill)
            syscall(SYS_kill, getpid(), SIGKILL);
        return 1;
    }
    return 0;
}

static int fail_fd(int fam, const char *func, int fd)
{
    if (!active())
        return 0;
    t_inside = 1;
    char path[PATH_MAX];
    /* A descriptor with no file path (socket, pipe, unknown) short-circuits before should_fail and
       is not counted. */
    int hit = fd_path(fd, path, sizeof path) && should_fail(fam, func, path);
    t_inside = 0;
    return hit;
}

static int fail_path(int fam, const char *func, int dirfd, const char *name)
{
    if (!active())
        return 0;
    t_inside = 1;
    char buf[PATH_MAX];
    /* A NULL from absolute still reaches should_fail: it counts only when there is no filter, and
       is then reported with "?" as its path. */
    const char *path = absolute(dirfd, name, buf, sizeof buf);
    int hit = should_fail(fam, func, path);
    t_inside = 0;
    return hit;
}

/* Either of two paths under the filter makes the call count once. */
static int fail_two_paths(int fam, const char *func, int dfd1, const char *a, int dfd2, const char *b)
{
    if (!active())
        return 0;
    t_inside = 1;
    char buf1[PATH_MAX], buf2[PATH_MAX];
    const char *p1 = absolute(dfd1, a, buf1, sizeof buf1);
    const char *p2 = absolute(dfd2, b, buf2, sizeof buf2);
    /* If the first path is outside the filter the second is tried; should_fail checks that one
       again, so a call with both paths outside is not counted. */
    const char *path = under_prefix(p1) ? p1 : p2;
    int hit = should_fail(fam, func, path);
    t_inside = 0;
    return hit;
}

/* A call on a network socket: counts when "@socket" is in the filter (or there is none). */
static int fail_socket(int fam, const char *func, int fd)
{
    if (!active())
        return 0;
    t_inside = 1;
    /* Uses the fixed path "@socket", so the filter decides on sockets only through that entry. */
    int hit = is_net_socket(fd) && should_fail(fam, func, "@socket");
    t_inside = 0;
    return hit;
}

/* A write on a descriptor: a network socket's counts as a send, a file's as a write. */
static int fail_write(const char *func, int fd)
{
    if (!active())
        return 0;
    t_inside = 1;
    /* Checked with t_inside set so the readlink and getsockopt made here are not counted
       themselves. */
    int net = is_net_socket(fd);
    t_inside = 0;
    /* A write on a local socket or pipe lands in fail_fd, finds no file path and is not counted. */
    return net ? fail_socket(F_SEND, func, fd) : fail_fd(F_WRITE, func, fd);
}

/* Each wrapper keeps its own static pointer, filled on first use with dlsym(RTLD_NEXT), which
   finds the next definition of the symbol after this library. */
#define REAL(ret, name, ...)                                                                       \
    static ret (*real_##name)(__VA_ARGS__);                                                        \
    if (!real_##name)                                                                              \
        real_##name = (ret(*)(__VA_ARGS__))dlsym(RTLD_NEXT, #name);

/* The real function is not called, so nothing is written, opened or removed; callers see -1, NULL,
   0 or EOF with errno set to g_errno. */
#define FAIL(value)                                                                                \
    do {                                                                                           \
        errno = g_errno;                                                                           \
        return value;                                                                              \
    } while (0)

/* --- write ---------------------------------------------------------------------------------------- */

ssize_t write(int fd, const void *buf, size_t count)
{
    REAL(ssize_t, write, int, const void *, size_t);
    /* write and writev on a network socket count as send; pwrite, pwrite64 and fwrite below count
       only as file writes. */
    if (fail_write("write", fd))
        FAIL(-1);
    return real_write(fd, buf, count);
}

ssize_t pwrite(int fd, const void *buf, size_t count, off_t offset)
{
    REAL(ssize_t, pwrite, int, const void *, size_t, off_t);
    if (fail_fd(F_WRITE, "pwrite", fd))
        FAIL(-1);
    return real_pwrite(fd, buf, count, offset);
}

ssize_t pwrite64(int fd, const void *buf, size_t count, off_t offset)
{
    REAL(ssize_t, pwrite64, int, const void *, size_t, off_t);
    if (fail_fd(F_WRITE, "pwrite64", fd))
        FAIL(-1);
    return real_pwrite64(fd, buf, count, offset);
}

ssize_t writev(int fd, const struct iovec *iov, int iovcnt)
{
    REAL(ssize_t, writev, int, const struct iovec *, int);
    if (fail_write("writev", fd))
        FAIL(-1);
    return real_writev(fd, iov, iovcnt);
}

size_t fwrite(const void *ptr, size_t size, size_t n, FILE *stream)
{
    REAL(size_t, fwrite, const void *, size_t, size_t, FILE *);
    /* A failed fwrite returns 0 items, and the error flag set here lets ferror report it as with a
       real short write. */
    if (fail_fd(F_WRITE, "fwrite", fileno(stream))) {
        stream->_flags |= 0x20; /* the stream's error flag, as a failed write sets it */
        FAIL(0);
    }
    return real_fwrite(ptr, size, n, stream);
}

/* --- read ----------------------------------------------------------------------------------------- */

ssize_t read(int fd, void *buf, size_t count)
{
    REAL(ssize_t, read, int, void *, size_t);
    /* Checked before the real read, so a failing call transfers no data and leaves the file offset
       where it was. */
    if (fail_fd(F_READ, "read", fd))
        FAIL(-1);
    return real_read(fd, buf, count);
}

ssize_t pread(int fd, void *buf, size_t count, off_t offset)
{
    REAL(ssize_t, pread, int, void *, size_t, off_t);
    if (fail_fd(F_READ, "pread", fd))
        FAIL(-1);
    return real_pread(fd, buf, count, offset);
}

ssize_t pread64(int fd, void *buf, size_t count, off_t offset)
{
    REAL(ssize_t, pread64, int, void *, size_t, off_t);
    if (fail_fd(F_READ, "pread64", fd))
        FAIL(-1);
    return real_pread64(fd, buf, count, offset);
}

size_t fread(void *ptr, size_t size, size_t n, FILE *stream)
{
    REAL(size_t, fread, void *, size_t, size_t, FILE *);
    /* Reports 0 items with the stream's error flag set, so ferror is true and feof is not. */
    if (fail_fd(F_READ, "fread", fileno(stream))) {
        stream->_flags |= 0x20;
        FAIL(0);
    }
    return real_fread(ptr, size, n, stream);
}

/* --- open ----------------------------------------------------------------------------------------- */

static int remember_open(int fd)
{
    /* Drops any cached path for the new number, so the next lookup reads the link of the file just
       opened and not one that used this number earlier. */
    if (fd >= 0)
        forget_fd(fd);
    return fd;
}

static mode_t mode_arg(int flags, va_list ap)
{
    /* The variadic mode is read only when O_CREAT or O_TMPFILE asks for it; O_TMPFILE has more
       than one bit, so all of its bits must be present. */
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char *path, int flags, ...)
{
    REAL(int, open, const char *, int, ...);
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    /* Checked before the real open, so a failed open creates no file even with O_CREAT. */
    if (fail_path(F_OPEN, "open", AT_FDCWD, path))
        FAIL(-1);
    return remember_open(real_open(path, flags, mode));
}

int open64(const char *path, int flags, ...)
{
    REAL(int, open64, const char *, int, ...);
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    if (fail_path(F_OPEN, "open64", AT_FDCWD, path))
        FAIL(-1);
    return remember_open(real_open64(path, flags, mode));
}

int openat(int dirfd, const char *path, int flags, ...)
{
    REAL(int, openat, int, const char *, int, ...);
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    if (fail_path(F_OPEN, "openat", dirfd, path))
        FAIL(-1);
    return remember_open(real_openat(dirfd, path, flags, mode));
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    REAL(int, openat64, int, const char *, int, ...);
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    if (fail_path(F_OPEN, "openat64", dirfd, path))
        FAIL(-1);
    return remember_open(real_openat64(dirfd, path, flags, mode));
}

/* The checked variants that _FORTIFY_SOURCE builds call instead. */
int __open_2(const char *path, int flags)
{
    /* These take no mode argument, so only the path and flags are passed on. */
    REAL(int, __open_2, const char *, int);
    if (fail_path(F_OPEN, "__open_2", AT_FDCWD, path))
        FAIL(-1);
    return remember_open(real___open_2(path, flags));
}

int __open64_2(const char *path, int flags)
{
    REAL(int, __open64_2, const char *, int);
    if (fail_path(F_OPEN, "__open64_2", AT_FDCWD, path))
        FAIL(-1);
    return remember_open(real___open64_2(path, flags));
}

int __openat_2(int dirfd, const char *path, int flags)
{
    REAL(int, __openat_2, int, const char *, int);
    if (fail_path(F_OPEN, "__openat_2", dirfd, path))
        FAIL(-1);
    return remember_open(real___openat_2(dirfd, path, flags));
}

int __openat64_2(int dirfd, const char *path, int flags)
{
    REAL(int, __openat64_2, int, const char *, int);
    if (fail_path(F_OPEN, "__openat64_2", dirfd, path))
        FAIL(-1);
    return remember_open(real___openat64_2(dirfd, path, flags));
}

int creat(const char *path, mode_t mode)
{
    REAL(int, creat, const char *, mode_t);
    /* creat opens a file, so it counts in the open family with the same path rules. */
    if (fail_path(F_OPEN, "creat", AT_FDCWD, path))
        FAIL(-1);
    return remember_open(real_creat(path, mode));
}

int creat64(const char *path, mode_t mode)
{
    REAL(int, creat64, const char *, mode_t);
    if (fail_path(F_OPEN, "creat64", AT_FDCWD, path))
        FAIL(-1);
    return remember_open(real_creat64(path, mode));
}

FILE *fopen(const char *path, const char *how)
{
    REAL(FILE *, fopen, const char *, const char *);
    if (fail_path(F_OPEN, "fopen", AT_FDCWD, path))
        FAIL(NULL);
    FILE *f = real_fopen(path, how);
    /* fopen opens its descriptor inside libc, not through the open wrapper here, so the stale
       cache entry has to be dropped here as well. */
    if (f)
        forget_fd(fileno(f));
    return f;
}

FILE *fopen64(const char *path, const char *how)
{
    REAL(FILE *, fopen64, const char *, const char *);
    if (fail_path(F_OPEN, "fopen64", AT_FDCWD, path))
        FAIL(NULL);
    FILE *f = real_fopen64(path, how);
    if (f)
        forget_fd(fileno(f));
    return f;
}

/* --- close ---------------------------------------------------------------------------------------- */

int close(int fd)
{
    REAL(int, close, int);
    /* Counted before the real close, since fd_path needs the descriptor still open; a file counts
       as close, a network socket as sclose. */
    int hit = fail_fd(F_CLOSE, "close", fd) || fail_socket(F_SCLOSE, "close", fd);
    forget_fd(fd);
    /* the descriptor is gone either way, as the kernel does after a failed close */
    int rc = real_close(fd);
    if (hit)
        FAIL(-1);
    return rc;
}

int fclose(FILE *stream)
{
    REAL(int, fclose, FILE *);
    /* A NULL stream gives descriptor -1, which fail_fd never counts; sockets opened with fdopen
       count as close here, never as sclose. */
    int fd = stream ? fileno(stream) : -1;
    int hit = fail_fd(F_CLOSE, "fclose", fd);
    forget_fd(fd);
    int rc = real_fclose(stream);
    if (hit)
        FAIL(EOF);
    return rc;
}

/* Descriptors made by calls we do not count: forget whatever path that number had. */
#define FRESH_FD(ret, name, params, args)                                                          \
    ret name params                                                                                \
    {                                                                                              \
        static ret(*real) params;                                                                  \
        if (!real)                                                                                 \
            real = (ret(*) params)dlsym(RTLD_NEXT, #name);                                         \
        ret made = real args;                                                                      \
        forget_fd(made);                                                                           \
        return made;                                                                               \
    }
/* A failed call returns -1, which forget_fd ignores; for dup2 and dup3 the returned number is the
   target, so its old cached path is dropped. */
FRESH_FD(int, socket, (int d, int t, int p), (d, t, p))
FRESH_FD(int, accept, (int s, struct sockaddr *a, socklen_t *l), (s, a, l))
FRESH_FD(int, accept4, (int s, struct sockaddr *a, socklen_t *l, int f), (s, a, l, f))
FRESH_FD(int, dup, (int fd), (fd))
FRESH_FD(int, dup2, (int fd, int to), (fd, to))
FRESH_FD(int, dup3, (int fd, int to, int f), (fd, to, f))

int pipe(int fds[2])
{
    REAL(int, pipe, int *);
    int rc = real_pipe(fds);
    /* The array is only filled on success, so both numbers are forgotten only then. */
    if (rc == 0) {
        forget_fd(fds[0]);
        forget_fd(fds[1]);
    }
    return rc;
}

int pipe2(int fds[2], int flags)
{
    REAL(int, pipe2, int *, int);
    int rc = real_pipe2(fds, flags);
    if (rc == 0) {
        forget_fd(fds[0]);
        forget_fd(fds[1]);
    }
    return rc;
}

/* --- rename --------------------------------------------------------------------------------------- */

int rename(const char *from, const char *to)
{
    REAL(int, rename, const char *, const char *);
    /* Counted once however many of the two paths are under the filter; on a hit nothing is
       renamed. */
    if (fail_two_paths(F_RENAME, "rename", AT_FDCWD, from, AT_FDCWD, to))
        FAIL(-1);
    return real_rename(from, to);
}

int renameat(int fromfd, const char *from, int tofd, const char *to)
{
    REAL(int, renameat, int, const char *, int, const char *);
    if (fail_two_paths(F_RENAME, "renameat", fromfd, from, tofd, to))
        FAIL(-1);
    return real_renameat(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char *from, int tofd, const char *to, unsigned int flags)
{
    REAL(int, renameat2, int, const char *, int, const char *, unsigned int);
    if (fail_two_paths(F_RENAME, "renameat2", fromfd, from, tofd, to))
        FAIL(-1);
    return real_renameat2(fromfd, from, tofd, to, flags);
}

/* --- fsync ---------------------------------------------------------------------------------------- */

int fsync(int fd)
{
    REAL(int, fsync, int);
    /* fsync and fdatasync share one family and one count. */
    if (fail_fd(F_FSYNC, "fsync", fd))
        FAIL(-1);
    return real_fsync(fd);
}

int fdatasync(int fd)
{
    REAL(int, fdatasync, int);
    if (fail_fd(F_FSYNC, "fdatasync", fd))
        FAIL(-1);
    return real_fdatasync(fd);
}

/* --- mkdir, unlink, link -------------------------------------------------------------------------- */

int mkdir(const char *path, mode_t mode)
{
    REAL(int, mkdir, const char *, mode_t);
    /* The path is made absolute from the working folder before the filter is checked. */
    if (fail_path(F_MKDIR, "mkdir", AT_FDCWD, path))
        FAIL(-1);
    return real_mkdir(path, mode);
}

int mkdirat(int dirfd, const char *path, mode_t mode)
{
    REAL(int, mkdirat, int, const char *, mode_t);
    if (fail_path(F_MKDIR, "mkdirat", dirfd, path))
        FAIL(-1);
    return real_mkdirat(dirfd, path, mode);
}

int unlink(const char *path)
{
    REAL(int, unlink, const char *);
    if (fail_path(F_UNLINK, "unlink", AT_FDCWD, path))
        FAIL(-1);
    return real_unlink(path);
}

int unlinkat(int dirfd, const char *path, int flags)
{
    REAL(int, unlinkat, int, const char *, int);
    /* Removal of a folder with AT_REMOVEDIR also counts in the unlink family. */
    if (fail_path(F_UNLINK, "unlinkat", dirfd, path))
        FAIL(-1);
    return real_unlinkat(dirfd, path, flags);
}

int link(const char *from, const char *to)
{
    REAL(int, link, const char *, const char *);
    /* Like rename, either the source or the new name being under the filter makes the call count. */
    if (fail_two_paths(F_LINK, "link", AT_FDCWD, from, AT_FDCWD, to))
        FAIL(-1);
    return real_link(from, to);
}

int linkat(int fromfd, const char *from, int tofd, const char *to, int flags)
{
    REAL(int, linkat, int, const char *, int, const char *, int);
    if (fail_two_paths(F_LINK, "linkat", fromfd, from, tofd, to))
        FAIL(-1);
    return real_linkat(fromfd, from, tofd, to, flags);
}

/* --- network: connect, send, close of a socket (above) --------------------------------------------- */

int connect(int fd, const struct sockaddr *addr, socklen_t len)
{
    REAL(int, connect, int, const struct sockaddr *, socklen_t);
    /* fail_socket counts only AF_INET and AF_INET6 sockets, so a connect on a local socket is
       never failed. */
    if (fail_socket(F_CONNECT, "connect", fd))
        FAIL(-1);
    return real_connect(fd, addr, len);
}

ssize_t send(int fd, const void *buf, size_t len, int flags)
{
    REAL(ssize_t, send, int, const void *, size_t, int);
    /* send, sendto and sendmsg share the send family with write and writev on network sockets. */
    if (fail_socket(F_SEND, "send", fd))
        FAIL(-1);
    return real_send(fd, buf, len, flags);
}

ssize_t sendto(int fd, const void *buf, size_t len, int flags, const struct sockaddr *to, socklen_t tolen)
{
    REAL(ssize_t, sendto, int, const void *, size_t, int, const struct sockaddr *, socklen_t);
    if (fail_socket(F_SEND, "sendto", fd))
        FAIL(-1);
    return real_sendto(fd, buf, len, flags, to, tolen);
}

ssize_t sendmsg(int fd, const struct msghdr *msg, int flags)
{
    REAL(ssize_t, sendmsg, int, const struct msghdr *, int);
    if (fail_socket(F_SEND, "sendmsg", fd))
        FAIL(-1);
    return real_sendmsg(fd, msg, flags);
}

/* --- dir: a folder that cannot be listed ------------------------------------------------------------- */

DIR *opendir(const char *path)
{
    REAL(DIR *, opendir, const char *);
    /* The folder's path decides the count, as for open. */
    if (fail_path(F_DIR, "opendir", AT_FDCWD, path))
        FAIL(NULL);
    DIR *dir = real_opendir(path);
    if (dir)
        forget_fd(dirfd(dir)); /* opened inside libc, past our open */
    return dir;
}

int closedir(DIR *dir)
{
    REAL(int, closedir, DIR *);
    /* Forgotten before the real close, while dirfd(dir) still names this folder. */
    forget_fd(dirfd(dir));
    return real_closedir(dir);
}

DIR *fdopendir(int fd)
{
    REAL(DIR *, fdopendir, int);
    /* Counted by the path of the descriptor given; a hit leaves that descriptor open. */
    if (fail_fd(F_DIR, "fdopendir", fd))
        FAIL(NULL);
    return real_fdopendir(fd);
}

/* A failed read of the folder: NULL with errno set, which tells it apart from the end. */
struct dirent *readdir(DIR *dir)
{
    REAL(struct dirent *, readdir, DIR *);
    /* Every readdir call counts on its own, so in a folder listing N picks a single entry read
       rather than the whole listing. */
    if (fail_fd(F_DIR, "readdir", dirfd(dir)))
        FAIL(NULL);
    return real_readdir(dir);
}

struct dirent64 *readdir64(DIR *dir)
{
    REAL(struct dirent64 *, readdir64, DIR *);
    if (fail_fd(F_DIR, "readdir64", dirfd(dir)))
        FAIL(NULL);
    return real_readdir64(dir);
}

ssize_t getdents64(int fd, void *buf, size_t len)
{
    REAL(ssize_t, getdents64, int, void *, size_t);
    /* Counted in the dir family by the descriptor's path, as readdir is. */
    if (fail_fd(F_DIR, "getdents64", fd))
        FAIL(-1);
    return real_getdents64(fd, buf, len);
}
