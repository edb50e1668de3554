// Settings of the interpreter that the runner fills in from the command line, options.ini and
// the game file's header and options, and that the interpreter only reads.
#pragma once

// -trace, options.ini Trace: the interpreter logs every script call.
extern bool g_bTrace;
// Cleared by -oldexec: running a code entry answers success at once.
extern bool g_bNewExecution;
// Calls into native libraries are off for this run (game header flag 0x1000, -steam, or a game
// started by a switch that returns to the calling game): their calling conventions are not
// offered as constants, nor their built-ins registered.
extern bool Runner_ExternalsDisabled;
// The game file holds compiled code (the header pass met a code chunk).
extern bool g_bCompiledCodePresent;
// Game option: reading a variable that was never set is an error.
extern bool g_VMUnsetVariableFails;
