#pragma once

// Connects the run-time error report to the runner: a fatal error ends the game through the
// quit code, a game started by a switch ends back into its caller, and the options chunk's
// error settings reach the report.
void Runner_InstallErrorHooks();
void Runner_ApplyErrorOptions();
// True when the error report has reported an error during this run (whatever a game has since
// stored in error_occurred).
bool Runner_ErrorWasReported();
