// Ctrl+C and SIGTERM: the first one asks the game to end in order (its files saved), a second
// Ctrl+C ends the process at once. The handler only sets flags; the main loop and the
// interpreter's branch poll act on them.
#pragma once

#include <csignal>

// Set by the handler when a stop signal arrives; cleared by whoever acts on it (the runner's
// message pump). Read whenever a running script's branches pump, so a loop that never returns ends.
extern volatile std::sig_atomic_t g_HostStopPending;

// A count that a loop keeps going down here, so that its one test of the count sees a stop signal
// too: the handler sets it to 0 after g_HostStopPending. It starts at HOST_STOP_COUNTDOWN_START,
// where the interpreter's branches start again after each pump (at 0 or below). A signal that
// lands between the loop's read of the count and its write of the next is lost on the count; the
// pump at the count's end still finds g_HostStopPending.
constexpr std::sig_atomic_t HOST_STOP_COUNTDOWN_START = 4096;
extern volatile std::sig_atomic_t g_HostStopCountdown;

// True while a stop signal waits to be acted on. A built-in whose loop runs as long as the game
// asks (a digest of a wrapping range, a shuffle of a huge grid) reads it every 64 Ki steps or so
// and gives up, so that the game still ends within a second of the signal.
inline bool Host_StopPending() { return g_HostStopPending != 0; }

// Installs the handlers for SIGINT and SIGTERM (before SDL starts, which then leaves them alone).
void Host_InstallStopSignals();
// The signal that asked the process to stop (SIGINT or SIGTERM), or 0 while none has.
int Host_StopSignal();
// The exit code of a process ended by that signal: 128 + the signal number (130, 143).
int Host_StopExitCode();

// A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) writes text to standard output and ends the
// process with exit code 1 at once: never a hang or a core-dump prompt. text must outlive the
// process.
void Host_InstallCrashExit(const char* text);
