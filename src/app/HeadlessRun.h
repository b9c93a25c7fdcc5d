#pragma once
// The client without a window ("--headless"): for schedulers and machines without a display.
// The same run as an unattended window run, driven by the same controller; its status lines
// go to standard output with their time, and the exit code says how the exchange went.

namespace zelmor {

constexpr const char *HeadlessSwitch = "--headless";

// True when one of the arguments is the headless switch.
bool IsHeadlessRun(int argc, char **argv);
// Runs the client without a window and returns the process's exit code. Needs no display and
// creates no GUI application. automationMode: an automation switch was given (refused here).
int RunHeadless(int argc, char **argv, bool automationMode);

// The program for schedulers, beside the running one.
constexpr const char *HeadlessProgramName = "zelmor-client-headless";
// Replaces this process with the program for schedulers, with the same arguments (on Windows:
// runs it and passes its exit code on); where it cannot be started (not installed beside this
// one), runs the same exchange in this process.
int StartHeadlessProgram(int argc, char **argv, bool automationMode);

} // namespace zelmor
