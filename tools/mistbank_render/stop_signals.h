#pragma once
// The signals that stop a render: Ctrl-C (SIGINT), SIGTERM and, on Linux, SIGHUP (the terminal went
// away), SIGQUIT and SIGALRM. The threads finish the rows they are on, the encoder is left behind, the
// picture under way is written nowhere, and the renderer ends with the code a shell gives a program that
// the signal ended, 128 + its number. A signal also ends any wait of a system call (a write to a pipe
// nobody reads): the handlers do not restart them. A reader that closes standard output raises no
// signal: the write fails, and says so.

#include <atomic>
#include <string>

// From here on the stop signals set the flag that stopRequested() returns instead of ending the program.
void catchStopSignals();
const std::atomic<bool> &stopRequested();
// The exit code for the signal that stopped the render, and what to call it ("interrupted", "terminated").
int stopExitCode();
const char *stopReason();

// The exit codes of the stop signals as --help lists them: "129 hung up (SIGHUP), 130 interrupted
// (Ctrl-C), ...", in the order of their codes.
std::string stopExitCodesText();
