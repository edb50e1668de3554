// POSIX layer for starting other programs. Programs are started with posix_spawn and an
// argument vector, never through a shell, so no text from a game is ever interpreted as a
// command line.
#pragma once

#include <string>
#include <vector>

// Starts argv[0] with the given arguments. A program name without '/' is looked up on PATH.
// folder (null or empty: this process's current directory) becomes the program's current
// directory. Answers the process id, or -1 when it could not be started.
int Host_Process_Spawn(const std::vector<std::string>& argv, const char* folder);

// Checks a started process without blocking: true once it has ended (it is then reaped and
// *exitCode holds its exit status, or 128 + the signal that ended it).
bool Host_Process_HasEnded(int pid, int* exitCode);

// Lets a started process run on by itself; a background thread reaps it when it ends, so no
// finished process is left behind as a zombie.
void Host_Process_Detach(int pid);

// Whether a program of that name can be started: a path to an executable regular file, or a
// name without '/' found as one on PATH.
bool Host_Process_IsExecutable(const char* program);

// Sends what this process writes on standard error (its own lines and those of the libraries it
// calls, from any thread) into a temporary file until Host_Stderr_EndCapture, which puts standard
// error back and answers the text written meanwhile. Captures do not nest: a second begin before
// the end changes nothing. Answers false, capturing nothing, when no temporary file can be made.
bool Host_Stderr_BeginCapture();
std::string Host_Stderr_EndCapture();
