#include "uOutbox.h"

#include "platform/Translation.h"

#include <QFile>
#include <QFileInfo>

namespace zelmor {

TOutbox::TAfterSend TOutbox::Sent(const QString &path, const TFileStamp &asSent)
{
    if (ChangedSince(path, asSent)) {
        // What went up may be a part of it: the whole goes in a later session.
        m_ledger.Skip(path);
        m_tell(Translate(QStringLiteral("Bestand %1 is tijdens het verzenden gewijzigd; het blijft staan en wordt later opnieuw verzonden."))
                   .arg(QFileInfo(path).fileName()));
        return TAfterSend::Changed;
    }
    if (QFile::remove(path) || !QFileInfo::exists(path))
        return TAfterSend::Deleted;
    // Sending it again and again would never end: it stays, and is not sent again while it
    // is unchanged, in this session or a later one.
    m_ledger.KeepSent(path);
    m_ledger.Skip(path);
    m_tell(Translate(QStringLiteral("Bestand %1 is verzonden maar kan niet worden verwijderd; het wordt niet opnieuw verzonden."))
               .arg(QFileInfo(path).fileName()));
    return TAfterSend::NotDeletable;
}

void TOutbox::PostFileDone(const TPostFile &post)
{
    if (post.AllSent) {
        // Its names are forgotten only once its deletion is on disk: brought back by a power
        // cut, it would send them all again.
        if (Sent(post.FileName, post.Stamp) == TAfterSend::Deleted && SyncFolder(QFileInfo(post.FileName).absolutePath()))
            m_ledger.ForgetPostFile(post.FileName);
        return;
    }
    // Kept for the names that could not be sent; the names that were are remembered. It is
    // no leftover of the post folder either.
    m_ledger.Skip(post.FileName);
    m_tell(Translate(QStringLiteral("Postbestand %1 blijft bewaard: niet alle bestanden zijn verzonden."))
               .arg(QFileInfo(post.FileName).fileName()));
}

} // namespace zelmor
