/*
 * Gives Windows and POSIX one set of helpers for durable writes, replacing renames, owner-only
 * modes, socket copies, finding this program and handing the run to another program. On Windows a
 * failure is turned into an errno value through SetErrnoFromWindows, so callers word messages the
 * same way on both systems. Paths cross this layer as QString or as UTF-8 std::string, and Wide
 * converts the latter for the wide Windows calls.
 */
#include "SystemCalls.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <vector>

#ifdef Q_OS_WIN
#include <io.h>
#include <winsock2.h>
#include <windows.h>
#else
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelmor {

#ifdef Q_OS_WIN
namespace {

// The errno value the rest of the client words its messages with.
void SetErrnoFromWindows(DWORD error)
{
    // Only the listed codes have a close errno match; every other code becomes EIO. For example, a
    // file held open elsewhere (ERROR_SHARING_VIOLATION) reads as EACCES.
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: errno = EACCES; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    case ERROR_WRITE_PROTECT: errno = EROFS; break;
    case ERROR_NOT_SAME_DEVICE: errno = EXDEV; break;
    default: errno = EIO; break;
    }
}

std::wstring Wide(const std::string &utf8)
{
    // The first call, with no buffer, returns the number of UTF-16 units needed, and the second
    // fills exactly that many. Empty input gives an empty string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), w.data(), n);
    return w;
}

const wchar_t *NativePath(const QString &path)
{
    // The pointer is valid only while path lives; RenameOver passes its locals src and dst, which
    // outlive the call.
    return reinterpret_cast<const wchar_t *>(path.utf16());
}

// Returning TRUE marks the console event as handled, so this process is not ended by it while it
// waits for the child.
BOOL WINAPI LeaveStopToChild(DWORD)
{
    // The program handed over to is in the same console and gets the same event: it stops
    // the run itself, and this one waits for it to end.
    return TRUE;
}

} // namespace

bool SyncFileData(int fd)
{
    // Maps the C runtime descriptor to its Windows handle; a bad descriptor gives EBADF, as
    // fdatasync would.
    const HANDLE h = HANDLE(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    if (FlushFileBuffers(h))
        return true;
    SetErrnoFromWindows(GetLastError());
    return false;
}

bool RenameOver(const QString &from, const QString &to)
{
    const QString src = QDir::toNativeSeparators(from), dst = QDir::toNativeSeparators(to);
    // WRITE_THROUGH makes the call return only once the move is on disk.
    if (MoveFileExW(NativePath(src), NativePath(dst), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    SetErrnoFromWindows(GetLastError());
    return false;
}

// Always reports success on Windows.
bool RestrictToOwner(int) { return true; }

qintptr DuplicateSocket(qintptr socket)
{
    WSAPROTOCOL_INFOW info;
    // The protocol info is made out for this same process, and WSASocketW then opens the second
    // socket from it.
    if (WSADuplicateSocketW(SOCKET(socket), GetCurrentProcessId(), &info) != 0)
        return -1;
    const SOCKET copy = WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0, WSA_FLAG_OVERLAPPED);
    return copy == INVALID_SOCKET ? -1 : qintptr(copy);
}

void CloseSocket(qintptr socket) { ::closesocket(SOCKET(socket)); }

std::string OwnProgramPath()
{
    std::wstring buf(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
    // n equal to the buffer size means the path was cut, so the result is empty rather than a
    // wrong path.
    if (n == 0 || n >= buf.size())
        return {};
    buf.resize(n);
    return QString::fromStdWString(buf).toStdString();
}

bool IsStartable(const std::string &path)
{
    // Any existing entry that is not a directory counts; no execute right is checked here.
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int HandOver(const std::string &path, int, char **)
{
    // The arguments exactly as this program got them: its own command line without the
    // program's name, which Windows quotes by the name's rules, not the arguments'.
    const wchar_t *line = GetCommandLineW();
    // The program name is skipped: when quoted, up to and past its closing quote; otherwise up to
    // the first space or tab. The blank before the arguments stays in line, so `old.exe -a`
    // becomes `"new.exe" -a`.
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"')
            ++line;
        if (*line)
            ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t')
            ++line;
    }
    const std::wstring program = Wide(path);
    std::wstring commandLine = L"\"" + program + L"\"" + line;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // The window program has no console of its own: what it was given to write to (a file, a
    // scheduler's pipe) goes to the program for schedulers; with nothing, no console window opens.
    DWORD flags = 0;
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    // A valid output handle means output was redirected, and the child is given all three handles.
    if (output && output != INVALID_HANDLE_VALUE) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = output;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    } else if (!GetConsoleWindow()) {
        flags = CREATE_NO_WINDOW;
    }
    PROCESS_INFORMATION process{};
    // Handle inheritance is on (TRUE) so that the standard handles passed in startup reach the
    // child.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup,
                        &process)) {
        SetErrnoFromWindows(GetLastError());
        return -1;
    }
    CloseHandle(process.hThread);
    SetConsoleCtrlHandler(LeaveStopToChild, TRUE);
    WaitForSingleObject(process.hProcess, INFINITE);
    // Starts at 1 so that an exit code that cannot be read reports failure.
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return int(code);
}

#else

// fdatasync writes the data without metadata that is not needed to read it back.
bool SyncFileData(int fd) { return ::fdatasync(fd) == 0; }

bool RenameOver(const QString &from, const QString &to)
{
    // POSIX rename replaces an existing target in one step; encodeName gives the bytes the file
    // system uses.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool RestrictToOwner(int fd) { return ::fchmod(fd, S_IRUSR | S_IWUSR) == 0; }

// Takes the lowest free descriptor from 0 up, with close-on-exec set on the copy.
qintptr DuplicateSocket(qintptr socket) { return ::fcntl(int(socket), F_DUPFD_CLOEXEC, 0); }

void CloseSocket(qintptr socket) { ::close(int(socket)); }

std::string OwnProgramPath()
{
    char self[PATH_MAX];
    // readlink does not add a terminator, so the string is built from the returned length; a
    // failure (-1) or 0 gives empty.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? std::string(self, size_t(n)) : std::string();
}

// Checks the execute right for the real user ID.
bool IsStartable(const std::string &path) { return ::access(path.c_str(), X_OK) == 0; }

int HandOver(const std::string &path, int argc, char **argv)
{
    // The copied argv gets path as its first entry and the null pointer execv needs at its end.
    std::vector<char *> args(argv, argv + argc);
    args[0] = const_cast<char *>(path.c_str());
    args.push_back(nullptr);
    ::execv(path.c_str(), args.data());
    // Reached only when execv failed, with errno set by it.
    return -1;
}

#endif

} // namespace zelmor
