#pragma once
// SIGINT, SIGTERM and SIGHUP (a scheduler giving up, Ctrl+C, the session ending) reach the
// event loop as a call of onStop, so that the run can stop the way the disconnect button
// does: what has come down is still processed and nothing half-done is left behind.
// A second such signal ends the program at once.
#include <functional>

class QObject;

namespace zelmor {

// Once per program; the notifier lives as long as owner.
void CallOnStopSignals(QObject *owner, std::function<void()> onStop);

// A reader of the output that goes away (a pipe into a logger that ended) must not end the
// exchange half-way: writes to it fail instead, and the run goes on.
void OutliveClosedOutput();

} // namespace zelmor
