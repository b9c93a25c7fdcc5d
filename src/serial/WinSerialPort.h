#pragma once
// The serial port on Windows: the part of QSerialPort's interface the port component uses,
// over CreateFile on \\.\COMn with overlapped reads and writes. (Debian ships no Windows build
// of QtSerialPort, and its source could not be fetched.) Compiled for Windows only.
#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <windows.h>

class QTimer;
class QWinEventNotifier;

namespace zelmor {

// The device for a port name: "COM12" and "\\.\COM12" open the same port.
QString WinPortDevice(const QString &name);

class TWinSerialPort : public QIODevice {
    Q_OBJECT
public:
    enum DataBits { Data8 = 8 };
    enum Parity { NoParity = 0 };
    enum StopBits { OneStop = 1 };
    enum FlowControl { NoFlowControl, HardwareControl };
    enum Direction { Input = 1, Output = 2, AllDirections = 3 };
    enum PinoutSignal { NoSignal = 0, DataCarrierDetectSignal = 0x02 };
    Q_DECLARE_FLAGS(PinoutSignals, PinoutSignal)
    enum SerialPortError { NoError, DeviceNotFoundError, PermissionError, OpenError, WriteError, ReadError,
                           ResourceError, UnsupportedOperationError, UnknownError };

    explicit TWinSerialPort(QObject *parent = nullptr);
    ~TWinSerialPort() override;

    void setPortName(const QString &name) { m_name = name; }
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_in.size() + QIODevice::bytesAvailable(); }
    qint64 bytesToWrite() const override { return m_out.size(); }
    bool waitForBytesWritten(int msecs) override;

    bool setBaudRate(qint32 baud);
    bool setDataBits(DataBits) { return true; }
    bool setParity(Parity) { return true; }
    bool setStopBits(StopBits) { return true; }
    bool setFlowControl(FlowControl flow);
    void setReadBufferSize(qint64 size) { m_readLimit = size; }
    PinoutSignals pinoutSignals();
    bool clear(Direction direction);
    bool flush();
    HANDLE handle() const { return m_handle; }

    SerialPortError error() const { return m_error; }
    void clearError() { SetError(NoError, QString()); }

signals:
    void errorOccurred(TWinSerialPort::SerialPortError error);

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    void SetError(SerialPortError error, const QString &text);
    bool ApplySettings();
    void Poll();
    void TakeWaiting();
    void StartWrite();
    void WriteDone(bool wait);

    QString m_name;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    qint32 m_baud = 9600;
    bool m_hardwareFlow = false;
    qint64 m_readLimit = 0; // 0: no limit
    SerialPortError m_error = NoError;
    QByteArray m_in;        // read from the device, not yet taken
    QByteArray m_out;       // handed to write, not yet with the device (the piece in flight first)
    OVERLAPPED m_takeOv{};   // the read of what has come, done at once
    OVERLAPPED m_writeOv{};
    QTimer *m_poll = nullptr;
    QWinEventNotifier *m_writeDone = nullptr;
    char m_chunk[4096];
    DWORD m_writing = 0;    // bytes of the write in flight
};

} // namespace zelmor
