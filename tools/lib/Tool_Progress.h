// How far a tool command's long work is, shown on one line of standard error that is rewritten in
// place, and only when standard error is a terminal: a log, a pipe or a test reading the output
// sees nothing of it. The line is cleared before the command prints anything else there.
#pragma once

#include <cstddef>

// Turns the line on when standard error is a terminal (on: the answer); the prefix starts it
// ("korvane-gamebuild").
bool Progress_Begin(const char* prefix);
// The step under way, with how far it is ("reading the description: line", 12, 40 shows
// "reading the description: line 12 of 40 (30%)"; total 0: no count). Cheap when called often: the line
// changes at most ten times a second, and when a new step starts.
void Progress_Step(const char* what, size_t done = 0, size_t total = 0);
// Clears the line (before a message, and at the end).
void Progress_Clear();
