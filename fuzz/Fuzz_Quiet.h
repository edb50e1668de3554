// A console that swallows every line: the harnesses keep the runner's log and the game's
// console quiet.
#pragma once

#include "foundation/Console.h"

class FuzzQuietConsole : public tagIConsole {
public:
    bool Check(int, int) override { return true; }
    void Output(const char*, ...) override {}
};
