// What the engine reports, captured for tests: a console that keeps everything printed on it
// (user-console lines, the error report, the runner log), and an exit hook that records the
// code a fatal error would end the process with instead of ending it.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "foundation/Console.h"

class CaptureConsole : public tagIConsole {
public:
    std::string text;
    bool Check(int, int) override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
        char buffer[8192];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        text += buffer;
    }
};

// Set g_ErrorExitProcess to RecordExitCode; the last code asked for is in g_RecordedExitCode.
inline int g_RecordedExitCode = 0;
inline void RecordExitCode(int code) { g_RecordedExitCode = code; }
