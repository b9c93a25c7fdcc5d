/*
 * Holds two back ends of TRemoteAccess and the function that picks the one in use. The simulation
 * is driven by a JSON file: it lists devices, entries and already connected lines, and per-entry
 * dial plans decide each dial's states and outcome. It logs every call, and each dial reports from
 * its own thread until the destructor stops and joins the threads. The pppd back end writes
 * per-entry option files into the user's folder and runs pppd as a child process per dial. It
 * turns pppd's log lines into dial states, and a handle counts as connected while its process
 * runs. RemoteAccess() chooses a back end on its first call, unless SetRemoteAccess has set one
 * already.
 */
#include "RemoteAccess.h"

#include "config/uComSettings.h"

#include "platform/FileUtils.h"
#include "platform/Messages.h"

#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace zelmor {

// ---- the simulation ------------------------------------------------------------------------

TSimulatedRemoteAccess::TSimulatedRemoteAccess(const QString &configFile)
{
    QFile f(configFile);
    // An unreadable or missing file leaves m_config empty: every list is then empty and dials use
    // the default plan.
    if (f.open(QIODevice::ReadOnly))
        m_config = QJsonDocument::fromJson(f.readAll()).object();
    // Each name under "connections" becomes a live line with a fresh handle, as if it had been
    // dialled before the program started.
    for (const QJsonValue &v : m_config.value(QStringLiteral("connections")).toArray()) {
        auto line = std::make_shared<Line>();
        line->entry = v.toString();
        line->alive = true;
        m_lines[m_nextHandle++] = line;
    }
}

TSimulatedRemoteAccess::~TSimulatedRemoteAccess()
{
    // Raising m_stopping makes each pause end within 5 ms, so the joins below wait at most about
    // one step per thread.
    m_stopping = true;
    for (std::thread &t : m_threads)
        if (t.joinable())
            t.join();
}

void TSimulatedRemoteAccess::Record(const QString &call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls << call;
}

QStringList TSimulatedRemoteAccess::Calls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

bool TSimulatedRemoteAccess::EnumDevices(std::vector<TRasDevice> &devices)
{
    devices.clear();
    for (const QJsonValue &v : m_config.value(QStringLiteral("devices")).toArray())
        devices.push_back({v[QStringLiteral("type")].toString(), v[QStringLiteral("name")].toString()});
    return true;
}

bool TSimulatedRemoteAccess::EnumEntries(QStringList &entries)
{
    // The entries from the configuration, plus those written since that the configuration does not
    // already hold.
    entries = m_config.value(QStringLiteral("entries")).toObject().keys();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const QString &e : m_writtenEntries)
        if (!entries.contains(e))
            entries << e;
    // A list longer than kMaxRasEntries is still filled, but false is returned, as a full buffer
    // would make the real service fail.
    return entries.size() <= kMaxRasEntries;
}

bool TSimulatedRemoteAccess::EnumConnections(std::vector<TRasConnection> &connections)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    connections.clear();
    // Lines that failed or are no longer alive are left out.
    for (const auto &[handle, line] : m_lines)
        if (line->alive && !line->failed)
            connections.push_back({line->entry, handle});
    return connections.size() <= size_t(kMaxRasConnections);
}

// Always succeeds and never sets the reason. The entry is only noted, so that EnumEntries lists
// it.
bool TSimulatedRemoteAccess::SetEntryProperties(const QString &entry, const QString &phoneNumber, const QString &device, QString &)
{
    Record(QStringLiteral("SetEntryProperties %1 %2 %3").arg(entry, phoneNumber, device));
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_writtenEntries.contains(entry))
        m_writtenEntries << entry;
    return true;
}

void TSimulatedRemoteAccess::GetEntryDialParams(const QString &entry, QString &userName, QString &password)
{
    Record(QStringLiteral("GetEntryDialParams %1").arg(entry));
    // An unknown entry, or a missing field, gives empty strings.
    const QJsonObject e = m_config.value(QStringLiteral("entries")).toObject().value(entry).toObject();
    userName = e.value(QStringLiteral("user")).toString();
    password = e.value(QStringLiteral("password")).toString();
}

QJsonObject TSimulatedRemoteAccess::DialPlan(const QString &entry) const
{
    const QJsonObject dial = m_config.value(QStringLiteral("dial")).toObject();
    // The entry's own plan, else the "*" plan, else an empty object, which leaves every setting at
    // its default.
    return dial.contains(entry) ? dial.value(entry).toObject() : dial.value(QStringLiteral("*")).toObject();
}

void TSimulatedRemoteAccess::Dial(const QString &entry, const QString &phoneNumber, const QString &userName,
                                  const QString &password, TRasNotifier notifier, TRasHandle &handle)
{
    Record(QStringLiteral("Dial %1 %2 %3 %4").arg(entry, phoneNumber, userName, password));
    const QJsonObject plan = DialPlan(entry);
    const QJsonArray results = plan.value(QStringLiteral("results")).toArray();
    QString result = QStringLiteral("connect");
    auto line = std::make_shared<Line>();
    line->entry = entry;
    line->alive = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // n counts this entry's earlier dials, starting at 0. The outcome is results[n], and the
        // last result repeats once the list runs out. Example: ["fail", "connect"] fails the first
        // dial and connects every later one. With no results the dial connects.
        const int n = m_dialCount[entry]++;
        if (!results.isEmpty())
            result = results.at(qMin(n, int(results.size()) - 1)).toString();
        // The line is registered before the thread starts, so GetConnectStatus and HangUp find the
        // handle as soon as Dial returns.
        handle = m_nextHandle++;
        m_lines[handle] = line;
    }
    QList<unsigned> states;
    for (const QJsonValue &v : plan.value(QStringLiteral("states")).toArray({0, 1, 2, 3, 4, 5, 14}))
        states << unsigned(v.toInt());
    // With no "stepMs" a step is 20 ms. With no "dropAfterMs", 0, the line never drops.
    const int stepMs = ScaledMs(plan.value(QStringLiteral("stepMs")).toDouble(20));
    const int dropMs = ScaledMs(plan.value(QStringLiteral("dropAfterMs")).toDouble(0));
    // The service reports from a thread of its own, as the real one does.
    m_threads.emplace_back([this, line, states, stepMs, dropMs, result, notifier] {
        auto pause = [this](int ms) {
            // Sleeps in 5 ms slices and checks m_stopping between them. Example: 20 ms takes four
            // slices; a stop ends the wait at the next slice.
            for (int waited = 0; waited < ms && !m_stopping; waited += 5)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        for (unsigned s : states) {
            pause(stepMs);
            // After a hang-up or a stop the thread ends without telling the notifier anything
            // more.
            if (m_stopping || line->hungUp)
                return;
            notifier(s, 0);
        }
        pause(stepMs);
        if (m_stopping || line->hungUp)
            return;
        if (result == QLatin1String("fail")) {
            // As with the real service, a failed dial keeps its handle until it is hung up;
            // its status is the error, not an invalid handle.
            line->failed = true;
            notifier(RASCS_Disconnected, 678);
        } else if (result == QLatin1String("vanish")) {
            // The dial ends with no notification at all, and the status turns to
            // ERROR_INVALID_HANDLE. Any result other than "fail" and "vanish" connects.
            line->alive = false;
        } else {
            notifier(RASCS_Connected, 0);
            if (dropMs > 0) {
                pause(dropMs);
                line->alive = false; // the line drops; only the status shows it
            }
        }
    });
}

int TSimulatedRemoteAccess::GetConnectStatus(TRasHandle handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_lines.find(handle);
    // Unknown and dead handles read alike. A live line reads 0 even while it is still dialling.
    if (it == m_lines.end() || !it->second->alive)
        return ERROR_INVALID_HANDLE;
    return it->second->failed ? 678 : 0;
}

void TSimulatedRemoteAccess::HangUp(TRasHandle handle)
{
    // Recorded even for an unknown handle, which is otherwise ignored.
    Record(QStringLiteral("HangUp"));
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_lines.find(handle);
    if (it != m_lines.end()) {
        // The line stays in the map: its dial thread sees hungUp at its next step and stops
        // reporting.
        it->second->hungUp = true;
        it->second->alive = false;
    }
}

// Kills every line at once without notifying anyone, so only the connection status shows the drop.
void TSimulatedRemoteAccess::DropLines()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto &line : m_lines)
        line.second->alive = false;
}

void TSimulatedRemoteAccess::DeleteEntry(const QString &entry)
{
    Record(QStringLiteral("DeleteEntry %1").arg(entry));
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only entries written through SetEntryProperties are forgotten. Entries from the
    // configuration stay listed.
    m_writtenEntries.removeAll(entry);
}

std::shared_ptr<TSimulatedRemoteAccess> CreateSimulatedRemoteAccess(const QString &configFile)
{
    return std::make_shared<TSimulatedRemoteAccess>(configFile);
}

QStringList SimulatedRemoteAccessCalls(TSimulatedRemoteAccess &service) { return service.Calls(); }

// ---- pppd ----------------------------------------------------------------------------------

// pppd's option-file quoting: a word in double quotes, with backslash escapes.
static QByteArray PppdQuoted(const QString &text)
{
    QByteArray out = "\"";
    // Only a double quote and a backslash get a backslash before them; every other UTF-8 byte is
    // copied as it is. Example: a"b becomes "a\"b".
    for (const char c : text.toUtf8()) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// An option file with the user and password, readable by its owner only and removed with the
// dial's process; empty when it cannot be written.
static QString CredentialsFile(QObject *owner, const QString &userName, const QString &password)
{
    // The file object is a child of owner. When the process object is destroyed, the file object
    // goes too, and the temporary file with it.
    auto *f = new QTemporaryFile(QDir(QDir::tempPath()).filePath(QStringLiteral("zelmor-ppp-XXXXXX")), owner);
    const QByteArray text = "user " + PppdQuoted(userName) + "\npassword " + PppdQuoted(password) + "\n";
    // The permissions are narrowed before the secret is written. Any failure returns an empty
    // name, and the file object stays with owner.
    if (!f->open() || !f->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || f->write(text) != text.size() ||
        !f->flush())
        return {};
    // Closing keeps the file on disk; it remains until its object is destroyed.
    f->close();
    return f->fileName();
}

// The peer file installed as root beside the package: the options pppd takes only from its
// administrator's files (noauth among them). An entry of our own adds the modem's device and
// its dial script through pppd's "file" option from the user's own folder, so nobody needs
// write access to the folder of peer files, whose contents pppd trusts as root's.
const QString kFixedPeer = QStringLiteral("zelmor-client");

// Where the fixed peer file comes from: the installed copy, else the source tree's.
QString FixedPeerSource()
{
    const QString installed =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/zelmor-client/ppp-peer");
    // The canonical path goes into the install instruction that SetEntryProperties shows. Without
    // an installed copy, the message points at the source tree instead.
    return QFileInfo(installed).isFile() ? QFileInfo(installed).canonicalFilePath()
                                         : QStringLiteral("<the client's sources>/data/ppp/zelmor-client");
}

class TPppdRemoteAccess : public TRemoteAccess {
public:
    // Paths are later formed by plain concatenation, such as m_peers + kFixedPeer and m_own +
    // entry.
    TPppdRemoteAccess(const QString &pppd, const QString &peers, const QString &own)
        : m_pppd(pppd), m_peers(WithSeparator(peers)), m_own(WithSeparator(own))
    {
    }
    ~TPppdRemoteAccess() override
    {
        for (auto &[handle, p] : m_processes) {
            // Disconnecting first stops finished from calling notifiers while the object is torn
            // down. Each process then gets up to 1 s to end.
            p->disconnect();
            p->terminate();
            p->waitForFinished(1000);
        }
    }
    QString Name() const override { return QStringLiteral("pppd"); }

    bool EnumDevices(std::vector<TRasDevice> &devices) override
    {
        devices.clear();
        // Serial device nodes are not regular files, so QDir::System is needed to list them.
        for (const QString &n : QDir(QStringLiteral("/dev")).entryList({"ttyS*", "ttyUSB*", "ttyACM*"}, QDir::System))
            devices.push_back({QStringLiteral("modem"), QStringLiteral("/dev/") + n});
        return true;
    }
    bool EnumEntries(QStringList &entries) override
    {
        entries = ScanFiles(m_peers);
        // The fixed peer is shared by the own entries and is no dial entry of its own. The own
        // entries live in m_own, which is not scanned here.
        entries.removeAll(kFixedPeer);
        return entries.size() <= kMaxRasEntries;
    }
    bool EnumConnections(std::vector<TRasConnection> &connections) override
    {
        connections.clear();
        for (auto &[handle, p] : m_processes)
            if (p->state() != QProcess::NotRunning)
                connections.push_back({p->property("entry").toString(), handle});
        return connections.size() <= size_t(kMaxRasConnections);
    }
    bool SetEntryProperties(const QString &entry, const QString &phoneNumber, const QString &device, QString &why) override
    {
        // The values go into pppd's options and a shell command run as root: only what a
        // modem dials and a device name can be, nothing that ends a quote or a line.
        static const QRegularExpression dialable(QStringLiteral("^[0-9A-Za-z*#+,;@!()./ -]*$"));
        // A device name may hold no blank, quote, backslash or #. Example: "/dev/ttyUSB0" passes.
        // A phone number with a ' fails the check on the line above.
        static const QRegularExpression deviceName(QStringLiteral("^[^\\s\"'\\\\#]+$"));
        if (!dialable.match(phoneNumber).hasMatch()) {
            why = QStringLiteral("the phone number \"%1\" holds characters a modem cannot dial").arg(phoneNumber);
            return false;
        }
        if (!deviceName.match(device).hasMatch()) {
            why = QStringLiteral("\"%1\" is no device name").arg(device);
            return false;
        }
        // Without the fixed peer no own entry can be dialled, so nothing is written. The reason
        // gives the install command.
        if (!QFileInfo(m_peers + kFixedPeer).isFile()) {
            why = QStringLiteral("%1 is missing; as root: install -m 644 %2 %1").arg(m_peers + kFixedPeer, FixedPeerSource());
            return false;
        }
        // The entry's own options: the device, and a chat script that dials the number (quoted:
        // it may hold blanks) and stops at once on a failed call instead of waiting out its time.
        const QByteArray peer = "# written by the Zelmor client\n" + device.toLocal8Bit() +
                                "\nconnect \"/usr/sbin/chat -v ABORT BUSY ABORT 'NO CARRIER' ABORT 'NO DIALTONE'"
                                " ABORT 'NO ANSWER' '' ATZ OK 'ATDT" + phoneNumber.toLatin1() + "' CONNECT ''\"\n";
        if (!QDir().mkpath(m_own)) {
            why = QStringLiteral("the folder %1 cannot be made").arg(m_own);
            return false;
        }
        QString error;
        // The first line of the written file is the marker that IsOwnEntry checks, and only files
        // with it are dialled or deleted as own entries.
        if (!WriteFileAtomically(m_own + entry, peer, &error, true)) {
            why = QStringLiteral("%1 cannot be written: %2").arg(m_own + entry, error);
            return false;
        }
        return true;
    }
    void GetEntryDialParams(const QString &, QString &userName, QString &password) override
    {
        // pppd reads the stored secrets itself.
        userName.clear();
        password.clear();
    }
    void Dial(const QString &entry, const QString &, const QString &userName, const QString &password,
              TRasNotifier notifier, TRasHandle &handle) override
    {
        // No Qt parent: m_processes owns the process, and it stays there after it ends.
        auto *p = new QProcess;
        p->setProperty("entry", entry);
        QStringList args{QStringLiteral("call")};
        // An own entry calls the fixed peer and adds the entry's options file. Any other entry is
        // called by name from the peers folder.
        if (IsOwnEntry(entry))
            args << kFixedPeer << QStringLiteral("file") << m_own + entry;
        else
            args << entry;
        // Keeps pppd in the foreground, so the process lives exactly as long as the link. The
        // status and HangUp rely on that.
        args << QStringLiteral("nodetach");
        // The credentials go through an option file only the user can read: on the command
        // line every user of the machine would see the password in the process list.
        if (!userName.isEmpty()) {
            const QString file = CredentialsFile(p, userName, password);
            // The handle is still handed out and registered, and the process is never started, so
            // its status reads ERROR_INVALID_HANDLE. The notifier hears the first state and then
            // the end, both with error 0.
            if (file.isEmpty()) {
                handle = ++m_nextHandle;
                m_processes[handle] = std::unique_ptr<QProcess>(p);
                notifier(0, 0);
                notifier(RASCS_Disconnected, 0);
                return;
            }
            args << QStringLiteral("file") << file;
        }
        handle = ++m_nextHandle;
        m_processes[handle] = std::unique_ptr<QProcess>(p);
        // Whatever pppd writes, on either output channel, is read as one stream of lines.
        p->setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(p, &QProcess::readyRead, p, [p, notifier] {
            while (p->canReadLine()) {
                const QByteArray line = p->readLine();
                // Each recognised log line becomes a state. Both spellings of "local IP address",
                // with one blank or two, count as connected. Unrecognised lines are skipped.
                if (line.contains("Using interface"))
                    notifier(1, 0);
                else if (line.contains("Connect:") || line.contains("Serial connection established"))
                    notifier(3, 0);
                else if (line.contains("authentication succeeded"))
                    notifier(14, 0);
                else if (line.contains("local  IP address") || line.contains("local IP address"))
                    notifier(RASCS_Connected, 0);
            }
        });
        QObject::connect(p, &QProcess::finished, p, [notifier] { notifier(RASCS_Disconnected, 0); });
        // Covers a pppd that cannot be started at all, which the finished signal does not report.
        QObject::connect(p, &QProcess::errorOccurred, p, [notifier](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                notifier(RASCS_Disconnected, 0);
        });
        // Reported before start, so this first state always comes before any state from pppd's
        // output.
        notifier(0, 0);
        p->start(m_pppd, args);
    }
    int GetConnectStatus(TRasHandle handle) override
    {
        const auto it = m_processes.find(handle);
        // A handle that was never handed out reads the same as a process that has ended.
        return it != m_processes.end() && it->second->state() != QProcess::NotRunning ? 0 : ERROR_INVALID_HANDLE;
    }
    void HangUp(TRasHandle handle) override
    {
        const auto it = m_processes.find(handle);
        // The process stays in m_processes. Its status turns to ERROR_INVALID_HANDLE once pppd has
        // exited.
        if (it != m_processes.end())
            it->second->terminate(); // SIGTERM: pppd hangs up and ends
    }
    void DeleteEntry(const QString &entry) override
    {
        // Only entries of our own making go.
        if (IsOwnEntry(entry))
            QFile::remove(m_own + entry);
    }

private:
    // A missing file, an unreadable file or a first line without the marker all mean the entry is
    // not one of ours.
    bool IsOwnEntry(const QString &entry) const
    {
        QFile f(m_own + entry);
        return f.open(QIODevice::ReadOnly) && f.readLine().startsWith("# written by the Zelmor client");
    }

    QString m_pppd, m_peers, m_own;
    std::map<TRasHandle, std::unique_ptr<QProcess>> m_processes;
    // Handles are pre-incremented, so the first one handed out is 0x1001.
    TRasHandle m_nextHandle = 0x1000;
};

std::shared_ptr<TRemoteAccess> CreatePppdRemoteAccess(const QString &pppdPath, const QString &peersDir,
                                                      const QString &ownDir)
{
    return std::make_shared<TPppdRemoteAccess>(pppdPath, peersDir, ownDir);
}

namespace {
std::shared_ptr<TRemoteAccess> g_service;
}

// Replaces the back end that RemoteAccess() returns from then on.
void SetRemoteAccess(std::shared_ptr<TRemoteAccess> service) { g_service = std::move(service); }

TRemoteAccess &RemoteAccess()
{
    // The choice is made once, on the first call. A non-empty ZELMOR_RAS_SIM names the
    // simulation's JSON file and wins on every platform.
    if (!g_service) {
        const QString sim = qEnvironmentVariable("ZELMOR_RAS_SIM");
        if (!sim.isEmpty()) {
            g_service = CreateSimulatedRemoteAccess(sim);
        } else {
#ifdef _WIN32
            g_service = CreateRasApiRemoteAccess();
            // On Windows this return skips the pppd set-up below.
            return *g_service;
#endif
            const QString pppd = qEnvironmentVariable("ZELMOR_PPPD", QStringLiteral("/usr/sbin/pppd"));
            const QString peers = qEnvironmentVariable("ZELMOR_PPP_PEERS", QStringLiteral("/etc/ppp/peers"));
            // ZELMOR_PPPD and ZELMOR_PPP_PEERS override the program path and the peers folder. The
            // own entries go into a "ppp" folder under BaseDir().
            g_service = CreatePppdRemoteAccess(pppd, peers, BaseDir() + QStringLiteral("ppp"));
        }
    }
    return *g_service;
}

} // namespace zelmor
