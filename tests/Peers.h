#pragma once
// Real peers started by a test on 127.0.0.1 and stopped with it, also when the test fails.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QString>
#include <QStringList>
#include <QtTest>

class TPeer {
public:
    // Runs a script of tests/peers with Debian's Python; it prints "READY <port>".
    TPeer(const QString &script, const QStringList &args)
    {
        m_process.setProgram("/usr/bin/python3");
        m_process.setArguments(QStringList{QStringLiteral(ZELMOR_SOURCE_DIR "/tests/peers/") + script} + args);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return;
        QByteArray line;
        while (!line.contains('\n') && m_process.waitForReadyRead(20000))
            line += m_process.readAllStandardOutput();
        if (line.startsWith("READY "))
            m_port = line.mid(6).trimmed().toInt();
    }
    ~TPeer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    int Port() const { return m_port; }
    // The exit code of a script that ended without coming up (77: it cannot run on this
    // machine), else -1.
    int ExitCode()
    {
        if (m_port > 0)
            return -1;
        if (m_process.state() != QProcess::NotRunning)
            m_process.waitForFinished(5000);
        if (m_process.state() != QProcess::NotRunning || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }

private:
    QProcess m_process;
    int m_port = 0;
};

// A port on 127.0.0.1 where nobody listens.
inline int ClosedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const int port = s.serverPort();
    s.close();
    return port;
}

// Points the client at an FTP server on 127.0.0.1: iniFile is written anew with the server's
// address and `more` (further lines of [INTERNET], then any other sections); with identity,
// the identity file of the farm ZM0012345 goes beside it.
inline void UseFtpServer(const QString &iniFile, int port, const QString &more = {}, bool identity = true)
{
    QVERIFY(port > 0);
    QFile ini(iniFile);
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(QStringLiteral("[SERVICE]\nFTPHOST=127.0.0.1\n[INTERNET]\nFTPPORT=%1\n").arg(port).toUtf8() + more.toUtf8());
    if (!identity)
        return;
    QFile user(QFileInfo(iniFile).dir().filePath(QStringLiteral("KSCOMWKS.USR")));
    QVERIFY(user.open(QIODevice::WriteOnly | QIODevice::Truncate));
    user.write(QByteArray("ZM0012345\0\0\0", 12));
}
