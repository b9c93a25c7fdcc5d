// A user-info file (.zif) from the service, merged into the settings: the contract keys change,
// every other setting stays, and the file is gone once merged.
#include "FuzzSupport.h"

#include "config/uComSettings.h"
#include "config/uPaths.h"
#include "files/uProcessFiles.h"
#include "config/Profile.h"

#include <QFile>
#include <exception>

using namespace zelmor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zfuzz::Scratch();
    zfuzz::ResetScratch();
    const QString ini = IniFileName();
    // The INI file starts with settings outside the contract keys. FTPHOST and FTPPORT must
    // survive the merge, while SESSIONID may be replaced.
    zfuzz::WriteFile(ini, "[SERVICE]\r\nFTPHOST=kept.example\r\n[INTERNET]\r\nFTPPORT=2121\r\nSESSIONID=OLD\r\n");
    // The user-info file is placed in the incoming folder, and the merge must remove it once
    // merged.
    const QString zif = ClientFolder(TClientFolder::MsgIn) + QStringLiteral("/ZM0012345_0001.zif");
    zfuzz::WriteFile(zif, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    zfuzz::TWriteGuard guard;
    {
        TProcessFiles p;
        p.MergeUserInfo();
        p.CloseLog();
    }
    zfuzz::Check(!QFile::exists(zif), "a merged user-info file stayed");
    const TProfileFile after(ini);
    zfuzz::Check(after.ReadString(QStringLiteral("SERVICE"), QStringLiteral("FTPHOST"), QString()) ==
                         QLatin1String("kept.example") &&
                     after.ReadString(QStringLiteral("INTERNET"), QStringLiteral("FTPPORT"), QString()) ==
                         QLatin1String("2121"),
                 "merging a user-info file lost another setting");
    // Whatever session ID the merge writes must stay on one line of the INI file.
    zfuzz::Check(!after.ReadString(QStringLiteral("INTERNET"), QStringLiteral("SESSIONID"), QString()).contains(QLatin1Char('\n')),
                 "a session ID over more than one line");
    TComSettings s;
    // The merged settings must be readable with the guard still armed; their values are not
    // checked.
    ReadSettings(s);
    return 0;
}
