#pragma once
// A real peer behind a pseudo-terminal: socat gives the program under test the pty at
// Device() and runs the peer's command on the other side (a socket, not a second pty:
// lrzsz on a raw pty loses its last answer when it flushes the line).
#include "serial/ComPort.h"
#include "serial/Xmodem.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QThread>
#include <QtTest>
#include <csignal>
#include <functional>
#include <optional>
#include <unistd.h>

class TPtyPeer {
public:
    TPtyPeer(const QString &dir, const QString &command, const QString &name = QStringLiteral("tty"))
        : m_device(QDir(dir).filePath(name))
    {
        m_process.setProgram(QStringLiteral("socat"));
        m_process.setArguments({QStringLiteral("pty,raw,echo=0,link=") + m_device,
                                QStringLiteral("SYSTEM:cd '%1' && exec %2").arg(dir, command)});
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        // A group of its own, so that the peer's own children go with it.
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
        m_process.start();
        for (int i = 0; i < 500 && !QFileInfo::exists(m_device); ++i)
            QThread::msleep(10);
    }
    ~TPtyPeer() { Kill(); }
    QString Device() const { return m_device; }
    bool Ready() const { return QFileInfo::exists(m_device); }
    // Ends the far end at once, as a line drop would.
    void Kill()
    {
        if (m_process.processId() > 0)
            ::kill(-pid_t(m_process.processId()), SIGKILL);
        if (m_process.state() != QProcess::NotRunning)
            m_process.waitForFinished(5000);
    }
    // Waits, keeping the event loop going, until the peer has ended; its exit code or -1.
    int WaitExit(int ms)
    {
        (void)QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, ms);
        return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit
                   ? m_process.exitCode()
                   : -1;
    }

private:
    QString m_device;
    QProcess m_process;
};

// One Xmodem transfer of a test: a far end (lrzsz's sx or rx started in peerDir, or a line the
// test scripts itself), the port on it with its log and trace in logs, and the transfer.
class TXmodemRig {
public:
    TXmodemRig(const QString &peerDir, const QString &command, const QString &logs)
    {
        peer.emplace(peerDir, command);
        if (peer->Ready())
            OpenOn(peer->Device(), logs);
    }
    struct TOnDevice {};
    TXmodemRig(TOnDevice, const QString &device, const QString &logs) { OpenOn(device, logs); }
    bool Ready() const { return (!peer || peer->Ready()) && port.IsOpen(); }

    struct TOutcome {
        QList<int> codes;
        int midStatuses = 0; // status reports with some but not all bytes moved
    };
    // Runs the transfer until it finishes (or ms pass).
    TOutcome Run(bool transmit, int ms, const std::function<void()> &whileRunning = {})
    {
        TOutcome o;
        x.OnProtocolFinish = [&o](int code) { o.codes << code; };
        x.OnProtocolStatus = [&o, this, transmit] {
            const qint64 moved = x.BytesTransferred();
            if (x.InProgress() && moved > 0 && (!transmit || moved < x.FileLength()))
                ++o.midStatuses;
        };
        transmit ? x.StartTransmit() : x.StartReceive();
        if (whileRunning)
            whileRunning();
        (void)QTest::qWaitFor([&o] { return !o.codes.isEmpty(); }, ms);
        QTest::qWait(50); // a second finish would show here
        return o;
    }

    std::optional<TPtyPeer> peer;
    zelmor::TComPort port;
    zelmor::TXmodem x{&port};

private:
    void OpenOn(const QString &device, const QString &logs)
    {
        port.Device = device;
        port.LogFolder = logs;
        port.Tracing = true;
        port.Logging = true;
        port.Open();
    }
};
