#pragma once
// The telephony device: dials a modem configured for the client ([MODEMS], SerialPorts.h)
// with AT commands through a TComPort and hands the connected line to that port.
//
// A call: open the modem's device, send its init string (if any) and wait for OK, send
// "ATDT<number>" and wait for the result. CONNECT: OnTapiConnect, and the port carries the
// line from then on. BUSY, NO CARRIER, NO DIALTONE, NO ANSWER, ERROR or silence: the port is
// closed, and after RetryWait seconds the next attempt, up to MaxAttempts; then OnTapiFail.
// The end of a connected call (carrier lost, CancelCall) closes the port and reports
// OnTapiPortClose. Everything is written to the log "zmtapi.log".
#include "ReplyMatcher.h"
#include "SerialPorts.h"

#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

namespace zelmor {

class TComPort;

// Status messages of OnTapiStatus (message, first parameter, second parameter).
enum TTapiStatusMessage : unsigned {
    tsOpening = 1,    // p1: attempt
    tsInit = 2,       // p1: attempt
    tsDialing = 3,    // p1: attempt
    tsResult = 4,     // p1: attempt, p2: TTapiResult
    tsWaiting = 5,    // p1: attempt just failed, p2: seconds until the next
    tsConnected = 6,
    tsHangingUp = 7,
    tsIdle = 8,
};
enum TTapiResult : unsigned { trConnect, trBusy, trNoCarrier, trNoDialtone, trNoAnswer, trError, trNoReply, trNoPort };

// The result code a modem's line reports for a dial; trNoReply for any other line (an
// echo, a blank, or an informational line such as "CARRIER 33600" or "PROTOCOL: LAPM").
TTapiResult ParseModemResult(const QByteArray &line);

enum TTapiCallState { csIdle, csDialing, csWaiting, csConnected };

class TTapiDevice : public QObject {
    Q_OBJECT
public:
    TTapiDevice(TComPort *port, QObject *parent = nullptr);
    ~TTapiDevice() override;

    std::vector<TModemConfig> Modems; // the modems configured for the client ([MODEMS])
    QString SelectedDevice; // the modem's name in [MODEMS]
    int RetryWait = 15;     // seconds between attempts
    int MaxAttempts = 3;
    long InitTicks = 182;   // wait for the init string's OK
    long DialTicks = 1092;  // wait for the dial result (60 s)
    bool ShowTapiDevices = true, ShowPorts = false, EnableVoice = false; // settings kept as set
    QString LogFile;        // zmtapi.log's full path; empty: no log

    std::function<void()> OnTapiConnect;
    std::function<void()> OnTapiFail;
    std::function<void()> OnTapiPortClose;
    std::function<void(unsigned msg, unsigned p1, unsigned p2)> OnTapiStatus;

    // The modems this device can dial.
    QStringList Devices() const;
    // Starts a call; the outcome comes through the events.
    void Dial(const QString &number);
    // Ends the call in any state; a connected call reports OnTapiPortClose.
    void CancelCall();
    TTapiCallState CallState() const { return m_state; }
    int Attempt() const { return m_attempt; }

    // The device's text for a status event.
    static QString StatusMsg(unsigned msg, unsigned p1, unsigned p2);
    static TTapiResult ParseResult(const QByteArray &reply);

private:
    void Attempt1();
    void InitDone();
    void DialResult(const QByteArray &reply);
    void AttemptFailed(TTapiResult result);
    void LineDropped();
    void Status(unsigned msg, unsigned p1 = 0, unsigned p2 = 0);
    void Log(const QString &line);

    TComPort *m_port;
    TReplyWatch m_watch;
    QTimer m_retry;
    TTapiCallState m_state = csIdle;
    QString m_number, m_init;
    int m_attempt = 0;
    QMetaObject::Connection m_carrierConn;
};

// The ISDN adapter: port 8 with buffers of 10000 bytes and RTS/CTS flow control. On Linux
// the adapter is the device mapped for COM8 in [PORTS]; it takes AT commands, and "ATB10"
// selects X.75 on the B channel.
constexpr int IsdnPort = 8;
constexpr int IsdnBufferSize = 10000;
inline constexpr const char *IsdnSelectX75 = "ATB10";
// device: the device mapped for COM8.
void ConfigureIsdnPort(TComPort &port, const QString &device);

} // namespace zelmor
