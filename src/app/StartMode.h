#pragma once
// The automation switches both programs look at before anything else.

namespace zelmor {

enum class StartMode { Normal, Automation, EndNow };

// "/REGSERVER" and "/UNREGSERVER" end the program at once; "/AUTOMATION" and "/EMBEDDING"
// start it for automation. The switches are whole arguments introduced by "/" or "-".
StartMode AutomationStartMode(int argc, char **argv);

} // namespace zelmor
