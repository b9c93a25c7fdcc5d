/*
 * Handles an archive whose processing threw: an EZipError counts as damage, so the archive is
 * renamed to a free ".damaged" name and its progress record is dropped, while any other exception
 * leaves the file where it is. Either way a translated status text is appended to the error report
 * along with the exception's class and then returned.
 */
#include "uArchiveFaults.h"
#include "uArchiveProgress.h"

#include "logs/uSimpleExceptionLog.h"
#include "platform/Errors.h"
#include "platform/Translation.h"

#include <QFile>
#include <QFileInfo>

namespace zelmor {

QString SetArchiveAside(const QString &path)
{
    // A rename never replaces: an earlier damaged copy stays.
    QString candidate = path + QStringLiteral(".damaged");
    // Symbolic links count as taken even when dangling; names run "a.zip.damaged", then
    // "a.zip_1.damaged", "a.zip_2.damaged" and so on.
    for (int n = 1; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = path + QStringLiteral("_%1.damaged").arg(n);
    // Empty on failure, and the archive stays where it was.
    return QFile::rename(path, candidate) ? candidate : QString();
}

QString HandleArchiveFault(const QString &path, const std::exception &e)
{
    const QString name = QFileInfo(path).fileName();
    const QString why = ExceptionMessage(e);
    QString text;
    // Only damage sets the archive aside; a read fault may pass next run.
    if (dynamic_cast<const EZipError *>(&e)) {
        const QString aside = SetArchiveAside(path);
        // The progress record is dropped only when the rename worked; otherwise it stays with the
        // archive.
        if (!aside.isEmpty())
            TArchiveProgress::Forget(path);
        text = aside.isEmpty()
                   ? Translate(QStringLiteral("Beschadigd archief %1 kan niet apart worden gezet: %2")).arg(name, why)
                   : Translate(QStringLiteral("Beschadigd archief %1 apart gezet als %2: %3"))
                         .arg(name, QFileInfo(aside).fileName(), why);
    } else {
        text = Translate(QStringLiteral("Archief %1 is niet verwerkt en blijft staan voor de volgende keer: %2")).arg(name, why);
    }
    AppendErrorReport(text, ExceptionClassName(e));
    return text;
}

} // namespace zelmor
