#include "FtpSteps.h"

#include "FtpClient.h"

namespace zelmor {

namespace {

// The server's word that it will not take or give this file (as opposed to a fault of the
// line or of the session).
bool IsRefusal(int reply) { return reply >= 550 && reply <= 553; }

bool IsUpload(TFtpStep step) { return step == TFtpStep::SendOut || step == TFtpStep::SendPost || step == TFtpStep::SendLeft; }

} // namespace

std::optional<TFtpStep> FtpStepOf(int number)
{
    if (number < 1 || number > 30 || number == 29)
        return std::nullopt;
    return TFtpStep(number);
}

std::optional<TFtpStep> NextOnSuccess(TFtpStep step)
{
    switch (step) {
    case TFtpStep::Connect: return TFtpStep::Connected;
    case TFtpStep::User: return TFtpStep::UserTaken;
    case TFtpStep::Pass: return TFtpStep::LoggedIn;
    case TFtpStep::TypeSet: return TFtpStep::TypeIsSet;
    case TFtpStep::SendOut: return TFtpStep::OutSent;
    case TFtpStep::SendPost: return TFtpStep::PostNameSent;
    case TFtpStep::SendLeft: return TFtpStep::LeftSent;
    case TFtpStep::FetchList: return TFtpStep::LoadList;
    case TFtpStep::FetchNext: return TFtpStep::Fetched;
    case TFtpStep::DeleteFetched: return TFtpStep::Deleted;
    case TFtpStep::Quit: return TFtpStep::WaitClosed;
    default: return std::nullopt;
    }
}

TFtpOutcome GeneralFailure(TFtpStep step, int error, bool connected)
{
    if (error == TFtpClient::errTlsFailed || error == TFtpClient::errTlsRefused)
        return TFtpOutcome::SettingMismatch;
    if (step == TFtpStep::Pass && error == 530)
        return TFtpOutcome::LoginRefused;
    if (step == TFtpStep::Quit)
        return TFtpOutcome::QuitRefused;
    return connected ? TFtpOutcome::LogOut : TFtpOutcome::WaitForClose;
}

TFtpOutcome DecideCompletion(TFtpStep step, int error, const QString &verb, bool connected)
{
    // Some servers answer the name list of an empty folder with 450 or 550: nothing waits.
    // The same reply to the PASV before it says nothing of the folder.
    if (step == TFtpStep::FetchList && (error == 450 || error == 550) && verb == QLatin1String("NLST"))
        return TFtpOutcome::ListEmpty;
    if (error == 0)
        return TFtpOutcome::Next;
    const bool local = error == TFtpClient::errLocalFile || error == TFtpClient::errNoRoom;
    if (IsUpload(step) && connected && IsRefusal(error))
        return TFtpOutcome::UploadRefused;
    if (step == TFtpStep::FetchNext) {
        // A name that cannot go over FTP was never asked for: the connection is as it was.
        const bool refused = IsRefusal(error) || error == TFtpClient::errBadName;
        if ((refused || local) && connected)
            return TFtpOutcome::FetchSkipped;
        // Too much data may still be under way: the run starts afresh without that file.
        if (refused || local || error == TFtpClient::errTooLarge)
            return TFtpOutcome::FetchFailed;
    }
    if (IsUpload(step) && connected && local)
        return TFtpOutcome::UploadUnreadable;
    if (step == TFtpStep::FetchList && connected && local)
        return TFtpOutcome::ListNotStored;
    return GeneralFailure(step, error, connected);
}

} // namespace zelmor
