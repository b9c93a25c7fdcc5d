#include "FtpClient.h"

#include "platform/FileUtils.h"
#include "platform/Messages.h"
#include "platform/SystemCalls.h"
#include "SocketEnd.h"

#include <QDir>
#include <cerrno>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QSslEllipticCurve>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <exception>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <netdb.h>
#endif


namespace zelmor {

namespace {

constexpr qint64 kChunk = 64 * 1024;
constexpr qint64 kMaxBuffered = 256 * 1024;

// What was handed to a connection and is not yet with the system. TLS encrypts all it is given
// at once, so its waiting bytes are mostly encrypted ones.
qint64 Backlog(const QTcpSocket *socket)
{
    const auto *ssl = qobject_cast<const QSslSocket *>(socket);
    return socket->bytesToWrite() + (ssl ? ssl->encryptedBytesToWrite() : 0);
}

// Servers known to read one command at a time and drop what came with it.
bool LosesPipelinedCommands(const TFtpReply &greeting)
{
    static const QRegularExpression known(QStringLiteral("Microsoft FTP Service|MadGoat|MikroTik"));
    return known.match(greeting.Lines.join(QLatin1Char('\n'))).hasMatch();
}

} // namespace

TFtpClient::TFtpClient(QObject *parent) : QObject(parent)
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] { Guarded([this] { TimedOut(); }); });
    connect(&m_drainWatch, &QTimer::timeout, this, [this] { WatchDrain(); });
}

TFtpClient::~TFtpClient()
{
    m_silent = true;
    CleanupTransfer(false);
    FreeRetired(true);
    if (m_ctrl)
        m_ctrl->abort();
}

template <typename F> void TFtpClient::Guarded(F &&f)
{
    // An error inside our own event processing must not escape into the event loop.
    ++m_depth;
    try {
        f();
    } catch (const std::exception &e) {
        if (OnBgException)
            OnBgException(QString::fromLocal8Bit(e.what()));
    }
    if (--m_depth == 0)
        DeliverNotices();
}

void TFtpClient::Notice(std::function<void()> notice)
{
    // Told once our own handling has unwound: the owner may start the next request at once.
    if (m_depth > 0)
        m_notices.append(std::move(notice));
    else
        notice();
}

void TFtpClient::DeliverNotices()
{
    while (!m_notices.isEmpty() && m_depth == 0) {
        const std::function<void()> notice = m_notices.takeFirst();
        notice();
    }
}

quint16 TFtpClient::PortNumber(const QString &port)
{
    bool ok = false;
    const uint n = port.trimmed().toUInt(&ok);
    if (ok)
        return n > 0 && n <= 65535 ? quint16(n) : 0;
    if (port.trimmed().compare(QLatin1String("ftp"), Qt::CaseInsensitive) == 0)
        return 21;
    const QByteArray name = port.trimmed().toLatin1();
    if (const servent *s = getservbyname(name.constData(), "tcp"))
        return ntohs(quint16(s->s_port));
    return 0;
}

QString TFtpClient::ErrorText(int code)
{
    switch (code) {
    case errConnectFailed: return QStringLiteral("connection to the server failed");
    case errTimeout: return QStringLiteral("time-out: the server did not answer in time");
    case errDataConnection: return QStringLiteral("data connection failed");
    case errLocalFile: return QStringLiteral("local file cannot be read or written");
    case errIncomplete: return QStringLiteral("transfer incomplete");
    case errBadReply: return QStringLiteral("the server's reply is not FTP");
    case errConnectionClosed: return QStringLiteral("the server closed the connection");
    case errBusy: return QStringLiteral("a request is already under way");
    case errNotConnected: return QStringLiteral("not connected");
    case errBadPasv: return QStringLiteral("unusable passive-mode reply");
    case errTooLarge: return QStringLiteral("the server sent more than it announced");
    case errBadName: return QStringLiteral("a name with a line break cannot go over FTP");
    case errTlsRefused: return QStringLiteral("the server does not offer TLS");
    case errTlsFailed: return QStringLiteral("the TLS connection to the server failed");
    default: return QStringLiteral("reply %1").arg(code);
    }
}

bool TFtpClient::Connected() const
{
    return m_ctrl && m_ctrl->state() == QAbstractSocket::ConnectedState;
}

template <typename F> void TFtpClient::ControlEvent(F &&f)
{
    if (!m_sending) {
        Guarded(std::forward<F>(f));
        return;
    }
    // Not after an Abort or a new Open: their connection is another one.
    const quint64 epoch = m_ctrlEpoch;
    QTimer::singleShot(0, this, [this, epoch, f = std::forward<F>(f)]() mutable {
        if (m_ctrlEpoch == epoch)
            Guarded(f);
    });
}

void TFtpClient::SetState(TFtpState state)
{
    // After a byte count the state is told again, so the transfer's status does not linger.
    if (state == m_state && !m_progressShown)
        return;
    m_state = state;
    m_progressShown = false;
    if (OnStateChange && !m_silent)
        OnStateChange(state);
}

void TFtpClient::ArmTimeout() { m_timeout.start(ScaledMs(Timeout * 1000.0)); }

bool TFtpClient::Begin(TFtpRequest request)
{
    FreeRetired();
    const quint64 seq = ++m_seq;
    if (m_request != ftpNone) {
        // Reported later, like every completion, so the caller's step has finished first.
        QTimer::singleShot(0, this, [this, request, seq] {
            if (OnRequestDone)
                OnRequestDone(request, errBusy, seq);
        });
        return false;
    }
    m_request = request;
    m_activeSeq = seq;
    m_preliminary = 0;
    m_lastError.clear();
    m_lastReply.clear();
    m_held.clear();
    ArmTimeout();
    return true;
}

void TFtpClient::Later(std::function<void()> f)
{
    const quint64 seq = m_activeSeq;
    QTimer::singleShot(0, this, [this, seq, f = std::move(f)] {
        if (m_request != ftpNone && m_activeSeq == seq)
            Guarded(f);
    });
}

void TFtpClient::Finish(int error)
{
    const TFtpRequest done = m_request;
    const quint64 seq = m_activeSeq;
    m_request = ftpNone;
    m_phase = Phase::Idle;
    m_timeout.stop();
    // Every transfer ends on its last count, then the state takes the status over again.
    if (done == ftpPut || done == ftpGet || done == ftpLs)
        Progress(m_bytes, true);
    SetState(Connected() ? ftpReady : m_state);
    if (error != 0) {
        if (m_lastError.isEmpty())
            m_lastError = error < 1000 && !m_lastReply.isEmpty() ? m_lastReply : ErrorText(error);
        if (OnError && !m_silent)
            OnError(m_lastError);
    }
    if (OnRequestDone && !m_silent && done != ftpNone)
        Notice([this, done, error, seq] {
            if (OnRequestDone)
                OnRequestDone(done, error, seq);
        });
}

void TFtpClient::Fail(int error, const QString &why)
{
    if (!why.isEmpty())
        m_lastError = why;
    CleanupTransfer(false);
    Finish(error);
}

void TFtpClient::LoseConnection(int error, const QString &why)
{
    // The connection goes first, so that the completion sees it closed.
    SetState(ftpInternalAbort);
    CleanupTransfer(false);
    if (m_ctrl) {
        m_silent = true;
        m_ctrl->abort();
        m_silent = false;
    }
    SetState(ftpNotConnected);
    if (m_request != ftpNone) {
        if (!why.isEmpty())
            m_lastError = why;
        Finish(error);
    }
    if (!m_closedReported) {
        m_closedReported = true;
        Notice([this, connection = m_connSeq] {
            if (OnSessionClosed)
                OnSessionClosed(connection);
        });
    }
}

void TFtpClient::AbandonUpload()
{
    // Reset, never ended in order: the server must not take the part it got for the file.
    // ABOR tells one that reads its control connection meanwhile.
    if (m_request != ftpPut || (!m_data && !m_dataEnd) || m_phase == Phase::Aborting)
        return;
    CloseData();
    if (!Connected())
        return;
    if (OnCommand && !m_silent)
        OnCommand(QStringLiteral("ABOR"));
    m_ctrl->write("ABOR\r\n");
    m_ctrl->flush();
}

void TFtpClient::Abort()
{
    ++m_ctrlEpoch;
    m_notices.clear(); // no event follows an Abort
    AbandonUpload();
    m_silent = true;
    m_timeout.stop();
    CleanupTransfer(false);
    if (m_ctrl)
        m_ctrl->abort();
    m_request = ftpNone;
    m_phase = Phase::Idle;
    m_state = ftpNotConnected;
    m_progressShown = false;
    m_closedReported = true;
    m_silent = false;
}

void TFtpClient::SendCommand(const QString &command) { SendCommands({command}); }

void TFtpClient::SendCommands(const QStringList &commands)
{
    QByteArray wire;
    for (const QString &command : commands) {
        if (OnCommand && !m_silent)
            OnCommand(command);
        wire += EncodeWireText(command) + "\r\n";
    }
    m_lastVerb = commands.first().section(QLatin1Char(' '), 0, 0).toUpper();
    m_ctrl->write(wire);
    // Out now, not on the next turn of the event loop: one wake-up less per command. A
    // failure found here is handled later, so no completion comes inside the caller's step.
    m_sending = true;
    m_ctrl->flush();
    m_sending = false;
    // Its reply has the whole time-out, however the server spreads its bytes.
    m_preliminary = 0;
    ArmTimeout();
    SetState(ftpWaitingResponse);
}

// ---- requests --------------------------------------------------------------------------

void TFtpClient::Open()
{
    // A connection still open from an earlier run is dropped without a word.
    if (m_ctrl) {
        Abort();
        m_ctrl->disconnect(this);
        m_ctrl->deleteLater();
        m_ctrl = nullptr;
    }
    if (!Begin(ftpOpen))
        return;
    ++m_ctrlEpoch;
    m_connSeq = m_activeSeq;
    m_parser.Reset();
    m_closedReported = false;
    m_protected = false;
    m_pipelineHere = m_pasvWorks = false;
    m_tlsError.clear();
    m_phase = Phase::Connecting;
    const quint16 port = PortNumber(Port);
    // Plain until the server takes AUTH TLS: setting up TLS costs more than the whole logon
    // on a quick line, and a server without it never needs it.
    m_ctrl = new QTcpSocket(this);
    connect(m_ctrl, &QTcpSocket::connected, this, [this] { Guarded([this] { OnControlConnected(); }); });
    WatchControl();
    if (port == 0) {
        Later([this] { LoseConnection(errConnectFailed, QStringLiteral("unknown port \"%1\"").arg(Port)); });
        return;
    }
    SetState(ftpDnsLookup);
    m_ctrl->connectToHost(HostName, port);
}

void TFtpClient::WatchControl()
{
    connect(m_ctrl, &QTcpSocket::readyRead, this, [this] { Guarded([this] { OnControlData(); }); });
    connect(m_ctrl, &QTcpSocket::disconnected, this, [this] { ControlEvent([this] { OnControlClosed(); }); });
    connect(m_ctrl, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        ControlEvent([this] {
            if (m_silent || !m_ctrl)
                return;
            if (m_phase == Phase::Connecting)
                LoseConnection(errConnectFailed, m_ctrl->errorString());
            else if (m_phase == Phase::Handshake)
                LoseConnection(errTlsFailed, TlsFailure());
            else if (m_ctrl->state() != QAbstractSocket::ConnectedState)
                OnControlClosed();
        });
    });
}

QSslSocket *TFtpClient::ControlToTls()
{
    // The same connection, now driven by a TLS socket: a copy of its descriptor goes over,
    // and the plain socket lets go of its own without touching the connection.
    const qintptr fd = DuplicateSocket(m_ctrl->socketDescriptor());
    if (fd < 0)
        return nullptr;
    auto *tls = new QSslSocket(this);
    if (!tls->setSocketDescriptor(fd, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        CloseSocket(fd);
        delete tls;
        return nullptr;
    }
    QTcpSocket *plain = m_ctrl;
    plain->disconnect(this);
    plain->abort();
    plain->deleteLater();
    m_ctrl = tls;
    connect(tls, &QSslSocket::encrypted, this, [this] { Guarded([this] { OnControlEncrypted(); }); });
    connect(tls, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &e) { Guarded([this, e] { OnControlSslErrors(e); }); });
    WatchControl();
    return tls;
}

void TFtpClient::OnControlConnected()
{
    // Keep-alive carries the idle control connection through long transfers.
    m_ctrl->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    m_ctrl->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    SetState(ftpConnected);
    if (OnSessionConnected && !m_silent)
        OnSessionConnected();
    // The greeting counts against the time-out of the Open.
    m_phase = Phase::Banner;
    SetState(ftpWaitingBanner);
}

bool TFtpClient::OneLine(const QString &argument)
{
    // A line break in an argument would end the command and make the rest a command of its
    // own on the server (a DELE hidden in a file name): nothing of it is sent.
    for (const QChar c : argument)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.isNull()) {
            Later([this] { Fail(errBadName, QString()); });
            return false;
        }
    return true;
}

void TFtpClient::SimpleCommand(TFtpRequest request, const QString &command)
{
    if (!Begin(request) || !OneLine(command))
        return;
    if (!Connected()) {
        Later([this] { Finish(errNotConnected); });
        return;
    }
    m_phase = Phase::Command;
    SendCommand(command);
}

void TFtpClient::User() { SimpleCommand(ftpUser, QStringLiteral("USER ") + UserName); }
void TFtpClient::Pass() { SimpleCommand(ftpPass, QStringLiteral("PASS ") + PassWord); }
void TFtpClient::TypeSet() { SimpleCommand(ftpTypeSet, Binary ? QStringLiteral("TYPE I") : QStringLiteral("TYPE A")); }
void TFtpClient::Quit() { SimpleCommand(ftpQuit, QStringLiteral("QUIT")); }

void TFtpClient::Dele(const QStringList &names)
{
    if (!Begin(ftpDele))
        return;
    for (const QString &name : names)
        if (!OneLine(name))
            return;
    if (!Connected() || names.isEmpty()) {
        Later([this] { Finish(Connected() ? 0 : errNotConnected); });
        return;
    }
    m_deleNames = names;
    m_deleAnswered = 0;
    m_phase = Phase::Command;
    QStringList commands;
    for (const QString &name : names)
        commands << QStringLiteral("DELE ") + name;
    if (!m_pipelineHere)
        commands = commands.mid(0, 1); // the others each after the answer before
    SendCommands(commands);
}

void TFtpClient::HandleDeleReply(const TFtpReply &reply)
{
    if (reply.Preliminary())
        return;
    // Each answer is progress: the next one has the whole time-out again.
    m_preliminary = 0;
    ArmTimeout();
    const QString name = m_deleNames.value(m_deleAnswered++);
    if (OnDeleted && !m_silent)
        OnDeleted(name, reply.Code, reply.Lines.last());
    if (m_request != ftpDele)
        return;
    if (m_deleAnswered >= m_deleNames.size())
        Finish(0);
    else if (!m_pipelineHere)
        SendCommand(QStringLiteral("DELE ") + m_deleNames.at(m_deleAnswered));
}
void TFtpClient::HandleLeadDeleReply(const TFtpReply &reply)
{
    if (reply.Preliminary())
        return;
    m_preliminary = 0;
    ArmTimeout();
    const QString name = m_deleNames.value(m_deleAnswered++);
    if (OnDeleted && !m_silent)
        OnDeleted(name, reply.Code, reply.Lines.last());
    if (m_request != ftpGet)
        return;
    if (m_deleAnswered < m_deleNames.size()) {
        if (!m_leadTogether)
            SendCommand(QStringLiteral("DELE ") + m_deleNames.at(m_deleAnswered));
        return;
    }
    if (!m_leadTogether)
        SendCommand(QStringLiteral("PASV"));
    else
        m_lastVerb = QStringLiteral("PASV");
}

void TFtpClient::Put() { StartTransfer(ftpPut); }
void TFtpClient::Get() { StartTransfer(ftpGet); }
void TFtpClient::Ls() { StartTransfer(ftpLs); }

void TFtpClient::StartTransfer(TFtpRequest request)
{
    if (!Begin(request) || (request != ftpLs && !OneLine(HostFileName)))
        return;
    if (!Connected()) {
        Later([this] { Finish(errNotConnected); });
        return;
    }
    m_bytes = 0;
    m_drained = 0;
    m_expected = -1;
    m_lastProgress = -1;
    m_finalOk = m_dataDone = m_uploadEnded = false;
    m_retriedAlone = false;
    m_dataTlsError.clear();
    m_fileFailed = false;
    m_copy.clear();
    m_copyOk = request != ftpPut;
    // Every transfer starts from nothing, not from the last one's count.
    Progress(0, true);
    m_file = std::make_unique<QFile>();
    if (request == ftpPut) {
        QString why;
        if (!OpenUpload(why)) {
            CleanupTransfer(false);
            Later([this, why] { Fail(errLocalFile, why); });
            return;
        }
    } else {
        // Written under a hidden name beside the target and renamed when complete.
        const QFileInfo target(LocalFileName);
        m_tempName = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".part");
        m_file->setFileName(m_tempName);
        if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            const QString why = QStringLiteral("cannot write %1: %2").arg(m_tempName, m_file->errorString());
            m_tempName.clear();
            Later([this, why] { Fail(errLocalFile, why); });
            return;
        }
        // Whatever the umask, and also when an earlier part file is reused.
        if (PrivateDownload)
            RestrictToOwner(m_file->handle());
    }
    m_deleNames.clear();
    m_deleAnswered = 0;
    if (request == ftpGet) {
        for (const QString &name : std::as_const(DeleteFirst))
            if (!OneLine(name))
                return;
        m_deleNames = DeleteFirst;
        DeleteFirst.clear();
    }
    m_phase = Phase::Pasv;
    m_goAhead = m_closedEarly = false;
    // Once the server has shown a usable PASV reply, a read follows it at once: the server
    // waits for the data connection before it answers. A STOR waits for its 227: many servers
    // create the file on STOR, and one whose data connection never came would stay empty.
    m_pipelined = m_pipelineHere && m_pasvWorks && request != ftpPut;
    QStringList commands;
    for (const QString &name : std::as_const(m_deleNames))
        commands << QStringLiteral("DELE ") + name;
    // The deletes go first, in their order; alone, each waits for the answer before.
    m_leadTogether = !commands.isEmpty() && m_pipelineHere;
    if (!commands.isEmpty() && !m_pipelineHere) {
        SendCommand(commands.first());
        return;
    }
    commands << QStringLiteral("PASV");
    if (m_pipelined)
        commands << TransferCommand();
    SendCommands(commands);
}

QString TFtpClient::TransferCommand() const
{
    if (m_request == ftpPut)
        return QStringLiteral("STOR ") + HostFileName;
    if (m_request == ftpGet)
        return QStringLiteral("RETR ") + HostFileName;
    return QStringLiteral("NLST");
}

bool TFtpClient::OpenUpload(QString &why)
{
    m_upload.clear();
    m_uploadAt = 0;
    m_fromMemory = false;
    // Unbuffered: each read is one read of the system, and its error is that read's.
    m_file->setFileName(LocalFileName);
    if (!m_file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        why = QStringLiteral("cannot read %1: %2").arg(LocalFileName, m_file->errorString());
        return false;
    }
    const qint64 size = m_file->size();
    if (size > kReadWhole)
        return true; // read as it goes; a failure then aborts the transfer
    m_upload.resize(size);
    qint64 got = 0;
    while (got < size) {
        const qint64 n = m_file->read(m_upload.data() + got, size - got);
        if (n <= 0)
            break;
        got += n;
    }
    if (got != size || m_file->error() != QFile::NoError) {
        why = QStringLiteral("cannot read %1: %2")
                  .arg(LocalFileName, m_file->error() != QFile::NoError ? m_file->errorString() : QStringLiteral("it ended early"));
        m_upload.clear();
        return false;
    }
    m_file->close();
    m_file.reset();
    m_fromMemory = true;
    return true;
}

QByteArray TFtpClient::NextUploadChunk(bool &failed)
{
    failed = false;
    if (m_fromMemory) {
        const QByteArray chunk = m_upload.mid(m_uploadAt, kChunk);
        m_uploadAt += chunk.size();
        return chunk;
    }
    if (!m_file)
        return QByteArray();
    QByteArray chunk = m_file->read(kChunk);
    failed = m_file->error() != QFile::NoError;
    return chunk;
}

void TFtpClient::AbortTransfer(int error, const QString &why)
{
    m_lastError = why;
    m_abortError = error;
    // The transfer command's own final reply, unless it came already, and ABOR's.
    m_abortFinals = m_finalOk ? 1 : 2;
    m_phase = Phase::Aborting;
    // The data connection, when it goes, is reset, never ended in order: the server must not
    // take what it got for the whole file. It stays until the server answers, so that a
    // server that reads ABOR during a transfer breaks the transfer off itself.
    if (m_data)
        ResetOnClose(m_data->socketDescriptor(), true);
    if (m_file)
        m_file->close();
    if (!m_tempName.isEmpty())
        QFile::remove(m_tempName);
    m_tempName.clear();
    m_copy.clear();
    m_copyOk = false;
    m_upload.clear();
    SendCommand(QStringLiteral("ABOR"));
    // One that reads no command before its transfer ends learns of the abort from the reset.
    const quint64 seq = m_activeSeq;
    QTimer::singleShot(ScaledMs(2000), this, [this, seq] {
        if (m_phase == Phase::Aborting && m_activeSeq == seq)
            CloseData();
    });
}

void TFtpClient::HandleAbortReply(const TFtpReply &reply)
{
    if (reply.Preliminary())
        return;
    CloseData();
    // Once both are in, the control connection is in step again and the next request may go.
    if (--m_abortFinals > 0)
        return;
    CleanupTransfer(false);
    Finish(m_abortError);
}

// ---- control connection ----------------------------------------------------------------

void TFtpClient::OnControlData()
{
    if (!m_ctrl)
        return;
    const QByteArray bytes = m_ctrl->readAll();
    if (bytes.isEmpty())
        return;
    // Bytes on the control connection do not hold the time-out off: only a whole reply counts.
    QList<TFtpReply> replies;
    QString error;
    const bool ok = m_parser.Feed(bytes, replies, &error);
    const QTcpSocket *const from = m_ctrl;
    for (const TFtpReply &r : replies) {
        if (OnDisplay && !m_silent)
            for (const QString &line : r.Lines)
                OnDisplay(line);
        HandleReply(r);
        // Plain bytes that came after the 234 to AUTH TLS are not the encrypted server's.
        if (m_ctrl != from)
            return;
    }
    if (!ok)
        LoseConnection(errBadReply, error);
}

void TFtpClient::OnControlClosed()
{
    if (m_silent)
        return;
    // Replies that came with the close are still read.
    if (m_ctrl && m_ctrl->bytesAvailable() > 0)
        OnControlData();
    if (m_phase == Phase::Handshake) {
        LoseConnection(errTlsFailed, TlsFailure());
        return;
    }
    LoseConnection(m_request == ftpOpen ? errConnectFailed : errConnectionClosed,
                   m_request != ftpNone ? QStringLiteral("the server closed the connection") : QString());
}

void TFtpClient::HandleReply(const TFtpReply &reply)
{
    if (!reply.Preliminary())
        m_lastReply = reply.Lines.last();
    else if (m_request != ftpNone && ++m_preliminary > kMaxPreliminary) {
        LoseConnection(errBadReply, QStringLiteral("more than %1 preliminary replies to one command").arg(kMaxPreliminary));
        return;
    }
    switch (m_request) {
    case ftpNone:
        return; // an unasked reply, such as a 421 before the server hangs up
    case ftpDele:
        HandleDeleReply(reply);
        return;
    case ftpOpen:
        HandleLogonReply(reply);
        return;
    case ftpUser:
    case ftpPass:
    case ftpTypeSet:
    case ftpQuit: {
        if (reply.Preliminary())
            return;
        const bool ok = reply.Code >= 200 && reply.Code < 300 ? true : (m_request == ftpUser && reply.Code == 331);
        const bool quit = m_request == ftpQuit;
        Finish(ok ? 0 : reply.Code);
        // After a good QUIT the connection is ours to close when the server has not.
        if (quit && ok && m_ctrl && m_request == ftpNone) {
            m_ctrl->disconnectFromHost();
            if (m_ctrl->state() == QAbstractSocket::UnconnectedState)
                LoseConnection(0, QString());
        }
        return;
    }
    case ftpPut:
    case ftpGet:
    case ftpLs:
        break;
    }
    if (m_request == ftpGet && m_deleAnswered < m_deleNames.size()) {
        HandleLeadDeleReply(reply);
        return;
    }
    if (m_phase == Phase::Aborting) {
        HandleAbortReply(reply);
        return;
    }
    if (m_phase == Phase::Pasv) {
        HandlePasvReply(reply);
        return;
    }
    if (m_phase == Phase::PasvRefused) {
        // The command sent with the refused PASV is answered too; then the connection is in step.
        if (!reply.Preliminary() && !RetryAlone(m_pasvCode) && !RetryAlone(reply.Code))
            Fail(m_pasvCode, m_lastError);
        return;
    }
    if (m_phase == Phase::DataConnecting) {
        HandleEarlyReply(reply);
        return;
    }
    if (reply.Preliminary()) {
        TakeGoAhead(reply);
        if (m_request == ftpPut && m_closedEarly)
            Fail(errDataConnection, QStringLiteral("the data connection closed before the file was sent"));
        else if (m_request == ftpPut)
            PumpUpload();
        return;
    }
    if (reply.Code >= 200 && reply.Code < 300) {
        m_finalOk = true;
        TryCompleteTransfer();
    } else if (!RetryAlone(reply.Code)) {
        Fail(reply.Code, QString());
    }
}

void TFtpClient::HandleEarlyReply(const TFtpReply &reply)
{
    if (!m_pipelined) {
        // Nothing is asked yet: a positive reply answers nothing, a negative one ends it.
        if (!reply.Positive())
            Fail(reply.Code, QString());
        return;
    }
    // The command went with the PASV: the server may answer it before our side of the data
    // connection is up.
    if (reply.Preliminary())
        TakeGoAhead(reply);
    else if (reply.Code >= 200 && reply.Code < 300)
        m_finalOk = true;
    else if (!RetryAlone(reply.Code))
        Fail(reply.Code, QString());
}

void TFtpClient::TakeGoAhead(const TFtpReply &reply)
{
    m_goAhead = true;
    if (const qint64 size = reply.AnnouncedSize(); size >= 0)
        m_expected = size;
}

void TFtpClient::HandlePasvReply(const TFtpReply &reply)
{
    if (reply.Preliminary())
        return;
    if (reply.Code != 227 && m_pipelined) {
        m_pasvCode = reply.Code;
        m_lastError = reply.Lines.last();
        m_phase = Phase::PasvRefused;
        return;
    }
    // Refused when it went with the deletes before it: perhaps it was, for that.
    if (reply.Code != 227 && RetryAlone(reply.Code))
        return;
    if (reply.Code != 227) {
        Fail(reply.Code, QString());
        return;
    }
    static const QRegularExpression numbers(QStringLiteral("(\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)"));
    const auto m = numbers.match(reply.Text());
    int p1 = -1, p2 = -1;
    if (m.hasMatch()) {
        p1 = m.captured(5).toInt();
        p2 = m.captured(6).toInt();
    }
    if (p1 < 0 || p1 > 255 || p2 < 0 || p2 > 255 || (p1 == 0 && p2 == 0)) {
        const QString why = QStringLiteral("unusable passive-mode reply: %1").arg(reply.Text().left(80));
        // The command sent with it waits on the server for a connection that cannot come.
        if (m_pipelined)
            LoseConnection(errBadPasv, why);
        else
            Fail(errBadPasv, why);
        return;
    }
    m_pasvWorks = true;
    if (m_pipelined)
        m_lastVerb = TransferCommand().section(QLatin1Char(' '), 0, 0);
    // The announced address may be unroutable (a server behind NAT): the data connection
    // goes to the host that answers on the control connection.
    m_phase = Phase::DataConnecting;
    m_data = m_protected ? new QSslSocket(this) : new QTcpSocket(this);
    // Bounded: a disk slower than the network holds the sender back instead of filling memory.
    m_data->setReadBufferSize(kMaxBuffered);
    connect(m_data, &QTcpSocket::connected, this, [this] { Guarded([this] { OnDataConnected(); }); });
    connect(m_data, &QTcpSocket::bytesWritten, this, [this](qint64 n) { Guarded([this, n] { OnDataWritten(n); }); });
    connect(m_data, &QTcpSocket::disconnected, this, [this] { Guarded([this] { OnDataClosed(); }); });
    if (auto *ssl = qobject_cast<QSslSocket *>(m_data)) {
        connect(ssl, &QSslSocket::encryptedBytesWritten, this, [this](qint64) { Guarded([this] { PumpUpload(); }); });
        // An upload, an empty one too, goes only once the handshake is done.
        connect(ssl, &QSslSocket::encrypted, this, [this] { Guarded([this] { if (m_goAhead) PumpUpload(); }); });
    }
    connect(m_data, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        Guarded([this, e] {
            if (m_silent || !m_data || DataTlsFailed())
                return;
            if (m_phase == Phase::DataConnecting)
                Fail(errDataConnection, QStringLiteral("data connection failed: %1").arg(m_data->errorString()));
            else if (e != QAbstractSocket::RemoteHostClosedError)
                OnDataClosed();
        });
    });
    m_data->connectToHost(m_ctrl->peerAddress(), quint16(p1 * 256 + p2));
}

// ---- data connection -------------------------------------------------------------------

void TFtpClient::OnDataConnected()
{
    m_phase = Phase::Transfer;
    QTcpSocket *const connection = m_data;
    // Until the transfer is known complete, any end of this connection, the death of this
    // process included, is a reset: a FIN would tell the server the file is whole.
    ResetOnClose(m_data->socketDescriptor(), true);
    // The command goes at once: the server starts its side of the handshake only after it.
    if (m_protected)
        ProtectData(m_data);
    if (m_request != ftpPut) {
        // Read by us, so that a reset is not taken for the end of the file.
        QTcpSocket *d = m_data;
        m_data = nullptr;
        d->disconnect(this);
        m_dataEnd = new TSocketEnd(
            d, TSocketEnd::TMode::Receive,
            [this](const char *bytes, qint64 size) {
                bool more = false;
                Guarded([&] { more = OnReceived(bytes, size); });
                return more;
            },
            [this](bool clean, const QString &why) { Guarded([=, this] { ReceiveEnded(clean, why); }); }, this);
    }
    if (m_protected)
        WatchDataTls(connection);
    SetState(ftpPasvReady);
    if (m_request == ftpPut)
        m_drainWatch.start(ScaledMs(qMin(1000.0, Timeout * 250.0)));
    if (!m_pipelined)
        SendCommand(TransferCommand());
    else if (m_request == ftpPut && m_goAhead)
        PumpUpload();
}

void TFtpClient::Progress(qint64 bytes, bool always)
{
    // A few counts per second: a label update per 64 KB would slow a fast transfer. The
    // first and the last count of a transfer are always told.
    if (bytes == m_lastProgress)
        return;
    if (!always && m_progressClock.isValid() && m_progressClock.elapsed() < 100)
        return;
    m_lastProgress = bytes;
    m_progressClock.start();
    if (m_silent)
        return;
    m_progressShown = true;
    if (OnProgress)
        OnProgress(bytes);
}

bool TFtpClient::OnReceived(const char *bytes, qint64 size)
{
    if (m_phase == Phase::Aborting)
        return true; // drained, so that the server is not held up before it reads ABOR
    if (!m_file || (m_request != ftpGet && m_request != ftpLs))
        return false;
    // Beyond the announced size, or a name list beyond all reason, is not what was asked for:
    // it stops before it fills the disk.
    const qint64 limit = m_request == ftpLs ? kMaxListBytes : m_expected;
    if (limit >= 0 && m_bytes + size > limit) {
        Fail(errTooLarge, QStringLiteral("%1: more than %2 bytes arrived")
                              .arg(m_request == ftpLs ? QStringLiteral("the name list") : HostFileName)
                              .arg(limit));
        return false;
    }
    // Not begun at all for a file announced larger: memory stays flat.
    if (m_copyOk && (m_bytes + size > kMaxHeld || m_expected > kMaxHeld)) {
        m_copyOk = false;
        m_copy.clear();
    }
    if (m_copyOk)
        m_copy.append(bytes, size);
    if (!m_fileFailed) {
        errno = 0;
        if (m_file->write(bytes, size) != size)
            DownloadFileFailed(QStringLiteral("cannot write %1: %2").arg(m_tempName, WriteErrorText(*m_file, errno)));
    }
    if (m_fileFailed && !m_copyOk) {
        // Neither on disk nor in memory: what is still to come is of no use.
        AbortTransfer(errLocalFile, m_fileError);
        return false;
    }
    m_bytes += size;
    // Data that moves keeps the transfer alive.
    ArmTimeout();
    Progress(m_bytes);
    TryCompleteTransfer();
    return m_request != ftpNone;
}

void TFtpClient::ReceiveEnded(bool clean, const QString &why)
{
    if ((m_request != ftpGet && m_request != ftpLs) || m_phase == Phase::Aborting)
        return;
    if (!clean && DataTlsFailed())
        return;
    if (!clean) {
        Fail(errDataConnection, QStringLiteral("%1: %2 may be incomplete")
                                    .arg(why, m_request == ftpLs ? QStringLiteral("the name list") : HostFileName));
        return;
    }
    m_dataDone = true;
    TryCompleteTransfer();
}

void TFtpClient::OnDataWritten(qint64 bytes)
{
    if (m_request != ftpPut || m_uploadEnded)
        return;
    m_bytes += bytes;
    ArmTimeout();
    Progress(m_bytes);
    const QScopedValueRollback<bool> inside(m_inDataWritten, true);
    PumpUpload();
}

void TFtpClient::PumpUpload()
{
    if (!m_data || (!m_file && !m_fromMemory) || m_request != ftpPut || m_phase != Phase::Transfer || m_uploadEnded)
        return;
    // Ending before the handshake is done would end the connection without the file.
    if (const auto *ssl = qobject_cast<const QSslSocket *>(m_data); ssl && !ssl->isEncrypted())
        return;
    while (Backlog(m_data) < kMaxBuffered) {
        bool failed = false;
        const QByteArray chunk = NextUploadChunk(failed);
        if (failed) {
            // Never an orderly end: that would pass the bytes so far for the whole file.
            AbortTransfer(errLocalFile, QStringLiteral("cannot read %1 after %2 bytes: %3")
                                            .arg(LocalFileName)
                                            .arg(m_bytes + m_data->bytesToWrite())
                                            .arg(m_file->errorString()));
            return;
        }
        if (chunk.isEmpty()) {
            if (m_data->bytesToWrite() == 0) {
                EndUpload();
                return;
            }
            // The last bytes go out now, not on the next turn of the event loop; their
            // bytesWritten ends the upload. Not from inside bytesWritten: Qt would not tell it.
            if (!m_inDataWritten)
                m_data->flush();
            return;
        }
        m_data->write(chunk);
    }
}

void TFtpClient::EndUpload()
{
    // Every byte is with the system: ending our side ends the file for the server, and only
    // its orderly close after taking everything makes a 2xx worth believing.
    m_uploadEnded = true;
    Progress(m_bytes, true);
    QTcpSocket *d = m_data;
    m_data = nullptr;
    d->disconnect(this);
    m_dataEnd = new TSocketEnd(
        d, TSocketEnd::TMode::EndSending, nullptr,
        [this](bool clean, const QString &why) { Guarded([=, this] { UploadEnded(clean, why); }); }, this);
}

void TFtpClient::UploadEnded(bool clean, const QString &why)
{
    if (m_request != ftpPut)
        return;
    if (!clean && DataTlsFailed())
        return;
    if (!clean) {
        Fail(errDataConnection, why + QStringLiteral("; the file may not have arrived whole"));
        return;
    }
    m_dataDone = true;
    TryCompleteTransfer();
}

void TFtpClient::OnDataClosed()
{
    // Only an upload's connection is Qt's when it ends: before our last byte, whatever the
    // server says, it has not got the file.
    if (m_silent || !m_data || m_dataDone || m_request != ftpPut || m_phase == Phase::Aborting || DataTlsFailed())
        return;
    // Before the server's go-ahead, its answer says why: a refusal is its word, not a fault
    // of the line.
    if (!m_goAhead) {
        m_closedEarly = true;
        return;
    }
    Fail(errDataConnection, QStringLiteral("the data connection closed before the file was sent"));
}

void TFtpClient::TryCompleteTransfer()
{
    if (!m_finalOk || m_request == ftpNone || m_phase == Phase::Aborting)
        return;
    // A download that reached its announced size needs no end of the data connection.
    const bool whole = m_request == ftpGet && m_expected >= 0 && m_bytes == m_expected;
    if (!m_dataDone && !whole)
        return;
    if (m_request == ftpGet && m_expected >= 0 && m_bytes != m_expected) {
        // The bytes may all be in before the 150 that announces the size is read.
        Fail(m_bytes > m_expected ? errTooLarge : errIncomplete, QStringLiteral("%1: %2 of %3 bytes arrived").arg(HostFileName).arg(m_bytes).arg(m_expected));
        return;
    }
    if (m_request != ftpPut) {
        QString why;
        if (!m_fileFailed && !PlaceDownload(why))
            DownloadFileFailed(why);
        if (m_fileFailed) {
            // Whole in memory: written once more from there, else handed over as it came.
            QString again;
            if (!m_copyOk) {
                Fail(errLocalFile, m_fileError);
                return;
            }
            if (!PlaceFromMemory(again)) {
                m_held = m_copy;
                Fail(errLocalFile, again == m_fileError ? again : m_fileError + QStringLiteral("; again: ") + again);
                return;
            }
            if (OnError && !m_silent)
                OnError(m_fileError + QStringLiteral("; written again from memory"));
        }
        m_tempName.clear();
    }
    if (m_retriedAlone)
        PipeliningLost(QStringLiteral("a command sent together with another was refused, and went through alone"));
    CleanupTransfer(true);
    Finish(0);
}

void TFtpClient::DownloadFileFailed(const QString &why)
{
    // The bytes go on into memory only; the partial file goes.
    m_fileFailed = true;
    m_fileError = why;
    if (m_file)
        m_file->close();
    if (!m_tempName.isEmpty())
        QFile::remove(m_tempName);
}

bool TFtpClient::PlaceDownload(QString &why)
{
    errno = 0;
    bool ok = m_file->flush();
    // A download is deleted on the server once placed: it must be on disk before that.
    if (ok && m_request == ftpGet)
        ok = SyncNowOrLater(m_file->handle());
    const int err = errno;
    if (!ok) {
        why = QStringLiteral("cannot write %1: %2").arg(m_tempName, WriteErrorText(*m_file, err));
        return false;
    }
    m_file->close();
    return PlaceTemp(why);
}

bool TFtpClient::SyncNowOrLater(int fd) const
{
    // Deferred: synced with the others of its group.
    return DeferSync || SyncFileData(fd);
}

bool TFtpClient::PlaceFromMemory(QString &why)
{
    QFile f(m_tempName);
    errno = 0;
    bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && (!PrivateDownload || RestrictToOwner(f.handle())) &&
              f.write(m_copy) == m_copy.size() && f.flush();
    if (ok && m_request == ftpGet)
        ok = SyncNowOrLater(f.handle());
    const int err = errno;
    if (!ok) {
        why = QStringLiteral("cannot write %1: %2").arg(m_tempName, WriteErrorText(f, err));
        f.close();
        QFile::remove(m_tempName);
        return false;
    }
    f.close();
    return PlaceTemp(why);
}

bool TFtpClient::PlaceTemp(QString &why)
{
    if (m_request == ftpLs)
        QFile::remove(LocalFileName);
    QString reason = QStringLiteral("the name is taken");
    // Not placed (taken back when its name may not survive a power cut): the server's copy stays.
    if (!QFileInfo::exists(LocalFileName) && RenameIntoPlace(m_tempName, LocalFileName, m_request == ftpGet && !DeferSync, reason))
        return true;
    why = QStringLiteral("cannot place %1: %2").arg(LocalFileName, reason);
    QFile::remove(m_tempName);
    return false;
}

void TFtpClient::CloseData()
{
    // Perhaps from inside one of its own calls: stopped now, freed without an event of its own
    // once a later request is under way (FreeRetired).
    if (m_dataEnd) {
        m_dataEnd->Stop();
        m_retired.append({m_dataEnd, m_activeSeq});
        m_dataEnd = nullptr;
    }
    if (!m_data)
        return;
    QTcpSocket *d = m_data;
    m_data = nullptr;
    d->disconnect(this);
    d->abort();
    m_retired.append({d, m_activeSeq});
}

void TFtpClient::FreeRetired(bool all)
{
    // Not those of the request that just ended: the next one may begin inside their calls.
    for (auto it = m_retired.begin(); it != m_retired.end();) {
        if (all || it->second < m_activeSeq) {
            delete it->first.data();
            it = m_retired.erase(it);
        } else {
            ++it;
        }
    }
}

void TFtpClient::CleanupTransfer(bool keep)
{
    m_drainWatch.stop();
    if (keep && m_dataEnd)
        m_dataEnd->EndInOrder();
    else if (keep && m_data)
        ResetOnClose(m_data->socketDescriptor(), false);
    CloseData();
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
    m_copy.clear();
    m_copyOk = false;
    m_upload.clear();
    m_fromMemory = false;
    // A transfer that did not complete leaves nothing under any name.
    if (!keep && !m_tempName.isEmpty())
        QFile::remove(m_tempName);
    m_tempName.clear();
}

void TFtpClient::WatchDrain()
{
    if (m_request != ftpPut || m_phase != Phase::Transfer) {
        m_drainWatch.stop();
        return;
    }
    const qint64 unsent = m_dataEnd ? m_dataEnd->Unsent() : m_data ? UnsentBytes(m_data->socketDescriptor()) : -1;
    if (unsent < 0 || m_bytes - unsent <= m_drained)
        return;
    m_drained = m_bytes - unsent;
    ArmTimeout();
}

void TFtpClient::PipeliningLost(const QString &why)
{
    Pipelining = false;
    m_pipelineHere = false;
    if (OnError && !m_silent)
        OnError(why + QStringLiteral(": from now on each command waits for the answer before"));
    if (OnPipeliningOff)
        OnPipeliningOff();
}

bool TFtpClient::RetryAlone(int code)
{
    // Nothing of the file may have moved yet: the transfer begins again from nothing.
    if ((!m_pipelined && !m_leadTogether) || m_retriedAlone || (code != 425 && code != 503) || m_goAhead || m_bytes > 0 ||
        (m_request != ftpPut && m_request != ftpGet && m_request != ftpLs))
        return false;
    m_retriedAlone = true;
    m_pipelineHere = false; // on this connection, whatever the verdict
    m_drainWatch.stop();
    CloseData();
    m_dataTlsError.clear();
    m_expected = -1;
    m_finalOk = m_dataDone = m_uploadEnded = false;
    m_uploadAt = 0;
    if (m_request == ftpPut && m_file && !m_file->seek(0)) {
        Fail(errLocalFile, QStringLiteral("cannot read %1: %2").arg(LocalFileName, m_file->errorString()));
        return true;
    }
    if (m_request != ftpPut) {
        m_copy.clear();
        m_copyOk = !m_fileFailed;
    }
    if (OnError && !m_silent)
        OnError(QStringLiteral("reply %1 to commands sent together: tried again, each command alone").arg(code));
    m_phase = Phase::Pasv;
    m_goAhead = m_closedEarly = false;
    m_pipelined = m_leadTogether = false;
    m_pasvCode = 0;
    SendCommand(QStringLiteral("PASV"));
    return true;
}

void TFtpClient::TimedOut()
{
    if (m_request == ftpNone)
        return;
    // Commands sent together and left unanswered: this server may read one at a time. The
    // next connection sends each after the answer before.
    const bool together = m_pipelineHere && ((m_request == ftpDele && m_deleNames.size() - m_deleAnswered > 1) ||
                                             (m_pipelined && !m_goAhead && !m_finalOk && m_phase != Phase::Aborting) ||
                                             (m_request == ftpGet && m_leadTogether && m_phase == Phase::Pasv));
    if (together)
        PipeliningLost(QStringLiteral("commands sent together were not answered"));
    SetState(ftpAbort);
    AbandonUpload();
    LoseConnection(errTimeout, m_phase == Phase::Transfer
                                   ? QStringLiteral("time-out: no data moved for %1 s").arg(Timeout)
                                   : QStringLiteral("time-out: no complete reply within %1 s").arg(Timeout));
}

} // namespace zelmor

// ---- TLS -------------------------------------------------------------------------------

namespace zelmor {

void TFtpClient::HandleLogonReply(const TFtpReply &reply)
{
    if (reply.Preliminary())
        return;
    const bool ok = reply.Code >= 200 && reply.Code < 300;
    switch (m_phase) {
    case Phase::Banner:
        m_pipelineHere = Pipelining && !LosesPipelinedCommands(reply);
        if (!ok)
            LoseConnection(reply.Code, QString());
        else if (Tls == TFtpTlsMode::Never)
            Finish(0);
        else
            StartTls();
        return;
    case Phase::AuthTls:
        if (reply.Code == 234) {
            m_phase = Phase::Handshake;
            // Made only now: it loads the TLS library and the system's authorities, which a
            // server without TLS never needs.
            QSslConfiguration config;
            QString why;
            if (!MakeFtpTlsConfiguration(TlsCaFile, config, &why)) {
                LoseConnection(errTlsFailed, why);
                return;
            }
            QSslSocket *tls = ControlToTls();
            if (!tls) {
                LoseConnection(errTlsFailed, QStringLiteral("TLS cannot be set up here: %1").arg(qt_error_string(errno)));
                return;
            }
            // What came in plain text with the 234 is nobody's reply.
            m_parser.Reset();
            tls->setSslConfiguration(config);
            tls->setPeerVerifyName(HostName);
            tls->startClientEncryption();
            ArmTimeout();
        } else if (AuthTlsNotOffered(reply.Code) && Tls == TFtpTlsMode::WhenOffered) {
            Finish(0); // plain text, as the server knows no better
        } else if (AuthTlsNotOffered(reply.Code)) {
            LoseConnection(errTlsRefused, QStringLiteral("the server does not offer TLS (%1), and %2 requires it")
                                              .arg(reply.Lines.last(), TlsRequiredBy));
        } else {
            LoseConnection(reply.Code, QString());
        }
        return;
    case Phase::Pbsz:
        if (!ok) {
            LoseConnection(errTlsRefused, QStringLiteral("the server refused PBSZ 0: %1").arg(reply.Lines.last()));
            return;
        }
        m_phase = Phase::Prot;
        SendCommand(QStringLiteral("PROT P"));
        return;
    case Phase::Prot:
        if (!ok) {
            LoseConnection(errTlsRefused, QStringLiteral("the server refused to encrypt the data connections (PROT P): %1").arg(reply.Lines.last()));
            return;
        }
        m_protected = true;
        Finish(0);
        return;
    default:
        return; // nothing is asked during the handshake
    }
}

void TFtpClient::StartTls()
{
    // A named authority that cannot be read is told before anything is asked of the server.
    if (QString why; !FtpTlsCaFileReadable(TlsCaFile, &why)) {
        LoseConnection(errTlsFailed, why);
        return;
    }
    m_phase = Phase::AuthTls;
    SendCommand(QStringLiteral("AUTH TLS"));
}

void TFtpClient::OnControlEncrypted()
{
    if (m_request != ftpOpen || m_phase != Phase::Handshake)
        return;
    m_phase = Phase::Pbsz;
    SendCommand(QStringLiteral("PBSZ 0"));
}

void TFtpClient::OnControlSslErrors(const QList<QSslError> &errors)
{
    // Not ignored: the handshake fails, and the connection's end reports this.
    m_tlsError = TlsErrorsText(errors);
}

QString TFtpClient::TlsFailure() const
{
    if (!m_tlsError.isEmpty())
        return QStringLiteral("the server's certificate is not trusted: %1 (check [INTERNET] FTPTLSCAFILE, or FTPTLS)").arg(m_tlsError);
    return QStringLiteral("TLS handshake with the server failed: %1 ([INTERNET] FTPTLS)").arg(m_ctrl ? m_ctrl->errorString() : QString());
}

void TFtpClient::ProtectData(QTcpSocket *data)
{
    auto *ssl = qobject_cast<QSslSocket *>(data);
    auto *ctrl = qobject_cast<QSslSocket *>(m_ctrl);
    if (!ssl || !ctrl)
        return;
    // The control connection's configuration carries its session, which the data connection
    // resumes.
    QSslConfiguration config = ctrl->sslConfiguration();
    // The group the server took on the control connection first: offered another key share,
    // it asks again, a round trip more on every data connection.
    const QSslKey key = config.ephemeralServerKey();
    if (key.algorithm() == QSsl::Ec && key.length() == 256)
        config.setEllipticCurves({QSslEllipticCurve::fromShortName(QStringLiteral("prime256v1"))});
    // Only a list named in the settings: the system's own are looked up on demand.
    if (!config.caCertificates().isEmpty()) {
        if (m_anchorsOf.isNull() || m_anchorsOf != ctrl->peerCertificate()) {
            m_anchorsOf = ctrl->peerCertificate();
            m_dataAnchors = AuthoritiesOfChain(config.caCertificates(), ctrl->peerCertificateChain());
        }
        if (!m_dataAnchors.isEmpty())
            config.setCaCertificates(m_dataAnchors);
    }
    ssl->setSslConfiguration(config);
    ssl->setPeerVerifyName(HostName);
    ssl->startClientEncryption();
}

void TFtpClient::WatchDataTls(QTcpSocket *data)
{
    auto *ssl = qobject_cast<QSslSocket *>(data);
    if (!ssl)
        return;
    connect(ssl, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
        Guarded([this, errors] {
            m_dataTlsError = TlsErrorsText(errors);
            // Told by the connection's end; this is for a connection that ends without a word.
            Later([this] { DataTlsFailed(); });
        });
    });
}

bool TFtpClient::DataTlsFailed()
{
    if (m_dataTlsError.isEmpty() || m_request == ftpNone)
        return false;
    const QString why = m_dataTlsError;
    m_dataTlsError.clear();
    LoseConnection(errTlsFailed, QStringLiteral("the server's certificate on the data connection is not trusted: %1 "
                                                "(check [INTERNET] FTPTLSCAFILE, or FTPTLS)").arg(why));
    return true;
}

} // namespace zelmor
