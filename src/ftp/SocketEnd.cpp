#include "SocketEnd.h"

#include <QSocketNotifier>
#include <QSslSocket>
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
#ifdef Q_OS_WIN
#include <winsock2.h>
#endif

namespace zelmor {

namespace {
constexpr int kChunk = 64 * 1024;
constexpr int kRoundsPerWake = 16; // a peer that floods us cannot hold the thread
} // namespace

qint64 UnsentBytes(qintptr descriptor)
{
#ifdef Q_OS_LINUX
    int unsent = 0;
    if (descriptor >= 0 && ::ioctl(int(descriptor), SIOCOUTQ, &unsent) == 0)
        return unsent;
#else
    Q_UNUSED(descriptor);
#endif
    return -1;
}

void ResetOnClose(qintptr descriptor, bool on)
{
#ifdef Q_OS_UNIX
    if (descriptor < 0)
        return;
    const linger l{on ? 1 : 0, 0};
    ::setsockopt(int(descriptor), SOL_SOCKET, SO_LINGER, &l, sizeof l);
#elif defined(Q_OS_WIN)
    // Winsock's linger: on with no time makes closesocket send a reset, as on POSIX.
    if (descriptor < 0)
        return;
    const linger l{u_short(on ? 1 : 0), 0};
    ::setsockopt(SOCKET(descriptor), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&l), sizeof l);
#else
    Q_UNUSED(descriptor);
    Q_UNUSED(on);
#endif
}

TSocketEnd::TSocketEnd(QTcpSocket *socket, TMode mode, Data data, Done done, QObject *parent)
    : QObject(parent), m_socket(socket), m_mode(mode), m_data(std::move(data)), m_done(std::move(done))
{
    socket->setParent(this);
    // An encrypted download is read through its TLS layer, which tells its close_notify.
    const auto *ssl = qobject_cast<QSslSocket *>(socket);
    const bool tls = ssl && ssl->mode() != QSslSocket::UnencryptedMode;
#ifdef Q_OS_UNIX
    m_fd = tls && mode == TMode::Receive ? -1 : ::dup(int(socket->socketDescriptor()));
    if (m_fd >= 0 && tls) {
        // An encrypted upload ends with TLS's close_notify, which Qt sends as it closes. Our
        // copy of the descriptor keeps the connection from a reset (the server's late session
        // tickets unread) until the server, having read everything, closes it.
        connect(socket, &QTcpSocket::disconnected, this, [this] {
            if (m_fd < 0)
                return;
            ::shutdown(m_fd, SHUT_WR);
            Watch();
        });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError e) {
            if (e != QAbstractSocket::RemoteHostClosedError && m_fd >= 0 && !m_notifier)
                Report(false, socket->errorString());
        });
        QTimer::singleShot(0, socket, [socket] { socket->disconnectFromHost(); });
        return;
    }
    if (m_fd >= 0) {
        // Qt lets go of its descriptor; the connection lives on in ours.
        socket->abort();
        if (mode == TMode::EndSending)
            ::shutdown(m_fd, SHUT_WR);
        Watch();
        return;
    }
#endif
    // Where the connection cannot be taken over, Qt's reading is the best word we get.
    const auto drain = [this, socket] {
        while (m_data && socket->bytesAvailable() > 0) {
            const QByteArray chunk = socket->read(kChunk);
            if (const Data data = m_data; !data(chunk.constData(), chunk.size()))
                return;
        }
    };
    connect(socket, &QTcpSocket::readyRead, this, drain);
    QTimer::singleShot(0, this, drain);
    connect(socket, &QTcpSocket::disconnected, this, [this, drain] {
        drain();
        EndInOrder();
        Report(true, QString());
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket, drain, tls](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError) {
            Report(false, socket->errorString());
        } else if (tls && m_done) {
            // The server's close_notify ends the data; it waits for our close before its reply.
            drain();
            EndInOrder();
            Report(true, QString());
            QTimer::singleShot(0, socket, [socket] { socket->disconnectFromHost(); });
        }
    });
    // Qt closes the socket as soon as what it holds is written: the close must be an orderly
    // one by then, or the server sees a reset and throws the upload away.
    if (mode == TMode::EndSending)
        QTimer::singleShot(0, socket, [this, socket] {
            EndInOrder();
            socket->disconnectFromHost();
        });
}

TSocketEnd::~TSocketEnd() { Stop(); }

void TSocketEnd::Watch()
{
    m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
    // Bytes or the end there already are told by the notifier too: it reports the state,
    // not a change of it.
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { Readable(); });
}

void TSocketEnd::Stop()
{
    m_data = nullptr;
    m_done = nullptr;
    if (m_notifier)
        m_notifier->setEnabled(false);
#ifdef Q_OS_UNIX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
    m_fd = -1;
}

void TSocketEnd::EndInOrder() { ResetOnClose(m_fd >= 0 ? qintptr(m_fd) : m_socket->socketDescriptor(), false); }

void TSocketEnd::Report(bool clean, const QString &why)
{
    // A clean end is closed in order; any other is left to reset.
    if (clean && m_fd >= 0)
        EndInOrder();
    Done done = std::move(m_done);
    Stop();
    if (done)
        done(clean, why);
}

void TSocketEnd::Readable()
{
#ifdef Q_OS_UNIX
    static thread_local char buffer[kChunk];
    for (int round = 0; round < kRoundsPerWake; ++round) {
        if (m_fd < 0 || !m_done)
            return;
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            // Nothing is expected back on an upload: what comes is dropped.
            // A copy: the receiver may stop us from inside the call.
            if (const Data data = m_data; m_mode == TMode::Receive && data && !data(buffer, n))
                return;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n < 0) {
            Report(false, QStringLiteral("the server reset the data connection (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
            return;
        }
#ifdef Q_OS_LINUX
        // An orderly close before the peer took our last byte and our end is no receipt either.
        int unacked = 0;
        if (m_mode == TMode::EndSending && ::ioctl(m_fd, SIOCOUTQ, &unacked) == 0 && unacked > 0) {
            Report(false, QStringLiteral("the server closed the data connection before it took %1 bytes").arg(unacked));
            return;
        }
#endif
        Report(true, QString());
        return;
    }
#endif
}

} // namespace zelmor
