// Link control of the modem session: the line modes, init and dial with their attempts and
// time-outs, the carrier watch, stop and close. The line protocol is in uModemProtocol.cpp.
#include "uZelmorModem.h"

#include "uModemLine.h"

#include "config/Profile.h"
#include "config/ServiceEndpoints.h"
#include "config/uIdentity.h"
#include "config/uPaths.h"
#include "platform/Translation.h"
#include "serial/TapiDevice.h"

#include <QDir>
#include <QFile>

namespace zelmor {

TModemAccess::TModemAccess()
{
    FHandle = new TMessageWindow(
        [this](unsigned msg, std::intptr_t, std::intptr_t) { Entered([this, msg] { HandleMessage(msg); }); }, this);
}

TModemAccess::~TModemAccess()
{
    FPostFiles.Clear();
    FClosing = true;
    FLine.reset();
}

std::uint8_t TModemAccess::ChooseLineMode(const TComSettings &settings)
{
    std::uint8_t mode = 0;
    if (settings.Zelmor1Modem == kIsdnModemName)
        mode = 1;
    if (settings.Zelmor1Access == TZelmor1Access::Direct)
        mode = 2;
    return mode;
}

void TModemAccess::Start()
{
    if (FStarted)
        return;
    FStarted = true;
    ReadSettings(FSettings);
    // Everything else the session takes from the settings file is read now, in one go: a
    // read that failed later would dial with default devices and numbers.
    const TProfileFile ini(IniFileName());
    ini.CheckRead();
    FDialNumber = ExpandDialNumber(FSettings.Zelmor1PhoneNumber, ReadServiceEndpoints(ini));
    FLineMode = ChooseLineMode(FSettings);
    FLine = std::make_unique<TModemLine>(this);
    FLine->Create(FLineMode, FSettings, ini);
    RemoveBrokenDownloads();
    FLedger = std::make_unique<TFileLedger>(BaseDir());
    FOutbox = std::make_unique<TOutbox>(*FLedger, [this](const QString &text) { Status(text); });
    // Not called with a login number the service may not take.
    Post(TakePendingLoginNumber() ? UM_MODEM_START : UM_MODEM_END);
}

void TModemAccess::RemoveBrokenDownloads()
{
    // A run that was killed in a download left its hidden partial file behind.
    for (const QString &name : RemovePartialDownloads(ClientFolder(TClientFolder::MsgIn)))
        Status(Translate(QStringLiteral("Onvolledig ontvangen bestand %1 van een afgebroken sessie is verwijderd.")).arg(name));
}

void TModemAccess::Stop()
{
    if (FEnded)
        return;
    if (FOutcome != TSessionOutcome::Completed)
        FOutcome = TSessionOutcome::Stopped;
    Post(UM_MODEM_STOP);
}

void TModemAccess::Post(unsigned msg)
{
    if (!FEnded)
        FHandle->Post(msg);
}

void TModemAccess::Status(const QString &text) { Fire(OnStatusLine, this, text); }

void TModemAccess::Entered(const std::function<void()> &step)
{
    struct TDepth {
        int &depth;
        explicit TDepth(int &d) : depth(d) { ++depth; }
        ~TDepth() { --depth; }
    };
    {
        const TDepth depth(FDepth);
        step();
    }
    // The window frees the session once it hears of the end: not while a step that waited
    // further up the stack still has to return through it.
    if (FDepth == 0 && FEndDue && !FEnded) {
        if (FLedger)
            FLedger->Compact();
        FEnded = true;
        Fire(OnSessionEnd, this);
    }
}

void TModemAccess::HandleMessage(unsigned msg)
{
    if (FEnded)
        return;
    switch (msg) {
    case UM_MODEM_START: OpenLine(); break;
    case UM_MODEM_STOP: StopRequest(); break;
    case UM_MODEM_CLOSE_LINE: CloseLine(); break;
    case UM_MODEM_LINE_CLOSED: LineClosed(); break;
    case UM_MODEM_ISDN_INIT: IsdnInit(); break;
    case UM_MODEM_ISDN_DIAL: IsdnDial(); break;
    case UM_MODEM_CONNECTED: Greeting(); break;
    case UM_MODEM_WATCH_CARRIER: WatchCarrier(); break;
    case UM_MODEM_LOGIN: Login(); break;
    case UM_MODEM_REQUEST_FILES: RequestFiles(QStringLiteral("WKSRFL:"), 3); break;
    case UM_MODEM_REQUEST_NEXT: RequestFiles(QStringLiteral("WKSRNX:"), 4); break;
    case UM_MODEM_SEND_OUT: SendOut(); break;
    case UM_MODEM_SEND_POST: SendPost(); break;
    case UM_MODEM_SEND_ACT: SendAct(); break;
    case UM_MODEM_AWAIT_PROCESSING: AwaitProcessing(); break;
    case UM_MODEM_SERIAL_INIT: SerialInit(); break;
    case UM_MODEM_SERIAL_DIAL: SerialDial(); break;
    case UM_MODEM_END: EndSession(); break;
    case UM_MODEM_CLOSE_SESSION: CloseSession(); break;
    default: break;
    }
}

void TModemAccess::OpenLine()
{
    Status(QStringLiteral("Communicatie gestart"));
    switch (FLineMode) {
    case 0: FLine->TapiDial(FDialNumber); break;
    case 1: Post(UM_MODEM_ISDN_INIT); break;
    default: Post(UM_MODEM_SERIAL_INIT); break;
    }
}

void TModemAccess::IsdnInit()
{
    if (!OpenPort())
        return;
    const QByteArray command = "ATB10\r";
    FLine->Expect({command, "\r\n", true, false, 50},
                  [this](const QString &reply) {
                      Status(Translate(QStringLiteral("Configureer modem : ")) + reply.trimmed());
                      FIsdnAttempts = 0;
                      Post(UM_MODEM_ISDN_DIAL);
                  },
                  [this] { ModemSilent(); });
    Send(command);
}

void TModemAccess::IsdnDial()
{
    ++FIsdnAttempts;
    const QByteArray command = "ATD" + FLine->Bytes(FDialNumber) + "\r";
    FLine->Expect({command, "\r\n", true, false, 500},
                  [this](const QString &reply) { DialReply(reply, FIsdnAttempts, UM_MODEM_ISDN_DIAL, "\r\n"); },
                  [this] { ModemSilent(); });
    Send(command);
}

void TModemAccess::SerialInit()
{
    Status(Translate(QStringLiteral("Initializeer modem : ")) + FSettings.Zelmor1InitString);
    if (!OpenPort())
        return;
    FLine->Expect({"\r", "\r", true, false, 500},
                  [this](const QString &) {
                      // Any answer will do, even an error reply.
                      Status(Translate(QStringLiteral("Initialisatie modem ok : ")));
                      FSerialAttempts = 0;
                      Post(UM_MODEM_SERIAL_DIAL);
                  },
                  [this] { ModemSilent(); });
    Send(FLine->Bytes(FSettings.Zelmor1InitString) + "\r");
}

void TModemAccess::SerialDial()
{
    ++FSerialAttempts;
    const QString &number = FDialNumber;
    FLine->Expect({"\r", "\r", true, false, 500},
                  [this](const QString &reply) { DialReply(reply, FSerialAttempts, UM_MODEM_SERIAL_DIAL, "\r"); },
                  [this] { ModemSilent(); });
    Status(QStringLiteral("Poging %1.").arg(FSerialAttempts));
    Status(FSettings.Zelmor1DialString + number);
    Send(FLine->Bytes(FSettings.Zelmor1DialString + number) + "\r");
}

bool TModemAccess::OpenPort()
{
    if (FLine->OpenPort())
        return true;
    Status(Translate(QStringLiteral("De poort kan niet worden geopend: %1")).arg(FLine->PortError()));
    Post(UM_MODEM_CLOSE_LINE);
    return false;
}

void TModemAccess::ModemSilent()
{
    Status(Translate(QStringLiteral("Modem antwoord niet.")));
    Post(UM_MODEM_CLOSE_LINE);
}

void TModemAccess::DialReply(const QString &reply, int attempts, unsigned again, const QByteArray &lineEnd)
{
    const QString text = reply.trimmed();
    if (ParseModemResult(text.toLatin1()) == trNoReply) {
        // A blank, an echo or what a modem reports before its result ("CARRIER 33600",
        // "PROTOCOL: LAPM"): the result is the next line that is a result code.
        FLine->Continue({QByteArray(), lineEnd, true, false, 0});
        return;
    }
    Status(Translate(QStringLiteral("Bel resultaat : ")) + text);
    if (text.toUpper().contains(QLatin1String("CONNECT")))
        Post(UM_MODEM_WATCH_CARRIER);
    else if (attempts >= 3)
        Post(UM_MODEM_CLOSE_LINE);
    else
        Post(again);
}

void TModemAccess::WatchCarrier()
{
    FCarrierTrigger = FLine->WatchCarrier();
    Post(UM_MODEM_CONNECTED);
}

void TModemAccess::CarrierChanged(bool carrier)
{
    if (carrier || FClosing)
        return;
    Status(Translate(QStringLiteral("De verbinding werd afgebroken.")));
    Post(UM_MODEM_STOP);
}

void TModemAccess::StopRequest()
{
    if (FClosing)
        return;
    if (FLine && FLine->TransferInProgress()) {
        // Its finish carries the session on, to another stop.
        FStopRequested = true;
        FLine->CancelTransfer();
        return;
    }
    Post(UM_MODEM_CLOSE_LINE);
}

void TModemAccess::CloseLine()
{
    if (FClosing)
        return;
    FClosing = true;
    if (FLineMode == 0) {
        FHandle->Discard(UM_MODEM_START, UM_MODEM_CLOSE_SESSION);
        // A call under way reports its end through its port-closed event.
        if (!FLine || !FLine->TapiHangUp())
            Post(UM_MODEM_LINE_CLOSED);
        return;
    }
    if (FLine)
        FLine->DisableMatcher();
    FHandle->Discard(UM_MODEM_START, UM_MODEM_CLOSE_SESSION);
    if (FLine)
        FLine->ClosePort();
    Post(UM_MODEM_LINE_CLOSED);
}

void TModemAccess::LineClosed()
{
    FClosing = true;
    Post(UM_MODEM_END);
}

void TModemAccess::EndSession()
{
    FClosing = true;
    FEndDue = true; // told by Entered() once no step is under way
}

} // namespace zelmor
