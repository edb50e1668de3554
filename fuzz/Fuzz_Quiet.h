// A console that swallows every line: the harnesses keep the runner's log and the game's
// console quiet, and run headless.
#pragma once

#include "foundation/Console.h"

class FuzzQuietConsole : public tagIConsole {
public:
    bool Check(int, int) override { return true; }
    void Output(const char*, ...) override {}
};

// Sends the runner's log and the game's console to one quiet console and runs headless.
inline void Fuzz_QuietHeadless() {
    static FuzzQuietConsole quiet;
    g_bHeadless = true;
    g_pRunnerLog = &quiet;
    g_pUserConsole = &quiet;
}
