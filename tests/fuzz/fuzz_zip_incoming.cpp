// An archive from the service, processed as after an FTP session (.zzf, with its instruction
// entry) and as after a modem session (.zzm, unpacked flat). Nothing is written outside the
// client's folders, nothing half-written is left, and only files the archive just put in the
// client's folders are started.
#include "FuzzSupport.h"

#include "config/uPaths.h"
#include "files/uProcessFiles.h"
#include "files/uUnpackBatches.h"

#include <QFileInfo>
#include <exception>

using namespace zelmor;

namespace {

// Stand-ins for starting programs (linked in place of the real ones): a program the service
// sends is not run here, but where it would be started from is checked.
void Started(const QString &path)
{
    zfuzz::Check(QFileInfo(path).isFile(), "a start of something that is not a file", path);
    zfuzz::Check(zfuzz::InsideClientFolders(path), "a start of a file outside the client's folders", path);
}

void NoLeftovers()
{
    for (const QString &f : zfuzz::FilesBelow(zfuzz::Scratch().Docs))
        zfuzz::Check(!f.endsWith(QLatin1String(".zelmor-tmp")), "a half-written file was left", f);
}

} // namespace

extern "C" bool __wrap__ZN6zelmor7WinExecERK7QStringi(const QString &path, int)
{
    Started(path);
    return true;
}

extern "C" bool __wrap__ZN6zelmor13StartDetachedERK7QStringRK5QListIS0_ES2_(const QString &program,
                                                                                const QStringList &arguments,
                                                                                const QString &)
{
    Started(arguments.isEmpty() ? program : arguments.first());
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const zfuzz::TScratch &s = zfuzz::Scratch();
    zfuzz::ResetScratch();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString in = ClientFolder(TClientFolder::MsgIn);
    zfuzz::WriteFile(in + QStringLiteral("/ZM0012345_0001.zzf"), bytes);
    zfuzz::WriteFile(s.Exchange + QStringLiteral("/in/BATCH.zzm"), bytes);
    {
        zfuzz::TWriteGuard guard;
        // An error the processing raises reaches the user; it is no fault here.
        try {
            TProcessFiles p;
            p.Execute();
            p.CloseLog();
        } catch (const std::exception &) {
        }
    }
    NoLeftovers();
    {
        zfuzz::TWriteGuard guard;
        try {
            UnpackAndRunBatches(s.Exchange + QStringLiteral("/in"), {});
        } catch (const std::exception &) {
        }
    }
    NoLeftovers();
    zfuzz::Check(QFileInfo(s.Outside + QStringLiteral("/victim")).size() == 7, "a file outside was changed");
    return 0;
}
