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

// ---- Settings of the command line (reset at the start of every parse) ----
extern bool g_bDebugOption;          // -debug, options.ini Debug: debug option on
extern bool Extension_CallsDisabled; // -ext: calls of extension DLL functions return at once
extern bool g_bAudioDisabled;        // -noaudio
extern bool g_bInAWindow;            // -inawindow: the window never starts full screen
extern bool g_bNoErrorsOption;       // -noerrors: no error dialogs (kept over the options chunk)
// The debug overlay's flags: 2 frame-rate line (-debug), 0x10 audio channel overlay (-audiodebug),
// 0x20 audio sync-group overlay.
extern int32_t g_DebugOverlayFlags;
// Input recording and playback: the flags of -record FILE and -playback FILE (both may be set:
// playback wins); the later of the two options names the file.
constexpr int32_t kInputRecordFlag = 1, kInputPlaybackFlag = 2;
extern int32_t g_InputRecordMode;
extern std::string g_InputRecordFileName;

// ---- Settings of the command line that later parses keep ----
extern std::string g_GameFileName;   // -game FILE, or data.win beside the executable; empty: none
extern std::string g_ReturnGameName; // -exit FILE: the game to run again when this one ends
extern std::string g_DirOption;      // -dir VALUE: stored, not used
extern bool g_bSteamOption;          // -steam
extern bool g_bSoftwareVertexProcessing; // -software
extern bool g_bIntelWorkarounds;     // -intel
extern bool Network_DebugDump;       // -networkdebug: packets dumped in hex on the runner log
extern bool g_bVanillaGFX;           // -vanillaGFX: no adapter-specific workarounds
extern std::string g_ProfileDumpFileName; // -profiledump FILE SECONDS
extern int32_t g_ProfileDumpInterval;
extern std::string g_LaunchArguments; // the text of a "ztplayer:" token
extern bool g_bSleepMarginOverride;  // -sleepmargin given: options.ini SleepMargin ignored
// -memorybudget MIB / -savebudget MIB given: the options.ini keys of the same names are ignored.
extern bool g_bMemoryBudgetOverride;
extern bool g_bSaveBudgetOverride;
// Vertex-buffer method: 0 shared buffer, 1 one list per vertex format (-multivb), 2 none (-novb).
extern int32_t g_VertexBufferMethod;
extern bool g_bVertexBufferMethodOverride;
extern bool g_bCompressTextures;     // -compresstextures
extern bool g_bAlternateSyncMethod;  // -manualvsync, options.ini AlternateSyncMethod
extern bool g_bAlternateSyncOverride;
extern bool g_bCreateTexturesOnDemand; // options.ini CreateTexturesOnDemand
extern bool g_bNewDebugger;          // options.ini NewDebugger / debugIP
extern std::string g_DebugIPHost;    // options.ini debugIP: host and port of the discovery ping
extern int32_t g_DebugIPPort;
// The four allowed orientations of options.ini (landscape, portrait, landscape flipped,
// portrait flipped), kept for os_lock_orientation.
extern bool g_OrientLandscape, g_OrientPortrait, g_OrientLandscapeFlipped, g_OrientPortraitFlipped;

// ---- Process state of the entry loop ----
extern bool g_bRestart;              // set by a game switch: the entry loop runs again
extern bool g_bLaunchedWithReturn;   // this run was started by a switch that names a return game
extern bool g_bFirstRun;             // set at process start, cleared after the first entry-loop run
extern bool g_bWaitingForDebugger;   // the debugger server started: play waits for it
// A game switch requested by a script: the game to run next, the game to return to and the
// save folder of the next game. Empty when no switch is requested.
extern std::string g_SwitchGamePath;
extern std::string g_SwitchReturnPath;
extern std::string g_SwitchSaveFolder;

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
