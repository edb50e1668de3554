#include "runner/Runner_Globals.h"
#include "runner/Runner_SoundHost.h"


bool g_bDebugOption = false;
bool Extension_CallsDisabled = false;
bool g_bAudioDisabled = false;
bool g_bInAWindow = false;
bool g_bNoErrorsOption = false;
int32_t g_DebugOverlayFlags = 0;
int32_t g_InputRecordMode = 0;
std::string g_InputRecordFileName;

std::string g_GameFileName;
std::string g_ReturnGameName;
std::string g_DirOption;
bool g_bSteamOption = false;
bool g_bSoftwareVertexProcessing = false;
bool g_bIntelWorkarounds = false;
bool Network_DebugDump = false;
bool g_bVanillaGFX = false;
std::string g_ProfileDumpFileName;
int32_t g_ProfileDumpInterval = 0;
std::string g_LaunchArguments;
bool g_bSleepMarginOverride = false;
bool g_bMemoryBudgetOverride = false;
bool g_bSaveBudgetOverride = false;
int32_t g_VertexBufferMethod = 0;
bool g_bVertexBufferMethodOverride = false;
bool g_bCompressTextures = false;
bool g_bAlternateSyncMethod = false;
bool g_bAlternateSyncOverride = false;
bool g_bCreateTexturesOnDemand = false;
bool g_bNewDebugger = false;
std::string g_DebugIPHost;
int32_t g_DebugIPPort = 6502;
bool g_OrientLandscape = true, g_OrientPortrait = true, g_OrientLandscapeFlipped = true,
     g_OrientPortraitFlipped = true;

bool g_bRestart = false;
bool g_bLaunchedWithReturn = false;
bool g_bFirstRun = true;
bool g_bWaitingForDebugger = false;
std::string g_SwitchGamePath;
std::string g_SwitchReturnPath;
std::string g_SwitchSaveFolder;

namespace {
int s_exitCode = 0;
}

void Runner_SetExitCode(int code) {
    if (s_exitCode == 0 && code != 0) s_exitCode = code;
}

void Runner_NoteErrorReported() {
    if (g_bHeadless) Runner_SetExitCode(1);
}

int Runner_ExitCode() { return s_exitCode; }

void Runner_ResetExitCode() { s_exitCode = 0; }

RunnerSoundHooks g_SoundHooks = {};
