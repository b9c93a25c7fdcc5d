#pragma once
// What becomes of a file once it went up, the same in every session: a sent file is deleted
// unless it changed while it went (another program still writing it) or cannot be deleted
// (then remembered, so the service does not get it twice); a post file goes once every name
// it holds was sent, and stays, told, while names are left.
#include "uFileLedger.h"
#include "uPostFiles.h"

#include "platform/FileUtils.h"

#include <QString>
#include <functional>

namespace zelmor {

class TOutbox {
public:
    enum class TAfterSend { Deleted, Changed, NotDeletable };

    // tell: a status line for the user (and the session's log).
    TOutbox(TFileLedger &ledger, std::function<void(const QString &text)> tell)
        : m_ledger(ledger), m_tell(std::move(tell))
    {
    }

    // The file at path went up as it was at asSent.
    TAfterSend Sent(const QString &path, const TFileStamp &asSent);
    // Every name of post went, or was dropped (AllSent false then).
    void PostFileDone(const TPostFile &post);

private:
    TFileLedger &m_ledger;
    std::function<void(const QString &)> m_tell;
};

} // namespace zelmor
