#include "uUnpackBatches.h"

#include "uArchiveFaults.h"
#include "uArchiveProgress.h"

#include "logs/uSimpleExceptionLog.h"
#include "platform/Errors.h"
#include "platform/FileUtils.h"
#include "platform/ProcessStart.h"
#include "platform/Translation.h"
#include "ZipReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zelmor {

namespace {

// Every file entry into directory under its bare name, replacing existing files, with the
// permission bits the archive stores; what an earlier run placed of it is not placed again.
void UnpackFlat(const TZipReader &zip, const QString &directory)
{
    TArchiveProgress progress(zip);
    int placement = 0;
    for (int i = 0; i < zip.Count(); ++i) {
        const QString name = zip.EntryName(i);
        if (zip.IsDirectory(i) || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        if (!progress.Done(placement))
            progress.Place(placement, i, WithSeparator(directory) + name, zip.EntryMode(i));
        ++placement;
    }
}

} // namespace

bool UnpackAndRunBatches(const QString &directory, const TStatusTextEvent &onStatusLine)
{
    bool whole = true;
    {
        TZipReader zip;
        RemoveExtractionLeftovers(directory);
        TArchiveProgress::RemoveOrphans(directory);
        QString unlisted;
        const QStringList archives = ScanFiles(directory, QStringLiteral("*.zzm"), &unlisted);
        if (!unlisted.isEmpty()) {
            const QString text = Translate(QStringLiteral("Map %1 kan niet worden gelezen: %2")).arg(QDir::toNativeSeparators(directory), unlisted);
            AppendErrorReport(text, QStringLiteral("EInOutError"));
            Fire(onStatusLine, text);
            whole = false;
        }
        for (const QString &name : archives) {
            const QString archive = WithSeparator(directory) + name;
            Fire(onStatusLine, Translate(QStringLiteral("Bezig met uitpakken van : ")) + name);
            // A damaged archive is set aside and one that cannot be written stays; neither keeps
            // the other archives from their turn.
            try {
                zip.Open(archive);
                UnpackFlat(zip, directory);
                zip.Close();
                if (!QFile::remove(archive))
                    throw EInOutError(QStringLiteral("Cannot delete \"%1\"").arg(archive));
                TArchiveProgress::Forget(archive);
            } catch (const std::exception &e) {
                zip.Close();
                Fire(onStatusLine, HandleArchiveFault(archive, e));
                whole = false;
            }
        }
    }
    // A batch file may need what the failed archive holds: none runs until every archive is in.
    if (!whole) {
        Fire(onStatusLine, Translate(QStringLiteral("De batchbestanden worden niet uitgevoerd: niet elk archief is uitgepakt.")));
        return false;
    }
    for (const QString &name : ScanFiles(directory, QStringLiteral("zelmor*.bat"))) {
        Fire(onStatusLine, Translate(QStringLiteral("Bezig met uitvoeren van : ")) + name);
        RunBatchFile(WithSeparator(directory) + name);
    }
    return true;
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
