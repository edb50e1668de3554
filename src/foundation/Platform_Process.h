// Starting other programs, opening documents and addresses, and reading environment variables.
// Nothing here ever goes through a shell: a program gets an argument vector, and a document or
// address is handed to xdg-open as one argument.
#pragma once

#include <string>
#include <vector>

// Splits an argument text into arguments: blanks and tabs separate them, double quotes group
// (the quotes themselves are dropped) and \" inside is a literal quote. Nothing else is
// special: no variables, globs, redirections or command separators.
std::vector<std::string> Platform_SplitArguments(const char* text);

// The argument vector that Platform_ShellExecute starts for "open" on file: an executable file
// runs with the split parameters; an address ("scheme:...") or an existing document or folder
// goes to xdg-open as one argument (a relative name made absolute against folder, else the
// current directory). Empty when there is nothing to start.
std::vector<std::string> Platform_ShellCommand(const char* file, const char* parameters, const char* folder);

// Opens file (program, document, folder or address) with the parameters in folder, without
// waiting. True when the program or xdg-open was started.
bool Platform_ShellExecute(const char* file, const char* parameters, const char* folder);

// Starts program with the arguments (null counts as none) in folder (null or empty: the current
// directory). Null program or a start failure: false. With wait, returns only once the program
// has ended, pumping the window messages every 50 ms meanwhile; otherwise the program runs on.
bool Platform_ExecuteProgram(const char* program, const char* arguments, const char* folder, bool wait);

// The variable's value as a new tracked text the caller frees, or null when it is not set.
char* Platform_GetEnvironmentVariable(const char* name);
