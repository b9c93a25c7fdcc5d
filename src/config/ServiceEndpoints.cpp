/*
 * Builds the service endpoints from compiled-in defaults, overlaid by the [SERVICE] section of a
 * settings file. The file-name overload reads the file once and passes it to the second overload.
 * That overload reads each key with its default as the fallback, so a missing file, section or key
 * gives the default value.
 */
#include "ServiceEndpoints.h"

#include "Profile.h"

namespace zelmor {

TServiceEndpoints DefaultServiceEndpoints()
{
    TServiceEndpoints e;
    e.FtpHost = QStringLiteral("ftp.zelmor.example");
    e.Zelmor1Number = QStringLiteral("09001234561");
    e.Zelmor2Number = QStringLiteral("09001234562");
    e.MailHost = QStringLiteral("mail.zelmor.example");
    e.MailPort = 25;
    e.MailDomain = QStringLiteral("zelmor.example");
    e.Helpdesk = QStringLiteral("helpdesk@zelmor.example");
    return e;
}

// A file that exists but cannot be read also gives every default; no error is raised here.
TServiceEndpoints ReadServiceEndpoints(const QString &iniFile) { return ReadServiceEndpoints(TProfileFile(iniFile)); }

TServiceEndpoints ReadServiceEndpoints(const TProfileFile &ini)
{
    const TServiceEndpoints d = DefaultServiceEndpoints();
    const QString s = QStringLiteral("SERVICE");
    TServiceEndpoints e;
    e.FtpHost = ini.ReadString(s, QStringLiteral("FTPHOST"), d.FtpHost);
    e.Zelmor1Number = ini.ReadString(s, QStringLiteral("ZELMOR1NUMBER"), d.Zelmor1Number);
    e.Zelmor2Number = ini.ReadString(s, QStringLiteral("ZELMOR2NUMBER"), d.Zelmor2Number);
    e.MailHost = ini.ReadString(s, QStringLiteral("MAILHOST"), d.MailHost);
    e.MailPort = ini.ReadInteger(s, QStringLiteral("MAILPORT"), d.MailPort);
    e.MailDomain = ini.ReadString(s, QStringLiteral("MAILDOMAIN"), d.MailDomain);
    e.MailTls = ini.ReadInteger(s, QStringLiteral("MAILTLS"), d.MailTls);
    // A value outside 0..2 takes the default: MAILTLS=3 gives 1. Text that is not an integer has
    // already become the default inside ReadInteger.
    if (e.MailTls < 0 || e.MailTls > 2)
        e.MailTls = d.MailTls;
    e.MailTlsCaFile = ini.ReadString(s, QStringLiteral("MAILTLSCAFILE"), d.MailTlsCaFile);
    e.Helpdesk = ini.ReadString(s, QStringLiteral("HELPDESK"), d.Helpdesk);
    return e;
}

} // namespace zelmor
