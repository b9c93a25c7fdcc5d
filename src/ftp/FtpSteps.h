#pragma once
// The steps of an FTP run by name, numbered as the verbose lines and the FTP log show them, and
// the rules that take a run from one step to the next: pure functions of what happened.
#include <QString>
#include <optional>

namespace zelmor {

enum class TFtpStep : int {
    None = 0,
    LineUp = 1,        // dial, or go straight on
    LineIsUp = 2,
    Connect = 3,       // Open
    Connected = 4,
    User = 5,
    UserTaken = 6,
    Pass = 7,
    LoggedIn = 8,
    TypeSet = 9,
    TypeIsSet = 10,
    SendOut = 11,      // the next file of msg/out
    OutSent = 12,
    CollectPost = 13,
    SendPost = 14,     // the next name of the first post file
    PostNameSent = 15,
    SendLeft = 16,     // the next file left in the post folder
    LeftSent = 17,
    FetchList = 18,    // NLST
    LoadList = 19,
    FetchNext = 20,    // the next listed file, or its delete
    Fetched = 21,
    DeleteFetched = 22,
    Deleted = 23,
    Quit = 24,
    WaitClosed = 25,   // the session-closed event takes the run on
    LineDown = 26,     // also where a stop goes
    LineIsDown = 27,
    Finish = 28,       // end, or restart
    Restart = 30,
};

// The step of a number that came with a message; none for a number that is no step.
std::optional<TFtpStep> FtpStepOf(int number);

// The step a request's success leads to; none where the request's end is not the way on.
std::optional<TFtpStep> NextOnSuccess(TFtpStep step);

// What a failed (or, for Next, completed) request of a step leads to.
enum class TFtpOutcome {
    Next,             // success: NextOnSuccess
    ListEmpty,        // 450/550 to NLST: nothing waits, the list is read as empty
    UploadRefused,    // the server will not take this file: it stays, the others go
    UploadUnreadable, // the file here could not be read: it stays, the others go
    FetchSkipped,     // this listed file cannot come now; the connection is in step: the next one
    FetchFailed,      // this listed file cannot come now; the connection is not in step
    ListNotStored,    // the name list could not be stored here: log out, no restart
    SettingMismatch,  // TLS failed or was refused: the setting is at fault, no restart
    LoginRefused,     // 530 to PASS
    QuitRefused,      // QUIT was not answered well: the connection is closed from here
    LogOut,           // any other failure with the connection open: QUIT, then a restart
    WaitForClose,     // any other failure with the connection gone: wait for its end
};

// error: 0, a reply code or one of TFtpClient's local error codes; verb: the last command sent.
TFtpOutcome DecideCompletion(TFtpStep step, int error, const QString &verb, bool connected);
// The outcome of a failure that is nothing more particular.
TFtpOutcome GeneralFailure(TFtpStep step, int error, bool connected);

} // namespace zelmor
