#pragma once
// The mail that takes the log files to the service's helpdesk, and what the user is told
// about it. Shared by the log viewer and the windowless --mail-logs run.
#include "config/ServiceEndpoints.h"
#include "SmtpClient.h"

#include <QString>

namespace zelmor {

// The user name until one is set.
QString UnknownUserName();

// Sender, recipient, subject and text of the mail, with every ordinary file of logDir as it
// is on disk now. A file that cannot be read raises EInOutError.
TMailMessage BuildLogMail(const QString &logDir, const QString &userName, const TServiceEndpoints &service);

// The mail's time limits: the connect time-out and the overall limit, after the time scale.
TMailLimits LogMailLimits();

// One short line for the user: the logs went to the helpdesk, or why they did not.
QString LogMailResultText(const TMailMessage &message, const TMailResult &result);

} // namespace zelmor
