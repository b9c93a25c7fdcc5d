/*
 * Runs a call as a chain of steps: Dial starts Attempt1, which opens the port and sends the init
 * string, InitDone sends the dial command, and DialResult reads result lines until one decides the
 * attempt. AttemptFailed closes the port and either starts the retry timer, which calls Attempt1
 * again, or reports OnTapiFail. One TReplyWatch serves both waits; each step reassigns its OnReply
 * and OnTimeout before arming it. m_state guards the entry points: Dial only from idle,
 * LineDropped only when connected, CancelCall in any state but idle.
 */
#include "TapiDevice.h"

#include "ComPort.h"
#include "SerialPorts.h"
#include "platform/Messages.h"
#include "platform/TimeStamp.h"

#include <algorithm>

namespace zelmor {

TTapiDevice::TTapiDevice(TComPort *port, QObject *parent) : QObject(parent), m_port(port), m_watch(port)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &TTapiDevice::Attempt1);
}

TTapiDevice::~TTapiDevice()
{
    // Destruction reports nothing: the handlers are cleared and the port is closed directly rather
    // than through CancelCall.
    OnTapiConnect = nullptr;
    OnTapiFail = nullptr;
    OnTapiPortClose = nullptr;
    OnTapiStatus = nullptr;
    if (m_state != csIdle)
        m_port->Close();
}

QStringList TTapiDevice::Devices() const
{
    QStringList names;
    for (const TModemConfig &m : Modems)
        names << m.Name;
    return names;
}

void TTapiDevice::Dial(const QString &number)
{
    if (m_state != csIdle)
        return;
    m_number = number;
    // Attempts count from 1: Attempt1 increments before doing anything.
    m_attempt = 0;
    m_state = csDialing;
    Log(QStringLiteral("Dial %1 on \"%2\"").arg(number, SelectedDevice));
    Attempt1();
}

void TTapiDevice::Attempt1()
{
    ++m_attempt;
    // Set again because a retry arrives from csWaiting.
    m_state = csDialing;
    // The modem is looked up by name on every attempt; a missing one counts as a failed attempt
    // with trNoPort and is retried like any other.
    const auto found = std::find_if(Modems.begin(), Modems.end(), [this](const TModemConfig &m) { return m.Name == SelectedDevice; });
    if (found == Modems.end()) {
        Log(QStringLiteral("no modem \"%1\" in [MODEMS]").arg(SelectedDevice));
        AttemptFailed(trNoPort);
        return;
    }
    const TModemConfig modem = *found;
    m_init = modem.InitString;
    Status(tsOpening, unsigned(m_attempt));
    m_port->Device = modem.Device;
    m_port->ComNumber = ComPortNumber(modem.Port);
    if (!m_port->Open()) {
        Log(QStringLiteral("cannot open %1: %2").arg(modem.Device, m_port->ErrorText()));
        AttemptFailed(trNoPort);
        return;
    }
    // Drops anything left on the line before the modem is spoken to.
    m_port->FlushInBuffer();
    if (m_init.isEmpty()) {
        InitDone();
        return;
    }
    Status(tsInit, unsigned(m_attempt));
    m_watch.OnReply = [this](const QByteArray &) { InitDone(); };
    m_watch.OnTimeout = [this] { AttemptFailed(trNoReply); };
    // No start string, end "OK\r\n", case ignored, strings kept: anything up to OK ends the wait.
    // An ERROR line does not end it, so a rejected init string ends as a time-out with trNoReply.
    m_watch.Arm({QByteArray(), QByteArrayLiteral("OK\r\n"), true, true, InitTicks});
    Log(QStringLiteral("> %1").arg(m_init));
    // Sent after Arm; Arm's look at the input is queued, so a fast OK is still seen.
    m_port->PutString(m_init.toLatin1() + '\r');
}

void TTapiDevice::InitDone()
{
    Status(tsDialing, unsigned(m_attempt));
    m_watch.OnReply = [this](const QByteArray &reply) { DialResult(reply); };
    m_watch.OnTimeout = [this] { AttemptFailed(trNoReply); };
    // A result is a line of its own: CR LF, the word, CR LF.
    m_watch.Arm({QByteArrayLiteral("\r\n"), QByteArrayLiteral("\r\n"), true, false, DialTicks});
    const QByteArray cmd = "ATDT" + m_number.toLatin1();
    Log(QStringLiteral("> %1").arg(QString::fromLatin1(cmd)));
    m_port->PutString(cmd + '\r');
}

TTapiResult TTapiDevice::ParseResult(const QByteArray &reply) { return ParseModemResult(reply); }

TTapiResult ParseModemResult(const QByteArray &reply)
{
    // Trimmed, uppercased and matched by prefix: "connect 33600" gives trConnect.
    const QByteArray r = reply.trimmed().toUpper();
    if (r.startsWith("CONNECT"))
        return trConnect;
    if (r.startsWith("BUSY"))
        return trBusy;
    if (r.startsWith("NO CARRIER"))
        return trNoCarrier;
    if (r.startsWith("NO DIALTONE") || r.startsWith("NO DIAL TONE"))
        return trNoDialtone;
    if (r.startsWith("NO ANSWER"))
        return trNoAnswer;
    if (r.startsWith("ERROR"))
        return trError;
    // Any other line, including an empty one, counts as not yet a result.
    return trNoReply;
}

void TTapiDevice::DialResult(const QByteArray &reply)
{
    const TTapiResult result = ParseResult(reply);
    Log(QStringLiteral("< %1").arg(QString::fromLatin1(reply.trimmed())));
    if (result == trNoReply) {
        // An echo, an empty or an informational line: the result is still to come.
        m_watch.Continue({QByteArray(), QByteArrayLiteral("\r\n"), true, false, DialTicks});
        return;
    }
    Status(tsResult, unsigned(m_attempt), result);
    // BUSY, NO CARRIER, ERROR and the like are failed attempts and may be retried.
    if (result != trConnect) {
        AttemptFailed(result);
        return;
    }
    m_state = csConnected;
    // Carrier loss is watched only once connected; the connection is kept so CancelCall can remove
    // it.
    m_carrierConn = connect(m_port, &TComPort::CarrierLost, this, &TTapiDevice::LineDropped);
    Status(tsConnected);
    if (OnTapiConnect)
        OnTapiConnect();
}

void TTapiDevice::AttemptFailed(TTapiResult result)
{
    // Disabled first, so a late reply or time-out cannot act on the closed port.
    m_watch.Disable();
    m_port->Close();
    Log(QStringLiteral("attempt %1 failed: %2").arg(m_attempt).arg(StatusMsg(tsResult, m_attempt, result)));
    // With MaxAttempts 3, attempts 1, 2 and 3 are made before OnTapiFail; a value of 1 or less
    // allows no retry.
    if (m_attempt >= MaxAttempts) {
        m_state = csIdle;
        Status(tsIdle);
        if (OnTapiFail)
            OnTapiFail();
        return;
    }
    m_state = csWaiting;
    Status(tsWaiting, unsigned(m_attempt), unsigned(RetryWait));
    m_retry.start(ScaledMs(RetryWait * 1000.0));
}

void TTapiDevice::LineDropped()
{
    if (m_state != csConnected)
        return;
    Log(QStringLiteral("carrier lost"));
    CancelCall();
}

void TTapiDevice::CancelCall()
{
    const TTapiCallState was = m_state;
    if (was == csIdle)
        return;
    // Cancelling while waiting between attempts stops the next one from dialing.
    m_retry.stop();
    m_watch.Disable();
    // When the call never connected the connection is empty and disconnecting it does nothing.
    disconnect(m_carrierConn);
    Status(tsHangingUp);
    // Dropping DTR at close hangs a modem up.
    m_port->Close();
    m_state = csIdle;
    Log(QStringLiteral("call ended"));
    Status(tsIdle);
    // Reported for every state cancelled here, dialing and waiting included, not only a connected
    // call.
    if (OnTapiPortClose)
        OnTapiPortClose();
}

QString TTapiDevice::StatusMsg(unsigned msg, unsigned p1, unsigned p2)
{
    static const char *const results[] = {"connected", "busy", "no carrier", "no dial tone",
                                          "no answer", "modem error", "no reply from the modem",
                                          "modem port cannot be opened"};
    switch (msg) {
    case tsOpening: return QStringLiteral("Opening modem (attempt %1)").arg(p1);
    case tsInit: return QStringLiteral("Initializing modem (attempt %1)").arg(p1);
    case tsDialing: return QStringLiteral("Dialing (attempt %1)").arg(p1);
    case tsResult:
        // The table follows TTapiResult's order; a p2 beyond it prints "?".
        return QStringLiteral("Attempt %1: %2").arg(p1).arg(QLatin1String(p2 < std::size(results) ? results[p2] : "?"));
    case tsWaiting: return QStringLiteral("Attempt %1 failed, next attempt in %2 seconds").arg(p1).arg(p2);
    case tsConnected: return QStringLiteral("Connected");
    case tsHangingUp: return QStringLiteral("Hanging up");
    case tsIdle: return QStringLiteral("Line idle");
    }
    // Codes outside the enum still get a readable line.
    return QStringLiteral("Status %1 %2 %3").arg(msg).arg(p1).arg(p2);
}

void TTapiDevice::Status(unsigned msg, unsigned p1, unsigned p2)
{
    if (OnTapiStatus)
        OnTapiStatus(msg, p1, p2);
}

void TTapiDevice::Log(const QString &line)
{
    if (LogFile.isEmpty())
        return;
    // Opened and closed for each line; a log that cannot be opened is skipped without error.
    QFile f(LogFile);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        f.write((CurrentTimeStamp() + QLatin1Char(' ') + line + QLatin1Char('\n')).toUtf8());
}

void ConfigureIsdnPort(TComPort &port, const QString &device)
{
    // Sets the port's fields only; opening is left to the caller.
    port.ComNumber = IsdnPort;
    port.Device = device;
    port.Baud = 115200;
    port.InSize = IsdnBufferSize;
    port.OutSize = IsdnBufferSize;
    port.HWFlowRts = true;
}

} // namespace zelmor
