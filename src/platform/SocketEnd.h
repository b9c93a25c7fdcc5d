#pragma once
// The end of a connection we only sent on. Qt reads a reset as an orderly end, so an upload
// would count as received when the server threw it away; this takes the connection over once
// every byte is handed to the system, ends our side and tells an orderly close by the peer
// (after it took every byte) from a reset.
#include <QObject>
#include <QString>
#include <functional>

class QSocketNotifier;
class QTcpSocket;

namespace zelmor {

class TSocketEnd : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(bool clean, const QString &why)>;
    // socket must be connected with nothing left to write, and nobody else listening to it;
    // it becomes this object's. done comes once, later, unless this object goes first.
    TSocketEnd(QTcpSocket *socket, Done done, QObject *parent = nullptr);
    ~TSocketEnd() override;

private:
    void Readable();
    void Report(bool clean, const QString &why);

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    Done m_done;
};

} // namespace zelmor
