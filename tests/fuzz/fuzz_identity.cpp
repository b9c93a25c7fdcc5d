// The identity file: read, read into the settings, written and read again unchanged.
#include "FuzzSupport.h"

#include "config/uComSettings.h"
#include "config/uIdentity.h"

#include <QFileInfo>
#include <exception>

using namespace zelmor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zfuzz::Scratch();
    zfuzz::ResetScratch();
    // The input is written as the identity file before the guard is armed, so this write is not
    // checked against the scratch folders.
    zfuzz::WriteFile(IdentityFileName(), QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    zfuzz::TWriteGuard guard;
    QString id;
    int login = -1;
    // The file must be refused exactly when it is shorter than one 12-byte record. The two checks
    // that follow demand both directions.
    try {
        ReadIdentityFile(id, login);
    } catch (const std::exception &) {
        zfuzz::Check(size < 12, "a whole identity record was refused");
        return 0;
    }
    zfuzz::Check(size >= 12, "a short identity file was read");
    // The login number must fit in 0..65535.
    zfuzz::Check(login >= 0 && login <= 65535, "a login number out of range", QString::number(login));
    zfuzz::Check(id.size() <= 10 && !id.contains(QChar(0)), "a service ID longer than its field", id);
    // Writing back the values just read must give one record that reads back to the same ID and
    // login.
    WriteIdentityFile(id, login);
    zfuzz::Check(QFileInfo(IdentityFileName()).size() == 12, "the identity file is not one record");
    QString id2;
    int login2 = -1;
    ReadIdentityFile(id2, login2);
    zfuzz::Check(id2 == id && login2 == login, "the identity changed on its way through the file", id2);
    TComSettings settings;
    ReadSettings(settings);
    // ReadSettings takes LoginNumber from the identity file just written.
    zfuzz::Check(settings.LoginNumber == login, "the settings lost the login number");
    return 0;
}
