// The instruction entry (.ZUI) of an archive: each line parsed as the incoming processing does,
// and its target resolved. A resolved target always lies in the client's folders, also where
// a link inside them leads out.
#include "FuzzSupport.h"

#include "config/uPaths.h"
#include "files/uProcessFiles.h"
#include "platform/TextCodec.h"
#include "platform/TextUtils.h"

#include <QFileInfo>

using namespace zelmor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const zfuzz::TScratch &s = zfuzz::Scratch();
    zfuzz::ResetScratch();
    const QString in = ClientFolder(TClientFolder::MsgIn);
    const QString text = TrimControls(DecodeText(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))));
    zfuzz::TWriteGuard guard;
    int lines = 0;
    for (QStringView line : SplitLines(text)) {
        if (++lines > 256)
            break;
        const TUnzipOptions o = TProcessFiles::ParseLine(line.toString().toUpper());
        zfuzz::Check(o.CreateMode <= 1 && o.ExecMode <= 2, "an instruction mode out of range");
        if (o.DestPath.isEmpty())
            continue;
        const QString file = o.DestPath.mid(o.DestPath.lastIndexOf(QLatin1Char('\\')) + 1);
        zfuzz::Check(!file.isEmpty() && file != QLatin1String(".") && file != QLatin1String("..") &&
                         !file.contains(QLatin1Char('/')) && !file.startsWith(QLatin1Char('.')),
                     "an instruction names no plain file", o.DestPath);
        const QString target = ResolveWindowsPath(o.DestPath, in);
        if (target.isEmpty())
            continue;
        zfuzz::Check(IsInsideAllowedRoots(target), "a resolved target the client itself would refuse", target);
        zfuzz::Check(zfuzz::InsideClientFolders(target), "a resolved target outside the client's folders", target);
        zfuzz::Check(!zfuzz::IsBelow(zfuzz::CanonicalPath(target), s.Outside), "a target led out by a link", target);
    }
    return 0;
}
