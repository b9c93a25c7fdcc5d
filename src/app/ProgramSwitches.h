#pragma once
// The program's own switches, those a Linux user types: --help, -h, --version, and the
// "--" switches of the runs. The service's switches (/M, /C, /COUNTRY= ...) are not these.
#include <QString>

namespace zelmor {

// Handles --send-connect and --mail-logs given alone (their own exit codes), --help/-h and
// --version (prints, exit code 0) and refuses an unknown "--" switch
// (prints why, exit code 1), before anything touches the data folder or the network.
// Returns -1 when the program should go on with its run.
int HandleProgramSwitches(int argc, char **argv);

// The first argument that starts with "--" and is none of the program's switches; empty
// when there is none.
QString UnknownLongSwitch(int argc, char **argv);

} // namespace zelmor
