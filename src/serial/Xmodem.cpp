// Xmodem over a port, with files: see Xmodem.h.
#include "Xmodem.h"

#include "ComPort.h"
#include "platform/FileUtils.h"
#include "platform/Messages.h"
#include "platform/SystemCalls.h"
#include "platform/TimeStamp.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <chrono>

namespace zelmor {

// Every machine callback is routed to this object, so the machine never touches the port, the file
// or a clock itself.
TXmodem::TXmodem(TComPort *port, QObject *parent) : QObject(parent), m_port(port)
{
    // Single-shot because TimerRanOut restarts it itself for whatever is left of the deadline.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TXmodem::TimerRanOut);
    connect(&m_status, &QTimer::timeout, this, [this] {
        if (m_active && OnProtocolStatus)
            OnProtocolStatus();
    });
    connect(m_port, &TComPort::DataArrived, this, &TXmodem::PortData);
    // Losing the carrier ends a transfer only when AbortNoCarrier is set; the machine then
    // finishes with xeCarrierLost and sends nothing.
    connect(m_port, &TComPort::CarrierLost, this, [this] {
        if (m_active && AbortNoCarrier)
            m_machine.CarrierLost();
    });
    m_machine.Send = [this](const QByteArray &b) { m_port->PutString(b); };
    m_machine.ArmTimer = [this](long ticks) { ArmTimer(ticks); };
    m_machine.ReadBlock = [this](qint64 offset, char *buf, qint64 max) -> qint64 {
        // The machine asks for the offset of the bytes acknowledged so far, which normally equals
        // the file position, so a seek happens only when they differ. A failed seek or read
        // returns -1, which the machine turns into xeFileError.
        const qint64 n = m_file.pos() != offset && !m_file.seek(offset) ? -1 : m_file.read(buf, max);
        if (n < 0)
            FileProblem(m_file.errorString());
        return n;
    };
    m_machine.WriteBlock = [this](const QByteArray &data) {
        // Buffered: a write error shows here or when the end is placed (flushed and synced),
        // and either comes before the sender's end is acknowledged, so it keeps its copy.
        if (m_file.write(data) == data.size())
            return true;
        FileProblem(m_file.errorString());
        return false;
    };
    // The result decides whether the machine acknowledges the sender's EOT or cancels with
    // xeFileError.
    m_machine.EndOfData = [this] { return Place(); };
    m_machine.Finished = [this](int code) { Done(code); };
}

TXmodem::~TXmodem()
{
    // Finished is cleared first, so Cancel sends CAN CAN without reaching Done or
    // OnProtocolFinish. A partly received file is then deleted, while a transmitted file is left
    // alone.
    if (m_active) {
        m_machine.Finished = nullptr;
        m_machine.Cancel();
        m_active = false;
        m_file.close();
        if (!m_transmit)
            m_file.remove();
    }
}

QString TXmodem::ProtocolFileName() const
{
    return m_transmit ? FileName : m_target;
}

qint64 TXmodem::FileLength() const { return m_transmit ? m_size : m_machine.BytesTransferred(); }

void TXmodem::StartTransmit() { Begin(true); }

void TXmodem::StartReceive() { Begin(false); }

void TXmodem::Begin(bool transmit)
{
    // A start while a transfer runs, including one whose early failure is still queued, is
    // ignored.
    if (m_active)
        return;
    m_transmit = transmit;
    m_active = true;
    m_placed = false;
    m_size = 0;
    m_problem.clear();
    int early = xeOK;
    if (transmit) {
        m_file.setFileName(FileName);
        if (!m_file.open(QIODevice::ReadOnly)) {
            Log(QStringLiteral("cannot read %1: %2").arg(FileName, m_file.errorString()));
            FileProblem(m_file.errorString());
            early = xeFileError;
        }
        m_size = m_file.size();
        m_target.clear();
    } else {
        // Only the last part of FileName is used. For example, "a/b/report.txt" with
        // DestinationDirectory "/in" gives the target "/in/report.txt".
        const QString name = QFileInfo(FileName).fileName();
        m_target = QDir(DestinationDirectory).filePath(name);
        // Received under a hidden name beside the target, placed only when whole.
        m_file.setFileName(PartFileName(m_target));
        if (name.isEmpty()) {
            Log(QStringLiteral("no file name to receive into"));
            early = xeFileError;
        } else if (WriteFailAction == wfWriteFail && QFileInfo::exists(m_target)) {
            Log(QStringLiteral("%1 exists").arg(m_target));
            early = xeFileError;
        } else if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            Log(QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString()));
            FileProblem(m_file.errorString());
            early = xeFileError;
        }
    }
    // The port and carrier are checked only when the file step succeeded, so a file error is the
    // code reported when both fail.
    if (early == xeOK && (!m_port->IsOpen() || (AbortNoCarrier && !m_port->DCD())))
        early = xeCarrierLost;
    Log(QStringLiteral("%1 %2").arg(transmit ? QStringLiteral("Transmit") : QStringLiteral("Receive"),
                                    transmit ? FileName : m_target));
    if (early != xeOK) {
        // Reported after this call returns, as every finish is.
        QMetaObject::invokeMethod(this, [this, early] { Done(early); }, Qt::QueuedConnection);
        return;
    }
    if (StatusInterval > 0)
        m_status.start(TicksToMs(StatusInterval));
    if (transmit)
        m_machine.StartTransmit();
    else
        m_machine.StartReceive();
    // Bytes already waiting in the port's buffer are fed without waiting for the next DataArrived.
    QMetaObject::invokeMethod(this, &TXmodem::PortData, Qt::QueuedConnection);
}

void TXmodem::CancelProtocol()
{
    // While an early failure is queued the machine is Idle, so there is nothing to cancel and the
    // queued Done reports the failure.
    if (m_active && m_machine.InProgress())
        m_machine.Cancel();
}

namespace {

// A steady clock keeps wall-clock changes from moving the deadlines.
qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void TXmodem::ArmTimer(long ticks)
{
    // The machine asks for 0 when it finishes, and that clears the deadline.
    if (ticks <= 0) {
        m_deadline = -1;
        m_timer.stop();
        return;
    }
    const int ms = TicksToMs(ticks);
    m_deadline = SteadyMs() + ms;
    // The timer is only moved earlier. Take a wait of 10000 ms armed at t=0, then armed again at
    // t=3000: the deadline becomes 13000, but the timer still ends at 10000. At that point
    // TimerRanOut sees 3000 ms left and restarts the timer for them.
    if (!m_timer.isActive() || m_timerEnds > m_deadline) {
        m_timer.start(ms);
        m_timerEnds = m_deadline;
    }
}

void TXmodem::TimerRanOut()
{
    if (m_deadline < 0)
        return;
    // Time is left only when the wait was armed again after the timer started.
    const qint64 left = m_deadline - SteadyMs();
    if (left > 0) {
        m_timer.start(int(left));
        m_timerEnds = m_deadline;
        return;
    }
    m_deadline = -1;
    m_machine.Timeout();
}

void TXmodem::PortData()
{
    // Bytes that come while no transfer runs stay in the port's buffer for whoever reads it next.
    if (!m_active || !m_machine.InProgress() || m_port->InBuffCount() == 0)
        return;
    qsizetype used = 0;
    {
        // A reference of our own: a finish inside may start the next reader on the port. It
        // is let go before the bytes are consumed, so that the buffer is not copied then.
        const QByteArray data = m_port->InBuffer();
        used = m_machine.Feed(data);
    }
    // Only what the machine used is consumed; bytes after the point where a transfer ended stay
    // for the next reader.
    m_port->Consume(used);
}

void TXmodem::Done(int code)
{
    // Only the first finish of a transfer gets past this check.
    if (!m_active)
        return;
    m_active = false;
    // Early failures never reach the machine's Finish, so the wait and the status timer are
    // stopped here too.
    ArmTimer(0);
    m_status.stop();
    m_file.close();
    if (!m_transmit && !m_placed) {
        // The sender heard no end it could take for success: its copy stays, ours goes.
        m_file.remove();
        if (code == xeOK)
            code = xeFileError;
    }
    Log(QStringLiteral("%1, %2 bytes, %3 (%4)")
            .arg(m_transmit ? QStringLiteral("Transmit") : QStringLiteral("Receive"))
            .arg(m_machine.BytesTransferred())
            .arg(XmodemErrorText(code))
            .arg(code));
    // The status handler is called once more, so it shows the final state before the finish is
    // reported.
    if (OnProtocolStatus)
        OnProtocolStatus();
    if (OnProtocolFinish)
        OnProtocolFinish(code);
}

bool TXmodem::Place()
{
    QString why;
    // Not placed (taken back when its name may not survive a power cut): the sender's copy stays.
    const bool ok = PlacePartFile(m_file, m_target, why);
    if (!ok) {
        FileProblem(why);
        Log(QStringLiteral("cannot place %1: %2").arg(m_target, why));
    }
    m_placed = ok;
    return ok;
}

void TXmodem::FileProblem(const QString &what)
{
    // Only the first message is kept. If a write fails and the later place fails too, Problem
    // reports the write error.
    if (m_problem.isEmpty())
        m_problem = what;
}

QString TXmodem::Problem(int errorCode) const
{
    // A file error that has no message, such as an empty name or an existing target, falls back to
    // the generic text.
    return errorCode == xeFileError && !m_problem.isEmpty() ? m_problem : XmodemErrorText(errorCode);
}

void TXmodem::Log(const QString &line)
{
    if (LogFile.isEmpty())
        return;
    // The log is opened and appended for each line, so no handle stays open between lines.
    QFile f(LogFile);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        f.write((CurrentTimeStamp() + QLatin1Char(' ') + line + QLatin1Char('\n')).toUtf8());
}

} // namespace zelmor
