#pragma once
// "--mail-logs": the log files to the helpdesk without any window, for a helpdesk that
// talks a user through a terminal or a script.
namespace zelmor {

// Sends the mail, prints what it sent or why it could not. 0 when the server accepted the
// message, 1 when the mail could not be put together, 2 when the server did not take it.
int MailLogs();

} // namespace zelmor
