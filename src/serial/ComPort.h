#pragma once
// The serial-port component: a QSerialPort (on Windows its Win32 counterpart) with the settings
// the modem session sets, an input buffer its readers take from, a carrier-detect trigger, a
// trace and a log.
//
// A line without modem-status lines (a pseudo-terminal) counts as carrying a carrier from
// opening until the far end hangs up, which shows as a read error or end of file on it.
#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>

#ifdef Q_OS_WIN
#include "WinSerialPort.h"
namespace zelmor {
using TSerialDevice = TWinSerialPort;
}
#else
#include <QSerialPort>
namespace zelmor {
using TSerialDevice = QSerialPort;
}
#endif

namespace zelmor {

// Modem-status bit of the carrier-detect line, as a trigger mask.
constexpr unsigned MsrDcd = 0x80;

class TComPort : public QObject {
    Q_OBJECT
public:
    explicit TComPort(QObject *parent = nullptr);
    ~TComPort() override;

    // Settings; they take effect at Open.
    QString Device;          // the device to open (see SerialPorts.h for COM names)
    int ComNumber = 0;       // shown in the log only
    qint32 Baud = 115200;
    int InSize = 8250;       // input buffer: reading from the device pauses while it is full
    int OutSize = 8250;      // output written to the device in pieces of at most this size
    bool HWFlowRts = false;  // hardware flow control with RTS and CTS
    bool AutoOpen = false;   // kept for the setting's sake: the port opens only on Open
    QString LogFolder;       // folder of the trace and the log; empty: neither is written
    bool Tracing = false;    // keeps the last TraceSize bytes in and out, written at Close
    QString TraceName = QStringLiteral("zmtrace.trc");
    int TraceSize = 10000;
    bool Logging = false;    // one line per open, close, error and hang-up
    QString LogName = QStringLiteral("zmcomport.log");

    // Opens the device; false (and a log line) when it cannot be opened.
    bool Open();
    // Closes the device; writes the trace. Safe when not open.
    void Close();
    // Open from Open to Close, also after the far end hung up (then nothing can be sent).
    bool IsOpen() const;
    QString ErrorText() const { return m_error; }

    // Sends; false when the port is not open or has hung up (nothing is sent then).
    bool PutString(const QByteArray &text);
    bool PutChar(char c) { return PutString(QByteArray(1, c)); }

    // The received bytes not yet taken by a reader.
    const QByteArray &InBuffer() const { return m_in; }
    qsizetype InBuffCount() const { return m_in.size(); }
    // Removes the first n bytes of the input (what a reader has used).
    void Consume(qsizetype n);
    QByteArray TakeAll();
    // Discards waiting input, in the buffer and in the device.
    void FlushInBuffer();

    // Carrier detect. On a line without status lines: on while open and not hung up.
    bool DCD() const;
    bool HasStatusLines() const { return m_hasStatusLines; }
    bool HungUp() const { return m_hungUp; }

    // Modem-status triggers: a trigger fires OnTriggerModemStatus once when one of the lines
    // in its mask changes after it was activated; it must be activated again for the next.
    int AddStatusTrigger();
    void SetStatusTrigger(int handle, unsigned mask, bool activate);
    void RemoveStatusTrigger(int handle);
    std::function<void(int handle)> OnTriggerModemStatus;

signals:
    void DataArrived();  // new bytes in InBuffer
    void CarrierLost();  // the carrier dropped or the far end hung up (once per open)

private:
    void ReadDevice();
    void DeviceError(TSerialDevice::SerialPortError e);
    void PollStatus();
    void HangUp(const QString &why);
    void SetCarrier(bool on);
    void Log(const QString &line);
    void Trace(char dir, const char *bytes, qsizetype n);
    void Trace(char dir, const QByteArray &bytes) { Trace(dir, bytes.constData(), bytes.size()); }
    void ClearTrace();
    void WriteTrace();

    struct Trigger {
        int handle;
        unsigned mask;
        bool active;
    };

    TSerialDevice m_port;
    QByteArray m_in;
    QString m_error;
    bool m_hasStatusLines = false;
    bool m_open = false;   // from Open to Close, also when the line hung up meanwhile
    bool m_hungUp = false;
    bool m_carrier = false;
    QTimer m_statusPoll;
    std::vector<Trigger> m_triggers;
    int m_nextTrigger = 1;
    QFile m_log;
    // The trace: its bytes in a ring of TraceSize, and per piece sent or received its
    // direction and length, oldest first. Copied in, so tracing costs no allocation per piece.
    QByteArray m_traceRing;
    std::deque<std::pair<char, qsizetype>> m_trace;
    qsizetype m_traceFirst = 0; // where the oldest byte is in the ring
    qsizetype m_traceBytes = 0;
};

} // namespace zelmor
