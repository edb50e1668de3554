// Engine-wide flags and settings that the command line and options.ini set and the rest of the
// engine reads.
#pragma once

#include <cstdint>
#include <string>

// -headless: no standard output from the consoles, no dialogs or message boxes.
extern bool g_bHeadless;
// -output FILE / -debugoutput FILE: the user console's and the runner log's log files
// (empty when not given).
extern std::string g_OutputFileName;
extern std::string g_DebugOutputFileName;
// -sleepmargin N / options.ini [Windows] SleepMargin: milliseconds that Timing_Sleep spins.
extern int32_t SleepMargin;
// Set once the remote-debugger server is listening; consoles then mirror lines to it.
extern bool g_bDebuggerListening;
// Cleared by the window's quit message; the main loop runs while it holds.
extern bool g_bRunning;

// Runs the window message pump once (all pending messages).
void ProcessMessages();
