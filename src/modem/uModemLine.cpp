/*
 * Owns the serial components of one modem session and hands their events to the session as steps
 * queued on the event loop. Create makes the port and, depending on the line mode, a telephony
 * device (mode 0), an ISDN port setup (mode 1) or a numbered serial port (any other value); Xmodem
 * and the reply matcher then share that port. Expect, Rearm and Continue drive the matcher,
 * Transmit and Receive the protocol, and WatchCarrier the carrier trigger. Reply, time-out and
 * finish handlers are dropped when the session reports LineGone by the time they would run. Create
 * has to come first: the other calls rely on the port and the matcher it makes.
 */
#include "uModemLine.h"

#include "uZelmorModem.h"

#include "config/uComSettings.h"
#include "config/Profile.h"
#include "config/uModemSettings.h"
#include "logs/uLogFile.h"
#include "serial/ComPort.h"
#include "serial/TapiDevice.h"
#include "serial/Xmodem.h"

#include <QDir>

namespace zelmor {

TModemLine::TModemLine(TModemAccess *session) : m_session(session) {}

// The step is queued on the port object, so a port must exist; the session's Entered runs the
// step.
void TModemLine::Later(std::function<void()> step)
{
    // Component events reach the session from the event loop, not from inside the
    // component: a step may wait, and a port does not report new bytes to a reader that
    // waits inside its own data notification.
    QMetaObject::invokeMethod(
        m_port.get(), [s = m_session, step = std::move(step)] { s->Entered(step); }, Qt::QueuedConnection);
}

TModemLine::~TModemLine()
{
    // In the order the components lean on each other: nothing may report into the session
    // once it is being freed.
    if (m_protocol) {
        m_protocol->OnProtocolFinish = nullptr;
        m_protocol->OnProtocolStatus = nullptr;
    }
    // Callbacks are cleared before anything is freed, so an event raised during Close finds no
    // handler.
    if (m_tapi) {
        m_tapi->OnTapiConnect = nullptr;
        m_tapi->OnTapiFail = nullptr;
        m_tapi->OnTapiPortClose = nullptr;
        m_tapi->OnTapiStatus = nullptr;
    }
    if (m_port) {
        m_port->OnTriggerModemStatus = nullptr;
        // The port is closed while the components that use it still exist.
        m_port->Close();
    }
    // The components that hold a pointer to the port are freed before the port itself.
    m_tapi.reset();
    m_protocol.reset();
    m_matcher.reset();
    m_port.reset();
}

void TModemLine::Create(std::uint8_t lineMode, const TComSettings &settings, const TProfileFile &ini)
{
    const QString logDir = LogDir();
    m_port = std::make_unique<TComPort>();
    // The port opens only through OpenPort, not on its own.
    m_port->AutoOpen = false;
    m_port->InSize = 8250;
    m_port->OutSize = 8250;
    m_port->LogFolder = logDir;
    m_port->Tracing = true;
    m_port->TraceName = QStringLiteral("zmtrace.trc");
    m_port->Logging = true;
    m_port->LogName = QStringLiteral("zmcomport.log");
    // The default speed; mode 1 sets it again after the ISDN setup, and the serial-port mode
    // replaces it with 38400.
    m_port->Baud = 115200;

    if (lineMode == 0) {
        m_tapi = std::make_unique<TTapiDevice>(m_port.get());
        m_tapi->Modems = ConfiguredModems(ini);
        m_tapi->RetryWait = 15;
        m_tapi->ShowTapiDevices = true;
        m_tapi->ShowPorts = false;
        m_tapi->EnableVoice = false;
        m_tapi->SelectedDevice = settings.Zelmor1Modem;
        m_tapi->LogFile = QDir(logDir).filePath(QStringLiteral("zmtapi.log"));
        TModemAccess *s = m_session;
        // Connect and failure only post a message to the session; the session's handlers decide
        // what follows.
        m_tapi->OnTapiConnect = [this, s] { Later([s] { s->Post(UM_MODEM_CONNECTED); }); };
        m_tapi->OnTapiFail = [this, s] { Later([s] { s->Post(UM_MODEM_CLOSE_LINE); }); };
        m_tapi->OnTapiPortClose = [this, s] {
            // Set at once rather than in the queued step, so it holds before any step already
            // queued runs.
            s->FClosing = true; // the line is gone: no step goes on
            Later([s] {
                s->Status(QStringLiteral("Tapi Closed"));
                s->Post(UM_MODEM_LINE_CLOSED);
            });
        };
        // Status texts go to the session directly, not through the queue, and empty ones are
        // dropped.
        m_tapi->OnTapiStatus = [s](unsigned msg, unsigned p1, unsigned p2) {
            const QString text = TTapiDevice::StatusMsg(msg, p1, p2);
            if (!text.isEmpty())
                s->Status(text);
        };
    } else if (lineMode == 1) {
        ConfigureIsdnPort(*m_port, PortDevice(ini, IsdnPort));
        m_port->Baud = 115200;
    } else {
        const int number = ComPortNumber(settings.Zelmor1ComNumber);
        m_port->ComNumber = number;
        m_port->Device = PortDevice(ini, number);
        m_port->Baud = 38400;
        m_port->HWFlowRts = false;
    }

    m_protocol = std::make_unique<TXmodem>(m_port.get());
    m_protocol->AbortNoCarrier = true;
    m_protocol->StatusInterval = 10;
    m_protocol->LogFile = QDir(logDir).filePath(QStringLiteral("zmxmodem.log"));

    m_matcher = std::make_unique<TReplyWatch>(m_port.get());
}

// False when Create has not run or the port does not open.
bool TModemLine::OpenPort() { return m_port && m_port->Open(); }

QString TModemLine::PortError() const
{
    // The device name comes first, so the user sees which port failed; empty when there is no
    // port.
    return m_port ? m_port->Device + QStringLiteral(": ") + m_port->ErrorText() : QString();
}

void TModemLine::ClosePort()
{
    if (m_protocol && m_protocol->InProgress())
        m_protocol->CancelProtocol(); // its finish finds the line closed and does nothing
    if (m_port)
        m_port->Close();
}

void TModemLine::FlushInput()
{
    if (m_port)
        m_port->FlushInBuffer();
}

bool TModemLine::Send(const QByteArray &data) { return m_port && m_port->PutString(data); }

// Latin-1, the same mapping the reply handlers use to turn received bytes back into text.
QByteArray TModemLine::Bytes(const QString &text) { return text.toLatin1(); }

void TModemLine::Expect(const TReplySettings &settings, std::function<void(const QString &)> onReply,
                        std::function<void()> onTimeout, bool keepWaiting)
{
    // Kept so that Rearm can arm again with the same settings and handlers.
    m_settings = settings;
    m_onReply = std::move(onReply);
    m_onTimeout = std::move(onTimeout);
    Rearm(keepWaiting);
}

void TModemLine::Continue(const TReplySettings &settings)
{
    if (m_matcher)
        m_matcher->Continue(settings);
}

void TModemLine::Rearm(bool keepWaiting)
{
    TModemAccess *s = m_session;
    // Handlers are taken out before they run: one of them may arm the next reply.
    m_matcher->OnReply = [this, s](const QByteArray &reply) {
        // The handler is copied when the reply arrives, so the handler current at that moment is
        // the one that runs.
        Later([s, handler = m_onReply, text = QString::fromLatin1(reply)] {
            if (!s->LineGone() && handler)
                handler(text);
        });
    };
    m_matcher->OnTimeout = [this, s] {
        Later([s, handler = m_onTimeout] {
            if (!s->LineGone() && handler)
                handler();
        });
    };
    // Needs the matcher made by Create.
    m_matcher->Arm(m_settings, keepWaiting);
}

void TModemLine::DisableMatcher()
{
    if (m_matcher)
        m_matcher->Disable();
}

std::uint16_t TModemLine::WatchCarrier()
{
    TModemAccess *s = m_session;
    // One trigger on the carrier-detect line, armed now.
    m_trigger = m_port->AddStatusTrigger();
    m_port->SetStatusTrigger(m_trigger, MsrDcd, true);
    m_port->OnTriggerModemStatus = [this, s](int handle) {
        if (handle != m_trigger)
            return;
        // The trigger is armed again only while the carrier is present, so after a loss no further
        // change is reported.
        const bool carrier = m_port->DCD();
        if (carrier)
            m_port->SetStatusTrigger(m_trigger, MsrDcd, true);
        Later([s, carrier] { s->CarrierChanged(carrier); });
    };
    // The handle is narrowed to 16 bits for the caller.
    return std::uint16_t(m_trigger);
}

void TModemLine::Transmit(const QString &path, std::function<void(int)> onFinish)
{
    m_protocol->FileName = path;
    m_onFinish = std::move(onFinish);
    // Each transfer installs its own callbacks, replacing those of the one before.
    m_protocol->OnProtocolFinish = [this](int error) { Finished(error); };
    // Progress goes to the session directly on every status event, not through the queue.
    m_protocol->OnProtocolStatus = [this] {
        m_session->TransferStatus(m_protocol->ProtocolFileName(), m_protocol->FileLength(),
                                  m_protocol->BytesTransferred(), m_protocol->StatusText());
    };
    m_protocol->StartTransmit();
}

void TModemLine::Receive(const QString &folder, const QString &name, std::function<void(int)> onFinish)
{
    m_protocol->DestinationDirectory = folder;
    m_protocol->FileName = name;
    m_protocol->WriteFailAction = TXmodem::wfWriteAnyway;
    m_onFinish = std::move(onFinish);
    m_protocol->OnProtocolFinish = [this](int error) { Finished(error); };
    m_protocol->OnProtocolStatus = [this] {
        m_session->TransferStatus(m_protocol->ProtocolFileName(), m_protocol->FileLength(),
                                  m_protocol->BytesTransferred(), m_protocol->StatusText());
    };
    m_protocol->StartReceive();
}

void TModemLine::Finished(int error)
{
    // The handler is taken out before it is queued, so a second finish report without a new
    // transfer finds none and calls nothing.
    auto handler = std::move(m_onFinish);
    m_onFinish = nullptr;
    Later([s = m_session, handler = std::move(handler), error] {
        if (!s->LineGone() && handler)
            handler(error);
    });
}

bool TModemLine::TransferInProgress() const { return m_protocol && m_protocol->InProgress(); }

QString TModemLine::TransferProblem(int error) const
{
    // Without a protocol object the text comes from the error number alone.
    return m_protocol ? m_protocol->Problem(error) : XmodemErrorText(error);
}

void TModemLine::CancelTransfer()
{
    if (m_protocol)
        m_protocol->CancelProtocol();
}

void TModemLine::TapiDial(const QString &number)
{
    if (m_tapi)
        m_tapi->Dial(number);
}

bool TModemLine::TapiHangUp()
{
    // No device, or an idle call: nothing is cancelled and false is returned.
    if (!m_tapi || m_tapi->CallState() == csIdle)
        return false;
    // Only a connected call reports its end (port closed); one still dialling just stops.
    const bool connected = m_tapi->CallState() == csConnected;
    m_tapi->CancelCall();
    // For example, a call still dialling is cancelled and gives false, so the caller must not wait
    // for a port-closed report.
    return connected;
}

} // namespace zelmor
