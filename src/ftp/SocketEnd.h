#pragma once
// A data connection read and ended by us rather than by Qt, which reads a reset as an orderly
// end: a download cut short by a reset would count as whole, and an upload the server threw
// away as received. Given a connected socket with nothing left to write, this takes the
// connection over. Receiving, it hands on every byte and tells an orderly end from a reset;
// ending a send, it ends our side and tells an orderly close by the peer, after it took every
// byte, from a reset.
#include <QObject>
#include <QString>
#include <functional>

class QSocketNotifier;
class QTcpSocket;

namespace zelmor {

// Bytes given to the system for the socket that the peer has not yet acknowledged: they fall
// as a slow line drains. -1 where the system does not tell.
qint64 UnsentBytes(qintptr descriptor);
// on: closing the connection, or the death of the process, resets it (SO_LINGER 0) instead
// of ending it in order, which in stream mode says the file is whole; off: an orderly close.
void ResetOnClose(qintptr descriptor, bool on);

class TSocketEnd : public QObject {
    Q_OBJECT
public:
    enum class TMode { Receive, EndSending };
    // Bytes that came; false stops the reading (the receiver has given up).
    using Data = std::function<bool(const char *bytes, qint64 size)>;
    using Done = std::function<void(bool clean, const QString &why)>;
    // socket must be connected with nothing left to write, and nobody else listening to it;
    // it becomes this object's. done comes once, later, unless Stop comes first.
    TSocketEnd(QTcpSocket *socket, TMode mode, Data data, Done done, QObject *parent = nullptr);
    ~TSocketEnd() override;
    // Drops the connection at once; nothing is reported any more. Safe inside a callback.
    void Stop();
    // The transfer is complete: the connection is closed in order, not reset.
    void EndInOrder();
    // UnsentBytes of the connection; -1 once it is stopped.
    qint64 Unsent() const { return m_fd < 0 ? -1 : UnsentBytes(m_fd); }

private:
    void Watch();
    void Readable();
    void Report(bool clean, const QString &why);

    int m_fd = -1;
    QTcpSocket *m_socket; // a child of this object
    TMode m_mode;
    QSocketNotifier *m_notifier = nullptr;
    Data m_data;
    Done m_done;
};

} // namespace zelmor
