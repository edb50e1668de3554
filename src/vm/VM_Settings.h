// Settings of the interpreter that the runner fills in from the command line, options.ini and
// the game file's header and options, and that the interpreter only reads; with them the
// interpreter's limits.
#pragma once

#include <cstdint>

struct VMSettings {
    // Of the command line and options.ini (kept over a game switch).
    bool trace = false;        // -trace, options.ini Trace: the interpreter logs every script call
    bool newExecution = true;  // cleared by -oldexec: running a code entry answers success at once
    bool codeDump = false;     // list each code entry before it runs
    // Of the game file (VM_ResetGameSettings clears them when a game ends).
    struct Game {
        // Calls into native libraries are off for this run (game header flag 0x1000, -steam, or
        // a game started by a switch that returns to the calling game): their calling
        // conventions are not offered as constants, nor their built-ins registered.
        bool externalsDisabled = false;
        bool compiledCodePresent = false;  // the header pass met a code chunk
        bool unsetVariableFails = false;   // game option: reading a variable never set is an error
    } game;
    // Limits. The value stack's size in bytes at which a run ends in a run-time error (unbounded
    // script recursion) instead of exhausting memory; runs nested through built-ins (each on the
    // machine stack) are limited the same way.
    int32_t stackLimit = 32 * 1024 * 1024;
    int32_t nestedRunLimit = 200;
};
extern VMSettings g_VMSettings;

// The name the design gives the start-up flag.
inline constexpr bool& Runner_ExternalsDisabled = g_VMSettings.game.externalsDisabled;

// Every setting and limit back to its default.
void VM_ResetSettings();
// The settings a game file decides back to their defaults (a game has ended).
void VM_ResetGameSettings();
