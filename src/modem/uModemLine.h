#pragma once
// The serial components of one modem session (port, reply matcher, Xmodem and, for a modem of
// the telephony list, the telephony device), set up as the session's line mode asks, with
// their events routed to the session.
#include "serial/ReplyMatcher.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace zelmor {

class TComPort;
class TModemAccess;
class TProfileFile;
class TTapiDevice;
class TXmodem;
struct TComSettings;

class TModemLine {
public:
    explicit TModemLine(TModemAccess *session);
    ~TModemLine();

    // Makes the components for line mode 0, 1 or 2, with the devices the settings file names.
    void Create(std::uint8_t lineMode, const TComSettings &settings, const TProfileFile &ini);
    bool OpenPort();
    QString PortError() const;
    void ClosePort();
    void FlushInput();
    bool Send(const QByteArray &data);
    // Text as it goes over the line: 8-bit characters.
    static QByteArray Bytes(const QString &text);

    // Arms the reply matcher once; exactly one of the two handlers is called. What waits in
    // the input is dropped, unless keepWaiting (see TReplyWatch::Arm).
    void Expect(const TReplySettings &settings, std::function<void(const QString &reply)> onReply,
                std::function<void()> onTimeout, bool keepWaiting = false);
    // Arms it again with the settings and handlers of the last Expect.
    void Rearm(bool keepWaiting = false);
    // From a reply handler: the next line of the same reply, with the same handlers.
    void Continue(const TReplySettings &settings);
    void DisableMatcher();

    // Registers and activates a trigger on the carrier-detect line; returns its handle.
    std::uint16_t WatchCarrier();

    void Transmit(const QString &path, std::function<void(int error)> onFinish);
    void Receive(const QString &folder, const QString &name, std::function<void(int error)> onFinish);
    bool TransferInProgress() const;
    void CancelTransfer();
    // Why the last transfer failed, for the status line.
    QString TransferProblem(int error) const;

    void TapiDial(const QString &number);
    // Cancels a call that is not idle; false when there was none (nothing will be reported).
    bool TapiHangUp();

private:
    void Finished(int error);
    void Later(std::function<void()> step);

    TModemAccess *m_session;
    std::unique_ptr<TComPort> m_port;
    std::unique_ptr<TTapiDevice> m_tapi;
    std::unique_ptr<TXmodem> m_protocol;
    std::unique_ptr<TReplyWatch> m_matcher;
    TReplySettings m_settings;
    std::function<void(const QString &)> m_onReply;
    std::function<void()> m_onTimeout;
    std::function<void(int)> m_onFinish;
    int m_trigger = 0;
};

} // namespace zelmor
