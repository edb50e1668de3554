// Whether a console's lines go anywhere, for callers with many lines of nothing but progress.
#pragma once

struct tagIConsole;

// False when a line output now on the console would reach nothing: under -headless without its
// log file or a listening debugger. Any console but the runner log and the user console (one
// that a test puts in their place) keeps every line.
bool Console_KeepsLines(const tagIConsole* console);
