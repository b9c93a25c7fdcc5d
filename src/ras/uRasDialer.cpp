/*
 * Dials through RemoteAccess() on behalf of TZelmorRasDialer. Dial stores the parameters and calls
 * Attempt. Attempt either takes over a connection the entry already has, or prepares credentials
 * (stored ones, or a written entry) and dials with a notifier that carries the attempt's
 * generation. Notifications are posted to the shared g_target window and reach HandleMessage,
 * while the timer polls the handle. Both lead to ConnectedPath or DisconnectedPath, and
 * DisconnectedPath either retries or reports the end once.
 */
#include "uRasDialer.h"

#include "uRasError.h"

#include "logs/uLogFile.h"
#include "platform/Translation.h"

#include <mutex>

namespace zelmor {

namespace {

// The window the service's notifications go to: one dialer dials at a time.
std::mutex g_targetMutex;
// Null means notifications are dropped; Attempt points it at this dialer's window just before
// dialling.
TMessageWindow *g_target = nullptr;

void SetTarget(TMessageWindow *w)
{
    std::lock_guard<std::mutex> lock(g_targetMutex);
    g_target = w;
}

// Runs on the service's thread: it only posts. The attempt number travels along, so a
// report of an earlier attempt that arrives late is known for what it is.
TRasNotifier RasNotification(int attempt)
{
    // The error code is ignored. The lock is held across the post, so the destructor's clearing of
    // g_target waits for a post in progress.
    return [attempt](unsigned state, unsigned) {
        std::lock_guard<std::mutex> lock(g_targetMutex);
        if (g_target)
            g_target->Post(WM_RASDIALEVENT, std::intptr_t(state), std::intptr_t(attempt));
    };
}

} // namespace

TZelmorRasDialer::TZelmorRasDialer(QObject *owner) : QObject(owner)
{
    FHandle = new TMessageWindow([this](unsigned msg, std::intptr_t w, std::intptr_t l) { HandleMessage(msg, w, l); }, this);
    FTimer = new QTimer(this);
    FTimer->setInterval(ScaledMs(1000));
    connect(FTimer, &QTimer::timeout, this, &TZelmorRasDialer::TimerTick);
    // Filled once here; when the service's enumeration fails the list stays empty.
    FillDevices();
    FillEntries();
}

TZelmorRasDialer::~TZelmorRasDialer()
{
    FTimer->stop();
    {
        std::lock_guard<std::mutex> lock(g_targetMutex);
        // Cleared only while it is still this dialer's window, so a window another dialer set
        // since stays in place.
        if (g_target == FHandle)
            g_target = nullptr;
    }
    FLog.reset();
}

void TZelmorRasDialer::FillDevices()
{
    Devices.clear();
    std::vector<TRasDevice> devices;
    if (RemoteAccess().EnumDevices(devices))
        for (const TRasDevice &d : devices)
            if (!d.Type.isEmpty())
                Devices << d.Name;
}

void TZelmorRasDialer::FillEntries()
{
    Entries.clear();
    QStringList entries;
    if (RemoteAccess().EnumEntries(entries))
        Entries = entries;
}

void TZelmorRasDialer::SetLogFileName(const QString &name)
{
    FLog.reset(); // writes the old log
    FLogFileName = name;
    if (!name.isEmpty())
        FLog = std::make_unique<TLogFile>(name);
}

void TZelmorRasDialer::Dial(const QString &entryName, const QString &userName, const QString &password,
                            const QString &phoneNumber, const QString &deviceName)
{
    // Each Dial gets FMaxAttempts fresh tries; FActive makes the final DisconnectedPath report the
    // end.
    FAttempts = 0;
    FDialing = true;
    FActive = true;
    FEntryName = entryName;
    FUserName = userName;
    FPassword = password;
    FPhoneNumber = phoneNumber;
    FDeviceName = deviceName;
    Attempt();
}

TRasHandle TZelmorRasDialer::FindConnection()
{
    std::vector<TRasConnection> connections;
    if (!RemoteAccess().EnumConnections(connections))
        return 0;
    // Matched without regard to case; 0 doubles as "none found" and "enumeration failed".
    for (const TRasConnection &c : connections)
        if (c.EntryName.compare(FEntryName, Qt::CaseInsensitive) == 0)
            return c.Handle;
    return 0;
}

void TZelmorRasDialer::Attempt()
{
    // Once the tries are used up, FDialing is cleared so DisconnectedPath reports the end instead
    // of retrying. With FMaxAttempts 3, calls 1 to 3 dial and the fourth ends it.
    if (FAttempts >= FMaxAttempts) {
        FDialing = false;
        DisconnectedPath();
        return;
    }
    ++FAttempts;
    // Reports still arriving for an earlier generation no longer match in HandleMessage.
    ++FGeneration;
    FConnHandle = FindConnection();
    if (FConnHandle != 0) {
        ConnectedPath();
        return;
    }
    QString user = FUserName, password = FPassword;
    // No credentials given: the phonebook's stored ones are used and the entry is left untouched.
    // Otherwise the entry is written, and DisconnectedPath deletes it at the end.
    if (FUserName.isEmpty() && FPassword.isEmpty()) {
        FCreatedEntry = false;
        RemoteAccess().GetEntryDialParams(FEntryName, user, password);
    } else {
        FCreatedEntry = true;
        QString why;
        if (!RemoteAccess().SetEntryProperties(FEntryName, FPhoneNumber, FDeviceName, why)) {
            // Said once, and not dialled: another attempt would meet the same obstacle.
            ReportStatus(0, Translate(QStringLiteral("De inbelverbinding kan niet worden voorbereid: %1")).arg(why));
            FDialing = false;
            DisconnectedPath();
            return;
        }
    }
    FConnHandle = 0;
    // Set before Dial, since the notifier may fire from another thread while Dial runs. The timer
    // also catches a dial that leaves the handle 0.
    SetTarget(FHandle);
    FTimer->start();
    ReportStatus(0, QStringLiteral("Poging %1.").arg(FAttempts));
    // The number goes along only for an entry written here.
    RemoteAccess().Dial(FEntryName, FCreatedEntry ? FPhoneNumber : QString(), user, password, RasNotification(FGeneration), FConnHandle);
}

void TZelmorRasDialer::HangUp()
{
    // Cleared first so the drop that follows ends the session instead of starting another attempt.
    FDialing = false;
    WaitHolding(1000);
    if (FConnHandle != 0)
        RemoteAccess().HangUp(FConnHandle);
}

void TZelmorRasDialer::ReportStatus(int number, const QString &text)
{
    // Number is the connection state, 0 for the dialer's own texts; empty texts reach OnStatus but
    // not the log.
    if (OnStatus)
        OnStatus(number, text);
    if (FLog && !text.isEmpty())
        FLog->Add(text);
}

void TZelmorRasDialer::HandleMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam)
{
    if (msg != WM_RASDIALEVENT || lParam != FGeneration)
        return;
    const unsigned state = unsigned(wParam);
    ReportStatus(int(state), RasStateText(state));
    if (state == RASCS_Connected)
        ConnectedPath();
    else if (state == RASCS_Disconnected)
        DisconnectedPath();
}

void TZelmorRasDialer::TimerTick()
{
    // A zero or vanished handle counts as a drop: during dialling this leads to the next attempt.
    if (FConnHandle == 0 || RemoteAccess().GetConnectStatus(FConnHandle) == ERROR_INVALID_HANDLE)
        DisconnectedPath();
}

void TZelmorRasDialer::ConnectedPath()
{
    FConnected = true;
    FDialing = false;
    FTimer->start();
    if (OnConnected)
        OnConnected();
}

void TZelmorRasDialer::DisconnectedPath()
{
    if (FDialing) {
        ReportStatus(0, QStringLiteral("Verbing maken mislukt."));
        FTimer->stop();
        // Reports of the failed attempt still queued would count against the next one.
        FHandle->Discard(WM_RASDIALEVENT, WM_RASDIALEVENT);
        WaitHolding(3000);
        Attempt();
        return;
    }
    // The end is reported once, whether the timer or a notification sees it first.
    if (!FActive)
        return;
    // Cleared before anything else, so a second report of the same end returns at the check above.
    FActive = false;
    FConnected = false;
    FTimer->stop();
    FHandle->Discard(WM_RASDIALEVENT, WM_RASDIALEVENT);
    WaitHolding(1000);
    if (FCreatedEntry)
        RemoteAccess().DeleteEntry(FEntryName);
    if (FLog) {
        FLog->Add(Translate(QStringLiteral("Internet verbinding verbroken")));
        FLog->Add(QStringLiteral("=============================="));
    }
    FConnHandle = 0;
    if (OnDisconnected)
        OnDisconnected();
}

} // namespace zelmor
