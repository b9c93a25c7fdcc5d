// A name list from the server: the names the session fetches, and where each one lands.
// Every listed byte string goes back to the server as it came; every local name is a plain
// file directly in the incoming folder.
#include "FuzzSupport.h"

#include "config/uPaths.h"
#include "ftp/uZelmor2FTP.h"
#include "ftp/FtpReply.h"

#include <QFile>
#include <QFileInfo>

using namespace zelmor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const zfuzz::TScratch &s = zfuzz::Scratch();
    zfuzz::ResetScratch();
    const QByteArray listing(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QByteArray &raw : listing.split('\n'))
        zfuzz::Check(EncodeWireText(DecodeWireText(raw)) == raw, "a wire name does not go back as it came",
                     QString::fromLatin1(raw.toHex()));
    const QString in = ClientFolder(TClientFolder::MsgIn);
    zfuzz::Check(in == s.Data + QStringLiteral("/msg/in"), "the incoming folder is not the scratch one", in);
    zfuzz::TWriteGuard guard;
    QStringList refused;
    const QStringList names = ServerFileNames(listing, [&](const QString &name) { refused << name; });
    int fetched = 0;
    for (const QString &name : names) {
        zfuzz::Check(!name.isEmpty() && name.trimmed() == name, "a listed name with blanks around it", name);
        const QString local = LocalFileNameFor(in, name);
        const QFileInfo fi(local);
        zfuzz::Check(fi.absolutePath() == in, "a fetched file would land outside the incoming folder", local);
        zfuzz::Check(!fi.fileName().startsWith(QLatin1Char('.')), "a fetched file would be hidden", local);
        zfuzz::Check(QFile::encodeName(fi.fileName()).size() <= 255, "a local name too long for the file system", local);
        zfuzz::Check(!fi.exists() && !fi.isSymLink(), "a fetched file would replace one already there", local);
        // Fetched, as the session would: the next name of the same form gets another file.
        if (fetched++ < 64)
            zfuzz::WriteFile(local, QByteArray());
    }
    return 0;
}
