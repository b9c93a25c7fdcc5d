#include "StopSignals.h"

#include <QSocketNotifier>
#include <csignal>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <QPointer>
#include <atomic>
#include <windows.h>
#endif

namespace zelmor {

#ifdef Q_OS_UNIX
namespace {

int g_signalPipe[2] = {-1, -1};

void OnStopSignal(int sig)
{
    std::signal(sig, SIG_DFL);
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

} // namespace

void CallOnStopSignals(QObject *owner, std::function<void()> onStop)
{
    if (g_signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [onStop = std::move(onStop)] {
        char c;
        [[maybe_unused]] ssize_t n = ::read(g_signalPipe[0], &c, 1);
        onStop();
    });
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

void OutliveClosedOutput()
{
    // A handler rather than SIG_IGN: the programs the client starts get the default back.
    struct sigaction sa {};
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPIPE, &sa, nullptr);
}
#elif defined(Q_OS_WIN)
namespace {

QPointer<QObject> g_stopOwner;
std::function<void()> g_onStop;
std::atomic<int> g_stopEvents{0};

// Runs on a thread of the system's: the stop is handed to the event loop.
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    // A second event ends the program at once, as a second signal does.
    if (g_stopEvents.fetch_add(1) > 0)
        return FALSE;
    QMetaObject::invokeMethod(g_stopOwner.data(), [] {
        if (g_onStop)
            g_onStop();
    }, Qt::QueuedConnection);
    // The console is closing or the user logging off: the process ends when this returns,
    // so the stop gets the few seconds Windows allows.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(4500);
    return TRUE;
}

} // namespace

void CallOnStopSignals(QObject *owner, std::function<void()> onStop)
{
    if (g_stopOwner)
        return;
    g_stopOwner = owner;
    g_onStop = std::move(onStop);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

// Windows has no SIGPIPE: a write to a closed pipe fails on its own.
void OutliveClosedOutput() {}
#else
void CallOnStopSignals(QObject *, std::function<void()>) {}
void OutliveClosedOutput() {}
#endif

} // namespace zelmor
