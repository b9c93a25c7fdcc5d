#include "SocketEnd.h"

#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#endif

namespace zelmor {

TSocketEnd::TSocketEnd(QTcpSocket *socket, Done done, QObject *parent) : QObject(parent), m_done(std::move(done))
{
    socket->setParent(this);
#ifdef Q_OS_UNIX
    m_fd = ::dup(int(socket->socketDescriptor()));
    if (m_fd >= 0) {
        // Qt lets go of its descriptor; the connection lives on in ours.
        socket->abort();
        ::shutdown(m_fd, SHUT_WR);
        m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { Readable(); });
        // The peer may have closed already: look once without waiting for the notifier.
        QTimer::singleShot(0, this, [this] { Readable(); });
        return;
    }
#endif
    // Where the connection cannot be taken over, Qt's orderly close is the best word we get.
    connect(socket, &QTcpSocket::disconnected, this, [this] { Report(true, QString()); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError)
            Report(false, socket->errorString());
    });
    QTimer::singleShot(0, socket, [socket] { socket->disconnectFromHost(); });
}

TSocketEnd::~TSocketEnd()
{
    delete m_notifier;
#ifdef Q_OS_UNIX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

void TSocketEnd::Report(bool clean, const QString &why)
{
    if (m_notifier)
        m_notifier->setEnabled(false);
    Done done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(clean, why);
}

void TSocketEnd::Readable()
{
#ifdef Q_OS_UNIX
    if (m_fd < 0 || !m_done)
        return;
    char sink[4096];
    // Nothing is expected back on an upload: what comes is dropped, a little per wake-up, so
    // a peer that floods us cannot hold the thread.
    for (int round = 0;; ++round) {
        if (round == 16)
            return;
        const ssize_t n = ::recv(m_fd, sink, sizeof sink, MSG_DONTWAIT);
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n < 0) {
            Report(false, QStringLiteral("the server reset the data connection (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
            return;
        }
        break;
    }
#ifdef Q_OS_LINUX
    // An orderly close before the peer took our last byte and our end is no receipt either.
    int unacked = 0;
    if (::ioctl(m_fd, SIOCOUTQ, &unacked) == 0 && unacked > 0) {
        Report(false, QStringLiteral("the server closed the data connection before it took %1 bytes").arg(unacked));
        return;
    }
#endif
    Report(true, QString());
#endif
}

} // namespace zelmor
