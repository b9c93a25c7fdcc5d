#pragma once
// The slots a session reports through, as the client hands them to the session it makes.
#include "platform/Callbacks.h"

namespace zelmor {

// The six slots every session reports through.
struct TSessionCallbacks {
    TTextEvent OnStatusLine;
    TTextEvent OnFileName;
    TTextEvent OnFileSize;
    TTextEvent OnProgress;
    TTextEvent OnTransferStatus;
    TNotifyEvent OnSessionEnd;
};

} // namespace zelmor
