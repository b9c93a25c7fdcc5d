/*
 * Reads the settings, builds the log mail for the log folder, prints its server, addresses, text
 * and attachment sizes to standard output, then sends it and prints the result. Any exception
 * while reading settings or building the mail is printed to standard error and gives exit code 1;
 * the server's answer decides between 0 and 2.
 */
#include "MailLogs.h"

#include "config/uComSettings.h"
#include "logs/uLogFile.h"
#include "logs/uLogMail.h"
#include "platform/Errors.h"
#include "platform/Translation.h"

#include <cstdio>

namespace zelmor {

namespace {

// The text goes out in the local 8-bit encoding, the one the terminal or script reading it
// expects.
void Print(std::FILE *to, const QString &line) { std::fprintf(to, "%s\n", line.toLocal8Bit().constData()); }

void PrintMail(const TMailMessage &m)
{
    Print(stdout, QStringLiteral("Server: %1:%2").arg(m.Host).arg(m.Port));
    Print(stdout, QStringLiteral("From: ") + m.Sender);
    Print(stdout, QStringLiteral("To: ") + m.Recipients.join(QStringLiteral(", ")));
    Print(stdout, QStringLiteral("Subject: ") + m.Subject);
    Print(stdout, QStringLiteral("Text: ") + m.Text);
    for (const TMailAttachment &a : m.Attachments)
        Print(stdout, QStringLiteral("Attachment: %1 (%2 bytes)").arg(a.FileName).arg(a.Data.size()));
}

} // namespace

int MailLogs()
{
    TMailMessage mail;
    try {
        TComSettings settings;
        ReadSettings(settings);
        try {
            // The language only picks the printed texts, so this failure is caught here and does
            // not reach the outer handler.
            TDictionary::Instance().SetLanguage(settings.Language);
        } catch (const ERangeError &) {
            // An unknown language leaves the texts in Dutch; the mail matters more.
        }
        // An empty Zelmor ID is replaced by UnknownUserName().
        const QString user = settings.ZelmorId.isEmpty() ? UnknownUserName() : settings.ZelmorId;
        mail = BuildLogMail(LogDir(), user, ServiceEndpoints());
    } catch (const std::exception &e) {
        Print(stderr, Translate(QStringLiteral("De logbestanden konden niet worden verstuurd: %1")).arg(ExceptionMessage(e)));
        return 1;
    }
    PrintMail(mail);
    // Flushed before the send, so the printed message is out even while the send waits or fails.
    std::fflush(stdout);
    const TMailResult result = SendMail(mail, LogMailLimits());
    Print(result.Sent() ? stdout : stderr, LogMailResultText(mail, result));
    return result.Sent() ? 0 : 2;
}

} // namespace zelmor
