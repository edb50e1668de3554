#pragma once

#include "vm/Code_Error.h"

// What the runner answers the run-time error report: a fatal error ends the game through the
// quit code, a game started by a switch ends back into its caller (the entries of
// ErrorHostHooks the program's wiring fills from this), and a fatal error outside the game loop
// deletes the temporary folder before the process ends (g_ErrorExitProcess).
ErrorHostHooks Runner_ErrorHooks(ErrorHostHooks hooks);
void Runner_ExitAfterFatalError(int code);
// The options chunk's error settings reach the report.
void Runner_ApplyErrorOptions();
// True when the error report has reported an error during this run (whatever a game has since
// stored in error_occurred).
bool Runner_ErrorWasReported();
