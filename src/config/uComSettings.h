#pragma once
// The settings record and its INI file, with the shared directory and naming helpers.
#include "ServiceEndpoints.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace zelmor {

// The stored values of the choices: the INI file holds these numbers. A value the file holds
// that names no choice (a newer client's) is kept as it is and reported where it is used.
enum class TConnectionType : std::uint8_t { Zelmor1 = 0, Zelmor2Ras = 1, Internet = 2 };
enum class TZelmor1Access : std::uint8_t { Tapi = 0, Direct = 1 };
enum class TInternetAccess : std::uint8_t { DirectLine = 0, Provider = 1 };
enum class TFtpTlsMode : std::uint8_t { Never = 0, WhenOffered = 1, Required = 2 };

struct TComSettings {
    QString Id;
    QString ZelmorId;
    int LoginNumber = 0;
    std::uint8_t Country = 0;
    int Language = -1;
    TConnectionType ConnectionType = TConnectionType::Internet;
    TZelmor1Access Zelmor1Access = TZelmor1Access::Tapi;
    QString Zelmor1Modem;
    QString Zelmor1PhoneNumber;
    QString Zelmor1ComNumber;
    QString Zelmor1InitString = QStringLiteral("ATZE0");
    QString Zelmor1DialString = QStringLiteral("ATDT");
    QString Zelmor2Device;
    QString Zelmor2PhoneNumber = QStringLiteral("Zelmor2");
    TInternetAccess InternetAccess = TInternetAccess::DirectLine;
    QString RasProvider;
    QString ContractEndDate;
    QString FtpPort = QStringLiteral("ftp");
    TFtpTlsMode FtpTls = TFtpTlsMode::WhenOffered;
    QString FtpTlsCaFile;     // a private certificate authority; set by hand, never written
    bool FtpPipelining = true; // commands sent together where they may be; set by hand, never written
    int SessionsLeft = 0;
    QString SessionId = QStringLiteral("*FIRST*");
    QString FtpClientMethod = QStringLiteral("APRO");
    bool ExtraInfo = false;
};

class TProfileFile;

// One INI key of the record: where it is, and whether the client writes it or only reads it
// (a key set by hand, or one another part of the client keeps). Its default is the record's.
struct TSettingKey {
    QString Section;
    QString Key;
    bool Written = true;
    std::function<void(TComSettings &, const TProfileFile &)> Read;
    std::function<void(const TComSettings &, TProfileFile &)> Write;
};
// Every key of the record, in the order they are written.
const std::vector<TSettingKey> &SettingKeys();

// Fills the record from the identity file and the INI file; writes nothing.
void ReadSettings(TComSettings &settings);
// Writes the identity file and every INI key the client owns.
void WriteSettings(const TComSettings &settings);
// Once at start: every key the client owns is in the file afterwards, for the user to find.
void CompleteSettingsFile();

// The client's data directory and the data-exchange directory, each with a trailing separator.
QString BaseDir();
QString ExchangeDir();
// The INI file: the program's name with ".ini", in BaseDir.
QString IniFileName();
// The service's addresses, as the INI file's [SERVICE] section overrides them.
TServiceEndpoints ServiceEndpoints();

// What the FTP session learnt of a host and keeps across runs: a key of the INI file's
// [FTPSTATE] section, what (such as "TLS") and the host name.
QString FtpHostStateKey(const QString &what, const QString &host);
// The key as the user finds it in the INI file: "[FTPSTATE] TLS.host".
QString FtpHostStateName(const QString &what, const QString &host);
bool FtpHostState(const QString &what, const QString &host);
// Sets the key to 1; raises EInOutError when the INI file cannot be written.
void SetFtpHostState(const QString &what, const QString &host);

// A path in dir for fileName that names no existing file.
QString UniqueFileName(const QString &dir, const QString &fileName);
// The dial number with its placeholders replaced by the service's default numbers.
QString ExpandDialNumber(const QString &number);
QString ExpandDialNumber(const QString &number, const TServiceEndpoints &endpoints);

} // namespace zelmor
