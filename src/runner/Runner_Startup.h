// The start-up and shutdown sequence of one run of the entry loop.
#pragma once

#include <cstdint>

#include <string>
#include <vector>

// Once per run of the entry loop: clock, CRC table, temporary folder, run state. True unless a
// step that the run cannot go without failed (a one-line message has then been given).
bool Runner_InitSubsystems();
// Loads the game, opens the window, prepares the game and starts it (Run_Start). A failing step
// gives its one-line message, records a non-zero exit code and leaves the running flag clear.
void Runner_Start();
// Seeds the C generator, walks the chunks, prepares the game and starts it; false on failure.
bool PrepareGame();
bool LoadGameData();
bool Runner_Prepare();
bool Display_Init();
// Registers the built-in function families of g_FunctionFamilies in their order.
void InitZTLFunctions();
// One family of built-in functions: its log label, its registration (null while the
// subsystem is not built: the label is still logged) and what frees its state at shutdown
// (null when it keeps none).
struct FunctionFamilyStep {
    const char* label;
    void (*registerFamily)();
    void (*shutdown)();
};
struct FunctionFamilyList {
    const FunctionFamilyStep* steps;
    int32_t count;
};
// The families in the order that fixes the function ids (filled by Program_Wire).
extern FunctionFamilyList g_FunctionFamilies;
void Runner_Shutdown();
void Profiler_DumpAtExit();
// The end of a run: forgets the game file and resets the state records for the next game
// (Runner_ResetRunState(RunReset::GameEnd)).
void Run_FreeState();
// Builds the next run's argument vector when a game switch was requested or this run has a game
// to return to, and sets the restart flag. `commandLine` is replaced in place.
void Runner_SwitchGame(std::vector<std::string>& commandLine);

// A start-up failure: the one-line message (never cut) goes to the runner log and to standard
// error (also under -headless), in a message box unless headless or a fatal error report has
// already been shown, and the exit code becomes 1 (unless this game was started by a switch
// that returns to its caller: that game then runs again).
void Runner_StartupFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A fatal load error (a name of the code that cannot be bound): the text, never cut, is
// reported as a fatal run-time error (the report on the user console, the dialog unless
// headless). The caller then stops the load, which fails start-up with its one-line message.
void Runner_ReportLoadError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reads the runner's keys (and keeps the file open for the other readers) from options.ini.
void Runner_ReadOptionsIni(const char* path);

// A step of the prepare sequence: its log line, the step and the message shown when it fails.
struct PrepareStep {
    const char* logLine;
    bool (*step)();
    const char* failMessage;
};
// Replaces the step at index (tests); null restores the default. The order is fixed:
// 0 extensions, 1 constants, 2 scripts, 3 timelines, 4 objects, 5 rooms, 6 sounds.
void Runner_SetPrepareStep(int index, bool (*step)());

// The headless exit point, reached right after the first room creation code that runs: under
// -headless the run ends there with exit code 0, or 1 when the runner reported an error before
// it. Nothing of the game runs after it (no room start, room end or game end events); the
// process then only cleans up. A game whose rooms have no creation code runs until it ends.
void Runner_HeadlessExitPoint();
bool Runner_HeadlessExitReached();
