// Post files that other programs leave in the post folder: the names of the files to send.
#include "FuzzSupport.h"

#include "config/uPaths.h"
#include "files/uPostFiles.h"
#include "platform/TextUtils.h"

using namespace zelmor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zfuzz::Scratch();
    zfuzz::ResetScratch();
    const QString dir = ClientFolder(TClientFolder::ZelPost);
    zfuzz::WriteFile(dir + QStringLiteral("/fuzz.out"), QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    zfuzz::TWriteGuard guard;
    TPostFileList list;
    QStringList errors;
    list.Collect(dir, [&](const QString &path, const QString &) { errors << path; });
    zfuzz::Check(list.Count() + errors.size() == 1, "a post file neither read nor reported");
    for (int i = 0; i < list.Count(); ++i) {
        const TPostFile &post = list.Items(i);
        for (const QString &name : post) {
            zfuzz::Check(TrimControls(name) == name, "a name with control characters around it", name);
            zfuzz::Check(!name.contains(QLatin1Char('\n')) && !name.contains(QLatin1Char('\r')),
                         "a name that runs over a line end", name);
            // Where it is sent from: anywhere the post file says, but always an absolute path.
            const QString local = post.LocalPath(name);
            zfuzz::Check(name.isEmpty() || local.startsWith(QLatin1Char('/')), "a name sent from a relative path", local);
        }
    }
    return 0;
}
