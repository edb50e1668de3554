/*
 * Owns the option and entry-loop records and the process exit code, and resets them to the depth a
 * RunReset scope asks for.
 */
#include "runner/Runner_Globals.h"

#include "foundation/Debug_Timing.h"
#include "runner/Dialog_Main.h"
#include "runner/Runner_Services.h"
#include "runner/Runner_SoundHost.h"
#include "runner/Variable_Families.h"
#include "vm/Code_Error.h"
#include "vm/VM_Settings.h"

RunnerOptions g_RunnerOptions;
RunnerEntryState g_RunnerEntry;

namespace {
int s_exitCode = 0;
}

void Runner_SetExitCode(int code) {
    // After 1 is recorded, a later 3 changes nothing.
    if (s_exitCode == 0 && code != 0) s_exitCode = code;
}

void Runner_NoteErrorReported() {
    if (g_bHeadless) Runner_SetExitCode(1);
}

int Runner_ExitCode() { return s_exitCode; }

void Runner_ResetExitCode() { s_exitCode = 0; }

void Runner_ResetRunState(RunReset scope) {
    Error_Reset();
    // The frame-rate statistics are those of one run.
    DebugTiming_Reset();
    VM_ResetGameSettings();
    if (scope == RunReset::GameEnd) return;
    // Assigned in place, so references such as g_AlternateSync stay bound to it.
    g_RunnerOptions = RunnerOptions{};
    Dialog_ResetProcess();
    // Drops a pending game switch, which is why GameEnd returns earlier.
    g_RunnerEntry = RunnerEntryState{};
    Error_ResetAll();
    VM_ResetSettings();
    if (g_ServiceHooks.resetProcess != nullptr) g_ServiceHooks.resetProcess();
    // The working directory is the first game's of a process.
    Variable_FreeWorkingDirectory();
    s_exitCode = 0;
}

RunnerSoundHooks g_SoundHooks = {};
