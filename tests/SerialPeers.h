#pragma once
// A real peer behind a pseudo-terminal: socat gives the program under test the pty at
// Device() and runs the peer's command on the other side (a socket, not a second pty:
// lrzsz on a raw pty loses its last answer when it flushes the line).
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QThread>
#include <QtTest>
#include <csignal>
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
