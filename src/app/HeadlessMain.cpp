// Entry of the program for schedulers: the same core as the window program, linked without
// Qt Gui and Widgets, so a run from cron or a timer loads no window libraries, fonts or
// platform plug-in. "zelmor-client --headless" hands its run over to this program.
#include "HeadlessRun.h"
#include "ProgramSwitches.h"
#include "StartMode.h"
#include "StopSignals.h"

#include <QCoreApplication>

#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char **argv)
{
    zelmor::OutliveClosedOutput();
    if (const int rc = zelmor::HandleProgramSwitches(argc, argv); rc >= 0)
        return rc;
    const zelmor::StartMode mode = zelmor::AutomationStartMode(argc, argv);
    if (mode == zelmor::StartMode::EndNow)
        return 0;
    // Qt's own event dispatcher costs fewer system calls per event than glib's.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    // Transfers allocate and free buffers all the time: keep the freed memory instead of
    // handing it back to the system after every file.
#ifdef __GLIBC__
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
#endif
    return zelmor::RunHeadless(argc, argv, mode == zelmor::StartMode::Automation);
}
