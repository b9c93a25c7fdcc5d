#pragma once
// The SMTP client component: one MIME mail (a text and file attachments) to one server,
// over libcurl (loaded on the first mail, see CurlLibrary.h). SendMail blocks; TSmtpClient runs it on a thread of its own and reports
// back on the thread that owns it, so a window keeps painting while a mail goes out.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

class QThread;

namespace zelmor {

struct TMailAttachment {
    QString FileName; // the name the receiver sees
    QByteArray Data;  // taken when the mail was put together, sent byte for byte
};

struct TMailMessage {
    QString Host;
    int Port = 25;
    QString Sender;           // envelope and From address
    QString SenderName;       // shown beside the From address; may be empty
    QStringList Recipients;   // envelope and To addresses
    QString Subject;
    QString Text;
    QList<TMailAttachment> Attachments;
    int Tls = 1;        // STARTTLS: 0 never, 1 when the server offers it, 2 required
    QString TlsCaFile;  // a private certificate authority, besides the system's
};

struct TMailLimits {
    int ConnectMs = 30000; // until the server's greeting
    int TotalMs = 300000;  // the whole exchange
};

// NoLibrary: the mail library could not be loaded; nothing was sent.
enum class TMailFailure { None, NotReachable, Refused, TimedOut, Broken, Cancelled, NoLibrary };

struct TMailResult {
    TMailFailure Failure = TMailFailure::Broken;
    int ServerCode = 0; // the server's last reply code, 0 when it never answered
    QString Detail;     // the library's description of what went wrong
    bool Sent() const { return Failure == TMailFailure::None; }
};

// Sends the message; the limits are used as given (callers scale them). cancel, when set,
// ends the exchange at the next chance.
TMailResult SendMail(const TMailMessage &message, const TMailLimits &limits,
                     const std::atomic<bool> *cancel = nullptr);

// An address whose local part the receiving servers accept: characters that have no place
// in an unquoted local part become "_", dots at either end or in a row go, and an empty
// result becomes fallback.
QString MailAddress(const QString &localPart, const QString &domain, const QString &fallback);

class TSmtpClient : public QObject {
    Q_OBJECT
public:
    explicit TSmtpClient(QObject *parent = nullptr);
    // Ends a running exchange and waits for its thread.
    ~TSmtpClient() override;
    // Starts sending; Finished follows exactly once, on the owner's thread.
    void Send(const TMailMessage &message, const TMailLimits &limits);
    bool Busy() const { return m_thread != nullptr; }

signals:
    void Finished(const zelmor::TMailResult &result);

private:
    QThread *m_thread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancel;
};

} // namespace zelmor
