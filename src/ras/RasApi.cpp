// Windows' remote-access service behind the dialer's interface (compiled for Windows only).
#include "RemoteAccess.h"

#include <QThread>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include <windows.h>
#include <ras.h>
#include <raserror.h>

namespace zelmor {

namespace {

// The pointer points into s's own buffer and is valid only while s lives unchanged. This relies on
// wchar_t being 16 bits on Windows.
const wchar_t *W(const QString &s) { return reinterpret_cast<const wchar_t *>(s.utf16()); }

// Copies s into a fixed field of a RAS structure, cut to fit.
template <size_t N>
void Put(wchar_t (&field)[N], const QString &s)
{
    // One place is left for the terminating zero. Example: N = 5 and "123456" give "1234" followed
    // by a zero.
    const qsizetype n = qMin<qsizetype>(s.size(), N - 1);
    s.left(n).toWCharArray(field);
    field[n] = 0;
}

QString RasText(DWORD error)
{
    wchar_t text[512];
    if (RasGetErrorStringW(UINT(error), text, DWORD(std::size(text))) == 0)
        return QString::fromWCharArray(text);
    return QStringLiteral("remote-access error %1").arg(error);
}

// The dials under way: RasDial's callback finds its notifier by the id it was given.
std::mutex g_dialsMutex;
// Id to notifier for each dial under way. Ids start at 1 and only grow, so an id is never reused
// within a run.
std::map<ULONG_PTR, TRasNotifier> g_dials;
ULONG_PTR g_nextDial = 1;

// RasDial's type-2 callback. The notifier is copied under the lock and called after the lock is
// released. A notifier that starts another dial therefore does not block on the mutex. Returning 0
// for an id that is no longer listed stops further callbacks for that dial.
DWORD WINAPI OnDialState(ULONG_PTR id, DWORD, HRASCONN, UINT, RASCONNSTATE state, DWORD error, DWORD)
{
    TRasNotifier notifier;
    {
        const std::lock_guard lock(g_dialsMutex);
        const auto it = g_dials.find(id);
        if (it == g_dials.end())
            return 0;
        notifier = it->second;
        // The last word on this dial: no more calls for it.
        if (error != 0 || state == RASCS_Connected || state == RASCS_Disconnected)
            g_dials.erase(it);
    }
    // An error always arrives as the disconnected state with its code, so callers watch for one
    // end state.
    notifier(error != 0 ? RASCS_Disconnected : unsigned(state), unsigned(error));
    return 1;
}

class TRasApiRemoteAccess : public TRemoteAccess {
public:
    QString Name() const override { return QStringLiteral("Windows remote access"); }

    bool EnumDevices(std::vector<TRasDevice> &devices) override
    {
        devices.clear();
        DWORD size = 0, count = 0;
        // The first call, without a buffer, only asks for the size. Success here means there are
        // no devices: the list stays empty and the result is true.
        DWORD rc = RasEnumDevicesW(nullptr, &size, &count);
        if (rc != ERROR_BUFFER_TOO_SMALL)
            return rc == 0;
        // One row more than size / sizeof covers a size that is not a whole number of rows. Only
        // the first row's dwSize is set, as the API expects.
        std::vector<RASDEVINFOW> list(size / sizeof(RASDEVINFOW) + 1);
        list[0].dwSize = sizeof(RASDEVINFOW);
        size = DWORD(list.size() * sizeof(RASDEVINFOW));
        rc = RasEnumDevicesW(list.data(), &size, &count);
        if (rc != 0)
            return false;
        for (DWORD i = 0; i < count; ++i)
            devices.push_back({QString::fromWCharArray(list[i].szDeviceType), QString::fromWCharArray(list[i].szDeviceName)});
        return true;
    }

    bool EnumEntries(QStringList &entries) override
    {
        entries.clear();
        // A fixed buffer: with more than kMaxRasEntries entries the call fails and the result is
        // false.
        RASENTRYNAMEW list[kMaxRasEntries];
        list[0].dwSize = sizeof(RASENTRYNAMEW);
        DWORD size = sizeof list, count = 0;
        if (RasEnumEntriesW(nullptr, nullptr, list, &size, &count) != 0)
            return false;
        for (DWORD i = 0; i < count; ++i)
            entries << QString::fromWCharArray(list[i].szEntryName);
        return true;
    }

    bool EnumConnections(std::vector<TRasConnection> &connections) override
    {
        connections.clear();
        RASCONNW list[kMaxRasConnections];
        list[0].dwSize = sizeof(RASCONNW);
        DWORD size = sizeof list, count = 0;
        if (RasEnumConnectionsW(list, &size, &count) != 0)
            return false;
        for (DWORD i = 0; i < count; ++i)
            connections.push_back({QString::fromWCharArray(list[i].szEntryName), TRasHandle(list[i].hrasconn)});
        return true;
    }

    bool SetEntryProperties(const QString &entry, const QString &phoneNumber, const QString &device, QString &why) override
    {
        // A phone entry with PPP and IP over a modem, whose remote end becomes the default
        // gateway. A null phonebook path means the user's default phonebook.
        RASENTRYW e{};
        e.dwSize = sizeof e;
        e.dwfOptions = RASEO_RemoteDefaultGateway | RASEO_ModemLights;
        e.dwType = RASET_Phone;
        e.dwFramingProtocol = RASFP_Ppp;
        e.dwfNetProtocols = RASNP_Ip;
        Put(e.szLocalPhoneNumber, phoneNumber);
        Put(e.szDeviceType, QString::fromWCharArray(RASDT_Modem));
        Put(e.szDeviceName, device);
        const DWORD rc = RasSetEntryPropertiesW(nullptr, W(entry), &e, sizeof e, nullptr, 0);
        if (rc == 0)
            return true;
        why = QStringLiteral("the phonebook entry %1: %2").arg(entry, RasText(rc));
        return false;
    }

    void GetEntryDialParams(const QString &entry, QString &userName, QString &password) override
    {
        RASDIALPARAMSW p{};
        p.dwSize = sizeof p;
        Put(p.szEntryName, entry);
        BOOL hasPassword = FALSE;
        // On failure userName and password are left exactly as the caller passed them.
        if (RasGetEntryDialParamsW(nullptr, &p, &hasPassword) != 0)
            return;
        userName = QString::fromWCharArray(p.szUserName);
        password = hasPassword ? QString::fromWCharArray(p.szPassword) : QString();
        // Wipes the password copy that sits in the stack structure.
        SecureZeroMemory(p.szPassword, sizeof p.szPassword);
    }

    void Dial(const QString &entry, const QString &phoneNumber, const QString &userName, const QString &password,
              TRasNotifier notifier, TRasHandle &handle) override
    {
        RASDIALPARAMSW p{};
        p.dwSize = sizeof p;
        Put(p.szEntryName, entry);
        Put(p.szPhoneNumber, phoneNumber);
        Put(p.szUserName, userName);
        Put(p.szPassword, password);
        ULONG_PTR id;
        {
            // The id is registered before RasDialW, because the callback can fire before RasDialW
            // returns.
            const std::lock_guard lock(g_dialsMutex);
            id = g_nextDial++;
            g_dials[id] = notifier;
        }
        p.dwCallbackId = id;
        HRASCONN conn = nullptr;
        const DWORD rc = RasDialW(nullptr, nullptr, &p, 2, reinterpret_cast<LPVOID>(&OnDialState), &conn);
        // The password copy is wiped whether or not the dial started.
        SecureZeroMemory(p.szPassword, sizeof p.szPassword);
        handle = TRasHandle(conn);
        if (rc != 0) {
            // Not started: no callback comes; the failure is told as one would be.
            {
                const std::lock_guard lock(g_dialsMutex);
                g_dials.erase(id);
            }
            notifier(RASCS_Disconnected, unsigned(rc));
        }
    }

    // Returns 0 for every live state, including one still dialling. Only a disconnected or unknown
    // connection reads as ERROR_INVALID_HANDLE.
    int GetConnectStatus(TRasHandle handle) override
    {
        RASCONNSTATUSW status{};
        status.dwSize = sizeof status;
        // Any failure (a handle gone, no such connection) means the line is not there.
        const DWORD rc = RasGetConnectStatusW(HRASCONN(handle), &status);
        return rc != 0 || status.rasconnstate == RASCS_Disconnected ? ERROR_INVALID_HANDLE : 0;
    }

    void HangUp(TRasHandle handle) override
    {
        if (!handle)
            return;
        RasHangUpW(HRASCONN(handle));
        // Windows' advice: the port is free only once the handle is gone (a few seconds at most).
        for (int i = 0; i < 300 && GetConnectStatus(handle) != ERROR_INVALID_HANDLE; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Uses the default phonebook, and the result is not checked.
    void DeleteEntry(const QString &entry) override { RasDeleteEntryW(nullptr, W(entry)); }
};

} // namespace

std::shared_ptr<TRemoteAccess> CreateRasApiRemoteAccess() { return std::make_shared<TRasApiRemoteAccess>(); }

} // namespace zelmor
