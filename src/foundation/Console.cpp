#include "foundation/Console.h"
#include "foundation/Console_Lines.h"

#include "host/Host_MessageBox.h"
#include "host/Host_Window.h"

#include <cstdio>
#include <cstring>

namespace {
TConsole s_runnerLog(true);
TConsole s_userConsole(false);

// Appends text to a log file, opened and closed for each line so other programs may read or
// remove it between lines. A file that cannot be opened is skipped.
void AppendToFile(const std::string& name, const char* text, size_t len) {
    if (name.empty()) return;
    FILE* f = std::fopen(name.c_str(), "a+");
    if (f == nullptr) return;
    std::fwrite(text, 1, len, f);
    std::fclose(f);
}
}  // namespace

bool g_bHeadless = false;
std::string g_OutputFileName;
std::string g_DebugOutputFileName;
bool g_bDebuggerListening = false;
ConsoleHooks g_ConsoleHooks = {};

namespace {
// The log file of the runner log (debug) or the user console (empty: none), and whether a
// listening debugger takes their lines.
const std::string& LogFileOf(bool debug) { return debug ? g_DebugOutputFileName : g_OutputFileName; }
bool DebuggerTakesLines() { return g_bDebuggerListening && g_ConsoleHooks.debuggerLog != nullptr; }
}  // namespace

tagIConsole* g_pRunnerLog = &s_runnerLog;
tagIConsole* g_pUserConsole = &s_userConsole;

void TConsole::Output(const char* format, ...) {
    va_list args;
    va_start(args, format);
    OutputV(format, args);
    va_end(args);
}

void TConsole::OutputV(const char* format, va_list args) {
    if (format == nullptr) return;
    va_list copy;
    va_copy(copy, args);
    if (!g_bHeadless) std::vfprintf(stdout, format, copy);
    va_end(copy);
    // Without a log file or a listening debugger nothing keeps the line past standard output:
    // nothing to format (the runner log has a line for each object and room at load).
    const std::string& file = LogFileOf(m_debug);
    const bool toDebugger = DebuggerTakesLines();
    if (file.empty() && !toDebugger) {
        std::fflush(stdout);
        return;
    }

    // Most lines fit the buffer on the stack; a longer one is formatted again into a block of
    // its whole size, so that it keeps its end (and its line end).
    char buffer[4096];
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n < 0) {  // a format the C library rejects: log nothing rather than stale bytes
        n = 0;
        buffer[0] = '\0';
    }
    char* text = buffer;
    std::string whole;
    if (static_cast<size_t>(n) >= sizeof buffer) {
        whole.resize(static_cast<size_t>(n) + 1);
        if (std::vsnprintf(whole.data(), whole.size(), format, again) == n)
            text = whole.data();
        else
            n = static_cast<int>(sizeof buffer) - 1;
    }
    va_end(again);
    const size_t len = static_cast<size_t>(n);

    if (toDebugger) g_ConsoleHooks.debuggerLog(text);
    AppendToFile(file, text, len);
    std::fflush(stdout);
}

bool Console_KeepsLines(const tagIConsole* console) {
    if (console != &s_runnerLog && console != &s_userConsole) return true;
    return !g_bHeadless || !LogFileOf(console == &s_runnerLog).empty() || DebuggerTakesLines();
}

MessageBoxShow g_MessageBoxShow = nullptr;

int ShowMessageBox(const char* text) {
    if (g_bHeadless) return 0;
    Console_LeaveFullscreen();
    // Read after leaving full screen, which shows a window still pending.
    const std::string caption = Host_WindowCaption();
    MessageBoxShow show = g_MessageBoxShow != nullptr ? g_MessageBoxShow : Host_ShowMessageBox;
    return show(caption.c_str(), text, true);
}

void Console_LeaveFullscreen() {
    if (g_ConsoleHooks.leaveFullscreen != nullptr) g_ConsoleHooks.leaveFullscreen();
}

void Console_Close() {}

void Console_AppendRunnerLogFile(const std::string& text) {
    AppendToFile(g_DebugOutputFileName, text.data(), text.size());
}
