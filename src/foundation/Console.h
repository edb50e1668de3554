// The two consoles: the runner log (the engine's own progress and diagnostics) and the user
// console (what scripts print and the run-time error lines). Each line goes to standard output
// unless headless, to the remote debugger while it listens, and to the -debugoutput / -output file.
#pragma once

#include <cstdarg>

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
    int m_reserved;
    bool m_debug;
};

// The runner log (debug flag set) and the user console (debug flag clear).
extern tagIConsole* g_pRunnerLog;
extern tagIConsole* g_pUserConsole;

// Modal UTF-8 message box with an OK button; returns the button pressed (1 for OK, 0 when
// no box could be shown, as under -headless or without a display).
int ShowMessageBox(const char* text);
void Console_Close();
