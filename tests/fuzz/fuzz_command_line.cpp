// The command line as an installer or another program hands it over: arguments separated by
// NUL bytes, joined and upper-cased as the main window does, the identity stored from it.
#include "FuzzSupport.h"

#include "config/uComSettings.h"
#include "config/uIdentity.h"

#include <QFileInfo>
#include <exception>

using namespace zelmor;

// Each NUL byte in the input starts a new argument. For example, "a\0/country=nl" becomes "A
// /COUNTRY=NL". Consecutive NULs or an empty input give empty arguments, and joining them gives
// doubled, leading or trailing blanks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zfuzz::Scratch();
    zfuzz::ResetScratch();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList arguments;
    for (const QByteArray &a : bytes.split('\0'))
        arguments << QString::fromLocal8Bit(a);
    // The line is upper-cased before the switches are read, so switch names and values are looked
    // up in upper case whatever case the input used.
    const QString commandLine = arguments.join(QLatin1Char(' ')).toUpper();
    // While the guard is armed, any write the store makes outside the scratch folders aborts the
    // run.
    zfuzz::TWriteGuard guard;
    const QString country = GetSwitchValue(QStringLiteral("COUNTRY"), commandLine);
    const QString holding = GetSwitchValue(QStringLiteral("HERDNUMBER"), commandLine);
    // A switch value ends at the first blank, even when blanks are doubled.
    zfuzz::Check(!country.contains(QLatin1Char(' ')) && !holding.contains(QLatin1Char(' ')),
                 "a switch value runs past a blank");
    if (!commandLine.contains(QLatin1String("/HERDNUMBER=")))
        zfuzz::Check(holding.isEmpty(), "a value for a switch that is not there");
    StoreCommandLineIdentity(commandLine);
    // One identity record is 12 bytes, the size the identity harness requires before a file is
    // read.
    zfuzz::Check(QFileInfo(IdentityFileName()).size() == 12, "the identity file is not one record");
    TComSettings s;
    ReadSettings(s);
    zfuzz::Check(s.ConnectionType == zelmor::TConnectionType::Internet, "the command-line store did not choose the internet connection");
    // The country index selects a row of GetCountryFormat's table, so it must lie in 0..5.
    zfuzz::Check(s.Country <= 5, "a country index outside the table");
    TCountryFormat row;
    GetCountryFormat(s.Country, row);
    // A stored service ID is either empty or begins with the prefix of the country it was stored
    // with.
    zfuzz::Check(s.ZelmorId.isEmpty() || s.ZelmorId.startsWith(row.Prefix), "a service ID of another country",
                 s.ZelmorId);
    return 0;
}
