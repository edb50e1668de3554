// Engine-wide flags and settings that the command line and options.ini set and the rest of the
// engine reads.
#pragma once

#include <cstdint>
#include <string>

// The settings of the lower floors that the command line and options.ini fill in: the consoles'
// (g_bHeadless, the log files, the debugger flag), the running flag, the sleep margin and the
// interpreter's.
#include "foundation/Console.h"
#include "foundation/Message_Pump.h"
#include "foundation/Timing.h"
#include "vm/VM_Settings.h"

// ---- The options: the command line and options.ini ----
// One record. Every parse of the command line starts from a fresh `perParse` (the reset list);
// the rest is kept over later parses (a game switch parses the next game's command line) and is
// put back to its defaults only by Runner_ResetRunState(RunReset::Process).
struct RunnerOptions {
    struct PerParse {
        bool debug = false;                   // -debug, options.ini Debug: debug option on
        bool extensionCallsDisabled = false;  // -ext: calls of extension DLL functions return at once
        bool audioDisabled = false;           // -noaudio
        bool inAWindow = false;               // -inawindow: the window never starts full screen
        bool showUsage = false;               // -help, --help, -h: the entry prints the usage and ends
        // The debug overlay's flags: 2 frame-rate line (-debug), 0x10 audio channel overlay
        // (-audiodebug), 0x20 audio sync-group overlay.
        int32_t debugOverlayFlags = 0;
        // Input recording and playback: the flags of -record FILE and -playback FILE (both may
        // be set: playback wins).
        int32_t inputRecordMode = 0;
    } perParse;

    bool noErrors = false;                  // -noerrors: no error dialogs (kept over the options chunk)
    std::string inputRecordFile;            // the file of the later of -record and -playback
    std::string gameFile;                   // -game FILE, or data.win beside the executable; empty: none
    std::string returnGame;                 // -exit FILE: the game to run again when this one ends
    std::string dialogAnswersFile;          // -dialoganswers FILE: the dialogs' answers, one a line
    std::string dir;                        // -dir VALUE: stored, not used
    bool steam = false;                     // -steam
    bool softwareVertexProcessing = false;  // -software
    bool intelWorkarounds = false;          // -intel
    bool networkDebugDump = false;          // -networkdebug: packets dumped in hex on the runner log
    bool vanillaGFX = false;                // -vanillaGFX: no adapter-specific workarounds
    std::string profileDumpFile;            // -profiledump FILE SECONDS
    int32_t profileDumpInterval = 0;
    std::string launchArguments;       // the text of a "ztplayer:" token
    bool launchArgumentsGiven = false;  // a "ztplayer:" token was read (else there is no such text)
    bool sleepMarginOverride = false;  // -sleepmargin given: options.ini SleepMargin ignored
    // -memorybudget MIB / -savebudget MIB given: the options.ini keys of the same names are ignored.
    bool memoryBudgetOverride = false;
    bool saveBudgetOverride = false;
    // Vertex-buffer method: 0 shared buffer, 1 one list per vertex format (-multivb), 2 none (-novb).
    int32_t vertexBufferMethod = 0;
    bool vertexBufferMethodOverride = false;
    bool compressTextures = false;  // -compresstextures
    bool alternateSync = false;     // -manualvsync, options.ini AlternateSyncMethod
    bool alternateSyncOverride = false;
    bool createTexturesOnDemand = false;  // options.ini CreateTexturesOnDemand
    bool newDebugger = false;             // options.ini NewDebugger / debugIP
    std::string debugIPHost;              // options.ini debugIP: host and port of the discovery ping
    int32_t debugIPPort = 6502;
    // The four allowed orientations of options.ini, kept for os_lock_orientation.
    bool orientLandscape = true, orientPortrait = true, orientLandscapeFlipped = true, orientPortraitFlipped = true;
};
extern RunnerOptions g_RunnerOptions;
constexpr int32_t kInputRecordFlag = 1, kInputPlaybackFlag = 2;

// The settings the design names keep their names; they live in the record.
inline constexpr bool& Extension_CallsDisabled = g_RunnerOptions.perParse.extensionCallsDisabled;
inline constexpr bool& Network_DebugDump = g_RunnerOptions.networkDebugDump;
inline constexpr int32_t& g_VertexBufferMethod = g_RunnerOptions.vertexBufferMethod;
inline constexpr bool& g_AlternateSync = g_RunnerOptions.alternateSync;

// ---- Process state of the entry loop ----
struct RunnerEntryState {
    bool restart = false;             // set by a game switch: the entry loop runs again
    bool launchedWithReturn = false;  // this run was started by a switch that names a return game
    bool firstRun = true;             // set at process start, cleared after the first entry-loop run
    bool waitingForDebugger = false;  // the debugger server started: play waits for it
    // A game switch requested by a script: the game to run next, the game to return to and the
    // save folder of the next game. Empty when no switch is requested.
    std::string switchGamePath;
    std::string switchReturnPath;
    std::string switchSaveFolder;
    // The game ending now is the last of a process that ends once Runner_Main returns: its object
    // records are left to the system rather than freed one by one.
    bool leaveRecordsAtExit = false;
};
extern RunnerEntryState g_RunnerEntry;

// ---- Resetting the run-time state ----
// How far Runner_ResetRunState goes back.
enum class RunReset {
    // A game has ended (the entry loop's end of a run, before a game switch starts the next
    // one): the error state the game reported into and the interpreter's settings its file
    // decided. The options stay: the next game of a switch keeps what the command line and
    // options.ini set.
    GameEnd,
    // A fresh process, for runs of several games inside one process (the in-process tests):
    // GameEnd, and besides every option, the whole error state, every interpreter setting and
    // limit, the entry loop's state and the exit code back to their defaults.
    Process,
};
// The one reset of the state records: Run_FreeState calls it with GameEnd at the end of every
// run, the in-process tests with Process before every start.
void Runner_ResetRunState(RunReset scope);

// ---- Exit code ----
// Records a fault that must make the process end with a non-zero exit code (a start-up
// failure, or a run-time error reported before a -headless run reached its exit point). The
// first recorded code wins; a code of 0 is ignored.
void Runner_SetExitCode(int code);
// Called by the error report for every run-time error: under -headless the process then ends
// with exit code 1 instead of 0.
void Runner_NoteErrorReported();
// The exit code the process ends with: 0 unless a fault was recorded.
int Runner_ExitCode();
// Clears the recorded exit code (for a fresh run in tests).
void Runner_ResetExitCode();
