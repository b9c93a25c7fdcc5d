/*
 * Wraps a serial device for the modem session. Open applies the settings, checks whether the line
 * has modem-status lines and, if so, polls carrier detect every 55 ms. Data signalled by the
 * device is read into m_in up to InSize. Readers take it with Consume or TakeAll, which queue
 * another read when the device still holds bytes. Carrier changes from the poll, or a hang-up seen
 * as a read error, go through SetCarrier, which fires armed triggers and CarrierLost. Bytes in and
 * out are kept in a ring trace that Close writes out.
 */
#include "ComPort.h"

#include "LineLock.h"
#include "platform/TimeStamp.h"

#include <QDir>
#include <QSaveFile>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace zelmor {

TComPort::TComPort(QObject *parent) : QObject(parent)
{
    connect(&m_port, &TSerialDevice::readyRead, this, &TComPort::ReadDevice);
    connect(&m_port, &TSerialDevice::errorOccurred, this, &TComPort::DeviceError);
    m_statusPoll.setInterval(55);
    connect(&m_statusPoll, &QTimer::timeout, this, &TComPort::PollStatus);
}

TComPort::~TComPort() { Close(); }

bool TComPort::Open()
{
    if (m_open)
        return true;
    // Opened in append mode at each Open that has logging and a folder; Close closes it again.
    if (Logging && !LogFolder.isEmpty() && !m_log.isOpen()) {
        m_log.setFileName(QDir(LogFolder).filePath(LogName));
        m_log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    }
    // Per-open state is reset here, so a hang-up or trace of an earlier session does not carry
    // over.
    m_in.clear();
    ClearTrace();
    m_hungUp = false;
    m_error.clear();
    m_port.setPortName(Device);
    QString holder;
    if (!Device.isEmpty() && !ClearStaleLineLock(Device, &holder)) {
        m_error = QStringLiteral("the line is in use: %1").arg(holder);
        Log(QStringLiteral("COM%1 (%2) cannot be opened: %3").arg(ComNumber).arg(Device, m_error));
        return false;
    }
    if (Device.isEmpty() || !m_port.open(QIODevice::ReadWrite)) {
        // An empty Device fails with its own message, without trying to open anything.
        m_error = Device.isEmpty() ? QStringLiteral("no device for port %1").arg(ComNumber) : m_port.errorString();
        Log(QStringLiteral("COM%1 (%2) cannot be opened: %3").arg(ComNumber).arg(Device, m_error));
        m_port.clearError();
        return false;
    }
    // Always 8 data bits, no parity, one stop bit; only the speed and the flow control are
    // settings.
    m_port.setBaudRate(Baud);
    m_port.setDataBits(TSerialDevice::Data8);
    m_port.setParity(TSerialDevice::NoParity);
    m_port.setStopBits(TSerialDevice::OneStop);
    m_port.setFlowControl(HWFlowRts ? TSerialDevice::HardwareControl : TSerialDevice::NoFlowControl);
    m_port.setReadBufferSize(InSize);
    m_open = true;
    m_port.clearError();
    // A pseudo-terminal has no modem-status lines: the status request fails there.
    m_port.pinoutSignals();
    m_hasStatusLines = m_port.error() == TSerialDevice::NoError;
    m_port.clearError();
    // The second read gives the actual carrier; without status lines the carrier counts as on.
    m_carrier = m_hasStatusLines ? bool(m_port.pinoutSignals() & TSerialDevice::DataCarrierDetectSignal) : true;
    if (m_hasStatusLines)
        m_statusPoll.start();
    Log(QStringLiteral("COM%1 (%2) opened, %3 baud, %4 flow control, carrier %5%6")
            .arg(ComNumber)
            .arg(Device)
            .arg(Baud)
            .arg(HWFlowRts ? QStringLiteral("RTS/CTS") : QStringLiteral("no"))
            .arg(m_carrier ? QStringLiteral("on") : QStringLiteral("off"))
            .arg(m_hasStatusLines ? QString() : QStringLiteral(" (no status lines)")));
    return true;
}

void TComPort::Close()
{
    m_statusPoll.stop();
    if (m_port.isOpen()) {
        // What was sent last (an ACK, a hang-up command) still goes out.
        if (!m_hungUp && m_port.bytesToWrite() > 0)
            m_port.waitForBytesWritten(1000);
        m_port.close();
    }
    // Guards the log line and trace writing, so a second Close does neither.
    if (m_open) {
        m_open = false;
        Log(QStringLiteral("COM%1 closed").arg(ComNumber));
        WriteTrace();
    }
    m_carrier = false;
    m_log.close();
}

bool TComPort::IsOpen() const { return m_open; }

bool TComPort::PutString(const QByteArray &text)
{
    if (!m_port.isOpen() || m_hungUp)
        return false;
    if (text.isEmpty())
        return true;
    Trace('O', text.constData(), text.size());
    qsizetype done = 0;
#ifdef Q_OS_UNIX
    // Straight to the device when nothing waits before it: Xmodem waits on the answer to
    // each block, and the port's own write path costs a turn of the event loop and a
    // write-notifier switch per block.
    if (m_port.bytesToWrite() == 0) {
        // A short or failed write leaves the rest to the port's write path: of 100 bytes, if 60
        // went straight out, done is 60 and the port gets the last 40.
        const ssize_t n = ::write(int(m_port.handle()), text.constData(), size_t(text.size()));
        if (n > 0)
            done = n;
    }
#endif
    if (done == text.size())
        return true;
    if (m_port.write(text.constData() + done, text.size() - done) != text.size() - done)
        return false;
    m_port.flush();
    return true;
}

void TComPort::Consume(qsizetype n)
{
    // An n beyond the buffer just empties it. ReadDevice stops while the buffer is full, so the
    // queued read resumes with what waited in the device.
    m_in.remove(0, qMin(n, m_in.size()));
    if (m_port.isOpen() && m_port.bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &TComPort::ReadDevice, Qt::QueuedConnection);
}

QByteArray TComPort::TakeAll()
{
    QByteArray all;
    // The swap leaves m_in empty without a copy.
    all.swap(m_in);
    if (m_port.isOpen() && m_port.bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &TComPort::ReadDevice, Qt::QueuedConnection);
    return all;
}

void TComPort::FlushInBuffer()
{
    m_in.clear();
    if (m_port.isOpen()) {
        // Dropped, but still in the trace: it may be what explains a session.
        const QByteArray rest = m_port.readAll();
        if (!rest.isEmpty())
            Trace('I', rest);
        m_port.clear(TSerialDevice::Input);
    }
}

bool TComPort::DCD() const { return m_open && !m_hungUp && m_carrier; }

void TComPort::ReadDevice()
{
    if (!m_port.isOpen())
        return;
    // With InSize 8250, 8000 buffered and 500 waiting, 250 are read; the other 250 stay in the
    // device until Consume or TakeAll makes room.
    const qint64 room = qint64(InSize) - m_in.size();
    const qint64 waiting = m_port.bytesAvailable();
    if (room <= 0 || waiting == 0)
        return;
    // Read in place: the buffer keeps its room from block to block.
    const qsizetype had = m_in.size();
    m_in.resize(had + qMin(room, waiting));
    const qint64 got = m_port.read(m_in.data() + had, m_in.size() - had);
    // The buffer is shrunk back to what was actually read; on a failed read, to what it held
    // before.
    m_in.resize(had + qMax<qint64>(got, 0));
    if (got <= 0)
        return;
    Trace('I', m_in.constData() + had, got);
    emit DataArrived();
}

void TComPort::DeviceError(TSerialDevice::SerialPortError e)
{
    if (e == TSerialDevice::NoError)
        return;
    // A read error on an open line is the far end hanging up (a pseudo-terminal's master
    // closed) or the device going away.
    if (e == TSerialDevice::ResourceError || e == TSerialDevice::ReadError)
        HangUp(m_port.errorString());
    else
        Log(QStringLiteral("COM%1 error: %2").arg(ComNumber).arg(m_port.errorString()));
}

void TComPort::PollStatus()
{
    if (!m_port.isOpen() || m_hungUp)
        return;
    const bool on = m_port.pinoutSignals() & TSerialDevice::DataCarrierDetectSignal;
    // Clears any error the status read set, so a stale error does not linger.
    m_port.clearError();
    if (on != m_carrier)
        SetCarrier(on);
}

void TComPort::HangUp(const QString &why)
{
    // Handled once per open: Open resets m_hungUp.
    if (m_hungUp)
        return;
    // Keep what arrived before the hang-up for the readers.
    if (m_port.isOpen() && m_port.bytesAvailable() > 0) {
        const QByteArray rest = m_port.readAll();
        Trace('I', rest);
        m_in += rest;
    }
    m_hungUp = true;
    Log(QStringLiteral("COM%1: far end hung up (%2)").arg(ComNumber).arg(why));
    // The device is let go once this signal is over: a hung-up line keeps signalling.
    QMetaObject::invokeMethod(this, [this] {
        // Checked again because an Open in between may have reset the hang-up.
        if (m_hungUp && m_port.isOpen())
            m_port.close();
    }, Qt::QueuedConnection);
    // Also fires the carrier triggers and CarrierLost, unless the carrier was already off.
    SetCarrier(false);
}

void TComPort::SetCarrier(bool on)
{
    const bool was = m_carrier;
    m_carrier = on;
    if (was == on)
        return;
    Log(QStringLiteral("COM%1: carrier %2").arg(ComNumber).arg(on ? QStringLiteral("on") : QStringLiteral("off")));
    std::vector<int> fire;
    // Triggers are disarmed and collected before any callback runs, so a callback that re-arms or
    // removes one does not disturb the loop.
    for (Trigger &t : m_triggers) {
        if (t.active && (t.mask & MsrDcd)) {
            t.active = false;
            fire.push_back(t.handle);
        }
    }
    for (int h : fire)
        if (OnTriggerModemStatus)
            OnTriggerModemStatus(h);
    if (!on)
        emit CarrierLost();
}

int TComPort::AddStatusTrigger()
{
    // Handles count up from 1 and are not reused. A new trigger has an empty mask and stays
    // inactive until SetStatusTrigger arms it.
    m_triggers.push_back({m_nextTrigger, 0, false});
    return m_nextTrigger++;
}

void TComPort::SetStatusTrigger(int handle, unsigned mask, bool activate)
{
    // An unknown handle changes nothing.
    for (Trigger &t : m_triggers) {
        if (t.handle == handle) {
            t.mask = mask;
            t.active = activate;
        }
    }
}

void TComPort::RemoveStatusTrigger(int handle)
{
    std::erase_if(m_triggers, [handle](const Trigger &t) { return t.handle == handle; });
}

void TComPort::Log(const QString &line)
{
    // Nothing is written unless Open opened the log; each line is flushed at once.
    if (!m_log.isOpen())
        return;
    m_log.write((CurrentTimeStamp() + QLatin1Char(' ') + line + QLatin1Char('\n')).toUtf8());
    m_log.flush();
}

void TComPort::ClearTrace()
{
    m_trace.clear();
    m_traceFirst = m_traceBytes = 0;
}

void TComPort::Trace(char dir, const char *bytes, qsizetype n)
{
    if (!Tracing || TraceSize <= 0 || n <= 0)
        return;
    const qsizetype size = TraceSize;
    // A change of TraceSize makes a new ring and drops the old trace.
    if (m_traceRing.size() != size) {
        m_traceRing = QByteArray(size, '\0');
        ClearTrace();
    }
    // A piece larger than the ring keeps only its last bytes: with TraceSize 10000, a 12000-byte
    // piece skips its first 2000.
    if (n > size) {
        bytes += n - size;
        n = size;
    }
    // Whole pieces go, the oldest first, until the new one fits.
    while (m_traceBytes + n > size) {
        // With size 10, held pieces of 4 and 5 bytes and a new piece of 3, the 4-byte piece goes:
        // first moves 4 on and 5 bytes remain, so 3 more fit.
        m_traceFirst = (m_traceFirst + m_trace.front().second) % size;
        m_traceBytes -= m_trace.front().second;
        m_trace.pop_front();
    }
    char *ring = m_traceRing.data();
    const qsizetype at = (m_traceFirst + m_traceBytes) % size;
    // The copy wraps at the ring's end: with first 6 and 3 bytes held, a 3-byte piece starts at 9,
    // so 1 byte lands there and 2 land at 0.
    const qsizetype first = qMin(n, size - at);
    memcpy(ring + at, bytes, size_t(first));
    memcpy(ring, bytes + first, size_t(n - first));
    m_traceBytes += n;
    m_trace.emplace_back(dir, n);
}

void TComPort::WriteTrace()
{
    if (!Tracing || LogFolder.isEmpty() || m_trace.empty())
        return;
    // The last bytes in ('I') and out ('O'); printable characters as they are, others in hex.
    QSaveFile f(QDir(LogFolder).filePath(TraceName));
    if (!f.open(QIODevice::WriteOnly))
        return;
    static const char hex[] = "0123456789ABCDEF";
    // Worst case: each byte takes four characters as a bracketed hex pair, and each piece adds its
    // direction, colon and space plus a newline. The buffer is truncated to what was written.
    QByteArray text(m_traceBytes * 4 + qsizetype(m_trace.size()) * 4, Qt::Uninitialized);
    char *out = text.data();
    const char *ring = m_traceRing.constData();
    const qsizetype size = m_traceRing.size();
    qsizetype at = m_traceFirst;
    for (const auto &[dir, n] : m_trace) {
        *out++ = dir;
        *out++ = ':';
        *out++ = ' ';
        for (qsizetype i = 0; i < n; ++i) {
            const char c = ring[at];
            at = at + 1 == size ? 0 : at + 1;
            const auto u = static_cast<unsigned char>(c);
            // A literal '[' is written in hex too, so a bracket in the trace always starts a hex
            // byte.
            if (u >= 0x20 && u < 0x7F && c != '[') {
                *out++ = c;
            } else {
                *out++ = '[';
                *out++ = hex[u >> 4];
                *out++ = hex[u & 0xF];
                *out++ = ']';
            }
        }
        *out++ = '\n';
    }
    text.truncate(out - text.constData());
    f.write(text);
    // The file is replaced only on commit; the trace is emptied after it is written.
    f.commit();
    ClearTrace();
}

} // namespace zelmor
