#pragma once
// Ctrl-C (SIGINT) and SIGTERM stop a render: the threads finish the rows they are on, the encoder is left
// behind, nothing more is written, and the renderer ends with the code a shell gives a program that the
// signal ended, 128 + its number: 130 for Ctrl-C, 143 for SIGTERM.

#include <atomic>

// From here on the two signals set the flag that stopRequested() returns instead of ending the program.
void catchStopSignals();
const std::atomic<bool> &stopRequested();
// The exit code for the signal that stopped the render, and what to call it ("interrupted", "terminated").
int stopExitCode();
const char *stopReason();
