#pragma once
// How a session ended. Here, below both sessions, so that each can tell it and the client
// above them can act on it.

namespace zelmor {

// How a session ended, asked once it has reported its end.
enum class TSessionOutcome {
    Completed,    // everything waiting was exchanged
    LoginRefused, // the service refused the login; no restart
    Unreachable,  // the restarts were used up before the exchange was done
    Stopped,      // the user (or a signal) stopped it
    LocalFault,   // a file here could not be read or written: work was left for the next run
    LocalSetting, // a setting here does not fit the server (encryption); no restart
};

} // namespace zelmor
