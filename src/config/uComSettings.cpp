/*
 * Maps the settings record to the client's INI file and identity file through one table of keys.
 * Around that table it also supplies the shared folders, per-host FTP flags, unique file names and
 * dial-number expansion. SettingKeys builds each key once with the Key helpers: every read lambda
 * falls back to the value a default-constructed record holds, and every write lambda stores the
 * member as it is. ReadSettings reads the identity file first, then walks the table, then patches
 * the record from older entries. WriteSettings walks the same table in the same order.
 * CompleteSettingsFile runs the two in turn, so every written key ends up in the file.
 */
#include "uComSettings.h"

#include "uIdentity.h"

#include "platform/FileUtils.h"
#include "Profile.h"
#include "platform/SharedFolders.h"

#include <QFileInfo>

namespace zelmor {

namespace {

const QString kGeneral = QStringLiteral("GENERAL");
const QString kZelmor1 = QStringLiteral("ZELMOR1");
const QString kZelmor2 = QStringLiteral("ZELMOR2");
const QString kInternet = QStringLiteral("INTERNET");

// Replaces the first occurrence, comparing case exactly.
QString ReplaceFirst(QString text, const QString &what, const QString &with)
{
    const int at = text.indexOf(what, 0, Qt::CaseSensitive);
    if (at >= 0)
        text.replace(at, what.size(), with);
    return text;
}

} // namespace

QString BaseDir()
{
    // Both folders are resolved below the shared documents folder, and WithSeparator adds the
    // trailing separator that callers append names to.
    return WithSeparator(FindPath(SharedDocumentsDir(), QStringLiteral("ZELMOR")));
}

QString ExchangeDir()
{
    return WithSeparator(FindPath(SharedDocumentsDir(), QStringLiteral("DATAXCH")));
}

QString IniFileName()
{
    // The program's base name plus ".ini", looked up in BaseDir; every INI access in this file
    // goes through this path.
    return FindPath(BaseDir(), ProgramBaseName() + QStringLiteral(".ini"));
}

TServiceEndpoints ServiceEndpoints()
{
    // The INI file is read again on every call, so the one-argument ExpandDialNumber sees the
    // current overrides.
    return ReadServiceEndpoints(IniFileName());
}

namespace {

// Holds the member initialisers of TComSettings, so a key missing from the file reads as the same
// value a new record has.
const TComSettings kDefaults;

// Section, key and member pointer are captured by value, so the lambdas outlive this call; the
// written flag only marks the entry, and WriteSettings is what checks it.
TSettingKey Key(const QString &section, const QString &key, QString TComSettings::*m, bool written = true)
{
    return {section, key, written,
            [=](TComSettings &s, const TProfileFile &ini) { s.*m = ini.ReadString(section, key, kDefaults.*m); },
            [=](const TComSettings &s, TProfileFile &ini) { ini.WriteString(section, key, s.*m); }};
}

TSettingKey Key(const QString &section, const QString &key, bool TComSettings::*m, bool written = true)
{
    return {section, key, written,
            [=](TComSettings &s, const TProfileFile &ini) { s.*m = ini.ReadBool(section, key, kDefaults.*m); },
            [=](const TComSettings &s, TProfileFile &ini) { ini.WriteBool(section, key, s.*m); }};
}

// A number or a choice; valid() turns what the file holds into a value the record takes
// (by default as it is: an unknown choice is kept, and reported where it is used).
template <class T>
TSettingKey Key(const QString &section, const QString &key, T TComSettings::*m, int (*valid)(int) = nullptr,
                bool written = true)
{
    return {section, key, written,
            [=](TComSettings &s, const TProfileFile &ini) {
                // The enum's stored number is the fallback. Without a valid function the number
                // read is cast back unchecked: a Country of 7 becomes 5 through its valid
                // function, while a ConnectionType of 9 stays 9.
                const int v = ini.ReadInteger(section, key, int(kDefaults.*m));
                s.*m = T(valid ? valid(v) : v);
            },
            [=](const TComSettings &s, TProfileFile &ini) { ini.WriteInteger(section, key, int(s.*m)); }};
}

} // namespace

const std::vector<TSettingKey> &SettingKeys()
{
    using S = TComSettings;
    // Built on the first call (static initialisation runs once) and shared by reading and writing,
    // so this order is the order in which keys are written.
    static const std::vector<TSettingKey> keys = {
        // The Zelmor ID is read with the identity file (ReadSettings); written here.
        {kGeneral, QStringLiteral("ZELMORID"), true, nullptr,
         [](const S &s, TProfileFile &ini) { ini.WriteString(kGeneral, QStringLiteral("ZELMORID"), s.ZelmorId); }},
        // Negative values would land as their low byte; they are as invalid as values above 5.
        Key(kGeneral, QStringLiteral("COUNTRY"), &S::Country, [](int v) { return v >= 0 && v <= 5 ? v : 5; }),
        Key(kGeneral, QStringLiteral("LANGUAGE"), &S::Language),
        Key(kGeneral, QStringLiteral("ID"), &S::Id),
        Key(kGeneral, QStringLiteral("Connectiontype"), &S::ConnectionType),
        Key(kZelmor1, QStringLiteral("PHONENUMBER"), &S::Zelmor1PhoneNumber),
        Key(kZelmor1, QStringLiteral("ACCESS"), &S::Zelmor1Access),
        Key(kZelmor1, QStringLiteral("MODEM"), &S::Zelmor1Modem),
        Key(kZelmor1, QStringLiteral("COMNUMBER"), &S::Zelmor1ComNumber),
        Key(kZelmor1, QStringLiteral("INITSTRING"), &S::Zelmor1InitString),
        Key(kZelmor1, QStringLiteral("DIALSTRING"), &S::Zelmor1DialString),
        Key(kZelmor2, QStringLiteral("DEVICE"), &S::Zelmor2Device),
        Key(kZelmor2, QStringLiteral("PHONENUMBER"), &S::Zelmor2PhoneNumber),
        Key(kInternet, QStringLiteral("ACCESS"), &S::InternetAccess),
        Key(kInternet, QStringLiteral("RASPROVIDER"), &S::RasProvider),
        Key(kInternet, QStringLiteral("FTPPORT"), &S::FtpPort),
        Key(kInternet, QStringLiteral("FTPTLS"), &S::FtpTls, [](int v) { return v >= 0 && v <= 2 ? v : 1; }),
        Key(kInternet, QStringLiteral("FTPTLSCAFILE"), &S::FtpTlsCaFile, false),
        Key(kInternet, QStringLiteral("FTPPIPELINING"), &S::FtpPipelining, false),
        Key(kInternet, QStringLiteral("SESSIONID"), &S::SessionId),
        // Kept by the user-info files of the service.
        Key(QStringLiteral("CONTRACT"), QStringLiteral("ENDDATE"), &S::ContractEndDate, false),
        Key(QStringLiteral("CONTRACT"), QStringLiteral("SESSIONSLEFT"), &S::SessionsLeft, nullptr, false),
        Key(QStringLiteral("FTPCLIENT"), QStringLiteral("METHOD"), &S::FtpClientMethod),
        Key(kGeneral, QStringLiteral("EXTRAINFO"), &S::ExtraInfo),
    };
    return keys;
}

void ReadSettings(TComSettings &s)
{
    const TProfileFile ini(IniFileName());
    // Defaults in place of settings that exist would be written over them later.
    ini.CheckRead();
    // The identity comes first so the fix-ups below can use ZelmorId; the ZELMORID entry has no
    // Read lambda, so the loop passes over it.
    ReadIdentityFile(s.ZelmorId, s.LoginNumber);
    for (const TSettingKey &key : SettingKeys())
        if (key.Read)
            key.Read(s, ini);
    // For any country but 0, the GENERAL ZelmorID entry of the INI file replaces what the identity
    // file gave; an absent entry leaves the ID empty.
    if (s.Country != 0) {
        s.ZelmorId = ini.ReadString(kGeneral, QStringLiteral("ZelmorID"), QString());
    } else if (s.Id.isEmpty() && s.ZelmorId.startsWith(QLatin1String("ZM"))) {
        // Country 0 with no Id yet: from "ZM0001234", characters 2 to 8 give "0001234", and
        // stripping leading zeros leaves "1234".
        QString id = s.ZelmorId.mid(2, 7);
        while (id.startsWith('0'))
            id.remove(0, 1);
        s.Id = id;
    }
    // An older installation kept the modem and its number in one section of its own.
    if (s.Zelmor1PhoneNumber.isEmpty())
        s.Zelmor1PhoneNumber = ini.ReadString(QStringLiteral("COMINST"), QStringLiteral("NUMBER"), QString());
    // Each COMINST fallback applies only when the current key is empty, so a value under ZELMOR1
    // always wins.
    if (s.Zelmor1Modem.isEmpty())
        s.Zelmor1Modem = ini.ReadString(QStringLiteral("COMINST"), QStringLiteral("DEVICE"), QString());
}

void WriteSettings(const TComSettings &s)
{
    // Nothing is written, the identity neither, when the settings file cannot be read.
    TProfileFile ini(IniFileName());
    ini.CheckRead();
    WriteIdentityFile(s.ZelmorId, s.LoginNumber);
    for (const TSettingKey &key : SettingKeys())
        if (key.Written)
            key.Write(s, ini);
    ini.Flush();
}

void CompleteSettingsFile()
{
    // A fresh record means a key missing from the file reads as its default, and WriteSettings
    // then writes that default out.
    TComSettings s;
    ReadSettings(s);
    WriteSettings(s);
}

namespace {
const QString kFtpState = QStringLiteral("FTPSTATE");
} // namespace

// Trimming and lower-casing make one flag per host: "TLS" with " FTP.Example.com " gives
// "TLS.ftp.example.com".
QString FtpHostStateKey(const QString &what, const QString &host) { return what + QLatin1Char('.') + host.trimmed().toLower(); }

QString FtpHostStateName(const QString &what, const QString &host)
{
    return QStringLiteral("[%1] %2").arg(kFtpState, FtpHostStateKey(what, host));
}

bool FtpHostState(const QString &what, const QString &host)
{
    // Any nonzero number counts as set; a missing key reads as 0.
    return TProfileFile(IniFileName()).ReadInteger(kFtpState, FtpHostStateKey(what, host), 0) != 0;
}

void SetFtpHostState(const QString &what, const QString &host)
{
    TProfileFile ini(IniFileName());
    ini.CheckRead();
    ini.WriteInteger(kFtpState, FtpHostStateKey(what, host), 1);
    ini.Flush();
}

QString UniqueFileName(const QString &dir, const QString &fileName)
{
    // Backslashes become slashes first, so "C:\in\report.txt" also loses its folders and leaves
    // "report.txt".
    const QString name = QFileInfo(QString(fileName).replace('\\', '/')).fileName();
    const QString base = WithSeparator(dir);
    // The name as it came when it is free; only a clash makes a numbered one.
    if (!QFileInfo::exists(base + name))
        return base + name;
    // The stem ends at the first dot and the extension starts at the last: "archive.tar.gz" gives
    // stem "archive" and extension ".gz", so the candidates are archive_0.gz, archive_1.gz and so
    // on.
    const int firstDot = name.indexOf('.');
    const QString stem = firstDot < 0 ? name : name.left(firstDot);
    const int lastDot = name.lastIndexOf('.');
    const QString ext = lastDot < 0 ? QString() : name.mid(lastDot);
    QString candidate;
    // The empty candidate makes the body run at least once; counting starts at 0 and stops at the
    // first name that does not exist.
    for (long n = 0; candidate.isEmpty() || QFileInfo::exists(candidate); ++n)
        candidate = base + stem + '_' + QString::number(n) + ext;
    return candidate;
}

QString ExpandDialNumber(const QString &number) { return ExpandDialNumber(number, ServiceEndpoints()); }

QString ExpandDialNumber(const QString &number, const TServiceEndpoints &e)
{
    // Each of the four spellings replaces at most its first occurrence. The default
    // Zelmor2PhoneNumber "Zelmor2" thus becomes the endpoints' Zelmor2Number, and text with no
    // placeholder comes back unchanged.
    QString r = ReplaceFirst(number, QStringLiteral("Zelmor 1"), e.Zelmor1Number);
    r = ReplaceFirst(r, QStringLiteral("Zelmor1"), e.Zelmor1Number);
    r = ReplaceFirst(r, QStringLiteral("Zelmor 2"), e.Zelmor2Number);
    return ReplaceFirst(r, QStringLiteral("Zelmor2"), e.Zelmor2Number);
}

} // namespace zelmor
