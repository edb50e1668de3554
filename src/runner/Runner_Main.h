#pragma once

// The process entry: parses the command line, runs the game, returns the exit code.
int Runner_Main(int argc, char** argv);
