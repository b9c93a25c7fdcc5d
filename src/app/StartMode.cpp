/*
 * Scans the arguments after the program name for automation switches; a register or unregister
 * switch returns at once, wherever it stands.
 */
#include "StartMode.h"

#include <QString>

namespace zelmor {

StartMode AutomationStartMode(int argc, char **argv)
{
    StartMode mode = StartMode::Normal;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '/' && argv[i][0] != '-')
            continue;
        // Only the first character is dropped and case ignored, so "-embedding" matches but
        // "--embedding" does not.
        const QString sw = QString::fromLocal8Bit(argv[i] + 1).toUpper();
        if (sw == QLatin1String("REGSERVER") || sw == QLatin1String("UNREGSERVER"))
            return StartMode::EndNow;
        if (sw == QLatin1String("AUTOMATION") || sw == QLatin1String("EMBEDDING"))
            mode = StartMode::Automation;
    }
    return mode;
}

} // namespace zelmor
