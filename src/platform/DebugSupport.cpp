/*
 * Gathers what an error report needs about the machine and the process, and writes a last record
 * to the error log when the process dies. SystemLine and ProcessorLine each build one text line,
 * from Qt's system information plus the registry on Windows, or uname and /proc/cpuinfo elsewhere.
 * LoadedModules lists each loaded module with its load address, linked base and version, sorted by
 * load address. RunReportingErrors runs a function and passes any exception it throws to the
 * handler set by SetThreadExceptionHandler, queued to the application object's thread.
 * InstallFatalSignalLog must run first: it copies the log path into a fixed buffer and installs
 * the handler that later appends a framed record there.
 */
#include "DebugSupport.h"

#include "SharedFolders.h"
#include "Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>
#include <QSysInfo>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>

#ifdef Q_OS_WIN
#include <QSettings>
#include <windows.h>
#include <tlhelp32.h>
#else
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#endif

namespace zelmor {

#ifdef Q_OS_WIN
QString SystemLine()
{
    // "10.0.19045": major, minor, build.
    const QStringList parts = QSysInfo::kernelVersion().split(QLatin1Char('.'));
    // The build is shown in upper-case hex: for "10.0.19045" the line reads Version: 10.0, Build:
    // 4A65.
    return QStringLiteral("System   : %1 %2, Version: %3.%4, Build: %5, \"%6\"")
        .arg(QSysInfo::prettyProductName(), QSysInfo::productType())
        .arg(parts.value(0).toInt())
        .arg(parts.value(1).toInt())
        .arg(QString::number(parts.value(2).toInt(), 16).toUpper(), QSysInfo::productVersion());
}

QString ProcessorLine()
{
    // Only the first processor's key is read; an absent value gives an empty text or 0 MHz.
    const QSettings cpu(QStringLiteral("HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0"),
                        QSettings::NativeFormat);
    const bool mmx = IsProcessorFeaturePresent(PF_MMX_INSTRUCTIONS_AVAILABLE);
    return QStringLiteral("Processor: %1, %2, %3 MHz %4%5")
        .arg(cpu.value(QStringLiteral("VendorIdentifier")).toString(),
             cpu.value(QStringLiteral("ProcessorNameString")).toString().trimmed())
        .arg(cpu.value(QStringLiteral("~MHz")).toInt())
        .arg(mmx ? QStringLiteral("MMX") : QString(), QString());
}

#else
QString SystemLine()
{
    struct utsname u {};
    uname(&u);
    // A release such as "5.15.0-91-generic" splits on dots and dashes into major 5, minor 15,
    // build 0; a part that is not there counts as 0.
    const QStringList parts = QString::fromLatin1(u.release).split(QRegularExpression(QStringLiteral("[.-]")));
    const int major = parts.value(0).toInt();
    const int minor = parts.value(1).toInt();
    const int build = parts.value(2).toInt();
    return QStringLiteral("System   : %1 %2, Version: %3.%4, Build: %5, \"%6\"")
        .arg(QSysInfo::prettyProductName(), QSysInfo::productType())
        .arg(major)
        .arg(minor)
        .arg(QString::number(build, 16).toUpper(), QString::fromLatin1(u.version));
}

QString ProcessorLine()
{
    QString vendor, name, flags;
    double mhz = 0;
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (f.open(QIODevice::ReadOnly)) {
        // Each processor repeats the same keys, so only the first value of each key is kept.
        for (const QByteArray &raw : f.readAll().split('\n')) {
            const QString line = QString::fromLatin1(raw);
            const int colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QString key = line.left(colon).trimmed(), value = line.mid(colon + 1).trimmed();
            if (key == QLatin1String("vendor_id") && vendor.isEmpty())
                vendor = value;
            else if (key == QLatin1String("model name") && name.isEmpty())
                name = value;
            else if (key == QLatin1String("cpu MHz") && mhz == 0)
                mhz = value.toDouble();
            else if (key == QLatin1String("flags") && flags.isEmpty())
                flags = value;
        }
    }
    const bool mmx = flags.split(' ').contains(QStringLiteral("mmx"));
    // No processor of this century has the division fault.
    return QStringLiteral("Processor: %1, %2, %3 MHz %4%5")
        .arg(vendor, name)
        .arg(qRound(mhz))
        .arg(mmx ? QStringLiteral("MMX") : QString(), QString());
}

#endif

namespace {

// A shared object's version from its file name (libfoo.so.6.4.2); the program's own from the build.
void FillVersion(TModuleInfo &m)
{
    // When GetFileVersion yields four numbers, they are taken whole and the description is the
    // application's name; otherwise the version comes from the file name.
    int v[4];
    if (GetFileVersion(m.Path, v[0], v[1], v[2], v[3])) {
        std::copy(v, v + 4, m.Version);
        m.HasVersion = true;
        m.VersionText = QStringLiteral("%1.%2.%3.%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
        m.Description = QCoreApplication::applicationName();
        return;
    }
    // The canonical path follows links, so a libfoo.so.6 that points at libfoo.so.6.4.2 gives the
    // full version.
    const QString real = QFileInfo(m.Path).canonicalFilePath();
    static const QRegularExpression re(QStringLiteral("\\.so\\.(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?(?:\\.(\\d+))?$"));
    const auto match = re.match(real.isEmpty() ? m.Path : real);
    if (!match.hasMatch())
        return;
    QStringList texts;
    for (int i = 0; i < 4; ++i) {
        // A part that did not match gives 0 and is left out of the text: "libfoo.so.6.4" gives
        // {6,4,0,0} and "6.4".
        m.Version[i] = match.captured(i + 1).toInt();
        if (!match.captured(i + 1).isEmpty())
            texts << match.captured(i + 1);
    }
    m.HasVersion = true;
    m.VersionText = texts.join('.');
}

#ifndef Q_OS_WIN
// Called by dl_iterate_phdr once for each loaded object; returning 0 lets the walk go on.
int CollectModule(dl_phdr_info *info, size_t, void *data)
{
    auto *list = static_cast<std::vector<TModuleInfo> *>(data);
    TModuleInfo m;
    std::uintptr_t firstLoad = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD) {
            // The first loadable segment's address is the base the object was linked for; adding
            // the load bias gives where it sits now, e.g. bias 0x7f0000000000 with vaddr 0 gives
            // 0x7f0000000000.
            firstLoad = info->dlpi_phdr[i].p_vaddr;
            break;
        }
    m.PreferredBase = firstLoad;
    m.LoadAddress = info->dlpi_addr + firstLoad;
    m.Path = QString::fromLocal8Bit(info->dlpi_name);
    // The program itself comes with an empty name.
    if (m.Path.isEmpty())
        m.Path = ProgramFilePath();
    if (m.Path.startsWith(QLatin1String("linux-vdso")))
        return 0; // no file behind it
    FillVersion(m);
    list->push_back(m);
    return 0;
}

#endif

// Set by SetThreadExceptionHandler; called only on the application object's thread, from the
// queued call.
TThreadExceptionHandler g_threadHandler;

#ifdef Q_OS_WIN
// Prepared before any fault, because nothing may be allocated then.
wchar_t g_errorLogPath[4096];

// The last resort on Windows: the fault's code and address, framed like every report.
LONG WINAPI FatalException(EXCEPTION_POINTERS *info)
{
    // Only system calls and stack buffers are used here, with the path prepared in advance.
    const HANDLE h = CreateFileW(g_errorLogPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        char rule[103];
        std::memset(rule, '=', 100);
        std::memcpy(rule + 100, "\r\n", 3);
        char title[103];
        std::memset(title, ' ', 100);
        title[0] = title[99] = '=';
        std::memcpy(title + 100, "\r\n", 3);
        char text[96];
        // snprintf returns the length it wanted, which may exceed the buffer; the clamp to 95
        // keeps the text between the frame's borders.
        const int n = snprintf(text, sizeof text, "Fatal exception 0x%08lX at %p: the program ended",
                               static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                               info->ExceptionRecord->ExceptionAddress);
        std::memcpy(title + 2, text, size_t(qBound(0, n, 95)));
        LARGE_INTEGER size{};
        DWORD written = 0;
        if (GetFileSizeEx(h, &size) && size.QuadPart > 0)
            WriteFile(h, "\r\n", 2, &written, nullptr);
        // Each line is 100 characters plus CR LF; the third copied byte, the terminating zero, is
        // not written.
        WriteFile(h, rule, 102, &written, nullptr);
        WriteFile(h, title, 102, &written, nullptr);
        WriteFile(h, rule, 102, &written, nullptr);
        CloseHandle(h);
    }
    // Lets the system's own handling of the fault go on after the record is written.
    return EXCEPTION_CONTINUE_SEARCH;
}
#else
// Prepared before any signal, because nothing may be allocated in the handler.
char g_errorLogPath[4096];

// write may take only part of the bytes; the loop goes on until all are out, and gives up on an
// error or on nothing written.
void WriteAll(int fd, const char *s)
{
    size_t n = std::strlen(s);
    while (n > 0) {
        const ssize_t w = ::write(fd, s, n);
        if (w <= 0)
            return;
        s += w;
        n -= size_t(w);
    }
}

// The frames as the C library writes them, with CR LF line ends like the rest of the log.
// They go through a pipe first: the library writes LF only, and straight to a descriptor.
void WriteFrames(int fd)
{
    void *frames[64];
    const int count = backtrace(frames, 64);
    int p[2];
    if (::pipe(p) != 0)
        return;
    // A full pipe drops the last frames instead of blocking the dying process.
    ::fcntl(p[1], F_SETFL, ::fcntl(p[1], F_GETFL) | O_NONBLOCK);
    backtrace_symbols_fd(frames, count, p[1]);
    ::close(p[1]);
    char in[512], out[2 * sizeof in + 1]; // every byte a line end at worst, and the end mark
    ssize_t n;
    while ((n = ::read(p[0], in, sizeof in)) > 0) {
        size_t o = 0;
        for (ssize_t i = 0; i < n; ++i) {
            if (in[i] == '\n')
                out[o++] = '\r';
            out[o++] = in[i];
        }
        // WriteAll measures with strlen, so the converted chunk is ended with a zero.
        out[o] = 0;
        WriteAll(fd, out);
    }
    ::close(p[0]);
}

void FatalSignal(int sig)
{
    // Only calls that are safe inside a signal handler are used, with the path prepared in
    // advance.
    const int fd = ::open(g_errorLogPath, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd >= 0) {
        char rule[103];
        std::memset(rule, '=', 100);
        rule[100] = '\r';
        rule[101] = '\n';
        rule[102] = 0;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_size > 0)
            WriteAll(fd, "\r\n"); // reports are kept apart by one empty line, as every report
        WriteAll(fd, rule);
        // "= <text padded to 96> =", framed like the header of every other report.
        char title[103];
        std::memset(title, ' ', 100);
        title[0] = '=';
        title[98] = ' ';
        title[99] = '=';
        title[100] = '\r';
        title[101] = '\n';
        title[102] = 0;
        char num[16];
        // The signal number is turned into digits by hand, from the end of the buffer: 11 leaves
        // "11" at num + 13.
        int n = sig, i = 15;
        num[i] = 0;
        do {
            num[--i] = char('0' + n % 10);
            n /= 10;
        } while (n && i > 0);
        size_t at = 2;
        for (const char *part : {"Fatal signal ", static_cast<const char *>(num + i), " (",
                                 sig == SIGSEGV ? "segmentation fault" : sig == SIGABRT ? "abort" : sig == SIGBUS ? "bus error"
                                 : sig == SIGFPE ? "arithmetic error" : "illegal instruction",
                                 "): the program ended"})
            for (const char *c = part; *c && at < 98; ++c)
                title[at++] = *c;
        WriteAll(fd, title);
        WriteAll(fd, rule);
        WriteFrames(fd);
        ::close(fd);
    }
    // With the default action restored, raising the signal again ends the process as the signal
    // would have.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

#endif

} // namespace

// On Windows the snapshot covers the current process (id 0); elsewhere dl_iterate_phdr fills the
// list through CollectModule.
std::vector<TModuleInfo> LoadedModules()
{
    std::vector<TModuleInfo> list;
#ifdef Q_OS_WIN
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return list;
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32FirstW(snapshot, &entry); more; more = Module32NextW(snapshot, &entry)) {
        TModuleInfo m;
        m.LoadAddress = std::uintptr_t(entry.modBaseAddr);
        // The base the module was linked for, from its header in memory.
        const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(entry.modBaseAddr);
        // e_lfanew gives the offset of the NT headers from the module's base.
        const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(entry.modBaseAddr + dos->e_lfanew);
        m.PreferredBase = std::uintptr_t(nt->OptionalHeader.ImageBase);
        m.Path = QString::fromWCharArray(entry.szExePath);
        FillVersion(m);
        list.push_back(m);
    }
    CloseHandle(snapshot);
#else
    dl_iterate_phdr(CollectModule, &list);
#endif
    // Sorted by load address, so an address in a report can be matched to the module that holds
    // it.
    std::sort(list.begin(), list.end(), [](const TModuleInfo &a, const TModuleInfo &b) { return a.LoadAddress < b.LoadAddress; });
    return list;
}

void SetThreadExceptionHandler(TThreadExceptionHandler handler) { g_threadHandler = std::move(handler); }

void RunReportingErrors(const QString &threadName, const std::function<void()> &fn)
{
    try {
        fn();
    } catch (...) {
        // The exception is kept as an exception_ptr so that it outlives this frame until the
        // queued call runs.
        std::exception_ptr error = std::current_exception();
        // Without an application object the error is not passed on.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [threadName, error] {
                // The handler is looked up when the queued call runs, not when the error was
                // caught.
                if (g_threadHandler)
                    g_threadHandler(threadName, error);
            }, Qt::QueuedConnection);
    }
}

void InstallFatalSignalLog(const QString &errorLogPath)
{
#ifdef Q_OS_WIN
    const QString native = QDir::toNativeSeparators(errorLogPath);
    // A longer path is cut to fit the buffer, leaving room for the terminating zero.
    const qsizetype n = qMin<qsizetype>(native.size(), std::size(g_errorLogPath) - 1);
    native.left(n).toWCharArray(g_errorLogPath);
    g_errorLogPath[n] = 0;
    SetUnhandledExceptionFilter(FatalException);
#else
    const QByteArray p = QFile::encodeName(errorLogPath);
    // At most size - 1 bytes are copied, so the last byte of the zero-initialised buffer stays the
    // terminator.
    std::strncpy(g_errorLogPath, p.constData(), sizeof g_errorLogPath - 1);
    void *warm[1];
    backtrace(warm, 1); // loads the unwinder now, not inside the handler
    struct sigaction sa {};
    sa.sa_handler = FatalSignal;
    sigemptyset(&sa.sa_mask);
    // The handler runs once per signal: a fault inside it meets the default action instead of the
    // handler again.
    sa.sa_flags = SA_RESETHAND;
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
        sigaction(sig, &sa, nullptr);
#endif
}

} // namespace zelmor
