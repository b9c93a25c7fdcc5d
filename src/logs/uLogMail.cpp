/*
 * Builds the mail that carries the log folder to the helpdesk, gives its time limits and turns a
 * send result into one line for the user. BuildLogMail copies the server settings from the service
 * endpoints and reads every listed file fully into memory before it returns, so the message needs
 * nothing on disk while SendMail or TSmtpClient sends it. LogMailResultText then takes the same
 * message, for its host, port and recipients, together with the result that sending it gave.
 */
#include "uLogMail.h"

#include "platform/Errors.h"
#include "platform/FileUtils.h"
#include "platform/Messages.h"
#include "platform/Translation.h"

#include <QDir>
#include <QFile>

namespace zelmor {

QString UnknownUserName() { return QStringLiteral("Onbekend"); }

TMailMessage BuildLogMail(const QString &logDir, const QString &userName, const TServiceEndpoints &service)
{
    TMailMessage m;
    m.Host = service.MailHost;
    m.Port = service.MailPort;
    m.Tls = service.MailTls;
    m.TlsCaFile = service.MailTlsCaFile;
    // MailAddress turns the user name into the local part; when nothing usable is left, the local
    // part is UnknownUserName instead.
    m.Sender = MailAddress(userName, service.MailDomain, UnknownUserName());
    m.SenderName = userName;
    // Exactly one recipient, the helpdesk address from the service endpoints.
    m.Recipients = QStringList{service.Helpdesk};
    m.Subject = Translate(QStringLiteral("Logbestanden van Zelmor gebruiker : ")) + userName;
    m.Text = Translate(QStringLiteral("Deze logbestanden zijn verstuurd door de Zelmor Client programma."));
    // Read now, not while sending: the helpdesk gets the logs as they were at the click.
    for (const QString &name : ScanFiles(logDir)) {
        QFile f(QDir(logDir).filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(f.fileName(), f.errorString()));
        TMailAttachment a{name, f.readAll()};
        // readAll does not report a failure, so the file's error state is checked after it.
        if (f.error() != QFileDevice::NoError)
            throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(f.fileName(), f.errorString()));
        // Attachments keep the order in which ScanFiles lists the files.
        m.Attachments << a;
    }
    return m;
}

TMailLimits LogMailLimits()
{
    TMailLimits l;
    // SendMail uses limits as given, so the scaling happens here, once.
    l.ConnectMs = ScaledMs(30000);
    l.TotalMs = ScaledMs(300000);
    return l;
}

QString LogMailResultText(const TMailMessage &message, const TMailResult &result)
{
    // The server as host and port, for example "host:25", shown in the failure texts.
    const QString server = QStringLiteral("%1:%2").arg(message.Host).arg(message.Port);
    switch (result.Failure) {
    case TMailFailure::None:
        return Translate(QStringLiteral("De logbestanden zijn verstuurd naar %1.")).arg(message.Recipients.join(QStringLiteral(", ")));
    case TMailFailure::NotReachable:
        return Translate(QStringLiteral("De logbestanden konden niet worden verstuurd: mailserver %1 is niet bereikbaar (%2)."))
            .arg(server, result.Detail);
    case TMailFailure::Refused:
        return Translate(QStringLiteral("De logbestanden konden niet worden verstuurd: mailserver %1 heeft het bericht geweigerd (%2)."))
            .arg(server, result.Detail);
    case TMailFailure::TimedOut:
        return Translate(QStringLiteral("De logbestanden konden niet worden verstuurd: mailserver %1 antwoordde niet op tijd (%2)."))
            .arg(server, result.Detail);
    case TMailFailure::Cancelled:
        return Translate(QStringLiteral("De logbestanden konden niet worden verstuurd: het versturen is afgebroken."));
    case TMailFailure::NoLibrary:
        return Translate(QStringLiteral("De logbestanden konden niet worden verstuurd: de bibliotheek voor het versturen van mail kan niet worden geladen (%1)."))
            .arg(result.Detail);
    // Broken, like any value the switch does not name, falls through to the text after the switch.
    case TMailFailure::Broken:
        break;
    }
    return Translate(QStringLiteral("De logbestanden konden niet worden verstuurd: de verbinding met mailserver %1 is verbroken (%2)."))
        .arg(server, result.Detail);
}

} // namespace zelmor
