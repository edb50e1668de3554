// The two consoles: the runner log (the engine's own progress and diagnostics) and the user
// console (what scripts print and the run-time error lines). Each line goes to standard output
// unless headless, to the remote debugger while it listens, and to the -debugoutput / -output file.
#pragma once

#include <cstdarg>
#include <string>

struct tagIConsole {
    virtual ~tagIConsole() = default;
    virtual bool Check(int a, int b) = 0;
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

class TConsole : public tagIConsole {
public:
    explicit TConsole(bool debugFlag) : m_reserved(0), m_debug(debugFlag) {}
    bool Check(int, int) override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void OutputV(const char* format, va_list args);

private:
    [[maybe_unused]] int m_reserved;
    bool m_debug;
};

// The runner log (debug flag set) and the user console (debug flag clear).
extern tagIConsole* g_pRunnerLog;
extern tagIConsole* g_pUserConsole;

// Modal UTF-8 message box with an OK button, under the window's caption; returns the button
// pressed (1 for OK, 0 when no box could be shown, as under -headless or without a display).
int ShowMessageBox(const char* text);
// The box ShowMessageBox shows; null (the default) uses the host's message box. Replaceable for
// tests, which see the caption and text a player would.
typedef int (*MessageBoxShow)(const char* caption, const char* text, bool topMost);
extern MessageBoxShow g_MessageBoxShow;
void Console_Close();
// Appends text to the runner log's file (-debugoutput) alone, never to standard output: what a
// library said that matters only when a fault is looked into.
void Console_AppendRunnerLogFile(const std::string& text);

// ---- Settings of the consoles, filled in by the runner from the command line ----
// -headless: no standard output from the consoles, no dialogs or message boxes; the run ends
// with an exit code once the game has started.
extern bool g_bHeadless;
// -output FILE / -debugoutput FILE: the user console's and the runner log's log files
// (empty when not given).
extern std::string g_OutputFileName;
extern std::string g_DebugOutputFileName;
// Set once the remote-debugger server is listening; consoles then mirror lines to it.
extern bool g_bDebuggerListening;

// What the consoles need of the floors above (filled once at start-up, program/Program_Wiring.cpp;
// a null entry does nothing).
struct ConsoleHooks {
    // Shows a pending window and leaves exclusive full screen, so that a box shown next is seen.
    void (*leaveFullscreen)();
    // Mirrors one line to the listening remote debugger.
    void (*debuggerLog)(const char* text);
};
extern ConsoleHooks g_ConsoleHooks;
// Calls the leaveFullscreen hook: before any dialog or message box.
void Console_LeaveFullscreen();
