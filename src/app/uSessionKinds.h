#pragma once
// The session of each connection type, as the client drives it: one place decides which
// session a connection type makes, and what is done with the files once it has ended.
#include "SessionCallbacks.h"

#include "config/uComSettings.h"
#include "files/SessionOutcome.h"

#include <cstdint>
#include <memory>

class QObject;

namespace zelmor {

// One connection run of some kind. The session reports through the callbacks it was made
// with and ends through their OnSessionEnd, exactly once.
class TClientSession {
public:
    virtual ~TClientSession() = default;
    virtual void Start() = 0;
    // Asks the running session to end; it still ends through OnSessionEnd.
    virtual void Stop() = 0;
    // How the run ended; asked after OnSessionEnd.
    virtual TSessionOutcome Outcome() const = 0;
    // The work after the session: frees the session itself, then processes what came in.
    // False when a local fault left some of that work for the next run (already reported);
    // raises what it cannot carry on after.
    virtual bool Finish() = 0;
};

struct TSessionSetup {
    TSessionCallbacks Callbacks;
    TStatusTextEvent OnStatusText; // the one-argument form, for the routines that take it
    bool Verbose = false;
    QObject *Owner = nullptr;      // owns the components that outlive one session
};

// The session of connectionType, or nullptr when that type has none (told in a status line).
// Says which client starts ("Zelmor 1 Client Started", "Zelmor 2 Client Started") first.
std::unique_ptr<TClientSession> CreateSession(TConnectionType connectionType, const TSessionSetup &setup);

} // namespace zelmor
