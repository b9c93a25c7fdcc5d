#include "uUnpackBatches.h"

#include "uArchiveFaults.h"

#include "platform/Errors.h"
#include "platform/FileUtils.h"
#include "platform/ProcessStart.h"
#include "platform/Translation.h"
#include "ZipReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zelmor {

void UnpackAndRunBatches(const QString &directory, const TStatusTextEvent &onStatusLine)
{
    {
        TZipReader zip;
        RemoveExtractionLeftovers(directory);
        for (const QString &name : ScanFiles(directory, QStringLiteral("*.zzm"))) {
            const QString archive = WithSeparator(directory) + name;
            Fire(onStatusLine, Translate(QStringLiteral("Bezig met uitpakken van : ")) + name);
            // A damaged archive is set aside and one that cannot be written stays; neither keeps
            // the other archives or the batch files from their turn.
            try {
                zip.Open(archive);
                zip.ExtractAllFlat(directory);
                zip.Close();
                if (!QFile::remove(archive))
                    throw EInOutError(QStringLiteral("Cannot delete \"%1\"").arg(archive));
            } catch (const std::exception &e) {
                zip.Close();
                Fire(onStatusLine, HandleArchiveFault(archive, e));
            }
        }
    }
    for (const QString &name : ScanFiles(directory, QStringLiteral("zelmor*.bat"))) {
        Fire(onStatusLine, Translate(QStringLiteral("Bezig met uitvoeren van : ")) + name);
        RunBatchFile(WithSeparator(directory) + name);
    }
}

void RunBatchFile(const QString &path)
{
    const QFileInfo fi(path);
    const QString dir = fi.absolutePath();
    // The shell's form of the four starter lines: change to the folder, call the batch, end.
    const QByteArray starter = "#!/bin/sh\n"
                               "cd \"$1\" || exit 1\n"
                               "sh \"./$2\"\n"
                               "exit\n";
    const QString starterPath = WithSeparator(dir) + QStringLiteral("STZELBAT.BAT");
    QString why;
    if (!WriteFileAtomically(starterPath, starter, &why))
        throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(starterPath, why));
    StartDetached(QStringLiteral("/bin/sh"), {starterPath, dir, fi.fileName()}, dir);
}

} // namespace zelmor
