/*
 * A QIODevice over a Windows serial handle opened for overlapped I/O. Reading is polled: every
 * kPollMs a timer asks the device how many bytes it holds, reads exactly those into m_in and emits
 * readyRead when m_in grew; readData then serves from m_in. Writing appends to m_out and keeps at
 * most one overlapped write in flight, whose length m_writing holds; the write event's notifier
 * calls WriteDone, which drops the bytes written and starts the next piece. Baud rate and flow
 * control are stored and applied to the device state when it is open, or at the next open.
 */
#include "WinSerialPort.h"

#include <QTimer>
#include <QWinEventNotifier>

namespace zelmor {

namespace {

// How often the device is asked what has come: a wait for it (WaitCommEvent) and a read's own
// time-outs are not kept the same way by every system (Wine's serial ports wait for a full read).
constexpr int kPollMs = 5;

// Uses the system's text for the code, or "error N" when there is none.
QString SystemText(DWORD error)
{
    wchar_t *text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    const QString s = text ? QString::fromWCharArray(text).trimmed() : QStringLiteral("error %1").arg(error);
    LocalFree(text);
    return s;
}

} // namespace

QString WinPortDevice(const QString &name)
{
    // "COM12" becomes "\\.\COM12"; the prefix is needed for ports above COM9, and names that
    // already carry it are kept.
    return name.startsWith(QLatin1String("\\\\.\\")) ? name : QStringLiteral("\\\\.\\") + name;
}

TWinSerialPort::TWinSerialPort(QObject *parent) : QIODevice(parent)
{
    // Manual-reset events, one for reads and one for writes; the overlapped calls below reset them
    // before each use.
    m_takeOv.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_writeOv.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_poll = new QTimer(this);
    m_poll->setInterval(kPollMs);
    connect(m_poll, &QTimer::timeout, this, &TWinSerialPort::Poll);
    m_writeDone = new QWinEventNotifier(m_writeOv.hEvent, this);
    m_writeDone->setEnabled(false);
    connect(m_writeDone, &QWinEventNotifier::activated, this, [this] { WriteDone(false); });
}

TWinSerialPort::~TWinSerialPort()
{
    close();
    // The notifier goes before the event handle it waits on is closed.
    delete m_writeDone;
    CloseHandle(m_takeOv.hEvent);
    CloseHandle(m_writeOv.hEvent);
}

void TWinSerialPort::SetError(SerialPortError error, const QString &text)
{
    m_error = error;
    setErrorString(text);
    if (error != NoError)
        emit errorOccurred(error);
}

bool TWinSerialPort::open(OpenMode mode)
{
    if (isOpen())
        return false;
    const QString device = WinPortDevice(m_name);
    // Share mode 0: the port is opened exclusively.
    m_handle = CreateFileW(reinterpret_cast<const wchar_t *>(device.utf16()), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (m_handle == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        SetError(e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? DeviceNotFoundError
                 : e == ERROR_ACCESS_DENIED                             ? PermissionError
                                                                        : OpenError,
                 SystemText(e));
        return false;
    }
    // Reads return at once with what has come; they ask only for what the device holds.
    COMMTIMEOUTS timeouts{};
    // An interval time-out of MAXDWORD with zero total time-outs makes a read return at once with
    // whatever is queued.
    timeouts.ReadIntervalTimeout = MAXDWORD;
    if (!SetCommTimeouts(m_handle, &timeouts) || !ApplySettings()) {
        // Taken before CloseHandle, which may overwrite the last error.
        const DWORD e = GetLastError();
        CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
        SetError(OpenError, SystemText(e));
        return false;
    }
    PurgeComm(m_handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    m_in.clear();
    m_out.clear();
    // Unbuffered, so QIODevice keeps no copy of its own and every read comes from m_in.
    QIODevice::open(mode | QIODevice::Unbuffered);
    m_writeDone->setEnabled(true);
    m_poll->start();
    return true;
}

void TWinSerialPort::close()
{
    if (m_handle != INVALID_HANDLE_VALUE) {
        // A cancelled write still completes; waiting for it keeps m_writeOv and m_out's bytes in
        // place until the system is done with them.
        CancelIo(m_handle);
        DWORD n = 0;
        if (m_writing)
            GetOverlappedResult(m_handle, &m_writeOv, &n, TRUE);
        CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }
    m_writing = 0;
    m_poll->stop();
    m_writeDone->setEnabled(false);
    m_in.clear();
    m_out.clear();
    // The destructor calls close even on a port never opened.
    if (isOpen())
        QIODevice::close();
}

bool TWinSerialPort::ApplySettings()
{
    // Always 8 data bits, no parity, one stop bit, binary, no XON/XOFF, DTR held on; RTS hands off
    // to CTS handshaking with hardware flow, otherwise it is held on.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(m_handle, &dcb))
        return false;
    dcb.BaudRate = DWORD(m_baud);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = m_hardwareFlow;
    dcb.fRtsControl = m_hardwareFlow ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    return SetCommState(m_handle, &dcb);
}

bool TWinSerialPort::setBaudRate(qint32 baud)
{
    m_baud = baud;
    // While closed the value is only stored for the next open; while open a failure to apply it is
    // reported.
    if (m_handle == INVALID_HANDLE_VALUE || ApplySettings())
        return true;
    SetError(UnsupportedOperationError, SystemText(GetLastError()));
    return false;
}

bool TWinSerialPort::setFlowControl(FlowControl flow)
{
    m_hardwareFlow = flow == HardwareControl;
    if (m_handle == INVALID_HANDLE_VALUE || ApplySettings())
        return true;
    SetError(UnsupportedOperationError, SystemText(GetLastError()));
    return false;
}

TWinSerialPort::PinoutSignals TWinSerialPort::pinoutSignals()
{
    DWORD status = 0;
    if (m_handle == INVALID_HANDLE_VALUE || !GetCommModemStatus(m_handle, &status)) {
        SetError(UnsupportedOperationError, SystemText(GetLastError()));
        return NoSignal;
    }
    // Only carrier detect is reported; all other lines read as absent.
    return (status & MS_RLSD_ON) ? PinoutSignals(DataCarrierDetectSignal) : PinoutSignals(NoSignal);
}

bool TWinSerialPort::clear(Direction direction)
{
    if (direction & Input)
        m_in.clear();
    // Not the piece in flight: its write is still pending with the device.
    if ((direction & Output) && qint64(m_out.size()) > qint64(m_writing))
        m_out.truncate(m_writing);
    // The local buffers are cleared even when closed, but the result is then false.
    if (m_handle == INVALID_HANDLE_VALUE)
        return false;
    return PurgeComm(m_handle, ((direction & Input) ? PURGE_RXCLEAR : 0) | ((direction & Output) ? PURGE_TXCLEAR : 0));
}

bool TWinSerialPort::flush()
{
    // Starts sending what is queued without waiting for it.
    if (!m_writing && !m_out.isEmpty())
        StartWrite();
    return true;
}

void TWinSerialPort::Poll()
{
    const qsizetype had = m_in.size();
    TakeWaiting();
    if (m_in.size() > had)
        emit readyRead();
}

// Reads what the device holds now, up to the buffer's limit.
void TWinSerialPort::TakeWaiting()
{
    // A limit of zero or less means none; bytes beyond the limit stay queued in the device.
    while (m_handle != INVALID_HANDLE_VALUE && (m_readLimit <= 0 || m_in.size() < m_readLimit)) {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(m_handle, &errors, &status)) {
            SetError(ResourceError, SystemText(GetLastError()));
            return;
        }
        // Only what is there: such a read ends at once on every system.
        qint64 want = qMin<qint64>(qint64(sizeof m_chunk), qint64(status.cbInQue));
        if (m_readLimit > 0)
            want = qMin<qint64>(want, m_readLimit - m_in.size());
        if (want <= 0)
            return;
        DWORD n = 0;
        ResetEvent(m_takeOv.hEvent);
        if (!ReadFile(m_handle, m_chunk, DWORD(want), nullptr, &m_takeOv) && GetLastError() != ERROR_IO_PENDING) {
            SetError(ResourceError, SystemText(GetLastError()));
            return;
        }
        // Waiting is safe: the read asks only for bytes already queued.
        if (!GetOverlappedResult(m_handle, &m_takeOv, &n, TRUE)) {
            SetError(ResourceError, SystemText(GetLastError()));
            return;
        }
        // Nothing came; the loop stops instead of spinning.
        if (n == 0)
            return;
        m_in.append(m_chunk, qsizetype(n));
    }
}

qint64 TWinSerialPort::readData(char *data, qint64 maxSize)
{
    // Returns 0, not -1, when nothing has come.
    const qint64 n = qMin<qint64>(maxSize, m_in.size());
    memcpy(data, m_in.constData(), size_t(n));
    m_in.remove(0, qsizetype(n));
    return n;
}

qint64 TWinSerialPort::writeData(const char *data, qint64 size)
{
    if (m_handle == INVALID_HANDLE_VALUE)
        return -1;
    m_out.append(data, qsizetype(size));
    if (!m_writing)
        StartWrite();
    // Reports failure whenever the error last recorded is WriteError, from this call's write start
    // or an earlier one.
    return m_error == WriteError ? -1 : size;
}

void TWinSerialPort::StartWrite()
{
    if (m_writing || m_out.isEmpty() || m_handle == INVALID_HANDLE_VALUE)
        return;
    ResetEvent(m_writeOv.hEvent);
    // A piece of at most 64 KiB; its bytes in m_out must stay unchanged until the write completes.
    m_writing = DWORD(qMin<qsizetype>(m_out.size(), 64 * 1024));
    if (!WriteFile(m_handle, m_out.constData(), m_writing, nullptr, &m_writeOv) && GetLastError() != ERROR_IO_PENDING) {
        // The bytes stay in m_out; flush or the next write starts them again.
        m_writing = 0;
        SetError(WriteError, SystemText(GetLastError()));
    }
}

void TWinSerialPort::WriteDone(bool wait)
{
    if (!m_writing || m_handle == INVALID_HANDLE_VALUE)
        return;
    DWORD n = 0;
    const bool ok = GetOverlappedResult(m_handle, &m_writeOv, &n, wait);
    // Still in flight; the notifier's next activation finishes it.
    if (!ok && GetLastError() == ERROR_IO_INCOMPLETE)
        return;
    m_writing = 0;
    ResetEvent(m_writeOv.hEvent);
    if (!ok) {
        const DWORD e = GetLastError();
        // An aborted write comes from close's CancelIo and is not reported.
        if (e != ERROR_OPERATION_ABORTED)
            SetError(WriteError, SystemText(e));
        return;
    }
    // Only the bytes actually written are removed; after a partial write the rest goes out with
    // the next piece.
    m_out.remove(0, qsizetype(n));
    if (n > 0)
        emit bytesWritten(qint64(n));
    StartWrite();
}

bool TWinSerialPort::waitForBytesWritten(int msecs)
{
    if (!m_writing)
        StartWrite();
    if (!m_writing)
        return false;
    // Waits for the piece in flight only, not for all of m_out; WriteDone then starts the next
    // piece.
    if (WaitForSingleObject(m_writeOv.hEvent, msecs < 0 ? INFINITE : DWORD(msecs)) != WAIT_OBJECT_0)
        return false;
    WriteDone(false);
    return true;
}

} // namespace zelmor
