#pragma once

// The process entry: parses the command line, runs the game, returns the exit code.
int Runner_Main(int argc, char** argv);
// Called by the program's entry before Runner_Main: the process ends when Runner_Main returns,
// so the last game may leave what only memory holds to the system (the sanitizer builds free
// everything, for the leak check).
void Runner_EndProcessAfterMain();
